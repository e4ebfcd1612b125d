// Where the questionnaire's default output hook writes: the session's
// terminal output.
#pragma once

#include <string_view>

namespace orv {

void QaSessionOutput(std::string_view text);

}  // namespace orv
