#include "platform/clock.h"

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <mutex>

namespace orv::platform {
namespace {

class SystemClockSource final : public ClockSource {
public:
    WallTime Now() override {
        timespec ts{};
        clock_gettime(CLOCK_REALTIME, &ts);
        return WallTime{int64_t(ts.tv_sec), int32_t(ts.tv_nsec)};
    }
    int64_t MonotonicMs() override {
        timespec ts{};
        clock_gettime(CLOCK_MONOTONIC, &ts);
        return int64_t(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
    }
    LocalTime ToLocal(const WallTime& t) override {
        // tzset once so that localtime_r sees the process TZ; localtime_r
        // itself is reentrant and safe from every thread.
        static std::once_flag once;
        std::call_once(once, [] { tzset(); });
        // Display texts ask for the time many times a second: the last
        // second's calendar is kept per thread, with the zone it was
        // computed in (a later tzset may change the zone).
        struct Last {
            int64_t secs = INT64_MIN;
            long zone = 0;
            const char* names[2] = {nullptr, nullptr};
            tm parts{};
        };
        thread_local Last last;
        tm parts{};
        if (t.UnixSecs == last.secs && last.zone == ::timezone && last.names[0] == ::tzname[0] &&
            last.names[1] == ::tzname[1]) {
            parts = last.parts;
        } else {
            time_t secs = time_t(t.UnixSecs);
            if (localtime_r(&secs, &parts) == nullptr) {
                // Outside what the C library can represent: fall back to UTC
                // arithmetic so callers still get a valid calendar date.
                return UtcToLocal(t, 0);
            }
            last = Last{t.UnixSecs, ::timezone, {::tzname[0], ::tzname[1]}, parts};
        }
        LocalTime out;
        out.Year = parts.tm_year + 1900;
        out.Month = parts.tm_mon + 1;
        out.Day = parts.tm_mday;
        out.Hour = parts.tm_hour;
        out.Min = parts.tm_min;
        out.Sec = parts.tm_sec;
        out.Hundredths = t.Nanos / 10000000;
        out.DayOfWeek = parts.tm_wday;
        out.UtcOffsetSecs = int32_t(parts.tm_gmtoff);
        return out;
    }

    static LocalTime UtcToLocal(const WallTime& t, int32_t offset) {
        int64_t s = t.UnixSecs + offset;
        int64_t days = s / 86400;
        int64_t rem = s % 86400;
        if (rem < 0) { rem += 86400; --days; }
        // Civil date from days since 1970-01-01 (proleptic Gregorian).
        int64_t z = days + 719468;
        int64_t era = (z >= 0 ? z : z - 146096) / 146097;
        int64_t doe = z - era * 146097;
        int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
        int64_t y = yoe + era * 400;
        int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
        int64_t mp = (5 * doy + 2) / 153;
        int64_t d = doy - (153 * mp + 2) / 5 + 1;
        int64_t m = mp < 10 ? mp + 3 : mp - 9;
        LocalTime out;
        out.Year = int32_t(y + (m <= 2 ? 1 : 0));
        out.Month = int32_t(m);
        out.Day = int32_t(d);
        out.Hour = int32_t(rem / 3600);
        out.Min = int32_t(rem / 60 % 60);
        out.Sec = int32_t(rem % 60);
        out.Hundredths = t.Nanos / 10000000;
        int64_t wd = (days + 4) % 7;
        out.DayOfWeek = int32_t(wd < 0 ? wd + 7 : wd);
        out.UtcOffsetSecs = offset;
        return out;
    }
};

SystemClockSource& TheSystemClock() {
    static SystemClockSource c;
    return c;
}

std::atomic<ClockSource*> g_source{nullptr};

}  // namespace

ClockSource& SystemClock() { return TheSystemClock(); }

void SetClockSource(ClockSource* src) { g_source.store(src, std::memory_order_release); }

ClockSource& CurrentClockSource() {
    ClockSource* s = g_source.load(std::memory_order_acquire);
    return s ? *s : TheSystemClock();
}

WallTime NowWall() { return CurrentClockSource().Now(); }
int64_t NowUnixSeconds() { return CurrentClockSource().Now().UnixSecs; }
int64_t MonotonicMs() { return CurrentClockSource().MonotonicMs(); }

LocalTime NowLocal() {
    ClockSource& c = CurrentClockSource();
    return c.ToLocal(c.Now());
}

LocalTime UnixToLocal(int64_t unixSecs) {
    return CurrentClockSource().ToLocal(WallTime{unixSecs, 0});
}

std::optional<std::string> TzEnvironment() {
    const char* v = std::getenv("TZ");
    if (v == nullptr) return std::nullopt;
    return std::string(v);
}

// Used by the fake clock to share the UTC arithmetic.
LocalTime UtcCalendar(const WallTime& t, int32_t offsetSecs) {
    return SystemClockSource::UtcToLocal(t, offsetSecs);
}

}  // namespace orv::platform
