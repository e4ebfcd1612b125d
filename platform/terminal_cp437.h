// Code page 437 glyphs as Unicode, for showing cells and console text on a
// UTF-8 terminal. The control range 0x00..0x1F and 0x7F map to their PC
// glyphs, so no control byte of a cell ever reaches the terminal.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace orv::platform {

// The Unicode code point of a code page 437 byte (0x00 shows as a blank).
char32_t Cp437ToUnicode(uint8_t ch);
// Appends the UTF-8 form of a code page 437 byte.
void AppendCp437Utf8(std::string& out, uint8_t ch);
// A code page 437 text as UTF-8.
std::string Cp437ToUtf8(std::string_view text);
// The code page 437 byte of a code point; fallback when there is none.
uint8_t UnicodeToCp437(char32_t cp, uint8_t fallback = '?');
// Appends the UTF-8 form of a code point.
void AppendUtf8(std::string& out, char32_t cp);

}  // namespace orv::platform
