/*
 * Keeps the call statistics: it reads the three files and, at the end of a call, brings them up to
 * date. UpdateLastCall works on the caller's copies of the sysinfo and timelog records, changes
 * them in memory and writes them back whole, so those copies must hold the current file contents
 * beforehand.
 */
#include "boarddata/callstats.h"

#include "boarddata/areas.h"

#include "boarddata/config.h"
#include "boarddata/datafile.h"
#include "boarddata/users.h"
#include "core/filehelpers.h"

namespace orv {

std::string SysInfoFileName() { return DataFilePaths()[DataFile::SysInfo]; }
std::string LastCallFileName() { return DataFilePaths()[DataFile::LastCall]; }
std::string TimeLogFileName() { return DataFilePaths()[DataFile::TimeLog]; }

bool ReadSysInfo(SysInfoRecord& rec) {
    // Reading into a temporary keeps the caller's record intact when the file is missing or short.
    SysInfoRecord tmp;
    if (datafile::ReadAt(SysInfoFileName(), 0, tmp.data(), tmp.size()) != int64_t(tmp.size()))
        return false;
    rec = tmp;
    return true;
}

bool ReadTimeLog(TimeLogRecord& rec) {
    TimeLogRecord tmp;
    if (datafile::ReadAt(TimeLogFileName(), 0, tmp.data(), tmp.size()) != int64_t(tmp.size()))
        return false;
    rec = tmp;
    return true;
}

std::vector<LastCallRecord> ReadLastCalls() { return ReadAllRecords<LastCallRecord>(LastCallFileName()); }

LastCallRecord MakeLastCallRecord(const CallEndInfo& info, const UserRecord& user) {
    LastCallRecord r;
    const bool web = info.nodeNumber >= 1000;
    r.SetU8(0, web ? 255 : uint8_t(info.nodeNumber));
    r.SetPStr(1, 35, user.Name());
    r.SetPStr(37, 35, user.Handle());
    r.SetPStr(73, 25, user.Location());
    r.SetU16(99, info.rate);
    r.SetI32(101, user.NoCalls());
    r.SetPStr(105, 5, web ? "Orv" : info.logonTime);
    r.SetPStr(111, 5, web ? "WEB" : info.logoffTime);
    r.SetBit(117, 0, user.Hidden());
    return r;
}

void UpdateLastCall(const CallEndInfo& info, const UserRecord& user, SysInfoRecord& sysInfo,
                    TimeLogRecord& timeLog) {
    if (info.sessionActive) {
        const std::string lc = LastCallFileName();
        // The date test has to come before the append, which would give yesterday's file today's
        // date.
        if (datafile::Exists(lc) && FileDateStr(lc) != info.todayMmDdYy) datafile::Remove(lc);
        LastCallRecord r = MakeLastCallRecord(info, user);
        datafile::Append(lc, r.data(), r.size());
    }
    sysInfo.SetTotalCalls(sysInfo.TotalCalls() + 1);
    if (info.sessionActive) {
        sysInfo.SetLastCaller(user.Name());
        sysInfo.SetLastHandle(user.Handle());
    }
    // Clears everything behind the last handle, which ends at 40 + 36 = 76; 76 + 92 = 168 is the
    // record size.
    std::memset(sysInfo.data() + 76, 0, 92);
    if (info.sessionActive && sysInfo.TotalCalls() >= 0)
        datafile::WriteAt(SysInfoFileName(), 0, sysInfo.data(), sysInfo.size(), true);
    // An hour outside 0 to 23 would address bytes outside the hour table, so its minutes are left
    // out.
    if (info.currentHour >= 0 && info.currentHour < 24)
        timeLog.SetBusyPerHour(info.currentHour,
                               uint16_t(timeLog.BusyPerHour(info.currentHour) + info.minutesThisCall));
    if (info.sessionActive)
        datafile::WriteAt(TimeLogFileName(), 0, timeLog.data(), timeLog.size(), true);
}

}  // namespace orv
