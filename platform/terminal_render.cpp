/*
 * Turns a buffer of 80-column character cells into the escape sequences that bring a terminal up
 * to date. Render compares the cells with a shadow copy of what it last wrote, appends only the
 * differences to the caller's string, then places and shapes the cursor. Nothing is sent here, so
 * the shadow matches the screen only while the caller delivers all of the output in order.
 */
#include "platform/terminal_render.h"

#include "platform/terminal_cp437.h"

namespace orv::platform {

namespace {
constexpr int kCols = 80;
// PC colours count blue as 1 and red as 4, SGR colours the other way round, so bits 0 and 2 swap:
// PC 1 (blue) becomes 4.
constexpr int kAnsiDigit[8] = {0, 4, 2, 6, 1, 5, 3, 7};

void AppendCup(std::string& out, int col, int row) {
    out += "\x1b[";
    out += std::to_string(row);
    out += ';';
    out += std::to_string(col);
    out += 'H';
}

// 0 hidden, 1 underline (the normal shape), 2 block, 3 half block.
int ShapeCode(int start, int end) {
    if (start >= 16 || start > end) return 0;
    if (start == 0) return 2;
    if (end - start >= 4) return 3;
    return 1;
}
}  // namespace

std::string AttrToSgr(uint8_t attr, bool boldBright) {
    // For example 0x1E gives "0;93;44", or "0;1;33;44" with boldBright. The leading 0 drops bold
    // and blink left over from the previous cell.
    int fg = attr & 7, bg = (attr >> 4) & 7;
    std::string s = "\x1b[0;";
    if (boldBright && (attr & 0x08)) s += "1;";
    s += std::to_string((attr & 0x08 && !boldBright ? 90 : 30) + kAnsiDigit[fg]);
    s += ';';
    s += std::to_string(40 + kAnsiDigit[bg]);
    if (attr & 0x80) s += ";5";
    s += 'm';
    return s;
}

void TerminalRenderer::Render(const uint8_t* cells, int rows, int col, int row, int shapeStart,
                              int shapeEnd, std::string& out) {
    int n = rows * kCols * 2;
    if (!valid_ || shadowRows_ != rows) {
        shadow_.assign(size_t(n), 0);
        shadowRows_ = rows;
        out += "\x1b[0m\x1b[2J";
    }
    int curAttr = -1;          // SGR in effect, -1 unknown
    int curCol = -1, curRow = -1;   // terminal cursor, -1 unknown
    bool any = false;
    for (int r = 0; r < rows; ++r) {
        for (int c = 0; c < kCols; ++c) {
            int i = (r * kCols + c) * 2;
            uint8_t ch = cells[i], at = cells[i + 1];
            // While valid_ is false every cell is written, even a 0/0 cell that equals the freshly
            // zeroed shadow.
            if (valid_ && shadow_[size_t(i)] == ch && shadow_[size_t(i + 1)] == at) continue;
            shadow_[size_t(i)] = ch;
            shadow_[size_t(i + 1)] = at;
            if (!any) {
                out += "\x1b[?25l";   // no cursor flicker while drawing
                any = true;
            }
            // Printing a glyph moves the terminal one column on, so neighbouring changed cells
            // need no positioning.
            if (curRow != r || curCol != c) AppendCup(out, c + 1, r + 1);
            if (curAttr != at) {
                out += AttrToSgr(at, boldBright_);
                curAttr = at;
            }
            AppendCp437Utf8(out, ch);
            curRow = r;
            // after the last column the terminal's position is not reliable
            curCol = c + 1 < kCols ? c + 1 : -1;
        }
    }
    valid_ = true;
    if (any) out += "\x1b[0m";
    int code = ShapeCode(shapeStart, shapeEnd);
    if (col < 1) col = 1;
    if (col > kCols) col = kCols;
    if (row < 1) row = 1;
    if (row > rows) row = rows;
    if (any || col != lastCol_ || row != lastRow_ || code != lastShapeCode_) {
        AppendCup(out, col, row);
        lastCol_ = col;
        lastRow_ = row;
    }
    // Drawing hid the cursor, so it must be shown again even when its shape is unchanged.
    if (any || code != lastShapeCode_) {
        if (code == 0) {
            out += "\x1b[?25l";
        } else {
            if (code != lastShapeCode_)
                out += code == 1 ? "\x1b[4 q" : code == 2 ? "\x1b[2 q" : "\x1b[1 q";
            out += "\x1b[?25h";
        }
        lastShapeCode_ = code;
    }
}

}  // namespace orv::platform
