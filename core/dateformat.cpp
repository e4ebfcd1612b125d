/*
 * Turns dates and times into the texts that are shown and stored, and reads article dates back
 * into such texts. Clock and packed values arrive as numbers and are joined from zero-padded
 * fields, while FormatUserDate and FormatDateStr cut their fields out of MM-DD-YY text by fixed
 * position. FormatDateStr only settles the century and hands the rest to FormatDateMask. The one
 * shared state is the hook set, guarded by a mutex and copied out before use.
 */
#include "core/dateformat.h"

#include <mutex>
#include <vector>

#include "core/strings.h"
#include "platform/clock.h"

namespace orv {
namespace {

constexpr std::string_view kMonthNames[12] = {"January", "February", "March",     "April",
                                              "May",     "June",     "July",      "August",
                                              "September", "October", "November", "December"};
constexpr std::string_view kMonthAbbrevs[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
constexpr std::string_view kDayNames[7] = {"Sunday",   "Monday", "Tuesday", "Wednesday",
                                           "Thursday", "Friday", "Saturday"};
constexpr std::string_view kDayAbbrevs[7] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
constexpr std::string_view kFormatNames[8] = {"DD-MM-YY   ", "MM-DD-YY   ", "YY-MM-DD   ",
                                              "DD-Mmm-YY  ", "DD-MM-YYYY ", "MM-DD-YYYY ",
                                              "YYYY-MM-DD ", "DD-Mmm-YYYY"};

std::mutex g_hooksMu;
DateFormatHooks g_hooks;

// Hands out a copy, so the hooks run after the mutex is released. A hook may therefore call
// SetDateFormatHooks without a deadlock, and a replacement made meanwhile does not touch a call
// already under way.
DateFormatHooks Hooks() {
    std::lock_guard<std::mutex> lock(g_hooksMu);
    return g_hooks;
}

std::string Two(int32_t n) { return LeadingZero(n, 2); }

// The characters of `s` at 0-based `pos`, `len` long ("" past the end).
std::string Part(std::string_view s, std::size_t pos, std::size_t len) {
    // substr throws when the start lies beyond the end, so a date that is too short is caught here
    // and yields empty fields.
    if (pos >= s.size()) return {};
    return std::string(s.substr(pos, len));
}

}  // namespace

std::string TodayStr() {
    UnpackedDateTime n = NowDateTime();
    return Two(n.Month) + "-" + Two(n.Day) + "-" + Two(n.Year % 100);
}

std::string TodayStrLong() {
    UnpackedDateTime n = NowDateTime();
    return Two(n.Month) + "-" + Two(n.Day) + "-" + LeadingZero(n.Year, 4);
}

std::string NowTimeStr(bool withSeconds, bool withHundredths) {
    // One clock reading serves all fields; separate readings could straddle a minute and pair the
    // old minute with the new seconds.
    platform::LocalTime lt = platform::NowLocal();
    std::string r = Two(lt.Hour) + ":" + Two(lt.Min);
    if (withSeconds) r += ":" + Two(lt.Sec);
    if (withHundredths) r += "." + Two(lt.Hundredths);
    return r;
}

std::string TodayName() { return DayName(CurrentDayOfWeek()); }

std::string PackedDateStr(uint32_t packed) {
    UnpackedDateTime dt = UnpackDateTime(packed);
    return Two(dt.Month) + "-" + Two(dt.Day) + "-" + Two(dt.Year % 100);
}

std::string PackedDateStrDef(uint32_t packed) {
    // Zero would unpack to month 0 and day 0 and print as "00-00-80", so a real date takes its
    // place.
    return packed == 0 ? std::string("01-01-80") : PackedDateStr(packed);
}

std::string PackedTimeStr(uint32_t packed) {
    UnpackedDateTime dt = UnpackDateTime(packed);
    return Two(dt.Hour) + ":" + Two(dt.Min) + ":" + Two(dt.Sec);
}

std::string MonthName(int32_t month) {
    return month >= 1 && month <= 12 ? std::string(kMonthNames[month - 1]) : "Unknown";
}
std::string MonthAbbrev(int32_t month) {
    return month >= 1 && month <= 12 ? std::string(kMonthAbbrevs[month - 1]) : "???";
}
std::string DayName(int32_t day) {
    return day >= 0 && day <= 6 ? std::string(kDayNames[day]) : "?????";
}
std::string DayAbbrev(int32_t day) {
    return day >= 0 && day <= 6 ? std::string(kDayAbbrevs[day]) : "???";
}

int32_t MonthNumber(std::string_view s) {
    for (int32_t m = 0; m < 12; ++m)
        if (SameText(s, kMonthAbbrevs[m])) return m + 1;
    // Zero is no month, which lets ParseRfcDate use it as the sign of an unknown name.
    return 0;
}

std::string DateFormatText(int32_t format) {
    return format >= 1 && format <= 8 ? std::string(kFormatNames[format - 1]) : std::string();
}

void SetDateFormatHooks(DateFormatHooks hooks) {
    std::lock_guard<std::mutex> lock(g_hooksMu);
    g_hooks = std::move(hooks);
}

std::string FormatUserDate(std::string_view date, uint8_t format, uint8_t kind) {
    if (date.empty()) return {};
    DateFormatHooks hooks = Hooks();
    int32_t f = format;
    // The hook's answer goes through the same range test as the argument, so a stored 0 or 9 also
    // ends as format 5.
    if (f == 0) f = hooks.UserDateFormat ? hooks.UserDateFormat() : 0;
    if (f < 1 || f > 8) f = 5;

    std::string mm = Part(date, 0, 2), dd = Part(date, 3, 2), yy = Part(date, 6, 2);
    std::string year = yy;
    // Formats 1 to 4 keep the two year digits as they are; only 5 to 8 need a century. In format
    // 5, "03-07-45" becomes "07-03-1945" for kind 0 and "07-03-2045" for kind 1.
    if (f >= 5) {
        int32_t y = StrToNum(yy);
        if (kind == 0) {
            year = (y < 15 ? "20" : "19") + yy;
        } else if (kind >= 1 && kind <= 3) {
            year = (y < 80 ? "20" : "19") + yy;
        }
    }
    auto monthText = [&]() -> std::string {
        int32_t m = StrToNum(mm);
        if (m >= 1 && m <= 12 && hooks.LanguageMonthName) {
            if (auto name = hooks.LanguageMonthName(m)) return *name;
        }
        return MonthAbbrev(m);
    };
    switch (f) {
        case 1: return dd + "-" + mm + "-" + year;
        case 2: return mm + "-" + dd + "-" + year;
        case 3: return year + "-" + mm + "-" + dd;
        case 4: return dd + "-" + monthText() + "-" + year;
        case 5: return dd + "-" + mm + "-" + year;
        case 6: return mm + "-" + dd + "-" + year;
        case 7: return year + "-" + mm + "-" + dd;
        default: return dd + "-" + monthText() + "-" + year;
    }
}

std::string FormatDateMask(std::string_view mask, const UnpackedDateTime& dt) {
    const std::string upper = UpperStrAscii(mask);
    std::string year = LeadingZero(dt.Year, 4);
    // The token table knows only "YY", so the length of this text decides how much of the mask is
    // overwritten: four characters when it holds YYYY, otherwise two.
    if (upper.find("YYYY") == std::string::npos) year = year.substr(year.size() - 2);
    std::string hour = RightJustify(std::to_string(dt.Hour), 2);
    struct Token {
        std::string_view name;
        std::string text;
    };
    const Token tokens[] = {
        {"YY", year},         {"DD", Two(dt.Day)}, {"MM", Two(dt.Month)},         {"HH", hour},
        {"SS", Two(dt.Sec)},  {"II", Two(dt.Min)}, {"NNN", MonthAbbrev(dt.Month)},
    };
    std::string r(mask);
    for (const Token& t : tokens) {
        // Tokens are sought in the upper-cased mask, which stays unchanged, so text already
        // written into r is not mistaken for a token. Positions found there are used in r, which
        // relies on both having the same length. For 6 November 1994, "YYYY-MM-DD" becomes
        // "1994-11-06".
        std::size_t pos = upper.find(t.name);
        if (pos == std::string::npos) continue;
        for (std::size_t k = 0; k < t.text.size() && pos + k < r.size(); ++k) r[pos + k] = t.text[k];
    }
    return Cap255(std::move(r));
}

std::string FormatDateStr(std::string_view date, std::string_view mask) {
    // The time fields keep their defaults of 0, so HH, II and SS in the mask show midnight.
    UnpackedDateTime dt;
    dt.Month = StrToNum(Part(date, 0, 2));
    dt.Day = StrToNum(Part(date, 3, 2));
    int32_t yy = StrToNum(Part(date, 6, 2));
    dt.Year = yy < 80 ? 2000 + yy : 1900 + yy;
    return FormatDateMask(mask, dt);
}

bool ParseRfcDate(std::string_view s, std::string& dateText, std::string& timeText) {
    // A header value may come with blanks around it; without the trim a
    // leading blank would select the wrong form.
    std::size_t first = s.find_first_not_of("\t ");
    std::string t(first == std::string_view::npos ? std::string_view() : s.substr(first));
    while (!t.empty() && (t.back() == '\t' || t.back() == ' ')) t.pop_back();
    static constexpr CharSet kDateDelims{std::string_view("\t ;,-")};
    // No form uses more than the first seven words; a longer text (a hostile
    // header line) is not split any further.
    std::vector<std::string> words;
    for (int32_t n = 1; n <= 7; ++n) {
        std::string w = ExtractWord(t, n, kDateDelims);
        // Splitting ends at the first empty word. A position beyond the last word reads as empty
        // text, which then fails the digit or month test below.
        if (w.empty()) break;
        words.push_back(std::move(w));
    }
    auto word = [&](std::size_t n) -> std::string { return n >= 1 && n <= words.size() ? words[n - 1] : std::string(); };

    std::string dayW, monthW, yearW, timeW;
    // The word order is chosen by the comma, then by a leading digit: "Sun, 06 Nov 1994 08:49:37"
    // starts with a weekday, "06 Nov 1994 08:49:37" has none, and "Sun Nov 6 08:49:37 1994" puts
    // the year last. The comma is looked for in t because it is a delimiter and does not survive
    // in the words.
    if (t.find(',') != std::string::npos) {
        dayW = word(2), monthW = word(3), yearW = word(4), timeW = word(5);
    } else if (!t.empty() && t[0] >= '0' && t[0] <= '9') {
        dayW = word(1), monthW = word(2), yearW = word(3), timeW = word(4);
    } else {
        monthW = word(2), dayW = word(3), timeW = word(4), yearW = word(5);
    }
    static constexpr CharSet kColon{std::string_view(":")};
    std::string hW = ExtractWord(timeW, 1, kColon), mW = ExtractWord(timeW, 2, kColon),
                sW = ExtractWord(timeW, 3, kColon);

    // Refuses empty texts and signs, so hour, minute and second need only an upper limit in the
    // range test.
    auto isNumber = [](const std::string& w) {
        if (w.empty()) return false;
        for (char c : w)
            if (c < '0' || c > '9') return false;
        return true;
    };
    int32_t day = StrToNum(dayW), month = MonthNumber(monthW), year = StrToNum(yearW);
    int32_t hour = StrToNum(hW), min = StrToNum(mW), sec = StrToNum(sW);
    // Seconds are the one part that may be missing. MonthNumber does not return more than 12, so
    // the month needs only a lower limit.
    bool valid = isNumber(dayW) && isNumber(yearW) && isNumber(hW) && isNumber(mW) &&
                 (sW.empty() || isNumber(sW)) && month >= 1 && day >= 1 && day <= 31 &&
                 hour <= 23 && min <= 59 && sec <= 59;
    if (year < 100) year += year < 80 ? 2000 : 1900;
    if (year < 0) year = 0;

    // The remainders keep day and time fields to two digits even for a rejected date: day 123
    // becomes "23", and an unknown month "00". Only the return value tells such texts from good
    // ones.
    dateText = Two(month) + "-" + Two(day % 100) + "-" + Two(year % 100);
    timeText = Two(hour % 100) + ":" + Two(min % 100) + ":" + Two(sec % 100);
    return valid;
}

}  // namespace orv
