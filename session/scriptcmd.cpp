/*
 * Runs questionnaire scripts for the caller and carries out the session's command words. RunScript
 * sets the hooks on the questionnaire's record and passes ExecScriptCommand to the interpreter as
 * word handler; that looks the keyword up in a table and calls the matching function with a Word,
 * which bundles the line, its arguments and the questionnaire. Words answer through script
 * variables, steer the screen with backquote codes sent to the questionnaire's output, and change
 * the user by editing a record and storing it with SetCurrentUser. The output, message and
 * page-pause settings are saved before the run and put back after it.
 */
#include "session/scriptcmd.h"

#include <algorithm>
#include <unordered_map>

#include "boarddata/config.h"
#include "boarddata/exitinfo.h"
#include "boarddata/useron.h"
#include "boarddata/users.h"
#include "core/cappedstring.h"
#include "core/dateformat.h"
#include "core/filehelpers.h"
#include "core/strings.h"
#include "core/syslog.h"
#include "platform/clock.h"
#include "platform/threads.h"
#include "session/context.h"
#include "session/nodefiles.h"
#include "session/displayfile.h"
#include "session/external.h"
#include "session/periodic.h"
#include "session/timelimits.h"
#include "session/userflags.h"
#include "terminal/codes.h"
#include "terminal/inputfield.h"
#include "terminal/output.h"
#include "terminal/outputstate.h"
#include "terminal/sessionio.h"

namespace orv {

namespace {

constexpr CharSet kBlankTab{std::string_view(" \t")};
constexpr std::size_t kChatWantedOffset = 1317;  // session record: the caller wants a chat

// Holds for the running script. RunScript saves and restores it, so a nested script gives the
// outer one its setting back.
bool g_scriptNoPagePause = false;


// Turns each '|' into CR LF, so "Hi|Bob" comes out on two lines.
std::string LineBreaks(std::string_view s) {
    std::string r;
    for (char c : s) {
        if (c == '|')
            r += "\r\n";
        else
            r += c;
    }
    return r;
}

// One session word with its line.
struct Word {
    QuestionnaireObj& q;
    // Counts the keyword too: a word that needs one argument tests for at least 2, one that needs
    // two arguments for at least 3.
    int32_t wc;
    std::string& line;
    // n[i] is argument i as a number and a[i] the same argument as text, with the first argument
    // at index 1. For a variable argument n[i] is the variable's number.
    QaNumbers& n;
    QaArgs& a;

    // Dereferences without a test, because ExecScriptCommand has already turned away a
    // questionnaire without a record.
    QuestionnaireRecord& rec() { return *q.Rec(); }
    // Looks at the number alone, not at a leading '#'. Words that take either a literal or a
    // variable must check a[i] as well.
    bool IsVar(int i) const { return QuestionnaireObj::IsVarNo(n[std::size_t(i)]); }
    std::string VarText(int i) const { return q.Var(n[std::size_t(i)]); }
    void Set(int i, std::string_view t) { q.SetVar(n[std::size_t(i)], t); }
    // The rest of the line from 1-based column col, trimmed.
    std::string From(std::size_t col) const {
        // Callers pass the column behind their own keyword: EXEC has 4 letters and a blank, so its
        // text starts at column 6. A line that ends earlier gives an empty string instead of an
        // exception from substr.
        return TrimStr(col - 1 < line.size() ? std::string_view(line).substr(col - 1) : std::string_view());
    }
    // A log line that "/N" does not silence.
    void LogAlways(char level, const std::string& text) {
        if (rec().hooks.log) rec().hooks.log(level, text);
    }
    // Takes the slot from the first argument. The range test must pass before the saved arrays are
    // indexed; the push and pop words do nothing for other numbers.
    bool SaveSlot(int32_t& slot) const {
        slot = n[1];
        return slot >= 1 && slot <= kQaSaveSlots;
    }
};

// Axis 'X' with 12 gives "`X12:". The output layer obeys such codes while BackquoteCodes is on,
// which RunScript sees to.
std::string CursorCode(char axis, int32_t v) { return std::string("`") + axis + NumToStr(v) + ":"; }

InputObj* Input() { return Out().Input; }

// The key is cleared first, so it is 0 when there is no input object. GETCHOICE relies on that to
// store an empty answer.
bool ReadOneKey(char& key) {
    key = 0;
    InputObj* in = Input();
    return in != nullptr && in->ReadKey(key);
}

// The security path of SETSECURITY (and of SETUSERVAR O): a level of 0 to
// 65535, the limits of the level applied, the status bar redrawn and the
// change logged whatever the run's log options.
void ChangeScriptSecurity(Word& w, std::string_view valueText) {
    const std::string t = TrimStr(valueText);
    // Six digits at most keep the number well inside int32_t. Text with a sign or letter becomes
    // -1 and is refused below, as is 65536 by the upper limit.
    bool digits = !t.empty() && t.size() <= 6;
    for (char c : t) digits = digits && c >= '0' && c <= '9';
    const int32_t level = digits ? StrToNum(t) : -1;
    if (level < 0 || level > 65535) {
        w.LogAlways('!', "Security level change to " + t + " refused");
        return;
    }
    UserRecord u = CurrentUser();
    u.SetSecurity(uint16_t(level));
    SetCurrentUser(u);
    ApplyLimits(uint16_t(level), false);
    Session().Console().ShowStatusBar(99);
    w.LogAlways('!', "Security level altered to " + NumToStr(level));
}

// Menu data taken from a variable is caller-typed text: it never names a
// program, a questionnaire or an exit, and never a path, an option code or
// a control character.
bool SafeVariableMenuData(Word& w, int32_t fn, const std::string& data) {
    // These three functions are refused whatever the data holds; the character checks below are
    // for the others.
    if (fn == 7 || fn == 12 || fn == 15) {
        w.LogAlways('!', "Script menu function " + NumToStr(fn) + " refused: data from a variable");
        return false;
    }
    // Two dots in a row are refused anywhere in the text, while a single dot passes: "NEWS.TXT" is
    // accepted, "A..B" is not.
    bool unsafe = data.find("..") != std::string::npos;
    for (char c : data) {
        // Without the cast, characters from 128 up would be negative where char is signed and
        // would count as control characters.
        const auto u = uint8_t(c);
        if (c == '\\' || c == '/' || c == ':' || c == '*' || u < 32 || u == 127) unsafe = true;
    }
    if (unsafe) {
        w.LogAlways('!', "Script menu function " + NumToStr(fn) + " refused: unsafe data");
        return false;
    }
    return true;
}

// ---- The words -------------------------------------------------------------

void WAsk(Word& w) {
    if (w.wc < 3 || !w.IsVar(2)) return;
    // A length of 300 becomes 255 and -1 becomes 0, so it never exceeds the 255 passed to
    // InputString before it.
    const int32_t len = std::clamp<int32_t>(w.n[1], 0, 255);
    std::string s;
    InputString(s, 255, len, AllPrintable(), w.rec().capitalise, false, UpperStr(w.a[3]) == "YES", false);
    w.Set(2, s);
    w.q.Output("\r\n");
}

// Colours 7 and 1 give "`F7:`B1:".
void WChangeColor(Word& w) { w.q.Output("`F" + NumToStr(w.n[1]) + ":`B" + NumToStr(w.n[2]) + ":"); }

void WCursor(Word& w) {
    if (w.wc < 3) return;
    w.q.Output(CursorCode('X', w.n[1]) + CursorCode('Y', w.n[2]));
}

void WClearScreen(Word&) {
    if (CurrentUser().ClearScreen()) ClearScreen();
}

void WDelay(Word& w) {
    if (w.wc < 2) return;
    UpdateLocalCursor();
    if (w.n[1] > 0) DelayFlushed(w.n[1]);
}

void WDisplayLocal(Word& w) {
    std::string t = w.From(13);
    const std::string text = LineBreaks(w.q.ParseQuotedText(false, t));
    // Text still in the buffer belongs to the caller too, so it must leave before LocalOnly is
    // set. The second flush sends the new text while the flag still holds; without it that text
    // could go out after the old value is back.
    FlushOutBuffer();
    OutputState& o = Out();
    const bool saved = o.LocalOnly;
    o.LocalOnly = true;
    w.q.Output(text);
    FlushOutBuffer();
    o.LocalOnly = saved;
}

void WDisplayFile(Word& w) {
    if (!w.a[1].empty()) DisplayFile(w.a[1], "");
}

void WDoContinue(Word& w) {
    if (w.wc < 2 || !w.IsVar(1)) return;
    w.Set(1, OutputStopped() ? "NO" : "YES");
}

void WExec(Word& w) {
    std::string cmd = w.From(6);
    // Longer commands are cut at 250 characters. The code RunExternal reports is not passed on to
    // the script.
    if (cmd.size() > 250) cmd.resize(250);
    if (cmd.empty()) return;
    int32_t code = 0;
    RunExternal(cmd, false, true, code);
}

// Keys typed by the caller carry flag 0, keys of the operator's keyboard 1.
constexpr uint8_t kCallerKeys = 0, kOperatorKeys = 1;

void WEmulateInput(Word& w) {
    if (w.wc >= 2) StuffKeys(w.From(13), kCallerKeys);
}
// Stuffs the content of the variable, where EMULATEINPUT stuffs the rest of the line as written.
void WEmulateVar(Word& w) {
    if (w.wc >= 2 && w.IsVar(1)) StuffKeys(w.VarText(1), kCallerKeys);
}
void WEmulateSysInput(Word& w) {
    if (w.wc >= 2) StuffKeys(w.From(16), kOperatorKeys);
}
void WEmulateSysVar(Word& w) {
    if (w.wc >= 2 && w.IsVar(1)) StuffKeys(w.VarText(1), kOperatorKeys);
}

void WGetChoice(Word& w) {
    if (w.wc < 3 || !w.IsVar(2)) return;
    std::string keys = w.a[1];
    // A '|' in the key list stands for Enter: "YN|" accepts Y, N and Enter. Only the first one is
    // converted.
    const std::size_t bar = keys.find('|');
    if (bar != std::string::npos) keys[bar] = '\r';
    keys = UpperStr(keys);
    char key = 0;
    bool accepted = false;
    for (char k; ReadOneKey(k);) {
        key = UpCaseChar(k);
        if (keys.find(key) != std::string::npos) {
            accepted = true;
            break;
        }
    }
    // Only an accepted key is echoed. Enter itself is not, and the line break after the key can be
    // turned off with NO as third argument.
    if (accepted) {
        if (key != '\r') w.q.Output(std::string(1, key));
        if (w.a[3] != "NO") w.q.Output("\r\n");
    }
    // Enter is stored as '|', the same sign the key list uses for it.
    w.Set(2, key == '\r' ? std::string("|") : key == 0 ? std::string() : std::string(1, key));
}

void ArrowKey(Word& w, bool raw) {
    if (w.wc < 2 || !w.IsVar(1)) return;
    // Cleared before reading, so the script finds an empty variable and not an old key when no key
    // comes.
    w.Set(1, "");
    char key;
    if (!ReadOneKey(key)) return;
    if (!raw) key = UpCaseChar(key);
    std::string v;
    if (key == 127) {
        v = "DELETE";
    } else if (key == 22) {
        // Key 22 is a prefix: followed by Tab it means INSERT, otherwise the second key takes its
        // place. If no second key comes, 22 itself is stored.
        char next;
        if (ReadOneKey(next)) {
            if (next == '\t')
                v = "INSERT";
            else
                key = raw ? next : UpCaseChar(next);
        }
    } else if (key == 27) {
        // An escape sequence without a known final letter leaves v empty, so the Escape character
        // itself is stored below.
        switch (ReadCursorKey()) {
            case 'A': v = "UP"; break;
            case 'B': v = "DOWN"; break;
            case 'C': v = "RIGHT"; break;
            case 'D': v = "LEFT"; break;
            case 'H': v = "HOME"; break;
            case 'K': v = "END"; break;
            default: break;
        }
    } else if (key == '\r' && !raw) {
        // GETARROWKEY reports Enter as '|' like GETCHOICE; GETRAWKEY keeps the carriage return.
        v = "|";
    }
    if (v.empty()) v = std::string(1, key);
    w.Set(1, v);
}
void WGetArrowKey(Word& w) { ArrowKey(w, false); }
void WGetRawKey(Word& w) { ArrowKey(w, true); }

void WGetSystemName(Word& w) {
    if (w.wc >= 2 && w.IsVar(1)) w.Set(1, GlobalConfigRecord().SystemName());
}

void WGetTelnet(Word& w) {
    if (w.wc < 2 || !w.IsVar(1)) return;
    CallLine* line = Session().Line;
    w.Set(1, line != nullptr && line->IsTelnet() ? "YES" : "NO");
}

void WGetGraph(Word& w) {
    if (w.wc < 2 || !w.IsVar(1)) return;
    const OutputState& o = Out();
    std::string g;
    // Puts a comma only between names: ANSI and RIP together give "ANSI,RIP", and no graphics at
    // all an empty string.
    auto add = [&g](bool on, const char* name) {
        if (!on) return;
        if (!g.empty()) g += ',';
        g += name;
    };
    add(o.Ansi, "ANSI");
    add(o.Avatar, "AVATAR");
    add(o.Rip, "RIP");
    w.Set(1, g);
}

void WGetFlag(Word& w) {
    if (w.wc < 3 || !w.IsVar(1)) return;
    w.Set(1, TestUserFlags(w.a[2], CurrentUser().Flags()) ? "YES" : "NO");
}

void WGetXY(Word& w) {
    if (w.wc < 3 || !w.IsVar(1) || !w.IsVar(2)) return;
    w.Set(1, NumToStr(OutWhereX()));
    w.Set(2, NumToStr(OutWhereY()));
}

void WKeyPress(Word& w) {
    if (w.wc < 2 || !w.IsVar(1)) return;
    UpdateLocalCursor();
    // Pending output goes out first, so that a prompt is on its way to the caller before the
    // script tests for a key.
    FlushOutBuffer();
    InputObj* in = Input();
    w.Set(1, in != nullptr && in->KeyWaiting() ? "YES" : "NO");
}

void WMenuCmd(Word& w) {
    if (w.wc < 2) return;
    // The data is cut from the whole line and not taken from one argument, so blanks survive:
    // "MENUCMD 5 A B" gives "A B".
    std::string data = w.line;
    DeleteWord(data, 1, kBlankTab);  // the keyword
    data = TrimStr(data);
    DeleteWord(data, 1, kBlankTab);  // the function number
    data = TrimStr(data);
    const int32_t fn = w.n[1];
    // The '#' is required here because a literal number could pass IsVar just as well and would
    // wrongly be replaced by a variable's text.
    const bool fromVar = !w.a[2].empty() && w.a[2][0] == '#' && w.IsVar(2);
    if (fromVar) data = w.VarText(2);
    if (fn <= 0) return;
    // Only variable text is checked; data written in the script itself goes to the menu function
    // unchanged.
    if (fromVar && !SafeVariableMenuData(w, fn, data)) return;
    if (ScriptHooks().MenuFunction) ScriptHooks().MenuFunction(fn, data);
    if (ScriptHooks().MenuChanged && ScriptHooks().MenuChanged())
        if (QuestionnaireRecord* r = w.q.Rec()) r->stopped = true;
}

void WPostInfo(Word& w) {
    const UserRecord u = CurrentUser();
    w.q.AddAnswer("*** " + u.Name() + " completed questionaire at " + NowTimeStr(false, false) + " on " +
                  FormatUserDate(TodayStr(), u.DateFormat(), 1) + " ***\r\n");
}

// The slots are not a stack: popping leaves the saved value in place, so one push can serve
// several pops, and a new push to the same slot overwrites it.
void WPopX(Word& w) {
    int32_t s;
    if (w.SaveSlot(s)) w.q.Output(CursorCode('X', w.rec().savedColumns[std::size_t(s)]));
}
void WPopY(Word& w) {
    int32_t s;
    if (w.SaveSlot(s)) w.q.Output(CursorCode('Y', w.rec().savedRows[std::size_t(s)]));
}
void WPopColor(Word& w) {
    int32_t s;
    if (w.SaveSlot(s)) WriteOutput(ColourCode(w.rec().savedColours[std::size_t(s)], true));
}
void WPushX(Word& w) {
    int32_t s;
    if (w.SaveSlot(s)) w.rec().savedColumns[std::size_t(s)] = OutWhereX();
}
void WPushY(Word& w) {
    int32_t s;
    if (w.SaveSlot(s)) w.rec().savedRows[std::size_t(s)] = OutWhereY();
}
void WPushColor(Word& w) {
    int32_t s;
    if (w.SaveSlot(s)) w.rec().savedColours[std::size_t(s)] = Out().CurrentAttr;
}

void WPageMode(Word& w) {
    if (w.wc < 3 || !w.IsVar(1) || !w.IsVar(2)) return;
    const bool available = ScriptHooks().SysopAvailable && ScriptHooks().SysopAvailable();
    w.Set(1, available ? "ON" : "OFF");
    w.Set(2, ShiftKeyDown(kShiftScrollLock) ? "ON" : "OFF");
}

void WSetFlag(Word& w) {
    if (w.wc < 3) return;
    UserRecord u = CurrentUser();
    UserFlagSets flags = u.Flags();
    // Any word other than ON, in whatever case, clears the flags.
    if (UpperStr(w.a[2]) == "ON")
        SetUserFlags(w.a[1], flags);
    else
        ClearUserFlags(w.a[1], flags);
    u.SetFlags(flags);
    SetCurrentUser(u);
}

void WSetComment(Word& w) {
    if (w.wc < 2 || !w.IsVar(1)) return;
    UserRecord u = CurrentUser();
    u.SetPStr(302, 80, w.VarText(1).substr(0, 80));
    SetCurrentUser(u);
}

// Holds only until the script ends, since RunScript puts the earlier setting back. Words other
// than ON and OFF change nothing.
void WSetOlm(Word& w) {
    if (w.wc < 2) return;
    const std::string s = UpperStr(TrimStr(w.a[1]));
    if (s == "ON") Session().State.OnlineMessagesEnabled = true;
    if (s == "OFF") Session().State.OnlineMessagesEnabled = false;
}

void WSetChatReason(Word& w) {
    if (w.wc < 2 || !w.IsVar(1)) return;
    SessionPageReason() = w.VarText(1).substr(0, 80);
}

void WSetChatWanted(Word& w) {
    if (w.wc < 2) return;
    const std::string s = UpperStr(w.a[1]);
    if (s != "ON" && s != "OFF") return;
    SessionRecord().SetBool(kChatWantedOffset, s == "ON");
    Session().Console().ShowStatusBar(99);
}

void WSetSecurity(Word& w) {
    if (w.wc < 2) return;
    // Turned back into text so that the level passes the same checks as with SETUSERVAR O; 70000,
    // for example, is refused and logged.
    ChangeScriptSecurity(w, NumToStr(w.n[1]));
}

void WSetTime(Word& w) {
    if (w.wc < 2) return;
    // "#3" takes the content of variable 3, a plain 3 is the value itself.
    const int32_t m = !w.a[1].empty() && w.a[1][0] == '#' ? StrToNum(w.VarText(1)) : w.n[1];
    SetTimeLeft(m);
}

void WSetX(Word& w) {
    if (w.wc >= 2) w.q.Output(CursorCode('X', w.n[1]));
}
void WSetY(Word& w) {
    if (w.wc >= 2) w.q.Output(CursorCode('Y', w.n[1]));
}

void WSetStatusBar(Word& w) {
    if (w.wc >= 2) Session().Console().ShowStatusBar(w.n[1]);
}

void WSetUserVar(Word& w) {
    if (w.wc < 2 || w.a[1].empty()) return;
    // The letter is a single character at column 12, so in "SETUSERVAR B #7" the value starts at
    // column 14.
    std::string value = w.From(14);
    if (!value.empty() && value[0] == '#') value.erase(0, 1);
    const int32_t v = StrToNum(value);
    // A value that reads as a variable number is replaced by that variable's content, whether or
    // not it was written with '#'.
    if (QuestionnaireObj::IsVarNo(v)) value = w.q.Var(v);
    const char letter = UpCaseChar(w.a[1][0]);
    // The security level must not reach SetFCode directly: this path checks the range, applies the
    // limits and logs the change.
    if (letter == 'O') {
        ChangeScriptSecurity(w, value);
        return;
    }
    SetFCode(w.a[1][0], value);
}

void WSetResultVar(Word& w) {
    if (w.wc >= 2 && w.IsVar(1)) w.rec().result = w.VarText(1);
}

void WSetUseron(Word& w) {
    if (w.wc < 2) return;
    std::string t = w.From(10);
    // Codes are expanded before the cut, so the 10 characters count the final text and no code is
    // split.
    w.q.ExpandCodes(t);
    if (t.size() > 10) t.resize(10);
    WriteOwnUseron(0, t);
}

void WWaitEnter(Word&) {
    if (InputObj* in = Input()) in->WaitEnter();
}

void WWasSysopKey(Word& w) {
    if (!w.IsVar(1)) return;
    const auto& fromOperator = ScriptHooks().LastKeyFromOperator;
    w.Set(1, fromOperator && fromOperator() ? "YES" : "NO");
}

using WordFn = void (*)(Word&);

// Built once, on the first call. The views point at string literals, which live as long as the
// program. Keys must be in capitals, because ExecScriptCommand looks up the keyword in upper case.
const std::unordered_map<std::string_view, WordFn>& Words() {
    static const std::unordered_map<std::string_view, WordFn> table = {
        {"ASK", WAsk},
        {"CHANGECOLOR", WChangeColor},
        {"CURSOR", WCursor},
        {"CLEARSCREEN", WClearScreen},
        {"DELAY", WDelay},
        {"DISPLAYLOCAL", WDisplayLocal},
        {"DISPLAYFILE", WDisplayFile},
        {"DOCONTINUE", WDoContinue},
        {"EXEC", WExec},
        {"EMULATEINPUT", WEmulateInput},
        {"EMULATEVAR", WEmulateVar},
        {"EMULATESYSINPUT", WEmulateSysInput},
        {"EMULATESYSVAR", WEmulateSysVar},
        {"GETCHOICE", WGetChoice},
        {"GETARROWKEY", WGetArrowKey},
        {"GETRAWKEY", WGetRawKey},
        {"GETSYSTEMNAME", WGetSystemName},
        {"GETTELNET", WGetTelnet},
        {"GETGRAPH", WGetGraph},
        {"GETFLAG", WGetFlag},
        {"GETXY", WGetXY},
        {"KEYPRESS", WKeyPress},
        {"MENUCMD", WMenuCmd},
        {"MENUCMND", WMenuCmd},
        {"POSTINFO", WPostInfo},
        {"POPX", WPopX},
        {"POPY", WPopY},
        {"POPCOLOR", WPopColor},
        {"PUSHX", WPushX},
        {"PUSHY", WPushY},
        {"PUSHCOLOR", WPushColor},
        {"PAGEMODE", WPageMode},
        {"SETFLAG", WSetFlag},
        {"SETCOMMENT", WSetComment},
        {"SETOLM", WSetOlm},
        {"SETCHATREASON", WSetChatReason},
        {"SETCHATWANTED", WSetChatWanted},
        {"SETSECURITY", WSetSecurity},
        {"SETTIME", WSetTime},
        {"SETX", WSetX},
        {"SETY", WSetY},
        {"SETSTATUSBAR", WSetStatusBar},
        {"SETUSERVAR", WSetUserVar},
        {"SETRESULTVAR", WSetResultVar},
        {"SETUSERON", WSetUseron},
        {"WAITENTER", WWaitEnter},
        {"WASSYSOPKEY", WWasSysopKey},
    };
    return table;
}

}  // namespace

// A local static is constructed on first use, so hooks can be set at any point of start-up.
ScriptSessionHooks& ScriptHooks() {
    static ScriptSessionHooks hooks;
    return hooks;
}

std::string& SessionPageReason() {
    static std::string reason;
    return reason;
}

bool ScriptNoPagePause() { return g_scriptNoPagePause; }

namespace {
std::string& ScriptDirOfLanguage() {
    static std::string dir;
    return dir;
}
}  // namespace

void SetLanguageScriptDir(std::string dir) { ScriptDirOfLanguage() = std::move(dir); }
const std::string& LanguageScriptDir() { return ScriptDirOfLanguage(); }

bool ExecScriptCommand(QuestionnaireObj& q, int32_t wordCount, std::string& line, QaNumbers& numbers,
                       QaArgs& args) {
    if (q.Rec() == nullptr) return false;
    // Restarting the line count at every script line keeps it from reaching the page prompt. It
    // comes before the test for blank and ':' or ';' lines, so those restart it too.
    if (g_scriptNoPagePause) SetLineCount(1);
    if (line.empty() || line[0] == ':' || line[0] == ';') return false;
    const std::string keyword = UpperStr(ExtractWord(line, 1, kBlankTab));
    const auto& table = Words();
    auto it = table.find(keyword);
    if (it == table.end()) return false;
    Word w{q, wordCount, line, numbers, args};
    it->second(w);
    return true;
}

void RunScript(QuestionnaireObj& q, std::string_view commandLine, bool noPagePause,
               std::string_view startLabel) {
    QuestionnaireRecord* r = q.Rec();
    // Leaves before any setting is changed, so there is nothing to put back.
    if (r == nullptr) return;
    SessionState& st = Session().State;
    const UseronStatusScope status(5);

    std::string cmd(commandLine);
    // PosNoCase counts from 1 and gives 0 for no match. The switch is removed only to find the
    // name: "Survey /N" gives "survey" and the answers file survey.asw. RunQuestionnaire still
    // gets the full command line.
    if (const std::size_t p = PosNoCase("/N", cmd)) cmd.erase(p - 1, 2);
    r->name = LowerStr(TrimStr(StripExt(ExtractWord(cmd, 1, WordDelims, true))));
    const std::string answers = SystemDirPath() + r->name + ".asw";

    OutputState& o = Out();
    const bool savedBackquote = o.BackquoteCodes;
    // Needed by the cursor and colour words, which work by sending backquote codes.
    o.BackquoteCodes = true;
    const bool savedOlm = st.OnlineMessagesEnabled;
    const bool savedNoPause = g_scriptNoPagePause;
    g_scriptNoPagePause = noPagePause;

    r->hooks.codes = [](std::string& s) { ExpandCodes(s); };
    r->hooks.log = [](char level, std::string_view text) { LogMsg(level, text); };
    // The periodic checks as the terminal output runs them (the session's
    // PeriodicCheck once the call has started).
    r->hooks.abort = [] { return Session().State.CallerOffLine || Out().OffLine || !RunPeriodicCheck(); };
    r->hooks.idle = [](int32_t& counter) {
        // Every 251st call sleeps 1 ms, so that a busy script loop gives up the processor now and
        // then.
        if (++counter > 250) {
            platform::SleepMs(1);
            counter = 0;
        }
    };
    // Read at each start, so a change of language counts from the next script on.
    r->scriptDir = LanguageScriptDir();

    q.RunQuestionnaire(commandLine, startLabel, answers, ExecScriptCommand);

    status.Restore();
    o.BackquoteCodes = savedBackquote;
    // Undoes a SETOLM of the script. Changes to the user record, such as flags and security, stay.
    st.OnlineMessagesEnabled = savedOlm;
    g_scriptNoPagePause = savedNoPause;
}

bool RunScriptFor(const std::string& commandLine, std::string& result) {
    QuestionnaireObj q;
    // Here result is left untouched; after a run it is set even when the status is not 0 and false
    // is returned.
    if (q.Failed()) return false;
    RunScript(q, commandLine, false, "");
    result = q.GetResult();
    return q.GetStatus() == 0;
}

void InstallScriptHooks() { Out().Hooks.RunScript = RunScriptFor; }

}  // namespace orv
