// The demo board's message menu (text/msgmenu.q-a) and names.ctl.
#pragma once

#include <string>

namespace orv {

bool WriteMessageAreaDemo(const std::string& dir, std::string* error);

}  // namespace orv
