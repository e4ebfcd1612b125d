// The session record of a node (exitinfo.bbs) and the door files built from
// it: dorinfo1.def, door.sys, template files and msginf.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "boarddata/callstats.h"
#include "boarddata/users.h"
#include "core/record.h"

namespace orv {

// exitinfo.bbs, 2363 bytes: rate, copies of sysinfo.bbs and timelog.bbs,
// the caller's user record and the session's own fields.
struct ExitinfoRecord : FixedRecord<2363> {
    static constexpr std::size_t kSysInfoOffset = 2, kTimeLogOffset = 170, kUserOffset = 241;

    uint16_t BaudRate() const { return GetU16(0); }
    void SetBaudRate(uint16_t v) { SetU16(0, v); }
    SysInfoRecord SysInfo() const;
    void SetSysInfo(const SysInfoRecord& r);
    TimeLogRecord TimeLog() const;
    void SetTimeLog(const TimeLogRecord& r);
    UserRecord User() const;
    void SetUser(const UserRecord& u);
    std::string EventTime() const { return GetPStr(1258, 5); }
    bool NetmailWritten() const { return GetBool(1276); }
    bool EchomailWritten() const { return GetBool(1277); }
    std::string LogonTime() const { return GetPStr(1278, 5); }
    void SetLogonTime(std::string_view s) { SetPStr(1278, 5, s); }
    uint16_t MinutesLeft() const { return GetU16(1293); }
    void SetMinutesLeft(uint16_t v) { SetU16(1293, v); }
    int16_t UserNumber() const { return GetI16(1299); }
    void SetUserNumber(int16_t v) { SetI16(1299, v); }
    uint16_t PagesThisCall() const { return GetU16(1303); }
    std::string WriteTime() const { return GetPStr(1307, 5); }
    void SetWriteTime(std::string_view s) { SetPStr(1307, 5, s); }
    bool WantsChat() const { return GetBool(1317); }
    bool ErrorCorrecting() const { return GetBool(1971); }
    // The menu stack: entries 1 to 50 of string[8] from offset 1318 and the
    // pointer byte at 1768 (the record's layout leaves their place open;
    // this one lies in its unused middle).
    static constexpr std::size_t kMenuStackOffset = 1318, kMenuStackPointerOffset = 1768;
    static constexpr int kMenuStackEntries = 50;
    std::string MenuStackEntry(int i) const { return GetPStr(kMenuStackOffset + 9 * std::size_t(i - 1), 8); }
    void SetMenuStackEntry(int i, std::string_view s) { SetPStr(kMenuStackOffset + 9 * std::size_t(i - 1), 8, s); }
    uint8_t MenuStackPointer() const { return GetU8(kMenuStackPointerOffset); }
    void SetMenuStackPointer(uint8_t v) { SetU8(kMenuStackPointerOffset, v); }
    void SetErrorCorrecting(bool v) { SetBool(1971, v); }
    // The status-bar page on the operator's screen (1 to 10) and the flag
    // that the operator wants the next call: kept after the menu stack, in
    // the same unused middle of the record, so they survive a door.
    static constexpr std::size_t kStatusPageOffset = 1769, kSysopNextOffset = 1770;
    uint8_t StatusPage() const { return GetU8(kStatusPageOffset); }
    void SetStatusPage(uint8_t v) { SetU8(kStatusPageOffset, v); }
    bool SysopNext() const { return GetBool(kSysopNextOffset); }
    void SetSysopNext(bool v) { SetBool(kSysopNextOffset, v); }
};
static_assert(sizeof(ExitinfoRecord) == 2363);

// The global session record (allocated once at start-up; the news server
// never writes the user of a client into it).
ExitinfoRecord& GlobalExitinfoRecord();

// exitinfo.bbs: the system directory's, or the current directory's when
// the configuration says so.
std::string ExitinfoFileName();
// Sets the write time to now and writes the record (owner-only; it holds
// the caller's password text). False on failure (the caller makes it fatal).
bool WriteExitinfo(ExitinfoRecord& rec);
bool ReadExitinfo(ExitinfoRecord& rec);

// A fixed-size text block with a fill count; Append refuses a text that
// would leave no room for a terminating zero.
class TextBuffer {
public:
    explicit TextBuffer(std::size_t size = 10240);
    bool Append(std::string_view text);
    bool AppendLine(std::string_view text);  // text + CR LF
    std::string_view Text() const { return {buf_.data(), count_}; }
    std::size_t Count() const { return count_; }

private:
    std::vector<char> buf_;
    std::size_t count_ = 0;
};

// What the door files need from the node's session; the two programs of
// this system leave these at their defaults.
struct DoorSession {
    int comPort = 0;
    int nodeNumber = 0;
    bool ansi = false, avatar = false, rip = false;
    bool localScreen = false, printer = false, sysopAvailable = false;
    uint32_t dailyDownloadLimitKb = 0;
    std::string directory{};  // where the files go ("" = current directory)
};

// dorinfo1.def (13 lines) and door.sys (53 lines), from the given session
// record. Owner-only files. False when the file could not be written.
bool WriteDorinfo(const ExitinfoRecord& ex, const DoorSession& s, uint32_t rate, bool useHandle,
                  bool plainRate);
bool WriteDoorSys(const ExitinfoRecord& ex, const DoorSession& s, uint32_t rate);
// The door.sys text itself (for tests and for WriteDoorSys).
std::string BuildDoorSys(const ExitinfoRecord& ex, const DoorSession& s, uint32_t rate,
                         int32_t userNumber, std::string_view todayYy);
std::string BuildDorinfo(const ExitinfoRecord& ex, const DoorSession& s, uint32_t rate,
                         bool useHandle, bool plainRate);

// Copies name + ".RAT" to name, each line through `expand` (the ^K / ^F
// macro expansion of the session). Nothing for an empty name or a missing
// template.
bool CreateTemplateFile(const std::string& name,
                        const std::function<std::string(const std::string&)>& expand);

// msginf: the five texts as lines, then "YES" or "NO".
bool WriteMsgInf(const std::array<std::string, 5>& texts, bool flag, const std::string& dir = "");

}  // namespace orv
