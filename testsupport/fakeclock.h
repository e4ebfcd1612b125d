// A clock for tests: set to a given instant, advanced by hand.
//
//     orv::testsupport::FakeClock clock;          // installs itself
//     clock.SetLocal(2025, 1, 5, 9, 3, 7);        // local time, fixed offset
//     clock.AdvanceMs(1500);
//
// Local time is the instant shifted by a fixed UTC offset (0 unless set), so
// results do not depend on the machine's time zone. The monotonic counter
// moves with every advance and never goes back, also when the wall clock is
// set backwards. The destructor restores the previous clock.
#pragma once

#include <cstdint>
#include <mutex>

#include "platform/clock.h"

namespace orv::testsupport {

class FakeClock final : public platform::ClockSource {
public:
    // Starts at `unixSecs` and installs itself as the program's clock.
    explicit FakeClock(int64_t unixSecs = 1700000000);
    ~FakeClock() override;
    FakeClock(const FakeClock&) = delete;
    FakeClock& operator=(const FakeClock&) = delete;

    // Sets the wall clock (the monotonic counter is not moved).
    void SetUnix(int64_t unixSecs, int32_t nanos = 0);
    // Sets the wall clock so that local time is the given calendar time.
    void SetLocal(int32_t year, int32_t month, int32_t day, int32_t hour = 0, int32_t min = 0,
                  int32_t sec = 0, int32_t hundredths = 0);
    // Local time minus UTC in seconds (east positive); keeps the instant.
    void SetUtcOffset(int32_t secs);
    // Moves both the wall clock and the monotonic counter forward.
    void AdvanceMs(int64_t ms);
    void AdvanceSecs(int64_t secs) { AdvanceMs(secs * 1000); }

    platform::WallTime Now() override;
    int64_t MonotonicMs() override;
    platform::LocalTime ToLocal(const platform::WallTime& t) override;

private:
    std::mutex mu_;
    platform::ClockSource* previous_;
    int64_t unixSecs_;
    int64_t nanos_ = 0;
    int64_t monoMs_ = 1000000;
    int32_t offset_ = 0;
};

}  // namespace orv::testsupport

namespace orv::test {
using FakeClock = orv::testsupport::FakeClock;
}  // namespace orv::test
