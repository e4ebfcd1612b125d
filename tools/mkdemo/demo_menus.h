// The demo board's menus: questionnaire scripts in the text directory that
// the node program runs from its first menu after the start questionnaire.
#pragma once

#include <string>

namespace orv {

// Writes text/main.q-a and names it as the node's first menu.
bool AddDemoMenus(const std::string& dir, std::string* error);

}  // namespace orv
