// The windows the local user editor opens over its form: the password
// dialog, the attribute flags and the combined message areas.
#pragma once

#include <cstdint>

#include "boarddata/users.h"

namespace orv {

enum class PasswordDialogResult : uint8_t { Stored, Declined, Escaped };

// Asks for a new password and stores its key (and, when the board keeps
// password texts, the text) in `u`. The typed text is shown as bullets
// and goes nowhere else.
PasswordDialogResult PasswordDialog(UserRecord& u);

// The 17 attribute flags; ESC closes it.
void EditFlagWindow(UserRecord& u);

// The 200 combined message-area slots; ESC closes it.
void EditCombinedWindow(UserRecord& u);

}  // namespace orv
