// The inline-code interpreter of the session's output, the ^K and ^F macro
// values, macro expansion in strings, and the outside-text mode.
//
// Board texts (display files, language strings, questionnaire scripts and
// menus) carry control characters, backquote codes, ^K / ^F macros, ^K!
// display files, ^K@ scripts and ^X menu functions; OutputChar interprets
// them character by character, keeping its state between writes.
//
// TEXT FROM OUTSIDE THE BOARD (message bodies and headers, names and other
// fields callers typed, on-line messages, IRC, telnet and FTP data, archive
// member names) must be written with WriteOutsideText, or inside an
// OutsideTextScope: then nothing in it acts. ^X, ^K and ^F start no code,
// backquotes are literal, and control bytes other than CR and LF are shown
// as '.' (TAB as a blank); line feeds still count lines for the page pause.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "core/strings.h"

namespace orv {

// ---- The outside-text mode ----------------------------------------------
// Writes untrusted text so that none of it is interpreted (see above).
void WriteOutsideText(std::string_view s, bool checkKeys, const CharSet& keySet = CharSet());
void WriteOutsideText(std::string_view s);
void WriteOutsideTextLn(std::string_view s, const CharSet& keySet = CharSet());
// Switches the outside-text mode on for its lifetime (and back to what it
// was after), for a caller that writes untrusted text in many pieces.
class OutsideTextScope {
public:
    OutsideTextScope();
    ~OutsideTextScope();
    OutsideTextScope(const OutsideTextScope&) = delete;
    OutsideTextScope& operator=(const OutsideTextScope&) = delete;

private:
    bool saved_;
};
// The outside-text form of S as plain characters: control bytes other than
// CR and LF become '.' (TAB a blank). Codes are not touched: the text must
// still be written in the outside-text mode to keep backquotes literal.
std::string HarmlessText(std::string_view s);

// ---- The interpreter ------------------------------------------------------
// Interprets S; plain characters go to AddOutBuffer.
void OutputChar(std::string_view s);
void EnterCodeState(char ch, uint8_t state);
void ResetCodeState();
// One character of a backquote code; false when Ch must be handled again
// as plain text.
bool BackquoteCode(char ch);

// The text of one ^K letter (upper case) and whether it is numeric. ^K!,
// ^K@, ^K[ and ^K] are handled by the interpreter, not here. ^KX ends the
// call (outside ExpandCodes). `callerText` tells that the value came from
// a caller's field (written as plain text).
std::string ProcessKCode(char letter, bool& numeric, bool* callerText = nullptr);
// The text of one ^F letter in reading mode.
std::string ProcessFCode(char letter, bool& numeric, bool* callerText = nullptr);
std::string FCodeText(char letter);
// Setting mode: stores `value` into the caller's field of ^F letter
// `letter` (the user record inside the session record). Numbers that do not
// fit their field, letters whose value is computed and on/off texts other
// than ON / OFF change nothing; the result says whether the field was set.
bool SetFCode(char letter, std::string_view value);

// The text of ^K [ h h: the colour code of the two hexadecimal digits
// (background, foreground); of ^K ] n n n: language string nnn.
std::string KColourText(std::string_view hh);
std::string KLanguageText(std::string_view nnn);

// Replaces every ^K and ^F macro inside S by its aligned text, in one scan
// from the left; inserted values are never scanned again. ^K!, ^K@ and ^KX
// insert nothing and show, run or end nothing here.
void ExpandCodes(std::string& s);

}  // namespace orv
