#include "terminal/inputfield.h"

#include "boarddata/config.h"
#include "core/timer.h"
#include "terminal/codes.h"
#include "terminal/output.h"
#include "terminal/outputstate.h"
#include "terminal/sessionio.h"

namespace orv {

CharSet AllPrintable() {
    CharSet s;
    for (int c = 32; c < 256; ++c) s.Add(char(c));
    return s;
}

char ReadKeyTimeout(char def, uint8_t ticks) {
    OutputState& o = Out();
    if (o.Hooks.ResetIdle) o.Hooks.ResetIdle();
    if (o.Input == nullptr) return def;
    TimerRecord t;
    StartTimer(t, ticks);
    for (;;) {
        char k;
        if (o.Input->KeyWaiting()) {
            if (o.Input->ReadKey(k)) return k;
            return def;
        }
        if (o.OffLine || TimerExpired(t) || !RunPeriodicCheck()) return def;
        UpdateLocalCursor();
        o.Input->WaitKey(55);
    }
}

char ReadCursorKey() {
    char k = ReadKeyTimeout(27, 4);
    if (k != '[' && k != 'O') return k;
    k = UpCaseChar(ReadKeyTimeout(27, 18));
    switch (k) {
    case 'A': case 'B': case 'C': case 'D': case 'H': case 'K': return k;
    default: return 0;
    }
}

void EditLine(std::string& s, uint8_t maxStrLen, int32_t maxLen, const CharSet& allowedIn,
              bool capitalise, bool password, char fillChar, bool autoEnter, bool showField,
              bool detectEmsi) {
    (void)capitalise; (void)password; (void)fillChar; (void)showField;
    OutputState& o = Out();
    CharSet allowed = allowedIn;
    if (detectEmsi) {
        allowed.Add('*');
        allowed.Add('_');
    }
    int32_t limit = maxLen < maxStrLen ? maxLen : maxStrLen;
    char k;
    while (o.Input != nullptr && !o.OffLine) {
        FlushOutBuffer();
        if (!o.Input->ReadKey(k)) break;
        if (k == '\r') break;
        if (k == '\b') {
            if (!s.empty()) {
                s.pop_back();
                WriteOutput(std::string("\b") + fillChar + "\b");
            }
            continue;
        }
        if (allowed.Has(k) && int32_t(s.size()) < limit) {
            s += k;
            WriteOutsideText(std::string(1, k));
        }
        if (autoEnter && int32_t(s.size()) >= limit) break;
    }
    FlushOutBuffer();
}

void InputString(std::string& s, uint8_t maxStrLen, int32_t maxLen, const CharSet& allowed,
                 bool capitalise, bool password, bool autoEnter, bool detectEmsi) {
    EditLine(s, maxStrLen, maxLen, allowed, capitalise, password, ' ', autoEnter, false,
             detectEmsi);
}

void AskInput(std::string_view prompt, uint8_t fg, uint8_t bg, std::string& s, int32_t minLen,
              uint8_t maxStrLen, int32_t maxLen, const CharSet& allowed, bool capitalise,
              bool password, bool autoEnter, bool detectEmsi, bool extraNewLine) {
    OutputState& o = Out();
    do {
        SetFgColour(fg);
        SetBgColour(bg);
        WriteOutput(prompt);
        InputString(s, maxStrLen, maxLen, allowed, capitalise, password, autoEnter, detectEmsi);
        OutputNewLine();
        if (extraNewLine) OutputNewLine();
    } while (int32_t(s.size()) < minLen && !o.OffLine);
}

void AskNumber(std::string_view prompt, int32_t min, int32_t max, int32_t def, int32_t& n) {
    WriteOutput("`A2:");
    WriteOutput(prompt);
    std::string s;
    InputString(s, 255, 10, CharSet(std::string_view("0123456789")), false, false, false, false);
    OutputNewLine();
    n = s.empty() ? def : StrToNum(s);
}

void LocalInputBox(std::string_view title, std::string& s, int32_t maxLen) {
    (void)title;
    (void)s;
    (void)maxLen;
}

}  // namespace orv
