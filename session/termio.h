// The session engine's road to the caller's terminal: the writes, waits
// and switches of the terminal output and input (terminal/) that the
// session spine uses, in one place.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace orv {

// Output of the board's own texts (inline codes interpreted).
void TermWrite(std::string_view s);
void TermWriteLn(std::string_view s);
void TermNewLine();
void TermSetLineCount(int32_t n);
void TermClearScreen();
// The press-Enter prompt, always shown, with a line end after it.
void TermPressEnter();
void TermFlush();
void TermDiscardOutput();
void TermUpdateLocalCursor();
bool TermBackquoteCodes();
void TermSetBackquoteCodes(bool on);
bool TermLocalOnly();
void TermSetLocalOnly(bool on);
bool TermPagePausing();
void TermSetPagePausing(bool on);

// What a display file changes and puts back.
struct TermSwitches {
    bool controlCodes = true, backquoteCodes = true, localBell = true, localRaw = false,
         localMute = false;
};
TermSwitches TermSaveSwitches();
void TermRestoreSwitches(const TermSwitches& s);
// Binary display: control codes off, no local bell, the local emulator shows
// bytes without interpreting sequences.
void TermSetBinary();
// Bytes of a display file with the caller's stop keys and `hotKeys`.
void TermWriteFileBlock(std::string_view bytes, std::string_view hotKeys);
bool TermOutputStopped();
void TermSetOutputStopped(bool on);
char TermLastStopKey();
void TermResetCodeState();
bool TermLocalInEscape();
bool TermAnsi();
bool TermAvatar();
bool TermRip();
bool TermLocalScreenOn();

// Input.
bool TermKeyWaiting();
uint8_t TermReadKeyNoWait();
// One step of a wait for a key (at most 100 ms).
void TermIdle();
void TermStuffKey(uint8_t key);

// The board's display macros (^K / ^F) in a text of its own.
std::string TermExpandCodes(std::string_view s);
// Language string n ("" when none is loaded).
std::string TermLang(uint16_t n);

}  // namespace orv
