// The board lines of the bug-report form, taken from the configuration
// once it has been read.
#pragma once

namespace orv {

// Makes the bug report carry the board's system name, operator, location
// and system directory from the configuration record (call after the
// configuration has been read).
void InstallBoardBugReportInfo();

}  // namespace orv
