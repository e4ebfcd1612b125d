// The people-to-people part of the demo board: who is on line, on-line
// messages and paging the operator (paging hours, the page tune, the page
// reason, an area for messages to the operator) and the chat's screens.
#pragma once

#include <string>

namespace orv {

class BoardWriter;

// Before the board is written: the paging settings in config.ra.
void PreparePeopleDemo(BoardWriter& w);
// After it: the display files, the WHONLINE questionnaire and page.ra in
// the board directory `dir`.
bool WritePeopleDemo(const std::string& dir, std::string* error);

}  // namespace orv
