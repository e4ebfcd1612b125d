// The local input-field editor.
#pragma once

#include <bitset>
#include <cstdint>
#include <string>
#include <string_view>

namespace orv {

// A set of key bytes (characters, or scan codes for ending sets).
using KeySet = std::bitset<256>;
KeySet KeySetOf(std::string_view chars);
KeySet KeySetRange(uint8_t first, uint8_t last);
KeySet KeySetAll();   // 32..255

// Edits Text in place at (col, row). Allowed: characters that may be typed;
// Ending: keys (characters or extended keys' scan codes) that end the field.
// A key that is also allowed ends the field only when it came as an extended
// key. The key that ended it is the keyboard layer's previous key.
// TextSize is the capacity of the caller's string (the text is kept within
// it and MaxLen).
void EditField(int col, int row, uint8_t attr, std::string& text, int textSize,
               const KeySet& allowed, const KeySet& ending, int maxLen, int width,
               bool upperCase, bool colourKeys, bool escRestores, bool hidden,
               uint8_t previewAttr);

}  // namespace orv
