// The drivers' two questions about the caller: is he gone, and his next key
// (the session checks run while it is awaited).
#pragma once

namespace orv {

bool XferCallerGone();
// 0 when the caller is gone.
char XferReadKey();

}  // namespace orv
