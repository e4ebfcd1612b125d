// The demo board's menus: questionnaire scripts in the text directory that
// the node program runs from its first menu after the start questionnaire,
// with what their functions read (a nodelist and its index, protocol.ra,
// handles.ctl, pwdtrash.ctl, the busy hours).
#pragma once

#include <string>

namespace orv {

class BoardWriter;

// Settings go into `w` (written later by the caller); the menu scripts and
// the other files are written into `dir` at once.
bool AddDemoMenus(BoardWriter& w, const std::string& dir, std::string* error);

}  // namespace orv
