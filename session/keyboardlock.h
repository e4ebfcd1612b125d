// The operator's keyboard lock: with a keyboard password configured, the
// operator keys that change the call ask for it in a box on the node's
// screen (typed locally or from the node monitor) until the operator
// removes the lock for the rest of the node's run.
#pragma once

namespace orv {

// False when the configuration keeps the operator off the node's local
// console: no status bar is drawn there and local operator keys are refused.
bool LocalConsoleInUse();

// The operator has removed the password lock (until the node ends).
bool& KeyboardUnlocked();

// Whether the operator may use the key: refused for a local key while he is
// kept off the local console; allowed without a password or once unlocked;
// otherwise the "Password" box decides, and with askUnlock a right password
// is followed by the offer to remove the lock. A wrong password beeps.
bool KeyboardLock(bool fromMonitor, bool askUnlock);

}  // namespace orv
