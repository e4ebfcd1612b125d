/*
 * Checks the rules that decide whether a caller may download, on plain figures with no caller or
 * line behind them. One test runs the limit check over a table that varies the limits and tag
 * totals around fixed base figures. The other covers the time estimate and tag totals such a check
 * needs, then the protocol letters and the password comparison.
 */
#include "transfer/downloadchecks.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "boarddata/taglist.h"
#include "testsupport/tempdir.h"

namespace orv {
namespace {

TEST(DownloadChecks, LimitsRatiosAndTime) {
    DownloadFigures base;
    base.uploads = 2;
    base.downloads = 6;
    base.uploadKb = 100;
    base.downloadKb = 150;
    base.todayKb = 90;
    base.minutesLeft = 10;
    struct Case {
        const char* what;
        int32_t dailyLimit, fileRatio, kbRatio;
        TagTotals totals;
        LimitRefusal want;
    };
    // Totals are files, kilobytes and minutes. At ratio 1 the 6 downloads already exceed 1 x 2 +
    // 1, yet free files alone pass, so the ratios apply only when a counted file is tagged. At 2:1
    // in kilobytes, 150 + 51 equals 201 and passes; 150 + 52 is refused.
    const Case cases[] = {
        {"no limits", kNoDailyLimit, 0, 0, {5, 5000, 3}, LimitRefusal::kNone},
        {"daily limit reached exactly", 100, 0, 0, {1, 10, 1}, LimitRefusal::kNone},
        {"daily limit passed", 100, 0, 0, {1, 11, 1}, LimitRefusal::kDailyLimit},
        {"32767 never refuses", kNoDailyLimit, 0, 0, {1, 99999, 1}, LimitRefusal::kNone},
        {"only free files", 100, 1, 1, {0, 0, 1}, LimitRefusal::kNone},
        // The rule is "more than ratio x uploads + 1": 6 + 1 is not above
        // 3 x 2 + 1, 6 + 2 is.
        {"file ratio 3:1 allows the seventh", kNoDailyLimit, 3, 0, {1, 1, 1}, LimitRefusal::kNone},
        {"file ratio 3:1 refuses the eighth", kNoDailyLimit, 3, 0, {2, 1, 1}, LimitRefusal::kFileRatio},
        // 150 + 51 > 2 x 100 + 1
        {"kilobyte ratio passed", kNoDailyLimit, 0, 2, {1, 52, 1}, LimitRefusal::kKbRatio},
        {"kilobyte ratio reached", kNoDailyLimit, 0, 2, {1, 51, 1}, LimitRefusal::kNone},
        {"time needed equals time left", kNoDailyLimit, 0, 0, {1, 1, 10}, LimitRefusal::kNone},
        {"one minute more", kNoDailyLimit, 0, 0, {1, 1, 11}, LimitRefusal::kTime},
        {"daily limit checked first", 100, 3, 2, {1, 500, 99}, LimitRefusal::kDailyLimit},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DownloadFigures f = base;
        f.dailyLimit = c.dailyLimit;
        f.fileRatio = c.fileRatio;
        f.kbRatio = c.kbRatio;
        EXPECT_EQ(JudgeDownloadLimits(f, c.totals), c.want);
    }
}

TEST(DownloadChecks, TotalsEstimateLettersPasswords) {
    EXPECT_EQ(EstimateTransferTime(1'000'000, 0), 0);
    EXPECT_EQ(EstimateTransferTime(1'000'000, 9600), 17);  // 1e7 / 9600 / 60 = 17.4
    EXPECT_EQ(EstimateTransferTime(0, 2400), 0);

    test::TempDir dir;
    auto old = std::filesystem::current_path();
    // OpenTagList takes no path, so the test moves to a directory of its own first.
    std::filesystem::current_path(dir.path());
    std::unique_ptr<FileObj> list;
    ASSERT_TRUE(OpenTagList(list));
    // A free tag adds its minutes but no file or kilobytes; an uncounted tag adds nothing, not
    // even minutes.
    const struct { const char* name; int32_t size; uint8_t attr; } tags[] = {
        {"PAID.ZIP", 10 * 1024 * 1024, 0}, {"FREE.ZIP", 5 * 1024 * 1024, kTagFree},
        {"NOCOUNT.ZIP", 50 * 1024 * 1024, kTagUncounted},
    };
    for (int i = 0; i < 3; ++i) {
        TagRecord t;
        t.SetName(tags[i].name);
        t.SetSize(tags[i].size);
        t.SetAttribute(tags[i].attr);
        ASSERT_TRUE(WriteTag(*list, t, i));
    }
    TagTotals t = TotalTags(*list, 28800);
    EXPECT_EQ(t.files, 1);
    EXPECT_EQ(t.kbytes, 10 * 1024);
    EXPECT_EQ(t.minutes, EstimateTransferTime(10 * 1024 * 1024, 28800) + EstimateTransferTime(5 * 1024 * 1024, 28800));
    CloseTagList(list);
    std::filesystem::current_path(old);

    // 1 offers a protocol, 0 withholds it even with its flag set, and 2 follows the flag, so the
    // second and fifth places drop out.
    const uint8_t avail[6] = {1, 0, 2, 1, 2, 1};
    const bool flags[6] = {false, true, true, false, false, false};
    EXPECT_EQ(AvailableProtocols(avail, flags), "XQYZ");

    // Surrounding blanks and case are ignored, but a mere beginning or an empty answer does not
    // match.
    EXPECT_TRUE(FilePasswordMatches(" secret ", "SECRET"));
    EXPECT_FALSE(FilePasswordMatches("secre", "SECRET"));
    EXPECT_FALSE(FilePasswordMatches("", "SECRET"));
}

}  // namespace
}  // namespace orv
