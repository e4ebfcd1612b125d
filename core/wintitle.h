// The title of the program's terminal window.
#pragma once

#include <string_view>

namespace orv {

// Sets the title (failures are ignored); the first call remembers that a
// title was set so RestoreWindowTitle can put the terminal's own back.
void SetWindowTitle(std::string_view title);
void RestoreWindowTitle();

}  // namespace orv
