// The news server program: start-up, the operator's keys and shutdown.
#pragma once

#include <string>
#include <vector>

namespace orv {

struct QuellanSwitches {
    bool debugScreen = false;  // any first character followed by "XDEBUGSCRN"
    bool noDns = false;        // '-' or '/' followed by "NODNS"
    bool stat = false;         // '-' or '/' followed by "STAT"
};

// Each parameter is looked at on its own, upper-cased.
QuellanSwitches ParseQuellanSwitches(const std::vector<std::string>& params);

// The whole program; returns its exit code.
int RunQuellan(int argc, char** argv);

}  // namespace orv
