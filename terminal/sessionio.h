// Small building blocks of the caller's dialogue: the type-ahead buffer,
// the press-Enter prompt, the yes/no question, colour shortcuts and the
// end of a session.
#pragma once

#include <cstdint>
#include <string_view>

namespace orv {

// Puts one entry in front of the type-ahead buffer (a full buffer loses its
// oldest entry).
void StuffKey(char ch, uint8_t flag1, uint8_t flag2);
// Stuffs the characters of S in order, each with Flag and 1; ';' becomes
// Enter and '_' a blank. Refused as a whole (false) when S is empty or the
// buffer would hold more than 240 entries.
bool StuffKeys(std::string_view s, uint8_t flag);
// Empties the type-ahead buffer and reads away the keys the input object
// has waiting.
void FlushInput();
// Shows the local screen with its cursor at the output cursor.
void UpdateLocalCursor();
// The press-Enter prompt (string 258), or the configured pause instead.
void PressEnter(bool force, bool newLine);
// The yes/no question after a text already written: true for yes.
bool GetYesNo(bool defaultYes);
// Language string N as the question; its last character gives the default.
bool AskYesNo(uint16_t n);
void SetFgColour(uint8_t n);
void SetBgColour(uint8_t n);
// The end-of-session processing, then the program ends with the errorlevel
// (through the HaltSession hook).
void HaltSession();

}  // namespace orv
