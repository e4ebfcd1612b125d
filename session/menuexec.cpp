/*
 * Carries out menu functions by number and keeps the caller in menus. RunMenuLoop runs the menu on
 * top of the stack as a script; the script calls back through the hooks set by
 * InstallMenuExecutor, so that must run first. ExecMenuFunction takes the common options out of
 * the data and passes the rest to a helper here or to a registered handler. Navigation only edits
 * the menu stack in the session record, and the loop reads the new top on its next round.
 */
#include "session/menuexec.h"

#include "boarddata/areas.h"
#include "boarddata/config.h"
#include "boarddata/exitinfo.h"
#include "boarddata/useron.h"
#include "core/strings.h"
#include "core/syslog.h"
#include "platform/clock.h"
#include "session/context.h"
#include "session/displayfile.h"
#include "session/external.h"
#include "session/callerlists.h"
#include "session/infoscreens.h"
#include "session/menuregistry.h"
#include "session/nodelist.h"
#include "session/nodefiles.h"
#include "session/periodic.h"
#include "session/questionnaire.h"
#include "session/scriptcmd.h"
#include "session/termio.h"
#include "session/usagegraph.h"
#include "session/userflags.h"
#include "session/usersettings.h"
#include "terminal/codes.h"
#include "terminal/inputfield.h"
#include "terminal/outputstate.h"
#include "terminal/sessionio.h"

namespace orv {

namespace {

// State kept between calls. The clear-screen flag holds for one function, the hot keys last until
// a function other than 40 runs, and lastChanged tells the script whether its last function
// changed the menu.
struct ExecState {
    bool skipClearScreen = false;
    CharSet hotKeys;
    bool lastChanged = false;
};
ExecState& State() {
    static ExecState s;
    return s;
}

const CharSet kBlankTabSemi{std::string_view("\t ;")};

std::string UpperAscii(std::string_view s) { return UpperStrAscii(s); }

// Takes the option `key` (any case) with its text up to the next blank out
// of data; its text, or "" when it is not there.
bool TakeOption(std::string& data, std::string_view key, std::string& value) {
    // The search runs on an upper-cased copy, so key must be passed in upper case, while the value
    // keeps its own case. From "MAIN *Utop_menu /M=3" the key "*U" takes "top_menu" and leaves
    // "MAIN  /M=3" with both blanks.
    std::string up = UpperAscii(data);
    std::size_t at = up.find(key);
    if (at == std::string::npos) return false;
    std::size_t end = data.find(' ', at);
    if (end == std::string::npos) end = data.size();
    value = data.substr(at + key.size(), end - at - key.size());
    data.erase(at, end - at);
    return true;
}

// The parts of a navigation function's data.
struct NavData {
    std::string menu, status, options, password;
};

// The order of the steps decides what a word means: the menu name goes first, then the status and
// the '/' options, and the first word still left is the password. "MAIN /M=3 blue *UIn_main" gives
// menu MAIN, status "In main", options "/M=3 " and password "blue". Without a menu there is no
// password either.
NavData ParseNavigation(std::string data, bool withMenu) {
    NavData n;
    if (withMenu) {
        n.menu = ExtractWord(data, 1, kBlankTabSemi);
        // Take the first word and its delimiter out.
        std::size_t start = data.find_first_not_of("\t ;");
        if (start != std::string::npos) {
            std::size_t end = data.find_first_of("\t ;", start);
            data.erase(0, end == std::string::npos ? data.size() : end + 1);
        }
    }
    std::string status;
    if (TakeOption(data, "*U", status)) {
        for (char& c : status)
            if (c == '_') c = ' ';
        n.status = status;
    }
    // Every '/' option is collected.
    for (;;) {
        // Any '/' left at this point starts an option that runs to the next blank, so a password
        // cannot contain one.
        std::size_t at = data.find('/');
        if (at == std::string::npos) break;
        std::size_t end = data.find(' ', at);
        if (end == std::string::npos) end = data.size();
        n.options += data.substr(at, end - at) + " ";
        data.erase(at, end - at);
    }
    if (withMenu) n.password = ExtractWord(data, 1, kBlankTabSemi);
    return n;
}

void ApplyStatus(const std::string& status) {
    SessionState& st = Session().State;
    // The text is cut to 10 characters. An empty status keeps the old one, and the record is
    // written in both cases.
    if (!status.empty()) st.UseronStatusText = status.substr(0, 10);
    WriteOwnUseron(0, st.UseronStatusText);
}

void ApplyOptions(const std::string& options) {
    if (!options.empty() && MenuHooks().ChangeAreaByOption) MenuHooks().ChangeAreaByOption(options);
}

// Stack entries count from 1; a pointer of 0 is read as 1.
uint8_t StackPointer() {
    uint8_t p = SessionRecord().MenuStackPointer();
    return p < 1 ? 1 : p;
}

void Navigate(uint8_t number, const std::string& data, bool& changed) {
    ExitinfoRecord& ex = SessionRecord();
    NavData n = ParseNavigation(data, number != 3);
    // Without a password in the data the caller is not asked at all.
    auto pass = [&] { return n.password.empty() || CheckMenuPassword(n.password, n.menu); };
    switch (number) {
        case 1:
            changed = true;
            if (!pass()) {
                changed = false;
                break;
            }
            ApplyOptions(n.options);
            // Function 1 replaces the top entry, so the way back stays the same.
            ex.SetMenuStackEntry(StackPointer(), n.menu);
            ApplyStatus(n.status);
            break;
        case 2:
        case 4:
            // A refused password changes nothing; a pass applies the area
            // options once, so a relative option moves one area.
            changed = true;
            if (!pass()) {
                changed = false;
                break;
            }
            ApplyOptions(n.options);
            if (number == 2) {
                uint8_t p = StackPointer();
                // A full stack does not grow: at 49 the new menu overwrites the top entry.
                if (p < 49) ++p;
                ex.SetMenuStackPointer(p);
                ex.SetMenuStackEntry(p, n.menu);
            } else {
                // Function 4 starts afresh: it empties all 49 entries and makes the new menu the
                // only one.
                for (int i = 1; i <= 49; ++i) ex.SetMenuStackEntry(i, "");
                ex.SetMenuStackPointer(1);
                ex.SetMenuStackEntry(1, n.menu);
            }
            ApplyStatus(n.status);
            break;
        case 3: {
            ApplyStatus(n.status);
            changed = true;
            ApplyOptions(n.options);
            uint8_t p = StackPointer();
            // On the first menu there is nothing to go back to; the pointer stays, but the call
            // still counts as a change.
            if (p > 1) ex.SetMenuStackPointer(uint8_t(p - 1));
            break;
        }
    }
    // This also runs after a refused password; only /NS keeps the screen.
    if (!State().skipClearScreen) TermClearScreen();
    State().skipClearScreen = false;
}

void Toggle(uint16_t onText, uint16_t offText, int attrNo, int bit, bool showState) {
    // Works on a copy of the user record, so nothing changes for the session until SetCurrentUser
    // stores it.
    UserRecord u = CurrentUser();
    uint8_t a = attrNo == 1 ? u.Attr1() : attrNo == 2 ? u.Attr2() : u.Attr3();
    ToggleUserSetting(onText, offText, a, bit, showState);
    if (attrNo == 1) u.SetAttr1(a);
    else if (attrNo == 2) u.SetAttr2(a);
    else u.SetAttr3(a);
    SetCurrentUser(u);
}

void RedrawStatusBar() {
    if (MenuHooks().ShowStatusBar) MenuHooks().ShowStatusBar(99);
}

void ToggleAnsi() {
    int32_t speed = Session().Speed();
    // The speed word 11520 stands for 115200 and would otherwise be compared as a slow line.
    if (speed == 11520) speed = 115200;
    int32_t minimum = MenuHooks().MinimumAnsiSpeed;
    // A speed of 0, a local session, is exempt, and a minimum of 0 turns the test off.
    if (speed != 0 && minimum > 0 && speed < minimum) {
        TermWrite("`A12:");
        TermNewLine();
        TermNewLine();
        TermWrite(TermLang(142));
        TermNewLine();
        TermPressEnter();
        return;
    }
    Toggle(143, 144, 1, 3, false);
    UserRecord u = CurrentUser();
    // Bit 3 was just flipped, so this is the case of ANSI switched off. A no to the question also
    // clears bit 6, the setting that function 41 toggles.
    if (!((u.Attr1() >> 3) & 1)) {
        if (!AskYesNo(483)) {
            u.SetAttr1(uint8_t(u.Attr1() & ~(1u << 6)));
            SetCurrentUser(u);
        }
    }
    u = CurrentUser();
    // Changes only the ANSI part of the running output; AVATAR and RIP are passed back as they
    // are.
    SetEmulation((u.Attr1() >> 3) & 1, Out().Avatar, Out().Rip);
    TermWrite("`A7:");
    RedrawStatusBar();
}

void ToggleAvatar() {
    Toggle(133, 134, 2, 1, false);
    UserRecord u = CurrentUser();
    SetEmulation(Out().Ansi, (u.Attr2() >> 1) & 1, Out().Rip);
    RedrawStatusBar();
    TermWrite("`A7:");
}

void ChangeScreenLength() {
    TermNewLine();
    TermNewLine();
    int32_t n = 24;
    AskNumber(TermLang(14), 10, 66, 24, n);
    UserRecord u = CurrentUser();
    u.SetScreenLength(uint16_t(n));
    SetCurrentUser(u);
    TermNewLine();
    TermWrite(TermLang(228) + " " + NumToStr(n));
    TermNewLine();
    TermNewLine();
    TermPressEnter();
}

void ChangeLocation() {
    for (int i = 0; i < 4; ++i) TermNewLine();
    std::string loc;
    AskInput(TermLang(17), 14, 0, loc, 1, 25, 25, AllPrintable(), MenuHooks().CapitaliseLocation, false, false,
             false);
    // An empty answer leaves the stored location alone.
    if (!loc.empty()) {
        UserRecord u = CurrentUser();
        u.SetLocation(loc);
        SetCurrentUser(u);
    }
    TermNewLine();
}

char DisplayWithHotKeys(const std::string& data) {
    OutputState& o = Out();
    // Page pauses and stop keys are switched off during the display, so that S can serve as a hot
    // key and no pause takes a key press.
    o.PagePausing = false;
    o.StopKeys = CharSet();
    std::string keys;
    // Turns the set into the string DisplayFile wants, leaving out code 0.
    for (int c = 1; c < 256; ++c)
        if (State().hotKeys.Has(char(c))) keys += char(c);
    char r = DisplayFile(data, keys);
    // Puts back fixed values, not those found on entry.
    o.StopKeys = CharSet(std::string_view("Ss"));
    TermSetLineCount(1);
    o.PagePausing = true;
    // A missing file looks to the caller like a display without a key press.
    return r == kDisplayNotFound ? '\0' : r;
}

void LogLine(std::string text) {
    // Only the first '@' and the first '`' are replaced, by the names of the current file and
    // message area. If the area cannot be read, the mark is simply removed.
    std::size_t at = text.find('@');
    if (at != std::string::npos) {
        FileAreaRecord fa;
        std::string name;
        if (ReadFileAreaRecord(fa, CurrentUser().FileArea(), true)) name = fa.Name();
        text.replace(at, 1, name);
    }
    at = text.find('`');
    if (at != std::string::npos) {
        MessageAreaRecord ma;
        std::string name;
        if (ReadMessageAreaRecord(ma, CurrentUser().MsgArea(), true)) name = ma.Name();
        text.replace(at, 1, name);
    }
    ExpandCodes(text);
    LogMsg('>', text);
}

void RunQuestionnaire(const std::string& data) {
    QuestionnaireObj q;
    if (q.Failed()) {
        LogMsg('!', "Not enough memory to initiate questionnaire");
        return;
    }
    RunScript(q, data, false, "");
}

void ChangeFlags(const std::string& data) {
    UserRecord u = CurrentUser();
    UserFlagSets flags = u.Flags();
    ChangeUserFlags(data, flags);
    u.SetFlags(flags);
    SetCurrentUser(u);
    // Unlike Toggle, this also writes the exitinfo record right away.
    WriteExitinfo(SessionRecord());
}

}  // namespace

MenuExecHooks& MenuHooks() {
    static MenuExecHooks hooks;
    return hooks;
}

CharSet& MenuHotKeys() { return State().hotKeys; }

bool CheckMenuPassword(std::string_view password, std::string_view menuName) {
    TermNewLine();
    TermNewLine();
    TermWrite("`A12:" + TermLang(60));
    std::string typed;
    InputString(typed, 15, 15, AllPrintable(), false, true, false, false);
    TermNewLine();
    // Case and surrounding blanks do not count.
    if (UpperStr(TrimStr(typed)) == UpperStr(TrimStr(password))) return true;
    TermNewLine();
    TermNewLine();
    TermWrite("`A10:" + TermLang(35));
    TermNewLine();
    TermNewLine();
    // The log gets the menu name but not what was typed.
    LogMsg('!', "Attempted access to passworded menu \"" + std::string(menuName) + "\"");
    return false;
}

void ToggleUserSetting(uint16_t onText, uint16_t offText, uint8_t& attribute, int bit, bool showState) {
    TermNewLine();
    TermNewLine();
    // Flips the bit, counted from 0, then reads the new state from it: 0x08 with bit 3 becomes 0
    // and shows offText.
    attribute ^= uint8_t(1u << bit);
    bool on = (attribute >> bit) & 1;
    std::string text = on ? "`A10:" + TermLang(onText) : "`A7:" + TermLang(offText);
    // Needed by settings that pass the same text for on and off, such as function 20 with 147
    // twice.
    if (showState) text += " " + TermLang(on ? 117 : 118);
    TermWrite(text);
    TermNewLine();
    TermPressEnter();
}

char ExecMenuFunction(uint8_t number, std::string data, bool& menuChanged) {
    menuChanged = false;
    ExitinfoRecord& ex = SessionRecord();
    if (ex.MenuStackPointer() < 1) ex.SetMenuStackPointer(1);
    ExecState& st = State();
    st.skipClearScreen = false;
    TermSetOutputStopped(false);
    std::string up = UpperAscii(data);
    // Must go before the switch, as ParseNavigation would collect /NS with the area options.
    std::size_t ns = up.find("/NS");
    if (ns != std::string::npos) {
        st.skipClearScreen = true;
        data.erase(ns, 3);
    }
    {
        // Tried on a copy, so that a /K= without keys leaves the data as it was.
        std::string probe = data;
        std::string value;
        if (TakeOption(probe, "/K=", value) && !value.empty()) {
            data = probe;
            // The keys are queued before the function runs, so its own prompts can already take
            // them.
            StuffKeys(value, 0);
        }
    }
    // Functions 40 in a row share their hot keys; any other number drops them.
    if (number != 40) st.hotKeys = CharSet();

    char result = '\0';
    switch (number) {
        case 1: case 2: case 3: case 4: Navigate(number, data, menuChanged); break;
        case 5: DisplayFile(data, ""); break;
        case 7: {
            std::string cmd = data, dummy;
            // The notice is on unless the command carries *V, which is taken out before the
            // command runs.
            bool notice = !TakeOption(cmd, "*V", dummy);
            int32_t code = 0;
            RunExternal(cmd, false, notice, code);
            break;
        }
        case 12: RunQuestionnaire(data); break;
        case 16: ChangeLocation(); break;
        case 18: ChangeScreenLength(); break;
        case 19: Toggle(156, 157, 1, 1, false); break;
        case 20: Toggle(147, 147, 1, 2, true); break;
        case 21: ToggleAnsi(); break;
        case 40: result = DisplayWithHotKeys(data); break;
        case 41: Toggle(140, 141, 1, 6, false); break;
        case 42: Toggle(145, 146, 2, 0, false); break;
        case 45: DisplayFileAndWait(data); break;
        case 47: LogLine(data); break;
        case 53: Toggle(137, 137, 1, 7, true); break;
        case 61: ToggleAvatar(); break;
        case 62: Toggle(148, 149, 2, 2, false); break;
        case 65: ChangeFlags(data); break;
        // Looks in the upper-cased data: any text containing "ON" switches the codes on, all else
        // switches them off.
        case 66: Out().XCodes = up.find("ON") != std::string::npos; break;
        case 73: Toggle(632, 633, 2, 5, false); break;
        case 75: Toggle(666, 665, 3, 0, false); break;
        default:
            // A number that is neither listed above nor registered does nothing and returns '\0'.
            if (const MenuFunctionHandler* h = FindMenuFunction(number)) result = (*h)(data);
            break;
    }
    st.lastChanged = menuChanged;
    return result;
}

void InstallMenuExecutor() {
    Out().Hooks.MenuFunction = [](int number, const std::string& data) {
        // Checked before the cast to eight bits, which would turn 257 into function 1.
        if (number < 0 || number > 255) return;
        bool changed = false;
        ExecMenuFunction(uint8_t(number), data, changed);
    };
    ScriptHooks().MenuFunction = [](int32_t number, const std::string& data) {
        if (number < 0 || number > 255) return;
        bool changed = false;
        ExecMenuFunction(uint8_t(number), data, changed);
    };
    // The hooks drop the changed flag of the call, so a script learns of a menu change from here.
    ScriptHooks().MenuChanged = [] { return State().lastChanged; };
    RegisterInfoScreenFunctions();
    RegisterUsageGraphFunction();
    RegisterCallerListFunctions();
    RegisterUserSettingFunctions();
    RegisterNodelistFunction();
}

void RunMenuLoop(std::string_view firstMenu) {
    ExitinfoRecord& ex = SessionRecord();
    if (ex.MenuStackPointer() < 1) ex.SetMenuStackPointer(1);
    // The first menu is used only when the top entry is empty; a stack already filled goes on
    // where it stood.
    if (ex.MenuStackEntry(StackPointer()).empty()) ex.SetMenuStackEntry(StackPointer(), firstMenu);
    // Counts scripts in a row that ended without a menu change; the 1001st ends the loop.
    int idleRuns = 0;
    while (PeriodicCheck() && !Session().State.CallerOffLine) {
        // Read anew in each round, since the script may have moved the pointer or replaced the
        // entry.
        std::string menu = TrimStr(ex.MenuStackEntry(StackPointer()));
        if (menu.empty()) break;
        State().lastChanged = false;
        QuestionnaireObj q;
        if (q.Failed()) break;
        RunScript(q, menu + " /O", false, "");
        // A menu that does not exist is logged and ends the loop, as running it again would find
        // no file either.
        if (q.GetStatus() == kQaStatusNoFile) {
            LogMsg('!', "Menu " + menu + " not found");
            break;
        }
        // A menu script that ends without input or a change is shown again;
        // one that cannot hold the caller ends the loop rather than spin.
        if (State().lastChanged) idleRuns = 0;
        else if (++idleRuns > 1000) break;
    }
}

}  // namespace orv
