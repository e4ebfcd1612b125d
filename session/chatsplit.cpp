/*
 * Keeps the local screen divided while a chat runs: Open saves the whole screen, Close puts it
 * back, and the saved copy doubles as the open flag, so writing and scrolling outside that span do
 * nothing. Each half has its own bounds and output position, and Write moves and scrolls just the
 * half of the side that typed.
 */
#include "session/chatsplit.h"

#include <algorithm>
#include <string>

#include "boarddata/config.h"
#include "core/emulator.h"

namespace orv {

namespace {

constexpr uint8_t kOperatorAttr = 14, kCallerAttr = 3, kBlankAttr = 7;

}  // namespace

ChatSplitScreen& ChatSplit() {
    static ChatSplitScreen split;
    return split;
}

void ChatSplitScreen::Open() {
    if (IsOpen()) return;
    SaveScreen(saved_);
    const int rows = std::clamp(EmuWindowHeight(), 3, ScreenRows());
    const int cols = ScreenCols();
    FillBox(1, 1, cols, rows, kBlankAttr, ' ');
    // With 25 rows the divider is row 12, the upper half rows 1 to 11 and the lower half rows 13
    // to 25.
    divider_ = rows / 2;
    const ConfigRecord& cfg = GlobalConfigRecord();
    const uint8_t hi = uint8_t((cfg.ControlLineBack() << 4) | (cfg.HighlightFore() & 0x0F));
    WriteAt(1, divider_, hi, std::string(std::size_t(cols), char(196)));
    WriteAt(20, divider_, hi, std::string(" Local ") + char(25));
    WriteAt(50, divider_, hi, std::string(" Remote ") + char(24));
    upper_ = {1, divider_ - 1, 1, 1};
    lower_ = {divider_ + 1, rows, 1, divider_ + 1};
    GotoXY(1, 1);
    UpdateScreen(true);
}

void ChatSplitScreen::Close() {
    if (!IsOpen()) return;
    RestoreScreen(saved_);
    saved_.reset();
}

void ChatSplitScreen::ScrollIfFull(bool fromOperator) {
    if (!IsOpen()) return;
    Area& a = Half(fromOperator);
    // A row one past the bottom is a normal resting state after a CR; the scroll waits for the
    // next character, so the last line stays in view until then.
    if (a.row <= a.bottom) return;
    ScrollUp(1, a.top, ScreenCols(), a.bottom, 1, kBlankAttr, false);
    a.row = a.bottom;
}

void ChatSplitScreen::Write(bool fromOperator, std::string_view text) {
    if (!IsOpen()) return;
    Area& a = Half(fromOperator);
    const uint8_t attr = fromOperator ? kOperatorAttr : kCallerAttr;
    const int cols = ScreenCols();
    for (char ch : text) {
        ScrollIfFull(fromOperator);
        const auto b = static_cast<unsigned char>(ch);
        if (b == 13) {
            a.col = 1;
            ++a.row;
        } else if (b == 8) {
            if (a.col > 1) --a.col;
        } else if (b >= 32) {
            // Wrapping waits too: on 80 columns the 80th character leaves the column at 81, and
            // the next printable one starts the following row, which may itself need a scroll
            // first.
            if (a.col > cols) {
                a.col = 1;
                ++a.row;
                ScrollIfFull(fromOperator);
            }
            PutCell(a.col, a.row, b, attr);
            ++a.col;
        }
    }
    // Column and row can each stand one past the edge here, so the visible cursor is held inside
    // the half.
    GotoXY(std::min(a.col, cols), std::min(a.row, a.bottom));
    UpdateScreen(true);
}

}  // namespace orv
