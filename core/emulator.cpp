#include "core/emulator.h"

namespace orv {

EmulatorSwitches& EmuSwitches() {
    static EmulatorSwitches s;
    return s;
}
void EmulateChar(uint8_t) {}
void EmulateString(std::string_view) {}
bool EmulatorInSequence() { return false; }
void EmuWriteChar(uint8_t) {}
void EmuAdvance(uint8_t) {}
void ScrollEmuWindow(int, int, int, int, int) {}
void ScrollEmuWindowDown(int, int, int, int, int) {}
void EmuReset() {}
void EmuResetClear() {}
int EmuWindowHeight() { return 25; }
void SetEmuWindowHeight(int) {}
int EmuCursorCol() { return 1; }
int EmuCursorRow() { return 1; }
void SetEmuCursor(int, int) {}
uint8_t EmuCurrentAttr() { return 3; }
bool LocalScreenChanged() { return false; }
void ClearLocalScreenChanged() {}
std::string BuildAnsiColour(uint8_t, uint8_t) { return {}; }

}  // namespace orv
