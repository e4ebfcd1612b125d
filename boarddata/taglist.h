// The tag list: the files a caller marked for download, in taglist.ra in the
// node's own working directory (one list per node), one TagRecord a file, at
// most 101. The session keeps the list open for the whole call.
//
// Record numbers inside the list are 0-based (ReadTag(n)); the tag number a
// caller sees is n + 1. The record number of the file in its area's
// database (offset 32) is 1-based, 0 for a file that is not in a database.
//
// What needs the session (the download-limit checks, the "not available"
// notice) is reached through TagListHooks; unset hooks allow everything and
// show nothing.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "boarddata/filedb.h"
#include "core/fileobj.h"
#include "core/record.h"
#include "core/stringarray.h"

namespace orv {

struct TagRecord : FixedRecord<50> {
    std::string Name() const { return GetPStr(0, 12); }
    void SetName(std::string_view s) { SetPStr(0, 12, s); }
    std::string Password() const { return GetPStr(13, 15); }
    void SetPassword(std::string_view s) { SetPStr(13, 15, s); }
    uint8_t Attribute() const { return GetU8(29); }
    void SetAttribute(uint8_t v) { SetU8(29, v); }
    uint16_t Area() const { return GetU16(30); }
    void SetArea(uint16_t v) { SetU16(30, v); }
    uint16_t RecordNo() const { return GetU16(32); }
    void SetRecordNo(uint16_t v) { SetU16(32, v); }
    int32_t Size() const { return GetI32(34); }
    void SetSize(int32_t v) { SetI32(34, v); }
    int32_t FileDate() const { return GetI32(38); }
    void SetFileDate(int32_t v) { SetI32(38, v); }
    int32_t Cost() const { return GetI32(42); }
    void SetCost(int32_t v) { SetI32(42, v); }
    // 1: the area's files are copied to a temporary directory first.
    bool TempCopy() const { return GetU8(46) != 0; }
    void SetTempCopy(bool v) { SetU8(46, v ? 1 : 0); }
    // Set by the transfer front end.
    bool Sent() const { return GetU8(47) != 0; }
    void SetSent(bool v) { SetU8(47, v ? 1 : 0); }
    uint16_t SpeedWord() const { return GetU16(48); }
    void SetSpeedWord(uint16_t v) { SetU16(48, v); }
};
static_assert(sizeof(TagRecord) == 50);

inline constexpr int32_t kMaxTags = 101;

struct TagListHooks {
    // The download-limit checks for a file about to be tagged; false refuses
    // the tag (the check shows its own texts).
    std::function<bool(const TagRecord&)> DownloadLimitsAllow;
    // Shows that the file is not available ("`A15:" name, string 618, a
    // pause, "`X1:").
    std::function<void(const std::string& listedName)> ShowNotAvailable;
    // The node's number, for the temporary list "TAGTMP$.<node>".
    int32_t NodeNumber = 0;
};
TagListHooks& GetTagListHooks();

// The session's tag-list handle (null outside a call).
std::unique_ptr<FileObj>& TagListHandle();

// Opens taglist.ra read/write, created when missing. False when it cannot
// be opened; the caller makes that the fatal file-error report (code 2,
// "Unable to open/create file").
bool OpenTagList(std::unique_ptr<FileObj>& list);
void CloseTagList(std::unique_ptr<FileObj>& list);
// Deletes the list and opens it again empty; the download paths go too.
bool ClearTagList(std::unique_ptr<FileObj>& list);

int32_t TagCount(FileObj& list);
// False (and a zero record) when record n is not wholly there.
bool ReadTag(FileObj& list, TagRecord& rec, int32_t n);
bool WriteTag(FileObj& list, const TagRecord& rec, int32_t n);

// Tags the file. False only when the list is full; an empty name, a file
// already tagged in that area, a file not available, or a refusal by the
// download limits add nothing and give true.
bool AddTag(const FilesHdrRecord& hdr, int32_t area, int32_t recordNo, uint8_t areaAttribute,
            std::string_view listedName, std::unique_ptr<FileObj>& list);
// Removes record n (0-based) and the records with an empty name. The list
// is written anew and renamed over the old one, so a failure keeps it whole.
bool DeleteTag(std::unique_ptr<FileObj>& list, int32_t n);
// Removes the first record whose long name matches (a mask with ? or *).
void UntagFiles(std::unique_ptr<FileObj>& list, std::string_view name);
bool IsTagged(FileObj& list, std::string_view name, int32_t area);
// Kilobytes of the tagged files that are not free.
int32_t TaggedKbytes(FileObj& list);
std::string NormalizeTagName(std::string_view name);

// The name under which a tag's or listing entry's file lies on disk: its
// long name from its area's database, or the name itself for record 0 or
// when the database holds no long name.
std::string GetLongFileName(std::string_view name, int32_t recordNo, int32_t area);

// The download paths, by tag number (1-based): a non-empty entry replaces
// the file area's path for that tag (files copied to a temporary directory
// or tagged from a disk path).
StringArrayObj& DownloadPaths();

}  // namespace orv
