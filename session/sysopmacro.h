// The operator's macros (ALT-F1 to ALT-F10): each a configured text that
// exits the node with an errorlevel ('?'), shows a display file ('#'), runs
// a questionnaire ('$') or runs an external program (anything else).
#pragma once

#include <string_view>

namespace orv {

// Runs one macro. Its first "@MENU@" (any case) becomes the current menu's
// name, its first "@LANGNR@" the caller's language number, and its first
// "@REFRESH@" is removed and has the menu on screen drawn again afterwards.
void RunSysopMacro(std::string_view macro);

}  // namespace orv
