// Tick timers: every time-out of the communication and transfer layers is
// counted in 55 ms ticks of a monotonic clock that starts near 0 when the
// program starts (so the count never wraps while the system runs).
#pragma once

#include <cstdint>

namespace orv {

// One day in ticks; a timer runs for at most this long.
inline constexpr int32_t kTicksPerDay = 1573040;

struct TimerRecord {
  int32_t Start = 0;   // tick count when the timer was started
  int32_t Expiry = 0;  // Start + the timer's length
};

// The tick count now: milliseconds of platform::MonotonicMs (counted from
// program start for the system clock) div 55. Tests move it with a fake clock.
int32_t CurrentTicks();
// Secs * 1675 div 92, truncated (1 s = 18 ticks, 60 s = 1092).
int32_t SecsToTicks(int32_t secs);
// Ticks above one day are cut to one day.
void StartTimer(TimerRecord& t, int32_t ticks);
bool TimerExpired(TimerRecord t);
int32_t ElapsedTicks(TimerRecord t);
// The calling thread sleeps ms milliseconds.
void DelayMs(int32_t ms);

}  // namespace orv
