/*
 * Checks the hourly usage graph in two stages: the arithmetic that turns busy minutes into
 * percentages and row levels, then the chart as a caller receives it. The drawing tests store a
 * time log in the session record inside the running call, since ShowUsageGraph takes no arguments,
 * and then pick the captured output apart line by line.
 */
#include "session/usagegraph.h"

#include <gtest/gtest.h>

#include <sstream>
#include <vector>

#include "boarddata/exitinfo.h"
#include "session/context.h"
#include "testsupport/calldriver.h"

namespace orv {
namespace {

// Hours not listed stay at zero, so a test names just the busy ones.
TimeLogRecord Log(std::vector<std::pair<int, uint16_t>> minutes) {
    TimeLogRecord r;
    r.SetPStr(0, 8, "12-01-26");
    for (auto [h, m] : minutes) r.SetBusyPerHour(h, m);
    return r;
}

TEST(UsageGraph, LevelsRoundHalfUpAndNeverDivideByZero) {
    UsageLevels zero = ComputeUsageLevels(Log({}));
    // With no use the top level is held at 1 instead of 0, which keeps the scale usable.
    EXPECT_EQ(zero.level[14], 1);
    for (uint8_t p : zero.percent) EXPECT_EQ(p, 0);

    UsageLevels one = ComputeUsageLevels(Log({{5, 90}}));
    EXPECT_EQ(one.percent[5], 100);
    EXPECT_EQ(one.level[14], 100);
    EXPECT_EQ(one.level[13], 93);  // 93.33
    // Row i is top * (i + 1) / 15, but the lowest row is pinned to 0 where that would give 6.67.
    EXPECT_EQ(one.level[0], 0);

    // 1 of 200 minutes is 0.5 %: rounds up to 1; 1 of 201 is below and
    // rounds to 0. Row levels are the top's fifteenths rounded half up.
    EXPECT_EQ(ComputeUsageLevels(Log({{0, 1}, {1, 199}})).percent[0], 1);
    EXPECT_EQ(ComputeUsageLevels(Log({{0, 1}, {1, 200}})).percent[0], 0);
    // The minutes add up to 100, so each percentage equals its minutes, and the scale's top is the
    // busiest hour's 86, not 100.
    UsageLevels small = ComputeUsageLevels(Log({{0, 7}, {1, 7}, {2, 86}}));
    EXPECT_EQ(small.percent[0], 7);
    EXPECT_EQ(small.level[14], 86);
    EXPECT_EQ(small.level[7], 46);  // 86/15*8 = 45.87
}

// Splits at line feeds and drops carriage returns; the text after the last line feed is kept, even
// if empty.
std::vector<std::string> Lines(const std::string& out) {
    std::vector<std::string> lines;
    std::string cur;
    for (char c : out) {
        if (c == '\n') {
            lines.push_back(cur);
            cur.clear();
        } else if (c != '\r') {
            cur += c;
        }
    }
    lines.push_back(cur);
    return lines;
}

TEST(UsageGraph, OneBusyHourFillsItsColumnOnAPlainScreen) {
    test::CallDriver call;
    call.Board().AddUser({.name = "John Doe", .security = 20});
    call.Start({.user = 0});
    call.Line().Keys("\r");
    call.Run([] {
        SessionRecord().SetTimeLog(Log({{2, 30}}));
        ShowUsageGraph();
    });
    std::vector<std::string> lines = Lines(call.Output());
    // Finds a chart row by its level and the vertical bar at index 4, which keeps other lines
    // starting with the same digits from matching.
    auto row = [&](std::string_view level) -> std::string {
        for (const std::string& l : lines)
            if (l.rfind(level, 0) == 0 && l.size() > 4 && l[4] == char(179)) return l;
        return "<none>";
    };
    const std::string full(2, char(219));
    // Level 100 is cut to two characters; the top row stays empty.
    EXPECT_EQ(row("10"), "10  " + std::string(1, char(179)) + std::string(72, ' ')) << call.Output();
    // Each hour takes three cells, a space and two blocks, so hour 2 has 2 * 3 + 1 = 7 spaces
    // before it, and 7 + 2 + 63 gives the 72 cells of 24 hours.
    std::string filled = "  " + std::string(1, char(179)) + "       " + full + std::string(63, ' ');
    EXPECT_EQ(row("93"), "93" + filled);
    EXPECT_EQ(row("00"), "00" + filled);
    // The caption must line up with the bars: its label 02 starts at index 6 + 2 * 3 = 12, where
    // the filled blocks of hour 2 begin.
    bool caption = false;
    for (const std::string& l : lines)
        caption |= l == "      12 01 02 03 04 05 06 07 08 09 10 11 12 01 02 03 04 05 06 07 08 09 10 11";
    EXPECT_TRUE(caption) << call.Output();
    EXPECT_NE(call.Output().find("{161} "), std::string::npos);
    EXPECT_NE(call.Output().find("({160} 1)"), std::string::npos);
}

TEST(UsageGraph, NoUseShowsAnEmptyChart) {
    test::CallDriver call;
    call.Board().AddUser({.name = "John Doe", .security = 20});
    call.Start({.user = 0});
    call.Line().Keys("\r");
    call.Run([] {
        SessionRecord().SetTimeLog(Log({}));
        ShowUsageGraph();
    });
    EXPECT_EQ(call.Output().find(char(219)), std::string::npos) << call.Output();
    // The axis is still drawn, and its top row reads 01 because the top level does not fall below
    // 1.
    EXPECT_NE(call.Output().find("01  " + std::string(1, char(179))), std::string::npos) << call.Output();
}

}  // namespace
}  // namespace orv
