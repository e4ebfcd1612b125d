// Wall-clock time, local broken-down time and a monotonic counter.
//
// Every other layer asks this header for the time, so tests can put a fake
// clock behind it (testsupport/fakeclock.h). Times are int64 seconds since
// 1970-01-01 00:00:00 UTC; a 32-bit field of a data file is converted at the
// edge by its owner. Deadlines and tick timers use MonotonicMs, never the
// wall clock or seconds since midnight.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace orv::platform {

// One instant of the wall clock.
struct WallTime {
    int64_t UnixSecs = 0;   // seconds since 1970-01-01 00:00:00 UTC
    int32_t Nanos = 0;      // 0..999999999 within that second
};

// A local calendar time, as the board works in local time throughout.
struct LocalTime {
    int32_t Year = 1970;    // four digits
    int32_t Month = 1;      // 1..12
    int32_t Day = 1;        // 1..31
    int32_t Hour = 0;       // 0..23
    int32_t Min = 0;        // 0..59
    int32_t Sec = 0;        // 0..59 (60 on a leap second)
    int32_t Hundredths = 0; // 0..99
    int32_t DayOfWeek = 4;  // 0 = Sunday .. 6 = Saturday
    int32_t UtcOffsetSecs = 0; // local time minus UTC, east positive
};

// Where the time comes from. The default source is the system clock with the
// process time zone (localtime_r); tests install a fake.
class ClockSource {
public:
    virtual ~ClockSource() = default;
    virtual WallTime Now() = 0;
    // Milliseconds of a clock that never jumps and never goes back.
    virtual int64_t MonotonicMs() = 0;
    // Local calendar time of an instant.
    virtual LocalTime ToLocal(const WallTime& t) = 0;
};

// Installs `src` as the clock of the whole program (nullptr restores the
// system clock). The caller keeps `src` alive while it is installed.
void SetClockSource(ClockSource* src);
ClockSource& CurrentClockSource();

// The current instant of the wall clock.
WallTime NowWall();
// The current time in seconds since 1970-01-01 UTC.
int64_t NowUnixSeconds();
// Milliseconds of the monotonic clock (deadlines, 55 ms tick timers).
int64_t MonotonicMs();
// The local calendar time of now, read once.
LocalTime NowLocal();
// The local calendar time of the given seconds since 1970 (UTC).
LocalTime UnixToLocal(int64_t unixSecs);

// The calendar time of `t` shifted by a fixed offset (no zone rules): the
// fake clock's local time, and a fall-back outside the C library's range.
LocalTime UtcCalendar(const WallTime& t, int32_t offsetSecs);

// The value of the TZ environment variable as the board reads it for its
// own time-zone table; empty when the variable is unset.
std::optional<std::string> TzEnvironment();

// The system clock source (localtime_r with the process time zone).
ClockSource& SystemClock();

}  // namespace orv::platform
