#include "core/timer.h"

#include "platform/clock.h"
#include "platform/threads.h"

namespace orv {

namespace {

// The system clock counts from boot; ticks count from program start so the
// 32-bit count stays far from its end however long the machine has run.
int64_t StartMs() {
  static const int64_t start = platform::SystemClock().MonotonicMs();
  return start;
}

// Taken when the program starts, not at the first timer.
[[maybe_unused]] const int64_t gStartTaken = StartMs();

}  // namespace

int32_t CurrentTicks() {
  platform::ClockSource& src = platform::CurrentClockSource();
  int64_t ms = src.MonotonicMs();
  if (&src == &platform::SystemClock()) ms -= StartMs();
  if (ms < 0) ms = 0;
  return static_cast<int32_t>(ms / 55);
}

int32_t SecsToTicks(int32_t secs) {
  return static_cast<int32_t>(static_cast<int64_t>(secs) * 1675 / 92);
}

void StartTimer(TimerRecord& t, int32_t ticks) {
  if (ticks > kTicksPerDay) ticks = kTicksPerDay;
  t.Start = CurrentTicks();
  t.Expiry = t.Start + ticks;
}

bool TimerExpired(TimerRecord t) {
  int32_t now = CurrentTicks();
  if (now > t.Expiry) return true;
  if (now >= t.Start) return false;
  // Below the start: taken as a wrap of the day count.
  return static_cast<int64_t>(now) + kTicksPerDay > t.Expiry;
}

int32_t ElapsedTicks(TimerRecord t) {
  int32_t now = CurrentTicks();
  if (now >= t.Start) return now - t.Start;
  return kTicksPerDay - t.Start + now;
}

void DelayMs(int32_t ms) { platform::SleepMs(ms); }

}  // namespace orv
