// Input fields and line input of a session: the one-line field editor for
// ANSI, AVATAR and plain terminals, and the prompts built on it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "core/strings.h"

namespace orv {

// Edits S in place at the output cursor (see the layer's tests for the
// keys): at most MaxLen characters (and MaxStrLen in all) of Allowed;
// Capitalise makes names (John Smith, McDonald typed with a capital D);
// Password echoes the configured echo text; FillChar fills the field drawn
// with ShowField; AutoEnter ends at MaxLen; DetectEmsi ends when the text
// holds "**EMSI_". Ends on Enter, or when the caller is gone (S keeps what
// was typed).
void EditLine(std::string& s, uint8_t maxStrLen, int32_t maxLen, const CharSet& allowed,
              bool capitalise, bool password, char fillChar, bool autoEnter, bool showField,
              bool detectEmsi);
// EditLine in the configured input colours, then the normal colours.
void InputString(std::string& s, uint8_t maxStrLen, int32_t maxLen, const CharSet& allowed,
                 bool capitalise, bool password, bool autoEnter, bool detectEmsi);
// Colours and prompt, InputString and a line break (two with
// extraNewLine), until S has MinLen characters or the caller is gone.
void AskInput(std::string_view prompt, uint8_t fg, uint8_t bg, std::string& s, int32_t minLen,
              uint8_t maxStrLen, int32_t maxLen, const CharSet& allowed, bool capitalise,
              bool password, bool autoEnter, bool detectEmsi, bool extraNewLine = false);
// A number in Min..Max (either order); empty input gives Default.
void AskNumber(std::string_view prompt, int32_t min, int32_t max, int32_t def, int32_t& n);
// Operator input on the local screen: a framed box and the local editor.
void LocalInputBox(std::string_view title, std::string& s, int32_t maxLen);
// The next key, or Default when none comes within Ticks 55 ms ticks or the
// caller is gone.
char ReadKeyTimeout(char def, uint8_t ticks);
// After an ESC: 'A' up, 'B' down, 'C' right, 'D' left, 'H' home, 'K' end,
// ESC for a lone ESC, 0 for another sequence. ESC O x reads as ESC [ x.
char ReadCursorKey();

// Characters every name or text field allows: 32..255.
CharSet AllPrintable();

}  // namespace orv
