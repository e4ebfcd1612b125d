// The local yes/no question on the operator's screen.
#pragma once

#include <string_view>

namespace orv {

// Asks Question in a box; "Y", "N", Enter (the default) and, with
// EscMeansNo, ESC answer it. True for yes. Waiting keys are dropped after.
bool LocalAskYesNo(std::string_view question, bool defaultYes, bool escMeansNo);

}  // namespace orv
