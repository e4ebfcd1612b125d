// The local ANSI/AVATAR emulator: interprets a session's output character by
// character and draws it on the local screen inside an emulation window of
// the full screen width and a configurable height.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace orv {

// Program-wide switches read by the emulator.
struct EmulatorSwitches {
    bool LocalDisplay = true;    // the operator can blank the local display
    bool LocalBeepOn = true;
    bool NoEmulation = false;
    bool SessionAnsi = false;    // the session's terminal flags
    bool SessionAvatar = false;
};
EmulatorSwitches& EmuSwitches();

void EmulateChar(uint8_t ch);
void EmulateString(std::string_view text);
// A colour sequence within a run of output: Length bytes at Offset, built
// by the session's colour code for Attr (ANSI or AVATAR).
struct EmuColourMark {
    std::size_t Offset;
    std::size_t Length;
    uint8_t Attr;
};
// As EmulateString, but the marked colour sequences are taken as their
// attributes instead of being read byte by byte (the same effect, faster).
void EmulateRun(std::string_view text, const EmuColourMark* marks, std::size_t count);
bool EmulatorInSequence();
// While the emulator is inside a sequence, gives it the bytes of text up to
// and including the one that ends the sequence; returns how many it took
// (0 when it is not inside one).
std::size_t EmulateSequence(std::string_view text);

// Raw writer: draw at the cursor, then move the cursor.
void EmuWriteChar(uint8_t ch);
void EmuAdvance(uint8_t ch);

// Scrolls a rectangle up (down); 0 lines, or more than its height, clears it.
void ScrollEmuWindow(int x1, int y1, int x2, int y2, int lines);
void ScrollEmuWindowDown(int x1, int y1, int x2, int y2, int lines);

void EmuReset();
void EmuResetClear();

// The emulation window's height (25; the status bar makes it smaller).
int EmuWindowHeight();
void SetEmuWindowHeight(int rows);
// The emulator's cursor (1-based) and current attribute.
int EmuCursorCol();
int EmuCursorRow();
void SetEmuCursor(int col, int row);
uint8_t EmuCurrentAttr();

// Set by every drawing action of the emulator; the session's output checks
// read and clear it.
bool LocalScreenChanged();
void ClearLocalScreenChanged();

// ESC "[0;" ["1;"] ["5;"] "3" fg ";4" bg "m" for PC colours.
std::string BuildAnsiColour(uint8_t foreground, uint8_t background);

}  // namespace orv
