/*
 * Replaces the program's clock source while the object lives. Wall time is held as UTC seconds and
 * nanoseconds, apart from the monotonic counter; the setters touch the wall side, while AdvanceMs
 * moves both. The mutex lets other threads read the time during a change.
 */
#include "testsupport/fakeclock.h"

namespace orv::testsupport {
namespace {

// Days since 1970-01-01 of a proleptic Gregorian date.
int64_t DaysFromCivil(int64_t y, int64_t m, int64_t d) {
    // Years are counted from March, which puts the leap day last. 1970-01-01 becomes year 1969
    // with doy 306, doe 135080 and era 4, and the result is 0.
    y -= m <= 2 ? 1 : 0;
    int64_t era = (y >= 0 ? y : y - 399) / 400;
    int64_t yoe = y - era * 400;
    int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

}  // namespace

FakeClock::FakeClock(int64_t unixSecs)
    : previous_(&platform::CurrentClockSource()), unixSecs_(unixSecs) {
    platform::SetClockSource(this);
}

FakeClock::~FakeClock() {
    // Nested clocks must go in reverse order of creation, or a destroyed one could be reinstalled.
    platform::SetClockSource(previous_ == &platform::SystemClock() ? nullptr : previous_);
}

void FakeClock::SetUnix(int64_t unixSecs, int32_t nanos) {
    std::lock_guard<std::mutex> lock(mu_);
    unixSecs_ = unixSecs;
    nanos_ = nanos;
}

void FakeClock::SetLocal(int32_t year, int32_t month, int32_t day, int32_t hour, int32_t min,
                         int32_t sec, int32_t hundredths) {
    std::lock_guard<std::mutex> lock(mu_);
    // With an offset of 3600, local 12:00 is stored as 11:00 UTC.
    unixSecs_ = DaysFromCivil(year, month, day) * 86400 + hour * 3600 + min * 60 + sec - offset_;
    nanos_ = int64_t(hundredths) * 10000000;
}

void FakeClock::SetUtcOffset(int32_t secs) {
    std::lock_guard<std::mutex> lock(mu_);
    offset_ = secs;
}

void FakeClock::AdvanceMs(int64_t ms) {
    if (ms < 0) ms = 0;
    std::lock_guard<std::mutex> lock(mu_);
    monoMs_ += ms;
    // Carries into seconds: 700 ms on the clock plus 1500 ms adds 2 s and leaves 200 ms.
    int64_t total = nanos_ + (ms % 1000) * 1000000;
    unixSecs_ += ms / 1000 + total / 1000000000;
    nanos_ = total % 1000000000;
}

platform::WallTime FakeClock::Now() {
    std::lock_guard<std::mutex> lock(mu_);
    return platform::WallTime{unixSecs_, int32_t(nanos_)};
}

int64_t FakeClock::MonotonicMs() {
    std::lock_guard<std::mutex> lock(mu_);
    return monoMs_;
}

platform::LocalTime FakeClock::ToLocal(const platform::WallTime& t) {
    int32_t off;
    {
        std::lock_guard<std::mutex> lock(mu_);
        off = offset_;
    }
    return platform::UtcCalendar(t, off);
}

}  // namespace orv::testsupport
