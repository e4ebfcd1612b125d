/*
 * Runs two modal screens, one for picking a colour attribute from a grid and one for previewing
 * text with embedded colour codes. Both save the screen, draw their window, loop on ReadKeyHooked
 * until a closing key and then restore the saved image, so a new way out of either loop must still
 * reach the restore.
 */
#include "core/colourpicker.h"

#include <algorithm>
#include <memory>
#include <vector>

#include "core/keyboard.h"
#include "core/screen.h"

namespace orv {

namespace {
const char kHex[] = "0123456789ABCDEF";

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}
}  // namespace

uint8_t SelectColour(uint8_t initialAttr, uint8_t& foreground, uint8_t& background,
                     const WindowRecord& window, bool drawExtra) {
    std::unique_ptr<ScreenImageRecord> image;
    SaveScreenImage(image);
    if (drawExtra)
        DrawWindow(window.X1, window.Y1, window.X2, window.Y2, window.Attr, Ui().FrameStyle, true,
                   window.Title);
    DrawWindow(60, 4, 77, 13, Ui().WindowAttr, Ui().FrameStyle, true, " Select colour ");
    // Bit 7 is masked off for the grid: 0x9E starts at fg 14, bg 1. ESC still returns the full
    // 0x9E, since result changes only on Enter.
    int fg = initialAttr & 0x0F, bg = (initialAttr >> 4) & 0x07;
    uint8_t result = initialAttr;
    for (;;) {
        {
            ScreenBatch batch;
            for (int b = 0; b < 8; ++b)
                for (int f = 0; f < 16; ++f)
                    PutCell(61 + f, 5 + b, (f == fg && b == bg) ? 8 : '*', uint8_t(b * 16 + f));
            uint8_t a = uint8_t(bg * 16 + fg);
            std::string t = " ";
            t += kHex[a >> 4];
            t += kHex[a & 15];
            t += ' ';
            WriteAt(67, 13, Ui().TitleAttr, t);
            GotoXY(61 + fg, 5 + bg);
        }
        uint8_t k = ReadKeyHooked();
        if (k == 13) {
            result = uint8_t(bg * 16 + fg);
            foreground = uint8_t(fg);
            background = uint8_t(bg);
            break;
        }
        if (k == 27) break;
        // A 0 announces an extended key, whose code takes a second read.
        if (k != 0) continue;
        switch (ReadKeyHooked()) {
        // Adding 7 instead of subtracting 1 keeps the remainder from going negative, so up from
        // row 0 wraps to row 7.
        case 72: bg = (bg + 7) % 8; break;
        case 80: bg = (bg + 1) % 8; break;
        case 75: fg = (fg + 15) % 16; break;
        case 77: fg = (fg + 1) % 16; break;
        default: break;
        }
    }
    RestoreScreenImage(image);
    return result;
}

void ShowColourExample(uint8_t defaultAttr, std::string_view text) {
    std::unique_ptr<ScreenImageRecord> image;
    SaveScreenImage(image);
    DrawWindow(3, 4, 76, 8, Ui().WindowAttr, Ui().FrameStyle, true, " Color example ");
    WriteAt(5, 8, Ui().HelpAttr, " Press escape to exit, cursor keys to scroll ");
    std::vector<std::pair<uint8_t, uint8_t>> cells;
    uint8_t attr = defaultAttr ? defaultAttr : 7;
    for (size_t i = 0; i < text.size() && cells.size() < 255; ++i) {
        uint8_t ch = uint8_t(text[i]);
        // Byte 11 followed by 'x', '1', 'E' sets attr to 0x1E and takes no cell; the 'x' is
        // skipped unchecked. If the text ends too soon or a digit is bad, the 11 becomes an
        // ordinary cell.
        if (ch == 11 && i + 3 < text.size()) {
            int h = HexDigit(text[i + 2]), l = HexDigit(text[i + 3]);
            if (h >= 0 && l >= 0) {
                attr = uint8_t(h * 16 + l);
                i += 3;
                continue;
            }
        }
        cells.emplace_back(ch, attr);
    }
    int offset = 0;
    // Columns 5 to 73 hold 69 cells, so 100 cells scroll to offset 31 at most and 69 or fewer do
    // not scroll.
    int maxOffset = std::max(0, int(cells.size()) - 69);
    for (;;) {
        {
            ScreenBatch batch;
            FillBox(5, 6, 73, 6, Ui().WindowAttr, ' ');
            for (int i = 0; i < 69 && offset + i < int(cells.size()); ++i)
                PutCell(5 + i, 6, cells[size_t(offset + i)].first, cells[size_t(offset + i)].second);
        }
        uint8_t k = ReadKeyHooked();
        if (k == 27) break;
        if (k != 0) continue;
        uint8_t s = ReadKeyHooked();
        if (s == 75 && offset > 0) offset--;
        if (s == 77 && offset < maxOffset) offset++;
    }
    RestoreScreenImage(image);
}

}  // namespace orv
