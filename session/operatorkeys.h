// The operator keys: function keys and ALT keys that the node's operator
// types on the local console or at the node monitor while a caller is on
// line (status-bar pages, minutes, security, user editor, chat, shell,
// hang-up, lockout, paging mode, snoop, macros).
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace orv {

// Handles one operator key by its scan code. True when it was an operator
// key (also when it was dropped because another one still runs), false for
// any other key. fromMonitor marks keys relayed by the node monitor.
bool LocalKeystroke(uint8_t scan, uint8_t chatMode, bool fromMonitor);

// Set while an operator key is handled; a key that comes meanwhile is
// dropped.
bool& Processinglowlevel();
// Set while an operator key's dialog or chat waits for the operator (the
// node ends such a wait as Esc would when its monitor link drops).
bool OperatorDialogActive();
// ALT-P's switch; nothing in the node reads it.
bool& PrinterEcho();

// The operator's shell (ALT-J) needs the node's own terminal. The node
// program says whether it has one and hands the terminal to the shell and
// takes it back around the run; without `available` the key is refused.
struct OperatorShellHooks {
    std::function<bool()> available;
    std::function<void(const std::string& banner)> suspend;  // banner: row 1 of the shell's screen
    std::function<void()> resume;
};
OperatorShellHooks& ShellHooks();

// The shell itself (after the key's checks).
void OperatorShell(uint8_t chatMode);

}  // namespace orv
