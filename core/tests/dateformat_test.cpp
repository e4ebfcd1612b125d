/*
 * Checks date texts as exact strings: names, the eight user formats, today's date and time, packed
 * stamps, masks and message header dates. Dates travel between the functions as MM-DD-YY, so a
 * century has to be chosen wherever a four-digit year comes out. The texts for the current moment
 * are read under a fake clock. The session hooks are shared state, so the test that installs them
 * clears them at its end; otherwise later FormatUserDate calls would see them.
 */
#include "core/dateformat.h"

#include <gtest/gtest.h>

#include "testsupport/fakeclock.h"

using namespace orv;

TEST(DateNames, NamesAndFallbacks) {
    EXPECT_EQ(MonthName(1), "January");
    EXPECT_EQ(MonthName(9), "September");
    EXPECT_EQ(MonthName(13), "Unknown");
    EXPECT_EQ(MonthAbbrev(12), "Dec");
    EXPECT_EQ(MonthAbbrev(0), "???");
    EXPECT_EQ(DayName(0), "Sunday");
    EXPECT_EQ(DayName(3), "Wednesday");
    EXPECT_EQ(DayName(7), "?????");
    EXPECT_EQ(DayAbbrev(6), "Sat");
    EXPECT_EQ(MonthNumber("mar"), 3);
    EXPECT_EQ(MonthNumber("DEC"), 12);
    EXPECT_EQ(MonthNumber("Mrz"), 0);
    EXPECT_EQ(MonthNumber("March"), 0);
    // Formats count from 1, hence names[f - 1] below. Shorter texts are padded with blanks to 11
    // characters, the width of DD-Mmm-YYYY.
    const char* names[] = {"DD-MM-YY   ", "MM-DD-YY   ", "YY-MM-DD   ", "DD-Mmm-YY  ",
                           "DD-MM-YYYY ", "MM-DD-YYYY ", "YYYY-MM-DD ", "DD-Mmm-YYYY"};
    for (int f = 1; f <= 8; ++f) {
        EXPECT_EQ(DateFormatText(f), names[f - 1]);
        EXPECT_EQ(DateFormatText(f).size(), 11u);
    }
}

TEST(DateTexts, NowAndPacked) {
    orv::test::FakeClock clock;
    clock.SetLocal(2024, 3, 1, 9, 5, 7, 42);  // a Friday
    EXPECT_EQ(TodayStr(), "03-01-24");
    EXPECT_EQ(TodayStrLong(), "03-01-2024");
    EXPECT_EQ(NowTimeStr(false, false), "09:05");
    EXPECT_EQ(NowTimeStr(true, false), "09:05:07");
    EXPECT_EQ(NowTimeStr(true, true), "09:05:07.42");
    EXPECT_EQ(TodayName(), "Friday");
    // The upper half, 0x5861, is the date: 44 years after 1980, month 3, day 1. The lower half,
    // 0x68A4, is the time: hour 13, minute 5 and 4 two-second steps, which makes 8 seconds.
    EXPECT_EQ(PackedDateStr(0x586168A4u), "03-01-24");
    EXPECT_EQ(PackedTimeStr(0x586168A4u), "13:05:08");
    // A zero stamp has month 0 and day 0, which is no date; this variant answers with the first
    // day of 1980.
    EXPECT_EQ(PackedDateStrDef(0), "01-01-80");
    EXPECT_EQ(PackedDateStrDef(0x586168A4u), "03-01-24");
}

TEST(DateTexts, FormatUserDateTable) {
    // The kind picks the century: 24 becomes 1924 with kind 0 but 2024 with kind 3. Kind 9 is
    // unknown and leaves two digits even in format 5, while the unknown format 9 acts as format 5.
    // The question marks for month 13 are escaped because two of them before a dash form a
    // trigraph.
    const struct {
        const char* date;
        uint8_t format, kind;
        const char* want;
    } cases[] = {
        {"03-01-24", 1, 3, "01-03-24"},    {"03-01-24", 2, 3, "03-01-24"},
        {"03-01-24", 3, 3, "24-03-01"},    {"03-01-24", 4, 3, "01-Mar-24"},
        {"03-01-24", 5, 3, "01-03-2024"},  {"03-01-24", 6, 3, "03-01-2024"},
        {"03-01-24", 7, 3, "2024-03-01"},  {"03-01-24", 8, 3, "01-Mar-2024"},
        {"03-01-24", 5, 0, "01-03-1924"},  // births: 15 and above is 19YY
        {"03-01-20", 5, 0, "01-03-1920"},
        {"03-01-14", 5, 0, "01-03-2014"},  {"03-01-85", 7, 1, "1985-03-01"},
        {"03-01-79", 7, 2, "2079-03-01"},  {"03-01-24", 5, 9, "01-03-24"},
        {"03-01-24", 9, 3, "01-03-2024"},  {"13-01-24", 8, 3, "01-\?\?\?-2024"},
        {"", 5, 3, ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FormatUserDate(c.date, c.format, c.kind), c.want)
            << c.date << " f" << int(c.format) << " k" << int(c.kind);
}

TEST(DateTexts, FormatUserDateUsesTheSessionHooks) {
    EXPECT_EQ(FormatUserDate("03-01-24", 0, 3), "01-03-2024");  // no session: format 5
    // The first hook supplies the format when the caller passes 0. The second may replace a month
    // name; nullopt keeps the built-in one, so April stays Apr.
    SetDateFormatHooks({[] { return uint8_t(7); },
                        [](int32_t m) -> std::optional<std::string> {
                            if (m == 3) return std::string("Mrz");
                            return std::nullopt;
                        }});
    EXPECT_EQ(FormatUserDate("03-01-24", 0, 3), "2024-03-01");
    EXPECT_EQ(FormatUserDate("03-01-24", 4, 3), "01-Mrz-24");
    EXPECT_EQ(FormatUserDate("04-01-24", 4, 3), "01-Apr-24");
    // 42 lies outside 1 to 8, so format 5 is used again, as without a session.
    SetDateFormatHooks({[] { return uint8_t(42); }, nullptr});
    EXPECT_EQ(FormatUserDate("03-01-24", 0, 3), "01-03-2024");
    SetDateFormatHooks({});
}

TEST(DateTexts, FormatDateMask) {
    UnpackedDateTime dt{2024, 3, 1, 9, 5, 7};
    EXPECT_EQ(FormatDateMask("dd/mm/yyyy", dt), "01/03/2024");
    EXPECT_EQ(FormatDateMask("yy-nnn", dt), "24-Mar");
    // The hour is padded with a blank, but minutes (II) and seconds with a zero.
    EXPECT_EQ(FormatDateMask("HH:II:SS", dt), " 9:05:07");
    EXPECT_EQ(FormatDateMask("DD NNN YYYY", dt), "01 Mar 2024");
    EXPECT_EQ(FormatDateMask("MM-DD-YY", dt), "03-01-24");
    EXPECT_EQ(FormatDateMask("Date: DD DD", dt), "Date: 01 DD");  // only the first occurrence
    EXPECT_EQ(FormatDateMask("xNNN", UnpackedDateTime{2024, 14, 1, 0, 0, 0}), "x???");
    EXPECT_EQ(FormatDateStr("03-01-24", "YYYY-MM-DD"), "2024-03-01");
    EXPECT_EQ(FormatDateStr("03-01-85", "YYYY"), "1985");
}

// Article dates as Python writes them: email.utils.format_datetime gives
// "Fri, 01 Mar 2024 13:05:09 -0500", time.asctime gives
// "Fri Mar  1 13:05:09 2024".
TEST(DateTexts, ParseRfcDateForms) {
    // The zone is not applied: -0500 leaves 13:05:09 as it stands. Missing seconds become 00. An
    // unknown month gives 00 and a false result, yet the day, year and time still come through;
    // day 41 and 25:61 are likewise returned as written.
    const struct {
        const char* in;
        const char* date;
        const char* time;
        bool valid;
    } cases[] = {
        {"Fri, 01 Mar 2024 13:05:09 -0500", "03-01-24", "13:05:09", true},
        {"01 Mar 2024 13:05:09 GMT", "03-01-24", "13:05:09", true},
        {"Fri Mar  1 13:05:09 2024", "03-01-24", "13:05:09", true},
        {"Fri, 31 Dec 1999 23:59:00 +0000", "12-31-99", "23:59:00", true},
        {"Fri, 1 Mar 99 13:05 +0100", "03-01-99", "13:05:00", true},
        {"  Fri, 01 Mar 2024 13:05:09", "03-01-24", "13:05:09", true},
        {"Fri, 01-Mar-2024 13:05:09", "03-01-24", "13:05:09", true},
        {"Fri, 01 Mrz 2024 13:05:09", "00-01-24", "13:05:09", false},
        {"garbage", "00-00-00", "00:00:00", false},
        {"", "00-00-00", "00:00:00", false},
        {"Fri, 41 Mar 2024 25:61:09", "03-41-24", "25:61:09", false},
    };
    for (const auto& c : cases) {
        // Fresh strings for each row show that both outputs are filled even when the call returns
        // false.
        std::string d, t;
        EXPECT_EQ(ParseRfcDate(c.in, d, t), c.valid) << c.in;
        EXPECT_EQ(d, c.date) << c.in;
        EXPECT_EQ(t, c.time) << c.in;
    }
    // A hostile header line: blanks and words by the hundred thousand are
    // read as far as a date goes and no further.
    std::string hostile = std::string(200000, ' ') + "Fri, 01 Mar 2024 13:05:09";
    for (int i = 0; i < 100000; ++i) hostile += " x";
    std::string d, t;
    EXPECT_TRUE(ParseRfcDate(hostile, d, t));
    EXPECT_EQ(d + " " + t, "03-01-24 13:05:09");
}
