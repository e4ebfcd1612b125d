/*
 * Checks whether a single index record passes a search by text, by name mask or by date, and how a
 * typed date is read. Idx builds a header in memory and converts it with BuildIdxRecord, so no
 * board, database file or terminal is needed. The description and the long name are not part of
 * that record and are handed to MatchIdxRecord separately, with null for no description and an
 * empty string for no long name.
 */
#include "filearea/search.h"

#include <gtest/gtest.h>

#include "core/datetime.h"

namespace orv {
namespace {

int32_t Packed(int y, int m, int d, int h = 12) {
    UnpackedDateTime dt;
    dt.Year = y; dt.Month = m; dt.Day = d; dt.Hour = h;
    return int32_t(PackDateTime(dt));
}

// Every record gets the upload date 15 January 2024, on which the new-since checks below depend.
// The keyword goes into slot 2, so a hit also shows that the search looks beyond the first slot.
FilesIdxRecord Idx(const std::string& name, const std::string& keyword = "") {
    FilesHdrRecord h{};
    h.SetName(name);
    h.SetKeyword(2, keyword);
    h.SetUploadDate(Packed(2024, 1, 15));
    FilesIdxRecord idx;
    FdbFileObj::BuildIdxRecord(h, idx);
    return idx;
}

TEST(SearchTest, TextMode) {
    // All words of the text must be found: "GAME DEMO" fails on "GAME ONLY". With a '+' word
    // present, "-DEMO" excludes records holding DEMO; without one it is an ordinary word that must
    // occur, dash included.
    struct Case { const char* name; const char* keyword; const char* desc; const char* text; bool quick; bool want; } cases[] = {
        {"A.ARJ", "", "a zip of tools", "ZIP", false, true},      // description, any case
        {"FILE.ZIP", "", "tools", "ZIP", false, true},            // name as it stands
        {"file.zip", "", "tools", "ZIP", false, false},           // the name's case matters
        {"A.ARJ", " zip ", "tools", "zip", false, true},          // keyword, trimmed, any case
        {"A.ARJ", "", "a GAME", "+GAME -DEMO", false, true},
        {"A.ARJ", "", "a GAME DEMO", "+GAME -DEMO", false, false},
        {"A.ARJ", "", "a GAME", "GAME -DEMO", false, false},      // without '+', "-DEMO" is required
        {"A.ARJ", "", "a GAME -DEMO", "GAME -DEMO", false, true},
        {"A.ARJ", "", "GAME AND DEMO", "GAME DEMO", false, true},
        {"A.ARJ", "", "GAME ONLY", "GAME DEMO", false, false},
        {"A.ARJ", "", "a zip of tools", "ZIP", true, false},      // quick: names and keywords only
        {"ZIP.ARJ", "", "tools", "ZIP", true, true},
        {"A.ARJ", "", nullptr, "ZIP", false, false},
    };
    for (const Case& c : cases) {
        // The last argument is empty, so the name kept in the index record is the one searched.
        FilesIdxRecord idx = Idx(c.name, c.keyword);
        EXPECT_EQ(MatchIdxRecord(kSearchText, idx, c.desc, c.text, c.quick, ""), c.want)
            << c.name << " / " << c.text << (c.quick ? " quick" : "");
    }
    // The listed (long) name is searched when given.
    EXPECT_TRUE(MatchIdxRecord(kSearchText, Idx("LONGNA~1.ZIP"), nullptr, "REPORT", false, "REPORT-2024.ZIP"));
}

TEST(SearchTest, OtherModesAndEmptyRecords) {
    FilesIdxRecord idx = Idx("FILE.ZIP");
    EXPECT_TRUE(MatchIdxRecord(kSearchName, idx, nullptr, "*.ZIP", false, ""));
    EXPECT_TRUE(MatchIdxRecord(kSearchName, idx, nullptr, "*.zip", false, "file.zip"));
    EXPECT_FALSE(MatchIdxRecord(kSearchName, idx, nullptr, "*.ARJ", false, ""));
    // The date is inclusive: a file uploaded on the 15th is new since the 15th, but not since the
    // 16th.
    EXPECT_TRUE(MatchIdxRecord(kSearchNewSince, idx, nullptr, "01-15-24", false, ""));
    EXPECT_FALSE(MatchIdxRecord(kSearchNewSince, idx, nullptr, "01-16-24", false, ""));
    EXPECT_TRUE(MatchIdxRecord(kSearchAll, idx, nullptr, "", false, ""));
    // A mode outside the known ones matches nothing.
    EXPECT_FALSE(MatchIdxRecord(4, idx, nullptr, "", false, ""));
    // A record without a name, as a comment line has, passes only when all records are wanted.
    // Modes 1 to 3 refuse it even though it is given a description and the mask "*".
    FilesIdxRecord empty = Idx("");
    EXPECT_TRUE(MatchIdxRecord(kSearchAll, empty, nullptr, "", false, ""));
    for (int mode = 1; mode <= 3; ++mode) EXPECT_FALSE(MatchIdxRecord(mode, empty, "x", "*", false, ""));
}

TEST(SearchTest, FileDateSince) {
    // The text is month-day-year with a two-digit year. For example "13-40-24" is read as
    // 12-31-24, so a file dated 31 December 2024 still passes, while "00-00-24" becomes 01-01-24
    // and shuts out the last day of 2023.
    struct Case { int y, m, d; const char* text; bool want; } cases[] = {
        {2024, 1, 15, "01-15-24", true},
        {2024, 1, 14, "01-15-24", false},
        {2079, 12, 31, "12-31-79", true},      // below 80: 20YY
        {2079, 12, 30, "12-31-79", false},
        {1999, 12, 31, "12-31-99", true},
        {2024, 12, 31, "13-40-24", true},      // month and day clamped to 12 and 31
        {2024, 1, 1, "00-00-24", true},        // and to at least 1
        {2023, 12, 31, "00-00-24", false},
        {2000, 1, 1, "", true},                // no number: 01-01-2000
        {1999, 12, 31, "", false},
    };
    // All files are dated at 23 hours, so one from late on the day before must still fail: a day's
    // difference decides, however few hours lie between.
    for (const Case& c : cases)
        EXPECT_EQ(FileDateSince(Packed(c.y, c.m, c.d, 23), c.text), c.want) << c.text << " " << c.y;
}

}  // namespace
}  // namespace orv
