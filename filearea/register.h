// Registers the file-area menu functions with the menu executor.
#pragma once

namespace orv {

void RegisterFileAreaFunctions();

}  // namespace orv
