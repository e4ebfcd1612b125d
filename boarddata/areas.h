// Message areas, file areas and their groups: messages.ra / messages.orv,
// files.ra / files.orv, mgroups.ra / fgroups.ra and their ".rdx" indexes.
//
// Every file is opened read-only for one read and closed again. A missing
// file is never fatal: the record stays zero and the result is false.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/record.h"

namespace orv {

// A flag set: 4 bytes, set i (1..4) is byte i-1, flag j (0..7) its bit j.
using FlagSet = std::array<uint8_t, 4>;

// messages.ra, 224 bytes; record n (1-based) is area record n.
struct MessageAreaRecord : FixedRecord<224> {
    uint16_t AreaNum() const { return GetU16(0); }            // 0: unused
    std::string Name() const { return GetPStr(4, 40); }       // "": unused
    uint8_t Kind() const { return GetU8(45); }                // 0 local 1 net 2 echo 3 addressed 4 "All"
    uint8_t MsgType() const { return GetU8(46); }
    uint8_t Attributes() const { return GetU8(47); }
    bool EchoInfo() const { return GetBit(47, 0); }
    bool AttachesAllowed() const { return GetBit(47, 2); }
    bool AliasChoice() const { return GetBit(47, 3); }
    bool SoftCrNotBreak() const { return GetBit(47, 4); }
    bool WriteUnderHandle() const { return GetBit(47, 5); }
    bool OwnDelete() const { return GetBit(47, 6); }
    bool IsJam() const { return GetBit(47, 7); }
    uint16_t ReadLevel() const { return GetU16(52); }
    FlagSet ReadFlagsRequired() const { return Flags(54); }
    FlagSet ReadFlagsForbidden() const { return Flags(58); }
    uint16_t WriteLevel() const { return GetU16(62); }
    FlagSet WriteFlagsRequired() const { return Flags(64); }
    FlagSet WriteFlagsForbidden() const { return Flags(68); }
    uint16_t SysopLevel() const { return GetU16(72); }
    FlagSet SysopFlagsRequired() const { return Flags(74); }
    FlagSet SysopFlagsForbidden() const { return Flags(78); }
    std::string Origin() const { return GetPStr(82, 60); }
    uint8_t AkaNumber() const { return GetU8(143); }
    uint8_t MinAge() const { return GetU8(144); }
    std::string JamPath() const { return GetPStr(145, 60); }
    // i = 0 .. 3.
    uint16_t Group(int i) const { return GetU16(206 + 2 * i); }
    bool AllGroups() const { return GetBit(214, 0); }
    uint16_t NetmailReplyArea() const { return GetU16(215); }

    void SetAreaNum(uint16_t v) { SetU16(0, v); }
    void SetName(std::string_view s) { SetPStr(4, 40, s); }

    FlagSet Flags(std::size_t off) const { FlagSet f; GetBytes(off, f.data(), 4); return f; }
};
static_assert(sizeof(MessageAreaRecord) == 224);

// messages.orv, 287 bytes; record n belongs to messages.ra record n.
struct MessageAreaExtRecord : FixedRecord<287> {
    int32_t AreaNum() const { return GetI32(0); }
    std::string NewsGroup() const { return GetPStr(4, 128); }
    bool IsNewsGroup() const { return GetBit(133, 0); }
    uint8_t NewsAccessLevel() const { return GetU8(134); }
};
static_assert(sizeof(MessageAreaExtRecord) == 287);

// files.ra, 168 bytes.
struct FileAreaRecord : FixedRecord<168> {
    uint16_t AreaNum() const { return GetU16(0); }
    std::string Name() const { return GetPStr(4, 40); }
    uint8_t Attributes() const { return GetU8(45); }
    bool NewFilesSearch() const { return GetBit(45, 0); }
    bool EditorDescriptions() const { return GetBit(45, 2); }
    bool CopyBeforeDownload() const { return GetBit(45, 3); }
    bool AllFree() const { return GetBit(45, 4); }
    bool TagByName() const { return GetBit(45, 5); }
    bool UploadPasswords() const { return GetBit(45, 6); }
    // With a separator once read through ReadFileAreaRecord.
    std::string Path() const { return GetPStr(46, 40); }
    void SetPath(std::string_view s) { SetPStr(46, 40, s); }
    std::string Password() const { return GetPStr(91, 15); }
    uint8_t MinAge() const { return GetU8(109); }
    // i = 0 .. 3 (first group at 111, second to fourth at 148).
    uint16_t Group(int i) const { return i == 0 ? GetU16(111) : GetU16(148 + 2 * (i - 1)); }
    bool AllGroups() const { return GetBit(113, 0); }
    uint16_t DefaultCost() const { return GetU16(114); }
    uint16_t UploadArea() const { return GetU16(116); }
    uint16_t UploadLevel() const { return GetU16(118); }
    FlagSet UploadFlagsRequired() const { return Flags(120); }
    FlagSet UploadFlagsForbidden() const { return Flags(124); }
    uint16_t DownloadLevel() const { return GetU16(128); }
    FlagSet DownloadFlagsRequired() const { return Flags(130); }
    FlagSet DownloadFlagsForbidden() const { return Flags(134); }
    uint16_t ListLevel() const { return GetU16(138); }
    FlagSet ListFlagsRequired() const { return Flags(140); }
    FlagSet ListFlagsForbidden() const { return Flags(144); }

    FlagSet Flags(std::size_t off) const { FlagSet f; GetBytes(off, f.data(), 4); return f; }
};
static_assert(sizeof(FileAreaRecord) == 168);

// files.orv, 1139 bytes; record n belongs to files.ra record n.
struct FileAreaExtRecord : FixedRecord<1139> {
    std::string FtpLocation() const { return GetPStr(255, 250); }
    std::string FtpLogin() const { return GetPStr(506, 35); }
    // Secret: never log it.
    std::string FtpPassword() const { return GetPStr(542, 255); }
};
static_assert(sizeof(FileAreaExtRecord) == 1139);

// mgroups.ra / fgroups.ra, 153 bytes.
struct GroupRecord : FixedRecord<153> {
    uint16_t GroupNum() const { return GetU16(0); }
    std::string Name() const { return GetPStr(2, 40); }
    uint16_t Level() const { return GetU16(43); }
    FlagSet FlagsRequired() const { FlagSet f; GetBytes(45, f.data(), 4); return f; }
    FlagSet FlagsForbidden() const { FlagSet f; GetBytes(49, f.data(), 4); return f; }
};
static_assert(sizeof(GroupRecord) == 153);

// Record numbers (1-based; 0: not found). A number below 1 counts as 1. The
// ".rdx" index is used when it can be opened, else the data file is scanned
// (groups: only the index).
uint32_t GetMessageAreaRecNo(uint32_t areaNum);
uint32_t GetFileAreaRecNo(uint32_t areaNum);
uint32_t GetGroupRecNo(uint32_t groupNum, bool messageGroups);

// Reads record `number` (1-based), or the record of area `number` when
// byAreaNumber. The record is zeroed first; false when the file cannot be
// opened. A short or failed read leaves zeros and still gives true.
bool ReadMessageAreaRecord(MessageAreaRecord& rec, uint32_t number, bool byAreaNumber);
// Through messages.ra's record number of the area when byAreaNumber.
bool ReadMessageAreaExtRecord(MessageAreaExtRecord& rec, uint32_t number, bool byAreaNumber);
// The path gets a separator appended (within 40 characters).
bool ReadFileAreaRecord(FileAreaRecord& rec, uint32_t number, bool byAreaNumber);
bool ReadFileAreaExtRecord(FileAreaExtRecord& rec, uint32_t number, bool byAreaNumber);
bool ReadGroupRecord(GroupRecord& rec, bool byGroupNumber, bool messageGroups, uint32_t number);

// The name of group record `recNo`; "" for 0 or an unreadable file.
std::string GetGroupName(uint32_t recNo, bool messageGroups);

// The first area in the group (or in all groups); `currentArea` (the user's
// current area) when none.
uint16_t FirstMessageAreaOfGroup(uint16_t group, uint16_t currentArea);
uint16_t FirstFileAreaOfGroup(uint16_t group, uint16_t currentArea);

// Area numbers of used messages.ra records (non-zero number, non-empty
// name), at most 200.
std::vector<uint16_t> ListMessageAreaNumbers();

// The same readers on explicit files (the .rdx is the file name with the
// extension ".rdx"). Used by the functions above and by tools.
uint32_t GetAreaRecNoIn(const std::string& dataFile, std::size_t recSize, uint32_t areaNum,
                        bool scanFallback);
bool ReadRecordAt(const std::string& file, uint8_t* rec, std::size_t recSize, uint32_t recNo);
// Every record of a file of fixed records (a short last record is dropped).
template <class R>
std::vector<R> ReadAllRecords(const std::string& file);

}  // namespace orv

#include "boarddata/areas_inl.h"
