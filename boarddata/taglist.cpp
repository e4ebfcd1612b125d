/*
 * Keeps a node's tagged files as a flat file of fixed-size records, so the number of tags comes
 * from the file size and not from a stored counter. The open handle is passed around as a
 * unique_ptr reference, because clearing the list or deleting from it closes the file and puts a
 * new object in its place; don't hold a plain pointer to it across those calls. DownloadPaths runs
 * parallel to the records by position, so whatever renumbers the records must move the paths too.
 * Names are compared through NormalizeTagName on their long form, which GetLongFileName looks up
 * in the area's database.
 */
#include "boarddata/taglist.h"

#include <vector>

#include "boarddata/config.h"
#include "core/filehelpers.h"
#include "core/strings.h"
#include "platform/files.h"

namespace pf = orv::platform;

namespace orv {

namespace {
constexpr int32_t kTagSize = int32_t(TagRecord::kSize);

std::string TagListName() { return DataFilePaths()[DataFile::TagList]; }
}  // namespace

TagListHooks& GetTagListHooks() {
    static TagListHooks hooks;
    return hooks;
}

std::unique_ptr<FileObj>& TagListHandle() {
    static std::unique_ptr<FileObj> handle;
    return handle;
}

StringArrayObj& DownloadPaths() {
    static StringArrayObj paths(kMaxTags + 1);
    return paths;
}

std::string NormalizeTagName(std::string_view name) { return UpperStr(TrimStr(name)); }

bool OpenTagList(std::unique_ptr<FileObj>& list) {
    list = std::make_unique<FileObj>(TagListName());
    list->Mode = kModeReadWriteDenyNone;
    // On failure the handle becomes null, which AddTag, DeleteTag and UntagFiles test before they
    // touch the list.
    if (!list->CreateIfMissing(1)) {
        list.reset();
        return false;
    }
    return true;
}

void CloseTagList(std::unique_ptr<FileObj>& list) {
    if (!list) return;
    list->Close();
    list->TakeError();
    list.reset();
}

bool ClearTagList(std::unique_ptr<FileObj>& list) {
    // The name is copied first because CloseTagList destroys the object that holds it; with no
    // open list the configured path is used.
    std::string name = list ? list->Name : TagListName();
    CloseTagList(list);
    EraseFile(name);
    DownloadPaths().Clear();
    return OpenTagList(list);
}

int32_t TagCount(FileObj& list) {
    if (!list.IsOpen) return 0;
    int32_t size = list.FileSize();
    // The division drops a partial record at the end: 120 bytes count as 2 tags.
    return size < 0 ? 0 : size / kTagSize;
}

bool ReadTag(FileObj& list, TagRecord& rec, int32_t n) {
    rec.Clear();
    if (!list.IsOpen || n < 0) return false;
    int32_t size = list.FileSize();
    // Record n needs (n + 1) * 50 bytes, so n = 2 is refused in a file of 120 bytes.
    if (size < (n + 1) * kTagSize) return false;
    list.Seek(n * kTagSize);
    if (list.BlkRead(rec.data(), kTagSize) != kTagSize) {
        rec.Clear();
        return false;
    }
    return true;
}

bool WriteTag(FileObj& list, const TagRecord& rec, int32_t n) {
    if (!list.IsOpen || n < 0) return false;
    // With n equal to TagCount this appends, and it overwrites the bytes of a partial last record.
    list.Seek(n * kTagSize);
    return list.BlkWrite(rec.data(), kTagSize) == kTagSize;
}

bool IsTagged(FileObj& list, std::string_view name, int32_t area) {
    std::string want = NormalizeTagName(name);
    int32_t count = TagCount(list);
    for (int32_t n = 0; n < count; ++n) {
        TagRecord rec;
        // The area is cut to 16 bits because the record stores it that way.
        if (!ReadTag(list, rec, n) || rec.Area() != uint16_t(area)) continue;
        if (NormalizeTagName(GetLongFileName(rec.Name(), rec.RecordNo(), rec.Area())) == want) return true;
    }
    return false;
}

bool AddTag(const FilesHdrRecord& hdr, int32_t area, int32_t recordNo, uint8_t areaAttribute,
            std::string_view listedName, std::unique_ptr<FileObj>& list) {
    if (!list) return false;
    std::string name = NormalizeTagName(hdr.Name());
    int32_t count = TagCount(*list);
    // A count of 100 still admits the 101st tag. The test comes before the duplicate check, so a
    // full list gives false even for a file already tagged.
    if (count > kMaxTags - 1) return false;
    if (name.empty() || IsTagged(*list, listedName, area)) return true;
    auto& hooks = GetTagListHooks();
    if (hdr.GetBit(71, FilesHdrRecord::kAttrNotAvailable)) {
        if (hooks.ShowNotAvailable) hooks.ShowNotAvailable(std::string(listedName));
        return true;
    }
    TagRecord rec;
    rec.SetName(name);
    rec.SetPassword(TrimStr(hdr.Password()));
    rec.SetAttribute(hdr.Attribute());
    rec.SetArea(uint16_t(area));
    rec.SetRecordNo(uint16_t(recordNo));
    rec.SetSize(hdr.Size());
    rec.SetFileDate(hdr.FileDate());
    rec.SetCost(hdr.Cost());
    // Bit 3 of the area's attribute becomes the flag: 0x18 >> 3 is 3, and 3 & 1 is 1.
    rec.SetTempCopy((areaAttribute >> 3) & 1);
    // The hook gets the completed record, so it can judge size, cost and attribute before anything
    // is written.
    if (hooks.DownloadLimitsAllow && !hooks.DownloadLimitsAllow(rec)) return true;
    WriteTag(*list, rec, count);
    return true;
}

bool DeleteTag(std::unique_ptr<FileObj>& list, int32_t n) {
    if (!list) return false;
    std::string listName = list->Name;
    std::string tmpName = DirPart(listName) + "TAGTMP$." + NumToStr(GetTagListHooks().NodeNumber);
    FileObj tmp(tmpName);
    tmp.Mode = kModeReadWriteDenyNone;
    if (!tmp.Create(1)) {
        tmp.TakeError();
        return false;
    }
    int32_t count = TagCount(*list);
    bool ok = true;
    // The download paths go by tag number: they move up with the tags kept.
    std::vector<std::string> paths;
    for (int32_t i = 0; i < count && ok; ++i) {
        TagRecord rec;
        // Paths are collected in step with the records kept. Deleting n = 1 of four tags keeps the
        // paths of tags 1, 3 and 4, which become 1, 2 and 3, and entry 4 is blanked below.
        if (i == n || !ReadTag(*list, rec, i) || rec.Name().empty()) continue;
        ok = tmp.BlkWrite(rec.data(), kTagSize) == kTagSize;
        paths.push_back(DownloadPaths().Get(i + 1));
    }
    std::string tmpHost = tmp.HostName();
    tmp.Close();
    tmp.TakeError();
    if (!ok) {
        pf::DeleteHostFile(tmpHost);
        return false;
    }
    // Must be read before CloseTagList, which resets the list.
    std::string listHost = list->HostName();
    CloseTagList(list);
    bool replaced = pf::ReplaceHostFile(tmpHost, listHost) == 0;
    if (!replaced) pf::DeleteHostFile(tmpHost);
    // The paths move only once the new list is in place; otherwise the old records would be paired
    // with shifted paths.
    if (replaced) {
        StringArrayObj& all = DownloadPaths();
        for (int32_t i = 1; i <= all.Count(); ++i)
            all.Put(i, std::size_t(i) <= paths.size() ? std::string_view(paths[std::size_t(i) - 1]) : "");
    }
    list = std::make_unique<FileObj>(listName);
    list->Mode = kModeReadWriteDenyNone;
    if (!list->CreateIfMissing(1)) list.reset();
    return replaced && list;
}

void UntagFiles(std::unique_ptr<FileObj>& list, std::string_view name) {
    if (!list) return;
    std::string want = NormalizeTagName(name);
    bool wild = want.find_first_of("?*") != std::string::npos;
    int32_t count = TagCount(*list);
    for (int32_t n = 0; n < count; ++n) {
        TagRecord rec;
        if (!ReadTag(*list, rec, n)) continue;
        std::string longName = NormalizeTagName(GetLongFileName(rec.Name(), rec.RecordNo(), rec.Area()));
        if (wild ? MatchWildcard(want, longName) : longName == want) {
            // Stop here: the deletion renumbers the records and may leave the list null, so count
            // and n no longer hold.
            DeleteTag(list, n);
            return;
        }
    }
}

int32_t TaggedKbytes(FileObj& list) {
    int64_t sum = 0;
    int32_t count = TagCount(list);
    for (int32_t n = 0; n < count; ++n) {
        TagRecord rec;
        if (!ReadTag(list, rec, n)) continue;
        // The unsigned cast makes sizes from 2 GiB up add to the sum instead of lowering it.
        if (!((rec.Attribute() >> FilesHdrRecord::kAttrFree) & 1)) sum += uint32_t(rec.Size());
    }
    // Dividing the total rather than each size keeps the remainders: two files of 600 bytes give 1
    // KB, not 0.
    sum /= 1024;
    return sum > INT32_MAX ? INT32_MAX : int32_t(sum);
}

std::string GetLongFileName(std::string_view name, int32_t recordNo, int32_t area) {
    if (recordNo <= 0) return std::string(name);
    FdbFileObj db;
    db.Init(area, false);
    if (db.GetError() != 0 || recordNo > db.RecordCount()) return std::string(name);
    // The tag's record number is 1-based while Read counts from 0.
    db.Read(recordNo - 1);
    std::string longName = db.GetFileName();
    return longName.empty() ? std::string(name) : longName;
}

}  // namespace orv
