// The character maps of a board: WRITMAPS.DAT (IBMPC to LATIN-1) and
// READMAPS.DAT (LATIN-1 to IBMPC), covering every character 128 to 255.
#pragma once

#include <string>

namespace orv {

bool WriteCharsetMapFiles(const std::string& dir, std::string* error);

}  // namespace orv
