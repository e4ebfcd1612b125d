// Small lookups: protocol.ra, the board's addresses (config.ra and
// akas.bbs), language.ra, control-file search and unique attachment
// directories.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "boarddata/areas.h"
#include "core/netaddr.h"
#include "core/record.h"

namespace orv {

// protocol.ra, 550 bytes.
struct ProtocolRecord : FixedRecord<550> {
    std::string Name() const { return GetPStr(0, 15); }
    char Key() const { return char(GetU8(16)); }
    bool ControlHeader() const { return GetBool(17); }
    uint8_t Option18() const { return GetU8(18); }
    uint8_t Availability() const { return GetU8(19); }  // 0 never 1 always 2 error-correcting
    std::string LogFile() const { return GetPStr(20, 80); }
    std::string ControlFile() const { return GetPStr(101, 80); }
    std::string DownloadCmd() const { return GetPStr(182, 80); }
    std::string DownloadCtlLine() const { return GetPStr(263, 80); }
    std::string UploadCmd() const { return GetPStr(344, 80); }
    std::string UploadCtlLine() const { return GetPStr(425, 80); }
    std::string UploadKeyword() const { return GetPStr(506, 20); }
    std::string DownloadKeyword() const { return GetPStr(527, 20); }
    uint8_t FileNameWord() const { return GetU8(549); }
};
static_assert(sizeof(ProtocolRecord) == 550);

// language.ra, 466 bytes.
struct LanguageRecord : FixedRecord<466> {
    std::string Name() const { return GetPStr(0, 20); }
    std::string DefinitionFile() const { return GetPStr(21, 61); }
    // i = 0 .. 2 (directories at 83, 144, 205).
    std::string Dir(int i) const { return GetPStr(83 + 61 * i, 60); }
    uint16_t Security() const { return GetU16(266); }
    FlagSet FlagsRequired() const { FlagSet f; GetBytes(268, f.data(), 4); return f; }
    FlagSet FlagsForbidden() const { FlagSet f; GetBytes(272, f.data(), 4); return f; }
};
static_assert(sizeof(LanguageRecord) == 466);

// Which built-in protocols this session offers (keys X 1 Q Y G Z).
struct OfferedProtocols {
    std::string keys{};  // upper-case keys offered; "" offers none
};
// Built-in protocol for an offered key, else the first protocol.ra record
// with that key (upper-cased); a zero record when none.
void GetProtocolRecord(ProtocolRecord& rec, char key, const OfferedProtocols& offered);

// Address n: 0..9 from the configuration, 10 and up from akas.bbs record
// n-10; zero when missing.
void GetAkaAddress(NetAddressRecord& addr, unsigned n);

// Record n (0-based) of language.ra, else the configuration's default
// language (1-based, at least the first record); the directories get a
// separator. False when language.ra cannot be opened or read.
bool ReadLanguageRecord(LanguageRecord& rec, unsigned n);

// Searches a control file (found by LocateDataFile) line by line: with
// wildcard, the line is the mask and `text` the name; otherwise the text
// (trimmed, upper-cased) must occur inside the line (trimmed, upper-cased).
bool SearchCtlFile(const std::string& fileName, std::string_view text, bool wildcard);

// Creates dir + MMDDYYHH + "." + n and returns its path; "" on failure.
std::string CreateUniqueDir(const std::string& dir, unsigned n);

}  // namespace orv
