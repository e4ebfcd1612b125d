// Editing one field of the local user editor's form, by the field's kind.
#pragma once

#include <cstdint>
#include <string_view>

#include "session/usereditorkeys.h"

namespace orv {

// The keys that move the form on to the next field and back to the
// previous one.
bool IsNextFieldKey(EditorKey k);
bool IsPreviousFieldKey(EditorKey k);

// Shows field `fieldNo` and, with `edit`, edits it in the caller's record
// of the session. `key` comes in as the key that brought the form to the
// field (a time or date field entered backwards starts at its last part)
// and goes out as the key that ended the field: 1 for Tab and Down and 2
// for Up, Shift-Tab and Ctrl-C in text and number fields, else the key
// itself (extended keys as their scan codes). With `edit` false the field
// is only drawn.
void EditUserField(bool edit, EditorKey& key, uint8_t& fieldNo);

// A number as the form reads it: an optional '-' and digits; anything
// else (and an empty text) is 0.
int64_t UserFieldNumber(std::string_view text);

}  // namespace orv
