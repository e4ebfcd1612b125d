// Fills the terminal layer's session hooks (terminal/hooks.h) with the
// session engine: the periodic checks in every write and key wait, the end
// of the call, the halt path, ^K! display files and the idle timer.
#pragma once

namespace orv {

void InstallSessionHooks();

}  // namespace orv
