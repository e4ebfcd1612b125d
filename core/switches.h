// The command-line switches every program of the system accepts.
//
// Each parameter is matched whole, in any case: "/DEBUGLOG", "/XDEBUGLOG",
// "/ND", "/SIMPLE" or "-SIMPLE", "/B" or "-B", "/NORAW" or "-NORAW".
#pragma once

#include <string>
#include <vector>

namespace orv {

struct CmdLineSwitches {
    bool DebugLog = false;
    bool SingleFrames = false;   // "/ND"
    bool Simple = false;         // "/SIMPLE"
    bool Monochrome = false;     // "/B" or a monochrome display
    bool NoRaw = false;          // "/NORAW"
};

// Applies the switches to the screen settings and the keyboard (binary mode
// unless "/NORAW"). Call first thing in main.
void ParseCmdLineSwitches(int argc, const char* const* argv);
void ParseCmdLineSwitches(const std::vector<std::string>& params);
// Only the matching, without effects.
CmdLineSwitches MatchCmdLineSwitches(const std::vector<std::string>& params);
const CmdLineSwitches& CmdSwitches();
bool DebugLogOn();

}  // namespace orv
