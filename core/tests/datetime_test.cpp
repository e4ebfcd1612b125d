/*
 * Checks the calendar arithmetic, the packed stamps, the time zone table and the clock functions
 * that work within one day. Calendar results are compared with reference numbers and also
 * converted back, so an error in one direction cannot hide behind the other. Zone tests change the
 * TZ variable of the whole process through a scope object that puts it back. Clock tests set a
 * fake local time first and then read it, and the midnight test depends on the exact order of its
 * calls.
 */
#include "core/datetime.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "testsupport/fakeclock.h"

using namespace orv;

namespace {
// Sets or removes TZ for the lifetime of the object. Scopes may be nested, since each one restores
// what it found.
struct TzScope {
    explicit TzScope(const char* v) {
        // The value is copied because the pointer from getenv may no longer be valid after setenv.
        // The comma keeps both assignments under the if.
        if (const char* o = std::getenv("TZ")) old = o, had = true;
        if (v) setenv("TZ", v, 1); else unsetenv("TZ");
    }
    ~TzScope() {
        if (had) setenv("TZ", old.c_str(), 1); else unsetenv("TZ");
    }
    std::string old;
    // Tells a TZ that was not set from one that was set but empty; the two are restored
    // differently.
    bool had = false;
};
}  // namespace

// Julian days from Python: date(y, m, d).toordinal() + 1721425; seconds from
// calendar.timegm((y, m, d, h, mi, s)).
TEST(Calendar, JulianAndSecondsMatchPython) {
    // The rows cover leap days, century years and both sides of 1970. The last one needs rounding
    // down: -1 second is day -1 plus 86399 seconds, so 23:59:59 on the day before, where plain
    // truncation would land in 1970. The 2038 row is 2^31, one more than a signed 32-bit value
    // holds.
    const struct {
        int32_t y, m, d, h, mi, s, julian;
        int64_t secs;
    } cases[] = {
        {1970, 1, 1, 0, 0, 0, 2440588, 0LL},
        {1980, 1, 1, 0, 0, 0, 2444240, 315532800LL},
        {1999, 12, 31, 23, 59, 59, 2451544, 946684799LL},
        {2000, 2, 29, 12, 0, 0, 2451604, 951825600LL},
        {2000, 3, 1, 0, 0, 0, 2451605, 951868800LL},
        {1900, 3, 1, 0, 0, 0, 2415080, -2203891200LL},
        {2023, 2, 28, 6, 30, 15, 2460004, 1677565815LL},
        {2024, 2, 29, 23, 0, 1, 2460370, 1709247601LL},
        {2024, 12, 31, 13, 5, 9, 2460676, 1735650309LL},
        {2038, 1, 19, 3, 14, 8, 2465443, 2147483648LL},
        {2100, 3, 1, 0, 0, 0, 2488129, 4107542400LL},
        {1601, 1, 1, 0, 0, 0, 2305814, -11644473600LL},
        {1969, 12, 31, 23, 59, 59, 2440587, -1LL},
    };
    for (const auto& c : cases) {
        UnpackedDateTime dt{c.y, c.m, c.d, c.h, c.mi, c.s};
        EXPECT_EQ(DateToJulian(dt), c.julian) << c.y << "-" << c.m << "-" << c.d;
        EXPECT_EQ(DateTimeToSecs(dt), c.secs) << c.y << "-" << c.m << "-" << c.d;
        EXPECT_EQ(SecsToDateTime(c.secs), dt) << c.secs;
        int32_t y, m, d;
        JulianToDate(c.julian, y, m, d);
        // Folding the three parts into one number, such as 20240229, lets a single comparison
        // check them all.
        EXPECT_EQ(y * 10000 + m * 100 + d, c.y * 10000 + c.m * 100 + c.d);
    }
}

TEST(Calendar, JulianRoundTripsEveryDayOf1900To2200) {
    int32_t first = DateToJulian(1900, 1, 1), last = DateToJulian(2200, 12, 31);
    // Starts on the day before the first one, so that the successor check also holds in the first
    // round.
    int32_t py = 1899, pm = 12, pd = 31;
    for (int32_t j = first; j <= last; ++j) {
        int32_t y, m, d;
        JulianToDate(j, y, m, d);
        // An assertion that stops the test, since one wrong rule could otherwise report a failure
        // for each of some 110,000 days.
        ASSERT_EQ(DateToJulian(y, m, d), j);
        // Consecutive days: the next day of the month or the first of the next.
        bool next = (y == py && m == pm && d == pd + 1) || (y == py && m == pm + 1 && d == 1) ||
                    (y == py + 1 && m == 1 && d == 1 && pm == 12);
        ASSERT_TRUE(next) << y << "-" << m << "-" << d;
        py = y, pm = m, pd = d;
    }
}

TEST(Calendar, LeapYears) {
    // Century years are leap years only when 400 divides them, which separates 1900 and 2100 from
    // 2000.
    EXPECT_FALSE(IsLeapYear(1900));
    EXPECT_TRUE(IsLeapYear(2000));
    EXPECT_TRUE(IsLeapYear(2024));
    EXPECT_FALSE(IsLeapYear(2100));
    EXPECT_FALSE(IsLeapYear(2023));
}

TEST(Calendar, PackedStamps) {
    // 2024-03-01 13:05:08 packs to 0x586168A4 (seconds kept in 2-second steps).
    UnpackedDateTime dt{2024, 3, 1, 13, 5, 8};
    EXPECT_EQ(PackDateTime(dt), 0x586168A4u);
    EXPECT_EQ(UnpackDateTime(0x586168A4u), dt);
    // 9 seconds are stored as 4 steps of two, so 8 comes back.
    EXPECT_EQ(UnpackDateTime(PackDateTime({2024, 3, 1, 13, 5, 9})).Sec, 8);
    EXPECT_EQ(PackedToSecs(0x586168A4u), 1709298308LL);  // calendar.timegm
    EXPECT_EQ(SecsToPacked(1709298308LL), 0x586168A4u);
    // From 2044 on bit 31 is set; the stamp stays an unsigned value.
    uint32_t late = PackDateTime({2050, 6, 1, 0, 0, 0});
    // The year is kept as 70 in the top seven bits, and 70 << 25 is already above 2^31.
    EXPECT_GT(late, 0x80000000u);
    EXPECT_EQ(UnpackDateTime(late).Year, 2050);
    EXPECT_EQ(PackedToSecs(late), 2537654400LL);  // calendar.timegm((2050,6,1,0,0,0))
}

TEST(TimeZone, TableAndLookup) {
    // The sign in a name is opposite to the offset: EST05 lies 5 hours behind, CET-1 one hour
    // ahead. Names are matched whole and without regard to case, so EST5 or a trailing blank finds
    // nothing and gives 0. A daylight-saving name has its own row, one hour lower than the plain
    // name.
    const struct {
        const char* tz;
        int32_t hours;
    } rows[] = {
        {"EST05", -5},  {"EST05EDT", -6}, {"CST06", -6},   {"CST06CDT", -7}, {"MST07", -7},
        {"MST07MDT", -8}, {"PST08", -8},  {"PST08PDT", -9}, {"YST09", -9},    {"AST10", -10},
        {"BST11", -11}, {"CET-1", 1},     {"CET-01", 1},    {"EST-10", 10},   {"WST-8", 8},
        {"WST-08", 8},  {"est05", -5},    {"EST5", 0},      {"CET", 0},       {"", 0},
        {"EST05 ", 0},
    };
    for (const auto& r : rows) EXPECT_EQ(TzHourOffsetOf(r.tz), r.hours) << r.tz;
    {
        // The inner block ends this scope before the next one begins, so TZ is back to its former
        // state in between.
        TzScope tz(nullptr);
        EXPECT_EQ(TzHourOffset(), 0);
    }
    TzScope tz("cet-1");
    EXPECT_EQ(TzHourOffset(), 1);
}

// References from the system's date command, for example
//     TZ=EST05 date -d '2024-03-01 12:00:00' +%s   -> 1709312400
// The zones with a daylight-saving name are fixed offsets in the board's
// table and are checked against the table only.
TEST(TimeZone, DateTimeToUnixMatchesDateCommand) {
    // The fields are local time and the offset is subtracted: midnight in EST05 is 0 + 5 * 3600 =
    // 18000, in CET-1 it is -3600. The 2040 rows exceed 2^31.
    const struct {
        const char* tz;
        int32_t y, m, d, h, mi, s;
        int64_t want;
    } cases[] = {
        {"EST05", 1970, 1, 1, 0, 0, 0, 18000},        {"EST05", 2024, 3, 1, 12, 0, 0, 1709312400},
        {"EST05", 2024, 2, 29, 23, 59, 59, 1709269199}, {"EST05", 2040, 6, 15, 12, 0, 0, 2223392400},
        {"CET-1", 1970, 1, 1, 0, 0, 0, -3600},        {"CET-1", 2024, 3, 1, 12, 0, 0, 1709290800},
        {"CET-1", 2040, 6, 15, 12, 0, 0, 2223370800}, {"PST08", 2024, 2, 29, 23, 59, 59, 1709279999},
        {"EST-10", 2024, 3, 1, 12, 0, 0, 1709258400}, {"WST-8", 2040, 6, 15, 12, 0, 0, 2223345600},
        {"BST11", 1970, 1, 1, 0, 0, 0, 39600},        {"BST11", 2024, 3, 1, 12, 0, 0, 1709334000},
    };
    for (const auto& c : cases) {
        // The zone changes with each row, so the expected values hold only if TZ is looked up on
        // every call.
        TzScope tz(c.tz);
        EXPECT_EQ(DateTimeToUnix(c.y, c.m, c.d, c.h, c.mi, c.s), c.want) << c.tz << " " << c.y;
    }
    TzScope none(nullptr);
    EXPECT_EQ(DateTimeToUnix(1970, 1, 1, 0, 0, 0), 0);
    // Beyond 32 bits (calendar.timegm): no overflow in 2038 or 2106.
    EXPECT_EQ(DateTimeToUnix(2106, 2, 7, 6, 28, 16), 4294967296LL);
    EXPECT_EQ(DateTimeToUnix(2200, 1, 1, 0, 0, 0), 7258118400LL);
    // Month 13 counts as 12, and below day 0 counts as 1; neither rolls over into a neighbouring
    // month.
    EXPECT_EQ(DateTimeToUnix(2024, 13, 1, 0, 0, 0), DateTimeToUnix(2024, 12, 1, 0, 0, 0));
    EXPECT_EQ(DateTimeToUnix(2024, 3, 0, 0, 0, 0), DateTimeToUnix(2024, 3, 1, 0, 0, 0));
    {
        TzScope dst("EST05EDT");
        // The table's 6 hours are added here, not the 4 hours of real eastern daylight time.
        EXPECT_EQ(DateTimeToUnix(2024, 7, 1, 12, 0, 0), 1719835200LL + 6 * 3600);
    }
}

TEST(DayClock, SecondsTodayReturnsZeroOnceAfterMidnight) {
    orv::test::FakeClock clock;
    clock.SetLocal(2025, 1, 5, 23, 59, 58);
    // Session start and last activity outlive a single test, so they are reset after the clock is
    // set and take their values from it.
    ResetDayClock();
    EXPECT_EQ(SecondsToday(), 86398);
    EXPECT_EQ(SessionStartSecs(), 86398);
    EXPECT_EQ(LastActivitySecs(), 86398);
    clock.AdvanceSecs(4);  // 00:00:02 on the 6th
    // The first call after midnight returns 0 instead of 2 and moves the session start to 2. Only
    // the second call returns the real count, so an extra call here would change the results
    // below.
    EXPECT_EQ(SecondsToday(), 0);
    EXPECT_EQ(SessionStartSecs(), 2);
    EXPECT_EQ(SecondsToday(), 2);
}

TEST(DayClock, MinutesDaysAndAge) {
    orv::test::FakeClock clock;
    clock.SetLocal(2024, 3, 1, 0, 10, 0);
    // A time later than now belongs to yesterday: 10 - 1430 = -1420, plus 1440 gives 20.
    EXPECT_EQ(MinutesSince("23:50"), 20);
    EXPECT_EQ(MinutesSince("00:05"), 5);
    EXPECT_EQ(MinutesUntil("00:30"), 20);
    // The word none stands for no time at all; 10000 is more than the 1440 minutes of a day.
    EXPECT_EQ(MinutesUntil("none"), 10000);
    EXPECT_EQ(MinutesUntil("NONE"), 10000);
    clock.SetLocal(2024, 3, 1, 23, 50, 0);
    EXPECT_EQ(MinutesUntil("00:10"), 20);
    EXPECT_EQ(MinutesSince("23:50"), 0);
    // The result is the given date minus today, so past dates are negative and future ones
    // positive.
    EXPECT_EQ(DaysSinceDate("02-29-24"), -1);
    EXPECT_EQ(DaysSinceDate("03-01-24"), 0);
    EXPECT_EQ(DaysSinceDate("03-01-25"), 365);
    EXPECT_EQ(DaysSinceDate("03-01-80"), DateToJulian(1980, 3, 1) - DateToJulian(2024, 3, 1));

    int32_t age = -1;
    UpdateUserAge("", age);
    // An empty birthday leaves the caller's age untouched.
    EXPECT_EQ(age, -1);
    // On 1 March 2024 the birthday in May is still to come, so 2024 - 2010 gives 14 and one is
    // taken off. The next case shows the century split: 10 is 2010 but 11 is 1911.
    UpdateUserAge("05-20-10", age);  // 2010
    EXPECT_EQ(age, 13);
    UpdateUserAge("05-20-11", age);  // 1911
    EXPECT_EQ(age, 112);
    UpdateUserAge("03-01-00", age);  // birthday today
    EXPECT_EQ(age, 24);
    UpdateUserAge("03-02-00", age);  // tomorrow
    EXPECT_EQ(age, 23);
}

TEST(DayClock, NowFieldsFollowTheClock) {
    orv::test::FakeClock clock;
    clock.SetLocal(2025, 1, 5, 9, 3, 7);  // a Sunday
    EXPECT_EQ(NowYear(), 2025);
    EXPECT_EQ(NowMonth(), 1);
    EXPECT_EQ(NowDay(), 5);
    EXPECT_EQ(NowHour(), 9);
    EXPECT_EQ(NowMinute(), 3);
    EXPECT_EQ(CurrentDayOfWeek(), 0);
    // Both sides drop the odd second, so 7 is compared as 6.
    EXPECT_EQ(CurrentPackedTime(), PackDateTime({2025, 1, 5, 9, 3, 7}));
    TzScope tz("EST05");
    EXPECT_EQ(NowToUnix(), DateTimeToUnix(2025, 1, 5, 9, 3, 7));
}
