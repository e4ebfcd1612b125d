// The session's terminal output: the one write routine, line counting and
// the page pause, the remote output buffer, and the emulation sequences of
// ANSI, AVATAR and plain terminals.
//
// Everything a node shows its caller goes through WriteOutput: the inline
// codes are interpreted (terminal/codes.h), the characters are mirrored to
// the local screen through the local emulator and collected in the remote
// buffer that is sent through OutputState::Line. Text that comes from
// outside the board goes through WriteOutsideText instead (codes.h).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "core/strings.h"
#include "terminal/outputstate.h"

namespace orv {

// Writes S through the code interpreter. Every 100 characters the periodic
// checks run (the call ends when the caller is gone); with CheckKeys a
// waiting pause key ('P'/'p', only with an empty KeySet) holds the output
// until a key is pressed, and a waiting key of the stop keys + KeySet stops
// it (OutputStopped). A line feed forces the check at the end of the call.
void WriteOutput(std::string_view s, bool checkKeys, const CharSet& keySet = CharSet());
// WriteOutput(s, key-check default, no extra keys).
void WriteOutput(std::string_view s);
// WriteOutput(s + CR LF, key-check default, keySet).
void WriteOutputLn(std::string_view s, const CharSet& keySet = CharSet());
void OutputNewLine(const CharSet& keySet = CharSet());

void SetColour(uint8_t attr);
// Line counter 1, the clear-screen sequence, output cursor at 1,1.
void ClearScreen();
// Flushes the remote buffer, then sends S straight to the line (not shown
// locally, not interpreted). Only while a remote caller is connected.
void SendRemoteStr(std::string_view s);
// Clears the screen and writes the saved page lines again.
void RedrawPage();
void CountLine();
// Whether the next CountLine brings up the page prompt.
bool CountLineWouldPause();
void SetLineCount(int32_t n);
void SetOutputStopped(bool stopped);
// The output-stopped flag, or true when the caller is off line.
bool OutputStopped();
// The page pause ("more" prompt) with its seven answers.
void PagePrompt();

// Shows S locally and (unless LocalOnly) appends it to the remote buffer;
// more than 1024 waiting bytes are flushed.
void AddOutBuffer(std::string_view s);
// AddOutBuffer for text the local screen has already been given.
void AddOutBufferShown(std::string_view s);
// Sends the remote buffer through the line; keeps what it did not take.
void FlushOutBuffer();
void ClearOutBuffer();
// FlushOutBuffer, then sleeps ms in steps of 100 ms.
void DelayFlushed(int32_t ms);
// The output cursor (1-based), at most 80 / 25.
int OutWhereX();
int OutWhereY();

// ---- Emulation sequences for the current terminal kind ----------------
// The colour sequence of Attr; with Remember, Attr becomes the current
// attribute (also on a plain terminal, which gets no sequence).
std::string ColourCode(uint8_t attr, bool remember);
// The same sequence, from a table that lives as long as the program.
std::string_view ColourCodeView(uint8_t attr, bool remember);
std::string ClearEolCode();
// Also discards what is still waiting in the line's output buffer.
std::string ClearScreenCode();
// To column Col of the tracked row; nothing when already there.
std::string GotoColumnCode(int col);
// To row Row at the tracked column (nothing on a plain terminal).
std::string GotoRowCode(int row);
std::string CursorUpCode();
// S repeated N times (AVATAR: the repeat sequence, in runs of at most 255).
std::string RepeatCharCode(std::string_view s, int32_t n);
// N copies of Ch (the string helper of core/strings.h, RepeatChar, is the
// same thing and serves here).

}  // namespace orv
