// events.ra: the board's scheduled events, 19 bytes a record (record n at
// byte (n-1)*19). An event ends the node with its errorlevel at its start
// time; a start time of "NONE" (any case) disables it. The session record
// carries a copy of the pending event at its offset 1257.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "core/record.h"

namespace orv {

struct ExitinfoRecord;

struct EventRecord : FixedRecord<19> {
    std::string StartTime() const { return GetPStr(1, 5); }
    void SetStartTime(std::string_view s) { SetPStr(1, 5, s); }
    uint8_t ErrorLevel() const { return GetU8(7); }
    void SetErrorLevel(uint8_t v) { SetU8(7, v); }
    std::string LastRunDate() const { return GetPStr(10, 8); }
    void SetLastRunDate(std::string_view s) { SetPStr(10, 8, s); }
    // A start time that is empty or "NONE" in any case.
    bool Disabled() const;
};
static_assert(sizeof(EventRecord) == 19);

// The session record's copy of the pending event.
inline constexpr std::size_t kExitinfoEventOffset = 1257;
EventRecord ExitinfoEvent(const ExitinfoRecord& ex);
void SetExitinfoEvent(ExitinfoRecord& ex, const EventRecord& ev);

// Record n (1-based) of events.ra; false when the file or the record is
// missing.
bool ReadEventRecord(const std::string& name, int n, EventRecord& out);
// Writes record n back (retried opens); false when that failed.
bool WriteEventRecord(const std::string& name, int n, const EventRecord& ev);

// The next event of the day: among the enabled records whose start time
// (HH:MM) is still to come today, or is now, and that have not run today
// (`todayMmDdYy`), the earliest. `number` gets its record number (0 when
// none) and `minutesTo` the minutes until it starts (-1 when none). A damaged
// file (a start time that is not HH:MM) counts as no event.
struct PendingEvent {
    int number = 0;
    EventRecord record{};
    int32_t minutesTo = -1;
};
PendingEvent FindPendingEvent(const std::string& name, int minuteOfDay, std::string_view todayMmDdYy);

// "HH:MM" to minutes of the day; -1 for anything else.
int ParseHhMm(std::string_view s);

}  // namespace orv
