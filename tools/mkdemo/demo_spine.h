// The session spine's part of the demo board: the WELCOME, GOODBYE and
// LOCKOUT screens in every terminal variant, limits.ra with a few security
// levels, events.ra with a nightly event and a demo door.
#pragma once

#include <string>

namespace orv {

class BoardWriter;

// Before the board is written: points the configured text directory at
// "text/" unless it is set already. After it: writes the files into the board directory `dir`.
void PrepareSpineDemo(BoardWriter& w);
bool WriteSpineDemo(const std::string& dir, std::string* error);

}  // namespace orv
