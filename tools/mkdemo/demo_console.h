// The operator console's part of the demo board: the keyboard password, the
// ten operator macros (ALT-F1 to ALT-F10) with their display file,
// questionnaire and recording program, the status bar's colours, the shell
// option and the two operator lines of status page 8.
#pragma once

#include <string>

namespace orv {

class BoardWriter;

// Sets the configuration fields on w (before it is written) and writes the
// macros' files into the board directory dir. False with a reason on failure.
bool AddConsoleDemo(BoardWriter& w, const std::string& dir, std::string* error);

}  // namespace orv
