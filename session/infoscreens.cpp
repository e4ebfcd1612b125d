/*
 * Holds the menu functions for display files, a RIP button, the version and time screens, logging
 * off and leaving with an errorlevel. RegisterInfoScreenFunctions ties each to a menu function
 * number, and the menu's data string reaches those that need it. Options such as /A= are cut out
 * of that string first, and what remains is the file name or level. The two leaving functions
 * differ: LogoffUser goes through the full end of a call, while ExitWithErrorlevel skips the
 * bookkeeping and leaves exitinfo.bbs behind.
 */
#include "session/infoscreens.h"

#include "boarddata/areas.h"
#include "boarddata/config.h"
#include "boarddata/exitinfo.h"
#include "boarddata/taglist.h"
#include "core/dateformat.h"
#include "core/progstate.h"
#include "core/strings.h"
#include "core/syslog.h"
#include "session/context.h"
#include "session/displayfile.h"
#include "session/endofcall.h"
#include "session/periodic.h"
#include "session/menuregistry.h"
#include "session/nodefiles.h"
#include "session/termio.h"
#include "terminal/inputfield.h"
#include "terminal/output.h"
#include "terminal/outputstate.h"
#include "terminal/sessionio.h"

namespace orv {

namespace {

const char kMegaDigits[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";

// "/KEY=value" (key any case), taken out of data; "" when absent.
std::string TakeValue(std::string& data, std::string_view key) { return GetOptionValue(data, key, true); }

// The separator is kept, so the result's length is also where the bare file name starts: text/news
// gives text/.
std::string DirOf(std::string_view s) {
    std::size_t at = s.find_last_of("\\/:");
    return at == std::string_view::npos ? std::string() : std::string(s.substr(0, at + 1));
}

}  // namespace

// Two base-36 digits, high digit first: 496 is 13 * 36 + 28 and gives DS. The largest value is
// 1295; anything outside the range gives two blanks, which keeps the field width.
std::string MegaNum2(int32_t n) {
    if (n < 0 || n > 1295) return "  ";
    return std::string{kMegaDigits[n / 36], kMegaDigits[n % 36]};
}

// Digits are filled from the right, so 1000 gives 00RS. Negative numbers count as 0, and only the
// lowest four digits are kept.
std::string MegaNum4(int32_t n) {
    std::string r(4, '0');
    int64_t v = n < 0 ? 0 : n;
    for (int i = 3; i >= 0; --i) {
        r[std::size_t(i)] = kMegaDigits[v % 36];
        v /= 36;
    }
    return r;
}

// These three characters have a meaning in RIP commands, so they get a backslash in front: A|B
// becomes A\|B.
std::string RipEscape(std::string_view s) {
    std::string r;
    for (char c : s) {
        if (c == '!' || c == '\\' || c == '|') r += '\\';
        r += c;
    }
    return r;
}

void SendRipButton(std::string data) {
    int32_t x = StrToNum(TakeValue(data, "/X="));
    int32_t y = StrToNum(TakeValue(data, "/Y="));
    std::string hot = TakeValue(data, "/HOTKEY=");
    // Only the last character of the value is used as the key; without a value a zero character is
    // sent.
    std::string hotKey = hot.empty() ? std::string(1, '\0') : std::string(1, hot.back());
    std::string icon = TakeValue(data, "/FILE=");
    std::string label = TakeValue(data, "/LABEL=");
    for (char& c : label)
        if (c == '_') c = ' ';
    int32_t colour = StrToNum(TakeValue(data, "/LABELCOL="));
    // An absent, zero or non-numeric colour becomes 4.
    if (colour == 0) colour = 4;
    std::string style = "!|1B" + MegaNum2(120) + MegaNum2(15) + MegaNum2(2) + MegaNum4(1) + MegaNum2(496) +
                        MegaNum2(colour);
    for (int v : {0, 0, 7, 8, 15, 0, 0}) style += MegaNum2(v);
    style += "000000\r";
    // Number fields have fixed widths and no separators, so their order and digit counts must stay
    // as they are. The texts have no fixed width and are parted by <>.
    std::string button = "!|1U" + MegaNum2(x) + MegaNum2(y) + MegaNum2(0) + MegaNum2(0) + MegaNum2(0) + "0" + "0" +
                         RipEscape(icon) + "<>" + RipEscape(label) + "<>" + RipEscape(hotKey) + "\r";
    // RIP commands are recognised at the start of a line, hence the new line. The style goes out
    // before the button because it applies to buttons defined after it.
    TermNewLine();
    WriteOutput(style);
    WriteOutput(button);
}

// Shows a file, then lets the caller type an ending that selects a further file, and repeats. With
// news as the name and an answer of 12, news12 is shown, followed by news again. An empty answer
// or a failed periodic check ends the loop.
void AskDisplayFile(std::string_view data) {
    std::string name = std::string(data);
    std::string base = name.substr(DirOf(name).size());
    std::size_t dot = base.find('.');
    if (dot != std::string::npos) base.resize(dot);
    // The base name and the answer together may have eight characters: news leaves room for 4. A
    // base of eight or more leaves none, and the file is then shown once without a question.
    int32_t room = 8 - int32_t(base.size());
    // The set holds no dot and no path separator, so an answer can only lengthen the file name.
    CharSet allowed;
    for (char c = 'A'; c <= 'Z'; ++c) allowed.Add(c);
    for (char c = 'a'; c <= 'z'; ++c) allowed.Add(c);
    for (char c = '0'; c <= '9'; ++c) allowed.Add(c);
    allowed.Add('-');
    allowed.Add('_');
    for (;;) {
        if (DisplayFile(name, "") == kDisplayNotFound) {
            TermNewLine();
            TermWrite("`A12:" + TermLang(125));
            TermNewLine();
            TermNewLine();
            return;
        }
        if (room < 1) return;
        TermWrite(TermLang(126));
        std::string answer;
        InputString(answer, uint8_t(room), room, allowed, false, false, room == 1, false);
        TermNewLine();
        if (answer.empty() || !PeriodicCheck()) return;
        DisplayFile(name + answer, "");
        PressEnter(false, true);
    }
}

void DisplayAreaFile(std::string data) {
    // /A= has to be taken out before the rest is trimmed and used as the file name. With /A=3
    // readme, readme is looked for under the path of area 3.
    int32_t area = StrToNum(TrimStr(TakeValue(data, "/A=")));
    data = TrimStr(data);
    std::string file = data;
    if (area > 0) {
        FileAreaRecord fa;
        std::string path;
        // When the area record cannot be read the path stays empty and the name is used alone, as
        // it is without /A=.
        if (ReadFileAreaRecord(fa, uint32_t(area), true)) path = fa.Path();
        file = path + data;
    }
    DisplayFile(file, "");
    TermNewLine();
    TermNewLine();
    TermSetOutputStopped(false);
    PressEnter(true, true);
}

void LogoffUser(bool warnTagged) {
    TermSetPagePausing(false);
    TermSetLineCount(1);
    for (int i = 0; i < 3; ++i) TermNewLine();
    if (warnTagged && GlobalConfigRecord().GetBool(5750)) {
        std::unique_ptr<FileObj>& list = TagListHandle();
        // The question is put only when tagged files exist, and No keeps the call going. No log
        // entry has been written by then.
        if (list && TagCount(*list) > 0 && !AskYesNo(668)) return;
    }
    Session().State.OnlineMessagesEnabled = false;
    LogMsg('!', "User requested to terminate call");
    DisplayFile("GOODBYE", "");
    TermUpdateLocalCursor();
    TermFlush();
    // The goodbye text must have left the node before the call is ended, or the caller could miss
    // its last part.
    if (Session().Line) Session().Line->WaitOutputDrained();
    TerminateCall();
}

// The data holds a level and optional codes: *A 5 writes the door files with the handle and exits
// with 5.
void ExitWithErrorlevel(std::string data) {
    bool useHandle = data.find("*A") != std::string::npos;
    bool plainRate = data.find("*D") != std::string::npos;
    for (const char* code : {"*A", "*D"}) {
        std::size_t at = UpperStrAscii(data).find(code);
        // The codes are removed so that only the number is left for the conversion below.
        if (at != std::string::npos) data.erase(at, 2);
    }
    SessionContext& ctx = Session();
    ExitinfoRecord& ex = SessionRecord();
    uint32_t rate = ex.BaudRate();
    if (rate == 11520) rate = 115200;
    const DoorSession ds = SessionDoorValues();
    WriteDorinfo(ex, ds, rate, useHandle, plainRate);
    WriteDoorSys(ex, ds, rate);
    // Written here and not removed, because the skipped FinishSession is what would delete it.
    WriteExitinfo(ex);
    int32_t level = StrToNum(TrimStr(data));
    LogMsg('>', "Exit to OS at errorlevel " + NumToStr(level));
    // The batch file around the node takes the caller over: the end of the
    // session leaves the records as they are.
    ctx.State.FinishDone = true;
    ctx.State.ExitCodeFixed = true;
    defExitCode = uint8_t(level);
    ctx.Proc().Exit(uint8_t(level));
}

void ShowVersion() {
    TermClearScreen();
    TermNewLine();
    TermNewLine();
    TermWrite("`A15:Orvane/OS2 version v0.07");
    TermNewLine();
    TermNewLine();
    TermWrite("`A11:A bulletin-board node for Linux.");
    TermNewLine();
    TermNewLine();
    TermWrite("`A12:This node reads and writes JAM message bases, a format");
    TermNewLine();
    TermWrite("`X27:`A12:published for free use by every board and tosser,");
    TermNewLine();
    TermWrite("`X27:`A12:and the board's own *.bbs message base.");
    TermNewLine();
    TermNewLine();
    PressEnter(true, true);
}

// The four durations share one unit text, fetched once with a leading blank. The two limits come
// from different places: time left from the running count, the daily time from the limits in the
// session state.
void ShowTimeInfo() {
    SessionContext& ctx = Session();
    auto line = [](uint16_t label, const std::string& value) {
        TermWrite("`A14:" + TermLang(label) + "`A11:" + value);
        TermNewLine();
    };
    std::string minutes = " " + TermLang(40);
    TermNewLine();
    line(150, NowTimeStr(false, false));
    line(151, TodayStr());
    TermNewLine();
    line(152, NumToStr(ctx.State.MinutesOnLine) + minutes);
    line(153, NumToStr(MinutesUsedToday()) + minutes);
    line(154, NumToStr(TimeLeft()) + minutes);
    line(155, NumToStr(ctx.State.Limits.DailyTime()) + minutes);
    TermNewLine();
    PressEnter(true, true);
}

// Handlers return a zero character. Those taking a std::string by value get their own copy of the
// data, so cutting options out does not alter the menu's text. Function 9 asks about tagged files
// before logging off.
void RegisterInfoScreenFunctions() {
    RegisterMenuFunction(6, [](const std::string& d) { AskDisplayFile(d); return '\0'; });
    RegisterMenuFunction(8, [](const std::string&) { ShowVersion(); return '\0'; });
    RegisterMenuFunction(9, [](const std::string&) { LogoffUser(true); return '\0'; });
    RegisterMenuFunction(14, [](const std::string&) { ShowTimeInfo(); return '\0'; });
    RegisterMenuFunction(15, [](const std::string& d) { ExitWithErrorlevel(d); return '\0'; });
    RegisterMenuFunction(46, [](const std::string& d) { DisplayAreaFile(d); return '\0'; });
    RegisterMenuFunction(76, [](const std::string& d) { SendRipButton(d); return '\0'; });
}

}  // namespace orv
