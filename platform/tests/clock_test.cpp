/*
 * Checks the platform clock against independent references: the date command, a table of calendar
 * values and a fake clock with known settings. The tests touch two pieces of process-wide state,
 * the TZ variable and the current clock source. The fake clock is confined to a block and gives
 * the source back at its end, while TZ stays set after the test that changes it.
 */
#include "platform/clock.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <sstream>
#include <thread>

#include "testsupport/fakeclock.h"

using namespace orv::platform;

namespace {
// If the command cannot be started the result is empty, which atoll turns into 0, so the
// comparison with the real time then fails.
std::string Shell(const std::string& cmd) {
    std::string out;
    if (FILE* p = popen(cmd.c_str(), "r")) {
        char buf[128];
        while (fgets(buf, sizeof buf, p)) out += buf;
        pclose(p);
    }
    return out;
}
}  // namespace

TEST(SystemClock, AgreesWithDateCommand) {
    // The date command runs between two readings of our own clock, so its answer must lie between
    // them, with one second of slack at the upper end.
    int64_t before = NowUnixSeconds();
    int64_t ref = std::atoll(Shell("date +%s").c_str());
    int64_t after = NowUnixSeconds();
    EXPECT_LE(before, ref);
    EXPECT_LE(ref, after + 1);
}

TEST(SystemClock, LocalTimeFollowsTzLikeDate) {
    // POSIX TZ strings count hours west of Greenwich as positive, so CET-1 is one hour east of
    // UTC, the 3600 expected below. It names no summer time, so the result does not depend on the
    // season.
    setenv("TZ", "CET-1", 1);
    tzset();
    for (int attempt = 0; attempt < 5; ++attempt) {
        LocalTime lt = NowLocal();
        std::istringstream in(Shell("TZ=CET-1 date '+%Y %m %d %H %M %S %w'"));
        int y, mo, d, h, mi, s, w;
        in >> y >> mo >> d >> h >> mi >> s >> w;
        if (lt.Sec != s) continue;  // a second went by between the two readings
        EXPECT_EQ(lt.Year, y);
        EXPECT_EQ(lt.Month, mo);
        EXPECT_EQ(lt.Day, d);
        EXPECT_EQ(lt.Hour, h);
        EXPECT_EQ(lt.Min, mi);
        EXPECT_EQ(lt.DayOfWeek, w);
        EXPECT_EQ(lt.UtcOffsetSecs, 3600);
        EXPECT_GE(lt.Hundredths, 0);
        EXPECT_LE(lt.Hundredths, 99);
        return;
    }
    ADD_FAILURE() << "the clock and date never read the same second";
}

TEST(SystemClock, MonotonicNeverGoesBack) {
    int64_t a = MonotonicMs();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    int64_t b = MonotonicMs();
    // A sleep may overrun by any amount on a busy machine, so only the lower bound is tested.
    EXPECT_GE(b - a, 19);
    for (int i = 0; i < 1000; ++i) {
        int64_t c = MonotonicMs();
        ASSERT_GE(c, b);
        b = c;
    }
}

// Reference calendar values from Python:
//     datetime(1970,1,1) + timedelta(seconds=s), weekday = isoweekday() % 7
TEST(UtcCalendarTest, MatchesPythonAcrossEras) {
    // The rows sit on edges: 2147483648 is one past the signed 32-bit maximum, 2000 is a leap year
    // but 2100 is not, and -1 must round down to the previous day instead of towards zero. Weekday
    // 0 is Sunday.
    const struct {
        int64_t secs;
        int y, mo, d, h, mi, s, wd;
    } cases[] = {
        {0, 1970, 1, 1, 0, 0, 0, 4},
        {2147483648LL, 2038, 1, 19, 3, 14, 8, 2},
        {4107542400LL, 2100, 3, 1, 0, 0, 0, 1},
        {-1, 1969, 12, 31, 23, 59, 59, 3},
        {951825600LL, 2000, 2, 29, 12, 0, 0, 2},
        {-11644473600LL, 1601, 1, 1, 0, 0, 0, 1},
    };
    for (const auto& c : cases) {
        LocalTime t = UtcCalendar(WallTime{c.secs, 0}, 0);
        EXPECT_EQ(t.Year, c.y) << c.secs;
        EXPECT_EQ(t.Month, c.mo) << c.secs;
        EXPECT_EQ(t.Day, c.d) << c.secs;
        EXPECT_EQ(t.Hour * 3600 + t.Min * 60 + t.Sec, c.h * 3600 + c.mi * 60 + c.s) << c.secs;
        EXPECT_EQ(t.DayOfWeek, c.wd) << c.secs;
    }
    // -1800 + 3600 = 1800 seconds, so a UTC time before 1970 becomes 00:30 local time on 1 January
    // 1970.
    LocalTime east = UtcCalendar(WallTime{-1800, 0}, 3600);
    EXPECT_EQ(east.Hour * 60 + east.Min, 30);
    EXPECT_EQ(east.UtcOffsetSecs, 3600);
}

TEST(FakeClockTest, InstallsAdvancesAndRestores) {
    ClockSource* system = &CurrentClockSource();
    {
        orv::test::FakeClock clock;
        EXPECT_EQ(&CurrentClockSource(), &clock);
        clock.SetLocal(2025, 1, 5, 9, 3, 7, 50);
        LocalTime lt = NowLocal();
        EXPECT_EQ(lt.Year * 10000 + lt.Month * 100 + lt.Day, 20250105);
        EXPECT_EQ(lt.Hour * 3600 + lt.Min * 60 + lt.Sec, 9 * 3600 + 3 * 60 + 7);
        EXPECT_EQ(lt.Hundredths, 50);
        EXPECT_EQ(lt.DayOfWeek, 0);
        int64_t m0 = MonotonicMs();
        // 7.50 s plus 600 ms is 8.10 s, so the hundredths must carry into the seconds.
        clock.AdvanceMs(600);
        EXPECT_EQ(MonotonicMs() - m0, 600);
        EXPECT_EQ(NowLocal().Sec, 8);
        EXPECT_EQ(NowLocal().Hundredths, 10);
        // Setting the wall clock back leaves the monotonic counter alone.
        clock.SetUnix(0);
        EXPECT_EQ(MonotonicMs() - m0, 600);
        EXPECT_EQ(NowUnixSeconds(), 0);
        // A fixed offset gives local time without the machine's zone.
        clock.SetUtcOffset(-5 * 3600);
        // Unix time 0 shifted by five hours west is 19:00 on 31 December 1969.
        EXPECT_EQ(NowLocal().Year, 1969);
        EXPECT_EQ(NowLocal().Hour, 19);
        clock.SetLocal(2024, 3, 1, 12, 0, 0);
        // Noon at five hours west is 17:00 UTC, so SetLocal has to take the offset set above into
        // account.
        EXPECT_EQ(NowUnixSeconds(), 1709312400);  // TZ=EST05 date -d '2024-03-01 12:00' +%s
        EXPECT_EQ(UnixToLocal(1709312400).Hour, 12);
    }
    EXPECT_EQ(&CurrentClockSource(), system);
}
