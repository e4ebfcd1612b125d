#pragma once

namespace orv {

// The local user editor: the operator edits the logged-on caller's record on
// the node's own screen; nothing of it reaches the caller. With `full` the
// screen is cleared first and the cursor position and text attribute are put
// back at the end (ALT-E). Returns true when an edited record was kept.
bool EditUser(bool full);

}  // namespace orv
