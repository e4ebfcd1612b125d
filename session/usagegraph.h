// Menu function 10: how busy the board is by hour of the day, a bar chart
// of 15 rows and 24 columns from the session's copy of timelog.bbs.
#pragma once

#include <array>
#include <cstdint>

#include "boarddata/callstats.h"

namespace orv {

// The share of each hour in percent (rounded half up; 0 when the total is
// 0) and the 15 row levels (index 0 = row 1).
struct UsageLevels {
    std::array<uint8_t, 24> percent{};
    std::array<uint8_t, 15> level{};
};
UsageLevels ComputeUsageLevels(const TimeLogRecord& log);

void ShowUsageGraph();

void RegisterUsageGraphFunction();

}  // namespace orv
