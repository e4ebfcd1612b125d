// Dates, calendar and time zones.
//
// The board works in local time throughout. The forms of its data files are
// the packed DOS date/time, MM-DD-YY texts and seconds since midnight; the
// JAM base and Internet dates use seconds since 1970. Seconds are computed in
// 64 bits here; a 32-bit field of a file is converted at the edge.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace orv {

// A calendar date and time of day, six fields.
struct UnpackedDateTime {
    int32_t Year = 1980;  // four digits
    int32_t Month = 1;    // 1..12
    int32_t Day = 1;      // 1..31
    int32_t Hour = 0;
    int32_t Min = 0;
    int32_t Sec = 0;
    bool operator==(const UnpackedDateTime&) const = default;
};

// A day number with seconds since midnight (the calendar of the transfer
// and communication layers): Date counts days since 1 January 1900 (day 0),
// 0xFFFF standing for an invalid date; Time is 0..86399, -1 for no time.
struct DateTimeRecord {
    int32_t Date = 0;
    int32_t Time = 0;
    bool operator==(const DateTimeRecord&) const = default;
};

// Julian day number of 1970-01-01.
inline constexpr int32_t kJulian1970 = 2440588;

// ---- Packed DOS date/time ---------------------------------------------
// Date in the high word (bits 9-15 year - 1980, 5-8 month, 0-4 day), time
// in the low word (bits 11-15 hours, 5-10 minutes, 0-4 seconds / 2).
// Compare packed stamps as uint32 (the year bit 31 is set from 2044 on).
uint32_t PackDateTime(const UnpackedDateTime& dt);
UnpackedDateTime UnpackDateTime(uint32_t packed);

// ---- Now, in local time ----------------------------------------------
uint32_t CurrentPackedTime();
int32_t NowYear();
int32_t CurrentDayOfWeek();  // 0 = Sunday .. 6
int32_t NowMonth();
int32_t NowDay();
int32_t NowHour();
int32_t NowMinute();
// The whole local date and time of now, read once.
UnpackedDateTime NowDateTime();

// ---- Calendar arithmetic ---------------------------------------------
bool IsLeapYear(int32_t year);
int32_t DateToJulian(const UnpackedDateTime& dt);
int32_t DateToJulian(int32_t year, int32_t month, int32_t day);
void JulianToDate(int32_t julian, int32_t& year, int32_t& month, int32_t& day);
// Seconds since 1970 of a date and time, no time-zone correction.
int64_t DateTimeToSecs(const UnpackedDateTime& dt);
void SecsToDateTime(int64_t secs, UnpackedDateTime& dt);
UnpackedDateTime SecsToDateTime(int64_t secs);
int64_t PackedToSecs(uint32_t packed);
// Packed stamp of seconds since 1970, no time-zone correction.
uint32_t SecsToPacked(int64_t secs);

// ---- Time zone ---------------------------------------------------------
struct TzOffsetEntry {
    std::string_view Tz;
    int32_t Hours;  // east positive
};
// The TZ values the board knows. Any other value, and an unset TZ, is 0.
extern const TzOffsetEntry TzOffsetTable[16];
// Hour offset of a TZ text (upper-cased, compared whole).
int32_t TzHourOffsetOf(std::string_view tz);
// Hour offset of the TZ environment variable.
int32_t TzHourOffset();
// Seconds since 1970 (UTC) of a local time, corrected by TzHourOffset. A
// Month above 12 counts as 12; Day 0 counts as day 1.
int64_t DateTimeToUnix(int32_t year, int32_t month, int32_t day, int32_t hour, int32_t min,
                       int32_t sec);
int64_t NowToUnix();

// ---- Day clock and session time stamps --------------------------------
// Seconds since midnight; 0 once when the day has changed since the day
// clock was set (the day clock is then reset).
int32_t SecondsToday();
// Sets the day clock to today and both session stamps to now.
void ResetDayClock();
// The session's two stamps in seconds since midnight (session start and last
// activity), read by the session checks.
int32_t SessionStartSecs();
int32_t LastActivitySecs();
void SetSessionStartSecs(int32_t secs);
void SetLastActivitySecs(int32_t secs);

// ---- Texts -------------------------------------------------------------
// Julian day of an MM-DD-YY date minus that of today (negative for a past
// date); YY below 80 is 20YY.
int32_t DaysSinceDate(std::string_view mmddyy);
// Minutes from HH:MM to now, across midnight (0..1439).
int32_t MinutesSince(std::string_view hhmm);
// Minutes from now to HH:MM, across midnight; "NONE" (any case) gives 10000.
int32_t MinutesUntil(std::string_view hhmm);
// Age in whole years today of a birth date MM-DD-YY (YY <= 10 is 20YY, else
// 19YY). Stores it in `age`; an empty birth date leaves `age` as it is.
void UpdateUserAge(std::string_view birthDate, int32_t& age);

}  // namespace orv
