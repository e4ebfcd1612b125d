// Renders the console's cell buffer to a terminal: only cells that changed
// since the last render are written (cursor position, SGR colours, UTF-8
// glyph), then the cursor is placed and shaped.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace orv::platform {

// SGR parameters for a PC attribute: foreground bits 0-2 with bit 3 bright,
// background bits 4-6, bit 7 blink.
// The Linux console shows a bright foreground through bold (1;30-37).
std::string AttrToSgr(uint8_t attr, bool boldBright = false);

class TerminalRenderer {
public:
    // The next render redraws every cell (and clears the screen first).
    void Invalidate() { valid_ = false; }
    // Bright colours as bold (the Linux console) instead of 90-97.
    void SetBoldBright(bool on) { boldBright_ = on; }
    // Appends to `out` what brings the terminal to show `rows` rows of
    // `cells` (80 cells a row, 2 bytes a cell) with the cursor at the 1-based
    // (col, row) in the given shape (start 16, end 0: hidden).
    void Render(const uint8_t* cells, int rows, int col, int row, int shapeStart, int shapeEnd,
                std::string& out);

private:
    std::vector<uint8_t> shadow_;
    int shadowRows_ = 0;
    bool valid_ = false;
    bool boldBright_ = false;
    int lastShapeCode_ = -1;
    int lastCol_ = -1, lastRow_ = -1;
};

}  // namespace orv::platform
