// External programs: doors, the external editor and protocols, upload
// scanners, archive viewers, the operator's shell and macros. The caller's
// line and session record are handed over and taken back around the run.
#pragma once

#include <cstdint>
#include <string_view>

namespace orv {

// Runs `command` (a configured command line with option codes, see
// doorcommand.h). `operatorShell` marks the operator's shell key (no door
// files, no log line, no exitinfo.bbs check afterwards); `showNotice` is
// false when the menu data holds "*V". `exitCode` gets the program's exit
// code, 0 when it could not be started.
void RunExternal(std::string_view command, bool operatorShell, bool showNotice, int32_t& exitCode);

}  // namespace orv
