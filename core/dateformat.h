// The texts in which the board shows and stores dates and times.
//
// MM-DD-YY and HH:MM forms of the data files, the caller's chosen date
// format (eight formats), date masks of the display codes, English day and
// month names, and the parsing of Internet article dates. Local time.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "core/datetime.h"

namespace orv {

std::string TodayStr();        // MM-DD-YY
std::string TodayStrLong();    // MM-DD-YYYY
// HH:MM, then ":SS" when withSeconds and ".hh" (hundredths) when
// withHundredths; every field two digits.
std::string NowTimeStr(bool withSeconds, bool withHundredths);
std::string TodayName();       // English day name of today

std::string PackedDateStr(uint32_t packed);     // MM-DD-YY
std::string PackedDateStrDef(uint32_t packed);  // "01-01-80" for 0
std::string PackedTimeStr(uint32_t packed);     // HH:MM:SS

std::string MonthName(int32_t month);    // "January".."December", "Unknown"
std::string MonthAbbrev(int32_t month);  // "Jan".."Dec", "???"
std::string DayName(int32_t day);        // 0 = "Sunday".."Saturday", "?????"
std::string DayAbbrev(int32_t day);      // "Sun".."Sat", "???"
// 1..12 for a three-letter English month abbreviation in any case, else 0.
int32_t MonthNumber(std::string_view s);
// The 11-character name of date format 1..8 ("DD-MM-YY   " ...); an empty
// text outside 1..8.
std::string DateFormatText(int32_t format);

// Where FormatUserDate takes what belongs to the session: the caller's own
// date-format byte (format 0) and the month names of the loaded language
// (the "Mmm" formats). Unset hooks give format 5 and the English names.
struct DateFormatHooks {
    std::function<uint8_t()> UserDateFormat;
    std::function<std::optional<std::string>(int32_t month)> LanguageMonthName;
};
void SetDateFormatHooks(DateFormatHooks hooks);

// The MM-DD-YY `date` in format 1..8 (0: the caller's setting; outside 1..8
// counts as 5). kind 0 (dates of birth): YY below 15 is 20YY; kind 1..3: YY
// below 80 is 20YY; other kinds keep two digits.
std::string FormatUserDate(std::string_view date, uint8_t format, uint8_t kind);
// The mask with its tokens (YYYY YY MM DD HH II SS NNN, any case) replaced
// at their first occurrence.
std::string FormatDateMask(std::string_view mask, const UnpackedDateTime& dt);
// An MM-DD-YY date through FormatDateMask (YY below 80 is 20YY).
std::string FormatDateStr(std::string_view date, std::string_view mask);
// Splits an article date into MM-DD-YY and HH:MM:SS. Returns true when every
// part was present and in range (month 1..12, day 1..31, hour 0..23, minute
// and second 0..59); the texts are filled either way.
bool ParseRfcDate(std::string_view s, std::string& dateText, std::string& timeText);

}  // namespace orv
