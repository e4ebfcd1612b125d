/*
 * Feeds and empties the type-ahead buffer, asks the caller simple questions and ends the session,
 * all on the shared state from Out(). Prompts go through WriteOutput as text with inline codes, so
 * the code interpreter sets the colours and does the waiting for Enter, while yes/no answers are
 * read from o.Input. AskYesNo writes the question and derives its default; GetYesNo then adds the
 * key hint and reads the answer.
 */
#include "terminal/sessionio.h"

#include <cstdlib>

#include "boarddata/config.h"
#include "core/language.h"
#include "core/progstate.h"
#include "core/screen.h"
#include "core/emulator.h"
#include "terminal/output.h"
#include "terminal/outputstate.h"

namespace orv {

void StuffKey(char ch, uint8_t flag1, uint8_t flag2) {
    Out().TypeAhead.PushFront(TypeAheadEntry{ch, flag1, flag2});
}

bool StuffKeys(std::string_view s, uint8_t flag) {
    TypeAheadBuffer& t = Out().TypeAhead;
    // The room is checked before the first key goes in, so a string is stuffed whole or not at
    // all: with 200 entries held, 40 characters fit and 41 are refused.
    if (s.empty() || t.Count() + int(s.size()) > 240) return false;
    for (char ch : s) {
        if (ch == ';') ch = '\r';
        else if (ch == '_') ch = ' ';
        StuffKey(ch, flag, 1);
    }
    return true;
}

void FlushInput() {
    OutputState& o = Out();
    o.TypeAhead.Clear();
    if (o.Input == nullptr) return;
    char k;
    for (int guard = 0; guard < 65536 && o.Input->KeyWaiting(); ++guard)
        if (!o.Input->ReadKey(k)) break;
}

void UpdateLocalCursor() {
    GotoXY(OutWhereX(), OutWhereY());
    UpdateScreen(true);
}

void PressEnter(bool force, bool newLine) {
    OutputState& o = Out();
    WriteOutput("\r\n");
    const ConfigRecord& cfg = GlobalConfigRecord();
    uint8_t pause = cfg.PauseInsteadOfEnter();
    if (pause == 0 || force) {
        std::string text = "Press [Enter] to continue";
        if (const LanguageObj* lang = CurrentLanguage()) text = lang->GetString(258);
        // With control codes off the ^A would be dropped, and in outside text it would become a
        // dot; either way the prompt would not wait.
        bool savedControl = o.ControlCodes, savedOutside = o.OutsideText;
        o.ControlCodes = true;  // the ^A below must wait, whatever a display left
        o.OutsideText = false;
        WriteOutput("`F" + std::to_string(cfg.MorePromptFore()) + ":`B" +
                    std::to_string(cfg.MorePromptBack()) + ":" + text + "\x01");
        o.ControlCodes = savedControl;
        o.OutsideText = savedOutside;
    } else {
        DelayFlushed(int32_t(pause) * 1000);
    }
    if (newLine) WriteOutput("\r\n");
    // The caller has just had a pause, so a new page is counted from here and an earlier stop no
    // longer applies.
    o.LineCounter = 1;
    o.Stopped = false;
}

bool GetYesNo(bool defaultYes) {
    OutputState& o = Out();
    if ((o.Ansi || o.Avatar) && o.Hooks.RunScript) {
        std::string result;
        if (o.Hooks.RunScript(defaultYes ? "YESNO YES /N" : "YESNO NO /N", result)) {
            std::string r = UpperStr(TrimStr(result));
            if (r == "YES") return true;
            if (r == "NO") return false;
        }
    }
    const LanguageObj* lang = CurrentLanguage();
    char yes = lang ? UpCaseChar(lang->GetKeyChar(1)) : 'Y';
    char no = lang ? UpCaseChar(lang->GetKeyChar(2)) : 'N';
    if (yes == 0) yes = 'Y';
    if (no == 0) no = 'N';
    std::string sep = lang ? lang->GetString(472) : "/";
    const ConfigRecord& cfg = GlobalConfigRecord();
    char open = cfg.PromptOpen() ? cfg.PromptOpen() : '[';
    char close = cfg.PromptClose() ? cfg.PromptClose() : ']';
    std::string q = " ";
    // The yes key first; the default in upper case (Y/n, y/N).
    q += open;
    q += defaultYes ? yes : LoCaseChar(yes);
    q += sep;
    q += defaultYes ? LoCaseChar(no) : no;
    q += close;
    q += "? ";
    WriteOutput(q);
    FlushOutBuffer();
    // The default stands on Enter and also when no key can be read; keys that are no answer are
    // skipped.
    bool answer = defaultYes;
    char k;
    while (o.Input != nullptr && !o.OffLine && o.Input->ReadKey(k)) {
        k = UpCaseChar(k);
        if (k == '\r') break;
        if (k == yes) { answer = true; break; }
        if (k == no) { answer = false; break; }
    }
    std::string text = YesNoText(answer);
    if (text.empty()) text = answer ? "Yes" : "No";
    WriteOutputLn(text);
    return answer;
}

bool AskYesNo(uint16_t n) {
    std::string q;
    if (const LanguageObj* lang = CurrentLanguage()) q = lang->GetString(n);
    // "Delete?Y" asks "Delete?" with yes as the default. The last character is cut off whatever it
    // is, and an empty string means no.
    bool def = !q.empty() && UpCaseChar(q.back()) == 'Y';
    if (!q.empty()) q.pop_back();
    WriteOutput("`A14:" + q);
    return GetYesNo(def);
}

void SetFgColour(uint8_t n) { WriteOutput("`F" + std::to_string(n) + ":"); }
void SetBgColour(uint8_t n) { WriteOutput("`B" + std::to_string(n) + ":"); }

void HaltSession() {
    FlushOutBuffer();
    OutputState& o = Out();
    if (o.Hooks.HaltSession) {
        // Calling a copy keeps the function object alive even if the hook replaces
        // Hooks.HaltSession while it runs.
        auto hook = o.Hooks.HaltSession;
        hook();
        return;
    }
    std::exit(defExitCode.load());
}

}  // namespace orv
