/*
 * Fetches single entries from the board's record and control files and makes attachment
 * directories. The record lookups reset the caller's record before they read, so a miss leaves
 * zeros rather than an earlier result. No result is kept here between calls.
 */
#include "boarddata/lookups.h"

#include "boarddata/config.h"
#include "boarddata/datafile.h"
#include "core/dateformat.h"
#include "core/filehelpers.h"
#include "core/strings.h"
#include "platform/files.h"

namespace orv {
namespace {

// An empty directory stays empty, so an unset one does not become the root. The cut comes last to
// keep the result within the field it is written back to.
std::string WithSeparator(const std::string& s, std::size_t max) {
    std::string r = s;
    if (!r.empty() && r.back() != '\\' && r.back() != '/' && r.back() != ':') r += '\\';
    if (r.size() > max) r.resize(max);
    return r;
}

}  // namespace

void GetProtocolRecord(ProtocolRecord& rec, char key, const OfferedProtocols& offered) {
    rec.Clear();
    const char k = UpCaseChar(key);
    static const struct { char key; const char* name; } kBuiltIn[] = {
        {'X', "Xmodem"}, {'1', "Xmodem/1K"}, {'Q', "Xmodem/1K-G"},
        {'Y', "Ymodem"}, {'G', "Ymodem-G"},  {'Z', "Zmodem"}};
    // The offered keys are upper case, hence the test on k. An offered key that the table lacks
    // falls through to protocol.ra.
    if (k != '\0' && offered.keys.find(k) != std::string::npos) {
        for (const auto& b : kBuiltIn) {
            if (b.key == k) {
                rec.SetPStr(0, 15, b.name);
                rec.SetU8(16, uint8_t(k));
                return;
            }
        }
    }
    for (const auto& p : ReadAllRecords<ProtocolRecord>(DataFilePaths()[DataFile::Protocol])) {
        if (UpCaseChar(p.Key()) == k) {
            rec = p;
            return;
        }
    }
}

void GetAkaAddress(NetAddressRecord& addr, unsigned n) {
    addr = NetAddressRecord{};
    if (n < 10) {
        addr = GlobalConfigRecord().Aka(int(n));
        return;
    }
    uint8_t buf[8];
    // A record is 8 bytes, so address 12 is read from byte 16; a short read leaves the zero
    // address.
    if (datafile::ReadAt(DataFilePaths()[DataFile::Akas], uint64_t(n - 10) * 8, buf, 8) == 8)
        addr = NetAddressRecord::Load(buf);
}

bool ReadLanguageRecord(LanguageRecord& rec, unsigned n) {
    rec.Clear();
    const std::string& file = DataFilePaths()[DataFile::Language];
    if (!datafile::Exists(file)) return false;
    int64_t got = datafile::ReadAt(file, uint64_t(n) * LanguageRecord::kSize, rec.data(), rec.size());
    // A number past the end of the file gives a short read and falls back to the default language.
    // The caller still gets true, so it cannot tell that another record was substituted.
    if (got != int64_t(rec.size())) {
        unsigned def = GlobalConfigRecord().DefaultLanguage();
        def = def > 0 ? def - 1 : 0;
        got = datafile::ReadAt(file, uint64_t(def) * LanguageRecord::kSize, rec.data(), rec.size());
        if (got != int64_t(rec.size())) {
            rec.Clear();
            return false;
        }
    }
    for (int i = 0; i < 3; ++i) rec.SetPStr(83 + 61 * i, 60, WithSeparator(rec.Dir(i), 60));
    return true;
}

bool SearchCtlFile(const std::string& fileName, std::string_view text, bool wildcard) {
    std::vector<std::string> lines;
    if (!datafile::ReadLines(LocateDataFile(fileName), lines)) return false;
    const std::string needle = UpperStr(TrimStr(text));
    for (const std::string& line : lines) {
        if (wildcard) {
            // The mask match gets both strings as they are, without the trimming and upper-casing
            // of the other branch.
            if (MatchWildcard(line, text)) return true;
        } else if (UpperStr(TrimStr(line)).find(needle) != std::string::npos) {
            return true;
        }
    }
    return false;
}

std::string CreateUniqueDir(const std::string& dir, unsigned n) {
    std::string date = TodayStr(), time = NowTimeStr(true, true), stamp;
    for (char c : date + time)
        if (c >= '0' && c <= '9') stamp += c;
    // Keeps month, day, year and hour, so calls within one hour differ only by n.
    stamp.resize(8);
    std::string base = dir;
    if (!base.empty() && base.back() != '\\' && base.back() != '/' && base.back() != ':') base += '\\';
    const std::string path = base + stamp + "." + std::to_string(n);
    if (platform::MakeHostDir(datafile::Host(path)) != 0) return "";
    return path;
}

}  // namespace orv
