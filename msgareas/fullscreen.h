// The full-screen message editor for ANSI and AVATAR callers: the text in
// a window between the header and footer that the display scripts EDITHDR
// and EDITFTR draw, word wrap, insert and overwrite, WordStar control keys
// and cursor keys, the menu script EDITMNU (SAVE, ABORT, CONTINUE, HELP),
// the help script EDITHLP, and a read-only quote window (frame by EDITQTO)
// from which Enter copies lines of the message being answered.
//
// Everything in the window is written as outside text, so codes in quoted
// or typed lines do not act.
#pragma once

#include <cstdint>
#include <string>

#include "core/stringarray.h"

namespace orv {

// The header values the scripts show.
struct EditorInfo {
    std::string from{}, to{}, subject{}, areaName{};
    int32_t highMsg = 0;
    bool isPrivate = false;
};

// Edits `text` (up to its Count lines, usually 400) with `quote` (usually
// 200 lines) offered in the quote window when `hasQuote`. Returns the
// number of the last non-empty line (0 when all are empty), or -1 when the
// edit was abandoned (the menu's ABORT, or the caller gone).
int32_t FullScreenEdit(const EditorInfo& info, bool hasQuote, StringArrayObj& quote, StringArrayObj& text);

// Insert mode lasts for the call; a new call starts in insert mode.
void ResetFullScreenEditor();

}  // namespace orv
