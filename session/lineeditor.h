// The line editor: text typed line by line, numbered lines of at most 70
// characters with word wrap, and a command menu to list, delete, edit,
// replace within and insert lines, ask for help, continue, save or abort.
// It edits message texts, on-line messages to other nodes and upload
// descriptions on terminals that cannot use the full-screen editor.
//
// Typed text takes the characters 32 to 254 only. Lines are written back
// to the caller as text (codes in them do not act), so quoted lines of
// somebody else's message cannot steer the screen.
#pragma once

#include <cstdint>
#include <string_view>

#include "core/stringarray.h"

namespace orv {

// Text holds line i in slot i (1-based) and has room for the maximum number
// of lines plus one. On entry maxLines is the maximum and `existing` the
// number of lines already in Text; on return maxLines is the number of lines
// + 1 after a save (also when the caller went off line or the call ended),
// or -1 after an abort.
void EditLines(std::string_view title, int32_t& maxLines, StringArrayObj& text, int32_t existing);

}  // namespace orv
