#pragma once

namespace orv {

// The local user editor: the operator edits the logged-on caller's record on
// the node's own screen; nothing of it reaches the caller. With `full` the
// screen is cleared first and the cursor position and text attribute are put
// back at the end (ALT-E). Returns true when an edited record was kept.
bool EditUser(bool full);

// Leaving the editor: the session follows the edited record (time left,
// terminal emulation, limits of the security level, language).
void BringSessionInLine();

// "Save changes (Y/n) ? " in its box; true for Y (or Enter).
bool AskSaveChanges();

}  // namespace orv
