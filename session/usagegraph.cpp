/*
 * Draws the node's activity by hour of the day as a bar chart of 15 rows. ComputeUsageLevels turns
 * the busy time of each hour into a percentage of the total and spreads the row levels up to the
 * highest one; ShowUsageGraph compares the two to fill the cells. Menu function 10 opens it.
 */
#include "session/usagegraph.h"

#include "boarddata/config.h"
#include "boarddata/exitinfo.h"
#include "core/dateformat.h"
#include "core/strings.h"
#include "session/context.h"
#include "session/menuregistry.h"
#include "session/termio.h"
#include "terminal/sessionio.h"

namespace orv {

namespace {

// Rounds a non-negative quotient half up, in integers only.
uint32_t RoundDiv(uint64_t num, uint64_t den) { return den == 0 ? 0 : uint32_t((2 * num + den) / (2 * den)); }

}  // namespace

UsageLevels ComputeUsageLevels(const TimeLogRecord& log) {
    UsageLevels u;
    uint64_t total = 0;
    for (int h = 0; h < 24; ++h) total += log.BusyPerHour(h);
    uint8_t top = 0;
    for (int h = 0; h < 24; ++h) {
        uint16_t m = log.BusyPerHour(h);
        // Busy times of 30 and 90 give 25 and 75. An empty hour skips the division, so an empty
        // log gives zeros.
        u.percent[std::size_t(h)] = m == 0 ? 0 : uint8_t(RoundDiv(uint64_t(m) * 100, total));
        if (u.percent[std::size_t(h)] > top) top = u.percent[std::size_t(h)];
    }
    // Keeps the scale above zero when the log is empty.
    if (top == 0) top = 1;
    u.level[14] = top;
    // With a top of 30, row 14 gets 28 and row 2 gets 4. The lowest row is set to 0, so 1 percent
    // already shows there.
    for (int r = 14; r >= 2; --r) u.level[std::size_t(r - 1)] = uint8_t(RoundDiv(uint64_t(top) * uint64_t(r), 15));
    u.level[0] = 0;
    return u;
}

void ShowUsageGraph() {
    SessionContext& ctx = Session();
    TimeLogRecord log = SessionRecord().TimeLog();
    TermClearScreen();
    TermNewLine();
    std::string title = TermLang(161) + " " + FormatUserDate(log.StartDate(), 0, 3) + " - " +
                        FormatUserDate(TodayStr(), 0, 3) + " (" + TermLang(160) + " " + NumToStr(ctx.Node) + ")";
    TermWrite("`F14:`B1:" + CenterStr(title, 80, true));
    TermNewLine();
    const ConfigRecord& cfg = GlobalConfigRecord();
    TermWrite("`A" + NumToStr(MakeAttr(cfg.GetU8(1522), cfg.GetU8(1523))) + ":");
    UsageLevels u = ComputeUsageLevels(log);
    const std::string block(2, char(219));
    for (int r = 15; r >= 1; --r) {
        uint8_t level = u.level[std::size_t(r - 1)];
        std::string line = "`A10:" + PadField(NumToStr(level), 2, false, 1, false) + "  `A2:" + char(179) + "`A12:";
        // The percentage must exceed the level: at 28, an hour with 30 is drawn and one with 28 is
        // not. Each hour takes three columns, matching the 72 dashes of the axis.
        for (int h = 0; h < 24; ++h) line += u.percent[std::size_t(h)] > level ? " " + block : "   ";
        TermWrite(line);
        TermNewLine();
    }
    TermWrite("`A10:    `A2:" + std::string(1, char(192)) + std::string(72, char(196)));
    TermNewLine();
    TermWrite("`A10:      12 01 02 03 04 05 06 07 08 09 10 11 12 01 02 03 04 05 06 07 08 09 10 11");
    TermNewLine();
    TermWrite("`A11:      " + TermLang(158) + "`X43:" + TermLang(159));
    TermNewLine();
    PressEnter(true, false);
}

void RegisterUsageGraphFunction() {
    RegisterMenuFunction(10, [](const std::string&) { ShowUsageGraph(); return '\0'; });
}

}  // namespace orv
