/*
 * Reads fixed-size area and group records from the configured data files. A caller's area number
 * is first turned into a 1-based record number by GetAreaRecNoIn, through the ".rdx" index or a
 * scan, and ReadRecordAt then fetches that record. Record number 0 means "not found" throughout
 * and yields a zeroed record, so callers have to look at the record's contents as well as at the
 * result. The group and list functions load a whole file and walk it in file order.
 */
#include "boarddata/areas.h"

#include "boarddata/config.h"
#include "boarddata/datafile.h"

namespace orv {
namespace {

// The data file's name with its extension replaced by ".rdx".
std::string RdxName(const std::string& file) {
    // A dot in front of the last separator belongs to a directory: "data.v1/files" becomes
    // "data.v1/files.rdx", not "data.rdx".
    std::size_t slash = file.find_last_of("\\/:");
    std::size_t dot = file.find_last_of('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return file + ".rdx";
    return file.substr(0, dot) + ".rdx";
}

const std::string& PathOf(DataFile f) { return DataFilePaths()[f]; }

// The cut comes after the separator is added, so a path that already fills max characters without
// one stays without one.
std::string WithSeparatorWithin(const std::string& s, std::size_t max) {
    std::string r = s;
    if (!r.empty() && r.back() != '\\' && r.back() != '/' && r.back() != ':') r += '\\';
    if (r.size() > max) r.resize(max);
    return r;
}

// The number is looked up in mainFile but the record is read from file. An extension file is
// paired with its main file record by record, so the main file's index serves both.
template <class R>
bool ReadAreaRecord(R& rec, DataFile file, uint32_t number, bool byAreaNumber, DataFile mainFile,
                    std::size_t mainSize) {
    rec.Clear();
    uint32_t recNo = number;
    if (byAreaNumber) recNo = GetAreaRecNoIn(PathOf(mainFile), mainSize, number, true);
    return ReadRecordAt(PathOf(file), rec.data(), R::kSize, recNo);
}

}  // namespace

bool ReadWholeDataFile(const std::string& file, std::vector<uint8_t>& out) {
    return datafile::ReadAll(file, out);
}

uint32_t GetAreaRecNoIn(const std::string& dataFile, std::size_t recSize, uint32_t areaNum,
                        bool scanFallback) {
    if (areaNum < 1) areaNum = 1;
    const std::string rdx = RdxName(dataFile);
    uint8_t word[2] = {0, 0};
    // The index holds one 16-bit record number per area number: area 5 is the word at offset 8.
    // Once the index gives a non-negative result it decides alone; a number past its end is "not
    // found" and starts no scan.
    int64_t got = datafile::ReadAt(rdx, uint64_t(areaNum - 1) * 2, word, 2);
    if (got >= 0) return got == 2 ? LoadU16(word) : 0;
    if (!scanFallback) return 0;
    std::vector<uint8_t> bytes;
    if (!datafile::ReadAll(dataFile, bytes)) return 0;
    // The loop condition leaves out a partial record at the end. The first match wins if a number
    // occurs twice.
    for (std::size_t i = 0; (i + 1) * recSize <= bytes.size(); ++i)
        if (LoadU16(bytes.data() + i * recSize) == areaNum) return uint32_t(i + 1);
    return 0;
}

bool ReadRecordAt(const std::string& file, uint8_t* rec, std::size_t recSize, uint32_t recNo) {
    std::memset(rec, 0, recSize);
    if (!datafile::Exists(file)) return false;
    if (recNo == 0) return true;  // nothing to read: a zero record
    // A negative result is reported as failure. A short read counts as success, but the partly
    // filled record is zeroed so that no half record reaches the caller.
    int64_t got = datafile::ReadAt(file, uint64_t(recNo - 1) * recSize, rec, recSize);
    if (got < 0) return false;
    if (std::size_t(got) < recSize) std::memset(rec, 0, recSize);
    return true;
}

uint32_t GetMessageAreaRecNo(uint32_t areaNum) {
    return GetAreaRecNoIn(PathOf(DataFile::MessageAreas), MessageAreaRecord::kSize, areaNum, true);
}
uint32_t GetFileAreaRecNo(uint32_t areaNum) {
    return GetAreaRecNoIn(PathOf(DataFile::FileAreas), FileAreaRecord::kSize, areaNum, true);
}
uint32_t GetGroupRecNo(uint32_t groupNum, bool messageGroups) {
    return GetAreaRecNoIn(PathOf(messageGroups ? DataFile::MessageGroups : DataFile::FileGroups),
                          GroupRecord::kSize, groupNum, false);
}

bool ReadMessageAreaRecord(MessageAreaRecord& rec, uint32_t number, bool byAreaNumber) {
    return ReadAreaRecord(rec, DataFile::MessageAreas, number, byAreaNumber, DataFile::MessageAreas,
                          MessageAreaRecord::kSize);
}
bool ReadMessageAreaExtRecord(MessageAreaExtRecord& rec, uint32_t number, bool byAreaNumber) {
    return ReadAreaRecord(rec, DataFile::MessageAreaExt, number, byAreaNumber,
                          DataFile::MessageAreas, MessageAreaRecord::kSize);
}
bool ReadFileAreaRecord(FileAreaRecord& rec, uint32_t number, bool byAreaNumber) {
    bool ok = ReadAreaRecord(rec, DataFile::FileAreas, number, byAreaNumber, DataFile::FileAreas,
                             FileAreaRecord::kSize);
    // This changes the record in memory; the data file is not written.
    if (ok) rec.SetPath(WithSeparatorWithin(rec.Path(), 40));
    return ok;
}
bool ReadFileAreaExtRecord(FileAreaExtRecord& rec, uint32_t number, bool byAreaNumber) {
    return ReadAreaRecord(rec, DataFile::FileAreaExt, number, byAreaNumber, DataFile::FileAreas,
                          FileAreaRecord::kSize);
}
bool ReadGroupRecord(GroupRecord& rec, bool byGroupNumber, bool messageGroups, uint32_t number) {
    rec.Clear();
    uint32_t recNo = byGroupNumber ? GetGroupRecNo(number, messageGroups) : number;
    return ReadRecordAt(PathOf(messageGroups ? DataFile::MessageGroups : DataFile::FileGroups),
                        rec.data(), GroupRecord::kSize, recNo);
}

// Takes a record number, not a group number, hence the false for byGroupNumber.
std::string GetGroupName(uint32_t recNo, bool messageGroups) {
    if (recNo == 0) return "";
    GroupRecord g;
    if (!ReadGroupRecord(g, false, messageGroups, recNo)) return "";
    return g.Name();
}

uint16_t FirstMessageAreaOfGroup(uint16_t group, uint16_t currentArea) {
    for (const auto& a : ReadAllRecords<MessageAreaRecord>(PathOf(DataFile::MessageAreas))) {
        // An area open to all groups ends the search at once, even if a later record names the
        // group itself.
        if (a.AllGroups()) return a.AreaNum();
        for (int i = 0; i < 4; ++i)
            if (a.Group(i) == group) return a.AreaNum();
    }
    return currentArea;
}

uint16_t FirstFileAreaOfGroup(uint16_t group, uint16_t currentArea) {
    for (const auto& a : ReadAllRecords<FileAreaRecord>(PathOf(DataFile::FileAreas))) {
        if (a.AllGroups()) return a.AreaNum();
        for (int i = 0; i < 4; ++i)
            if (a.Group(i) == group) return a.AreaNum();
    }
    return currentArea;
}

std::vector<uint16_t> ListMessageAreaNumbers() {
    std::vector<uint16_t> out;
    for (const auto& a : ReadAllRecords<MessageAreaRecord>(PathOf(DataFile::MessageAreas))) {
        // The limit counts the numbers collected, so unused records do not use it up.
        if (out.size() >= 200) break;
        if (a.AreaNum() != 0 && !a.Name().empty()) out.push_back(a.AreaNum());
    }
    return out;
}

}  // namespace orv
