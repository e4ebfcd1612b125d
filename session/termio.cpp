/*
 * Forwards the session engine's calls to the terminal output, its shared state Out() and the
 * emulator switches. The one state kept here is g_binary: TermSetBinary sets it,
 * TermWriteFileBlock chooses its path by it, and TermRestoreSwitches clears it. A display
 * therefore saves the switches before going binary and restores them after its last block.
 */
#include "session/termio.h"

#include "core/emulator.h"
#include "core/language.h"
#include "terminal/codes.h"
#include "terminal/output.h"
#include "terminal/outputstate.h"
#include "terminal/sessionio.h"

namespace orv {

namespace {
bool g_binary = false;  // a "/BINARY" display file is being sent
}  // namespace

void TermWrite(std::string_view s) { WriteOutput(s); }
void TermWriteLn(std::string_view s) { WriteOutputLn(s); }
void TermNewLine() { OutputNewLine(); }
void TermSetLineCount(int32_t n) { SetLineCount(n); }
void TermClearScreen() { ClearScreen(); }
void TermPressEnter() { PressEnter(true, true); }
void TermFlush() { FlushOutBuffer(); }
void TermDiscardOutput() {
    // Empties the program's own buffer first, then what the line still holds, if there is a line.
    ClearOutBuffer();
    if (Out().Line) Out().Line->PurgeOutput();
}
void TermUpdateLocalCursor() { UpdateLocalCursor(); }
bool TermBackquoteCodes() { return Out().BackquoteCodes; }
void TermSetBackquoteCodes(bool on) { Out().BackquoteCodes = on; }
bool TermLocalOnly() { return Out().LocalOnly; }
void TermSetLocalOnly(bool on) { Out().LocalOnly = on; }
bool TermPagePausing() { return Out().PagePausing; }
void TermSetPagePausing(bool on) { Out().PagePausing = on; }

TermSwitches TermSaveSwitches() {
    const EmulatorSwitches& e = EmuSwitches();
    // The values follow the field order of TermSwitches. LocalDisplay is inverted into localMute
    // here and inverted back on restore.
    return {Out().ControlCodes, Out().BackquoteCodes, e.LocalBeepOn, e.NoEmulation, !e.LocalDisplay};
}

void TermRestoreSwitches(const TermSwitches& s) {
    // Binary mode is not among the saved switches; restoring simply ends it.
    g_binary = false;
    Out().ControlCodes = s.controlCodes;
    Out().BackquoteCodes = s.backquoteCodes;
    EmulatorSwitches& e = EmuSwitches();
    e.LocalBeepOn = s.localBell;
    e.NoEmulation = s.localRaw;
    e.LocalDisplay = !s.localMute;
}

void TermSetBinary() {
    Out().ControlCodes = false;
    EmuSwitches().LocalBeepOn = false;
    EmuSwitches().NoEmulation = true;
    g_binary = true;
}

void TermWriteFileBlock(std::string_view bytes, std::string_view hotKeys) {
    if (!g_binary) {
        WriteOutput(bytes, true, CharSet(hotKeys));
        return;
    }
    // A binary file's bytes reach the caller as they are; the checks and the
    // stop keys of the write routine still apply.
    OutputState& o = Out();
    AddOutBuffer(bytes);
    // The checks run once 100 bytes have gathered, not for each block: with blocks of 60 bytes the
    // first returns early, and the second reaches 120, resets the counter and runs them.
    o.CharCounter += int32_t(bytes.size());
    if (o.CharCounter < 100) return;
    o.CharCounter = 0;
    if (!RunPeriodicCheck()) {
        EndCall();
        return;
    }
    char key = 0;
    // A copy, so the hot keys count for this block only and the shared stop keys stay as they are.
    CharSet keys = o.StopKeys;
    for (char c : hotKeys) keys.Add(c);
    if (o.Input && o.Input->KeyInSetWaiting(keys, key)) {
        // Other waiting input is dropped along with the stop key, which remains readable through
        // TermLastStopKey.
        FlushInput();
        SetOutputStopped(true);
        o.LastStopKey = key;
    }
}

bool TermOutputStopped() { return OutputStopped(); }
void TermSetOutputStopped(bool on) { SetOutputStopped(on); }
char TermLastStopKey() { return Out().LastStopKey; }
void TermResetCodeState() { ResetCodeState(); }
bool TermLocalInEscape() { return EmulatorInSequence(); }
bool TermAnsi() { return Out().Ansi; }
bool TermAvatar() { return Out().Avatar; }
bool TermRip() { return Out().Rip; }
bool TermLocalScreenOn() { return EmuSwitches().LocalDisplay; }

bool TermKeyWaiting() { return Out().Input && Out().Input->KeyWaiting(); }

uint8_t TermReadKeyNoWait() {
    char k = 0;
    // 0 covers both no key waiting and a failed read.
    if (!TermKeyWaiting() || !Out().Input->ReadKey(k)) return 0;
    return uint8_t(k);
}

// Without an input object it sleeps instead, so a wait loop does not spin.
void TermIdle() {
    if (Out().Input)
        Out().Input->WaitKey(100);
    else
        SessionSleep(100);
}

void TermStuffKey(uint8_t key) { StuffKey(char(key), 0, 0); }

std::string TermExpandCodes(std::string_view s) {
    std::string t(s);
    ExpandCodes(t);
    return t;
}

std::string TermLang(uint16_t n) {
    const LanguageObj* lang = CurrentLanguage();
    return lang ? lang->GetString(n) : std::string();
}

}  // namespace orv
