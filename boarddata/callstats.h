// Call statistics in the system directory: sysinfo.bbs (total calls, last
// caller), lastcall.bbs (today's callers) and timelog.bbs (busy minutes per
// hour).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/record.h"

namespace orv {

// sysinfo.bbs, one record of 168 bytes.
struct SysInfoRecord : FixedRecord<168> {
    int32_t TotalCalls() const { return GetI32(0); }
    void SetTotalCalls(int32_t v) { SetI32(0, v); }
    std::string LastCaller() const { return GetPStr(4, 35); }
    void SetLastCaller(std::string_view s) { SetPStr(4, 35, s); }
    std::string LastHandle() const { return GetPStr(40, 35); }
    void SetLastHandle(std::string_view s) { SetPStr(40, 35, s); }
};
static_assert(sizeof(SysInfoRecord) == 168);

// lastcall.bbs, 118 bytes per call.
struct LastCallRecord : FixedRecord<118> {
    uint8_t Line() const { return GetU8(0); }  // node; 255 for nodes from 1000
    std::string Name() const { return GetPStr(1, 35); }
    std::string Handle() const { return GetPStr(37, 35); }
    std::string City() const { return GetPStr(73, 25); }
    uint16_t Baud() const { return GetU16(99); }
    int32_t Times() const { return GetI32(101); }
    std::string LogOn() const { return GetPStr(105, 5); }
    std::string LogOff() const { return GetPStr(111, 5); }
    bool Hidden() const { return GetBit(117, 0); }
};
static_assert(sizeof(LastCallRecord) == 118);

// timelog.bbs, one record of 71 bytes.
struct TimeLogRecord : FixedRecord<71> {
    std::string StartDate() const { return GetPStr(0, 8); }
    uint16_t BusyPerHour(int hour) const { return GetU16(9 + 2 * hour); }
    void SetBusyPerHour(int hour, uint16_t v) { SetU16(9 + 2 * hour, v); }
};
static_assert(sizeof(TimeLogRecord) == 71);

std::string SysInfoFileName();   // from the path table
std::string LastCallFileName();
std::string TimeLogFileName();

// Reads sysinfo.bbs into `rec`; a missing or short file leaves it unchanged
// (false).
bool ReadSysInfo(SysInfoRecord& rec);
// Every record of lastcall.bbs (empty when missing).
std::vector<LastCallRecord> ReadLastCalls();
bool ReadTimeLog(TimeLogRecord& rec);

// What the end of a call hands to UpdateLastCall.
struct CallEndInfo {
    bool sessionActive = false;
    int nodeNumber = 0;
    uint16_t rate = 0;
    int minutesThisCall = 0;
    std::string logonTime{};     // HH:MM
    std::string logoffTime{};    // HH:MM (now)
    std::string todayMmDdYy{};   // for the lastcall.bbs file date test
    int currentHour = 0;
};

struct UserRecord;
// Appends the call to lastcall.bbs (deleting it first when its file date is
// not today), adds the call to the session's sysinfo and timelog copies and
// writes them; files only with an active session.
void UpdateLastCall(const CallEndInfo& info, const UserRecord& user, SysInfoRecord& sysInfo,
                    TimeLogRecord& timeLog);
// The lastcall record of a call.
LastCallRecord MakeLastCallRecord(const CallEndInfo& info, const UserRecord& user);

}  // namespace orv
