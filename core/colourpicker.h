// The colour picker and the colour preview of the field editor.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace orv {

// A window drawn around the caller's area before the picker (DrawExtra).
struct WindowRecord {
    int X1 = 1, Y1 = 1, X2 = 80, Y2 = 25;
    uint8_t Attr = 0x01;
    std::string Title;
};

// A 16 x 8 grid; arrows move, Enter returns background * 16 + foreground and
// sets both results, ESC returns InitialAttribute and leaves them unchanged.
uint8_t SelectColour(uint8_t initialAttr, uint8_t& foreground, uint8_t& background,
                     const WindowRecord& window, bool drawExtra);
// Shows Text with its colour codes (11, then three characters whose second
// and third are hexadecimal digits of the attribute) until ESC.
void ShowColourExample(uint8_t defaultAttr, std::string_view text);

}  // namespace orv
