/*
 * Converts between six separate date fields, packed DOS stamps, Julian day numbers, seconds since
 * 1970 and short date or time texts. Day arithmetic rests on JulianDay64 and its inverse
 * JulianToDate; the conversions to and from seconds build on them, and packed stamps pass through
 * the six fields. Beside this stands a day clock, shared by the whole program under one mutex,
 * with two session stamps that SecondsToday restarts on a new day. The single-field "now"
 * functions each read the clock afresh, so fields that must agree come from one NowDateTime call.
 */
#include "core/datetime.h"

#include <algorithm>
#include <mutex>

#include "core/strings.h"
#include "platform/clock.h"

namespace orv {
namespace {

// Plain division rounds toward zero, which would put moments before 1970 on the wrong day: -1 /
// 86400 is 0, while the floor is -1.
int64_t FloorDiv(int64_t a, int64_t b) {
    int64_t q = a / b;
    if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
    return q;
}

UnpackedDateTime FromLocal(const platform::LocalTime& lt) {
    return UnpackedDateTime{lt.Year, lt.Month, lt.Day, lt.Hour, lt.Min, lt.Sec};
}

// The day clock and the session's two time stamps (one set per program).
struct DayClockState {
    std::mutex mu;
    // Day of the month. The initial 0 matches no real day, so a first SecondsToday call without an
    // earlier ResetDayClock counts as a change of day.
    int32_t day = 0;
    int32_t sessionStart = 0;
    int32_t lastActivity = 0;
};
// The local static is built on the first call, so the state is ready whenever it is needed,
// whatever the order of start-up.
DayClockState& DayClock() {
    static DayClockState s;
    return s;
}

// The Julian day number in 64 bits, so that no year overflows.
int64_t JulianDay64(int64_t y, int64_t m, int64_t day) {
    // January and February count as months 10 and 11 of the year before, which puts the leap day
    // at the end of the year, where it shifts no later month. 1970-01-01 becomes year 1969, month
    // 10, and the terms are 693960 + 25202 + 306 + 1 + 1721119 = 2440588.
    if (m <= 2) {
        y -= 1;
        m += 12;
    }
    m -= 3;
    int64_t c = y / 100;
    int64_t ya = y % 100;
    return (146097 * c) / 4 + (1461 * ya) / 4 + (153 * m + 2) / 5 + day + 1721119;
}

int32_t SecsOfDay(const platform::LocalTime& lt) { return lt.Hour * 3600 + lt.Min * 60 + lt.Sec; }

// Two decimal digits of an MM-DD-YY or HH:MM text at 0-based `pos`.
int32_t FieldAt(std::string_view s, std::size_t pos) {
    if (pos >= s.size()) return 0;
    return StrToNum(s.substr(pos, 2));
}

}  // namespace

const TzOffsetEntry TzOffsetTable[16] = {
    {"EST05", -5},    {"EST05EDT", -6}, {"CST06", -6},  {"CST06CDT", -7},
    {"MST07", -7},    {"MST07MDT", -8}, {"PST08", -8},  {"PST08PDT", -9},
    {"YST09", -9},    {"AST10", -10},   {"BST11", -11}, {"CET-1", 1},
    {"CET-01", 1},    {"EST-10", 10},   {"WST-8", 8},   {"WST-08", 8},
};

uint32_t PackDateTime(const UnpackedDateTime& dt) {
    // The year is clamped to 1980..2107 to fit its seven bits, while the other fields are merely
    // masked, so callers should pass them in range.
    uint32_t year = uint32_t(std::clamp(dt.Year - 1980, 0, 127));
    // 6 November 1994 gives 14 << 9 | 11 << 5 | 6 = 0x1D66, and 08:49:37 gives 0x4632. Seconds are
    // halved, so 37 comes back as 36.
    uint32_t date = (year << 9) | (uint32_t(dt.Month & 0x0F) << 5) | uint32_t(dt.Day & 0x1F);
    uint32_t time = (uint32_t(dt.Hour & 0x1F) << 11) | (uint32_t(dt.Min & 0x3F) << 5) |
                    uint32_t((dt.Sec / 2) & 0x1F);
    return (date << 16) | time;
}

UnpackedDateTime UnpackDateTime(uint32_t packed) {
    uint32_t date = packed >> 16, time = packed & 0xFFFF;
    UnpackedDateTime dt;
    dt.Year = int32_t(date >> 9) + 1980;
    dt.Month = int32_t((date >> 5) & 0x0F);
    dt.Day = int32_t(date & 0x1F);
    dt.Hour = int32_t(time >> 11);
    dt.Min = int32_t((time >> 5) & 0x3F);
    dt.Sec = int32_t(time & 0x1F) * 2;
    return dt;
}

UnpackedDateTime NowDateTime() { return FromLocal(platform::NowLocal()); }
uint32_t CurrentPackedTime() { return PackDateTime(NowDateTime()); }
int32_t NowYear() { return platform::NowLocal().Year; }
int32_t CurrentDayOfWeek() { return platform::NowLocal().DayOfWeek; }
int32_t NowMonth() { return platform::NowLocal().Month; }
int32_t NowDay() { return platform::NowLocal().Day; }
int32_t NowHour() { return platform::NowLocal().Hour; }
int32_t NowMinute() { return platform::NowLocal().Min; }

bool IsLeapYear(int32_t year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

int32_t DateToJulian(int32_t year, int32_t month, int32_t day) {
    return int32_t(JulianDay64(year, month, day));
}
int32_t DateToJulian(const UnpackedDateTime& dt) { return DateToJulian(dt.Year, dt.Month, dt.Day); }

void JulianToDate(int32_t julian, int32_t& year, int32_t& month, int32_t& day) {
    int64_t j = int64_t(julian) - 1721119;
    // Whole 400-year cycles come off first. Rounding down leaves a remainder that is not negative,
    // even for days before the base, so the plain divisions that follow are exact enough.
    int64_t y = FloorDiv(4 * j - 1, 146097);
    j = 4 * j - 1 - 146097 * y;
    int64_t d = j / 4;
    j = (4 * d + 3) / 1461;
    d = 4 * d + 3 - 1461 * j;
    d = (d + 4) / 4;
    int64_t m = (5 * d - 3) / 153;
    d = 5 * d - 3 - 153 * m;
    d = (d + 5) / 5;
    y = 100 * y + j;
    // Months are still counted from March here: 0 to 9 are March to December, while 10 and 11 are
    // January and February of the next calendar year.
    if (m < 10) {
        m += 3;
    } else {
        m -= 9;
        y += 1;
    }
    year = int32_t(y);
    month = int32_t(m);
    day = int32_t(d);
}

int64_t DateTimeToSecs(const UnpackedDateTime& dt) {
    return (int64_t(DateToJulian(dt)) - kJulian1970) * 86400 + int64_t(dt.Hour) * 3600 +
           int64_t(dt.Min) * 60 + dt.Sec;
}

void SecsToDateTime(int64_t secs, UnpackedDateTime& dt) {
    // Rounding down keeps rem within 0..86399. For secs = -1 the day is -1 and rem is 86399, which
    // is 1969-12-31 23:59:59.
    int64_t days = FloorDiv(secs, 86400);
    int64_t rem = secs - days * 86400;
    JulianToDate(int32_t(days + kJulian1970), dt.Year, dt.Month, dt.Day);
    dt.Hour = int32_t(rem / 3600);
    dt.Min = int32_t(rem / 60 % 60);
    dt.Sec = int32_t(rem % 60);
}
UnpackedDateTime SecsToDateTime(int64_t secs) {
    UnpackedDateTime dt;
    SecsToDateTime(secs, dt);
    return dt;
}

int64_t PackedToSecs(uint32_t packed) { return DateTimeToSecs(UnpackDateTime(packed)); }
uint32_t SecsToPacked(int64_t secs) { return PackDateTime(SecsToDateTime(secs)); }

int32_t TzHourOffsetOf(std::string_view tz) {
    std::string up = UpperStr(tz);
    for (const auto& e : TzOffsetTable)
        if (up == e.Tz) return e.Hours;
    return 0;
}

int32_t TzHourOffset() {
    auto tz = platform::TzEnvironment();
    return tz ? TzHourOffsetOf(*tz) : 0;
}

int64_t DateTimeToUnix(int32_t year, int32_t month, int32_t day, int32_t hour, int32_t min,
                       int32_t sec) {
    static constexpr int32_t kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // Offsets are positive to the east, so they are subtracted: 12:00 at offset 1 is 11:00 UTC.
    int64_t s = int64_t(sec) + 60 * int64_t(min) + 3600 * int64_t(hour) - 3600 * int64_t(TzHourOffset());
    if (day > 1) s += int64_t(day - 1) * 86400;
    if (month > 12) month = 12;
    // Adds the full months before the given one; 1 March 2024 gets 31 + 29 = 60 days. A month
    // below 2 adds nothing.
    for (int32_t m = 1; m < month; ++m) {
        int32_t d = kDays[m - 1];
        if (m == 2 && IsLeapYear(year)) d = 29;
        s += 86400 * int64_t(d);
    }
    // The whole years from 1970 to year - 1, each of 366 or 365 days.
    if (year > 1970) s += (JulianDay64(year, 1, 1) - kJulian1970) * 86400;
    return s;
}

int64_t NowToUnix() {
    UnpackedDateTime n = NowDateTime();
    return DateTimeToUnix(n.Year, n.Month, n.Day, n.Hour, n.Min, n.Sec);
}

int32_t SecondsToday() {
    platform::LocalTime lt = platform::NowLocal();
    DayClockState& c = DayClock();
    std::lock_guard<std::mutex> lock(c.mu);
    if (lt.Day != c.day) {
        // The day has changed: the day clock and both stamps start again.
        c.day = lt.Day;
        // Stamps are seconds since midnight, so one left from yesterday could exceed the present
        // value and give a negative elapsed time.
        c.sessionStart = c.lastActivity = SecsOfDay(lt);
        return 0;
    }
    return SecsOfDay(lt);
}

void ResetDayClock() {
    platform::LocalTime lt = platform::NowLocal();
    DayClockState& c = DayClock();
    std::lock_guard<std::mutex> lock(c.mu);
    c.day = lt.Day;
    c.sessionStart = c.lastActivity = SecsOfDay(lt);
}

// Each accessor locks for itself. Two calls in a row may fall on either side of a reset, so the
// stamps they return need not belong together.
int32_t SessionStartSecs() {
    std::lock_guard<std::mutex> lock(DayClock().mu);
    return DayClock().sessionStart;
}
int32_t LastActivitySecs() {
    std::lock_guard<std::mutex> lock(DayClock().mu);
    return DayClock().lastActivity;
}
void SetSessionStartSecs(int32_t secs) {
    std::lock_guard<std::mutex> lock(DayClock().mu);
    DayClock().sessionStart = secs;
}
void SetLastActivitySecs(int32_t secs) {
    std::lock_guard<std::mutex> lock(DayClock().mu);
    DayClock().lastActivity = secs;
}

int32_t DaysSinceDate(std::string_view mmddyy) {
    int32_t m = FieldAt(mmddyy, 0), d = FieldAt(mmddyy, 3), yy = FieldAt(mmddyy, 6);
    int32_t year = yy < 80 ? 2000 + yy : 1900 + yy;
    UnpackedDateTime now = NowDateTime();
    // Julian days need no special case at a month or year border: on 1 January 2025, "12-31-24"
    // gives -1.
    return DateToJulian(year, m, d) - DateToJulian(now);
}

int32_t MinutesSince(std::string_view hhmm) {
    UnpackedDateTime n = NowDateTime();
    int32_t now = n.Hour * 60 + n.Min;
    int32_t t = FieldAt(hhmm, 0) * 60 + FieldAt(hhmm, 3);
    // A time later than now is taken as yesterday's: at 00:10, "23:50" is 1430 against 10 + 1440,
    // which makes 20 minutes.
    if (t > now) now += 1440;
    return now > t ? now - t : t - now;
}

int32_t MinutesUntil(std::string_view hhmm) {
    // The value lies far above 1439, the longest wait for a time of day, so it cannot be mistaken
    // for one.
    if (SameText(TrimStr(hhmm), "NONE")) return 10000;
    UnpackedDateTime n = NowDateTime();
    int32_t now = n.Hour * 60 + n.Min;
    int32_t t = FieldAt(hhmm, 0) * 60 + FieldAt(hhmm, 3);
    // A time already past is taken as tomorrow's; the present minute itself gives 0.
    if (t < now) t += 1440;
    return t - now;
}

void UpdateUserAge(std::string_view birthDate, int32_t& age) {
    if (TrimStr(birthDate).empty()) return;
    int32_t bm = FieldAt(birthDate, 0), bd = FieldAt(birthDate, 3), yy = FieldAt(birthDate, 6);
    int32_t year = yy <= 10 ? yy + 2000 : yy + 1900;
    UnpackedDateTime n = NowDateTime();
    int32_t a = n.Year - year;
    // The year difference counts one too many until this year's birthday: born 11-06-94, the age
    // on 5 November 2024 is 30 - 1 = 29.
    if (n.Month < bm || (n.Month == bm && n.Day < bd)) --a;
    age = a;
}

}  // namespace orv
