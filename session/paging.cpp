/*
 * Decides whether the operator can be paged, lets him change that, and runs a page from the
 * caller's request to its outcome. The mode lives in pagestat.ra and is read afresh at each check,
 * so a change in the options window already affects the next tone of a tune that is playing.
 * PageSysop goes through the page limit, the reason and the paging hours before it starts
 * PlayPageTune, and the key that returns picks chat, abort or no answer. Both waiting loops sleep
 * in short steps and keep serving the session, so a lost caller ends them.
 */
#include "session/paging.h"

#include <algorithm>
#include <memory>
#include <vector>

#include "boarddata/access.h"
#include "boarddata/config.h"
#include "boarddata/datafile.h"
#include "boarddata/exitinfo.h"
#include "core/screen.h"
#include "core/strings.h"
#include "core/syslog.h"
#include "platform/clock.h"
#include "platform/console.h"
#include "platform/threads.h"
#include "session/chat.h"
#include "session/context.h"
#include "session/displayfile.h"
#include "session/periodic.h"
#include "session/scriptcmd.h"
#include "session/termio.h"
#include "session/usereditorkeys.h"
#include "terminal/codes.h"
#include "terminal/inputfield.h"
#include "terminal/line.h"
#include "terminal/output.h"
#include "terminal/outputstate.h"
#include "terminal/sessionio.h"

namespace orv {

namespace {

constexpr const char* kPageStat = "pagestat.ra";
constexpr const char* kPageTune = "page.ra";

std::string PageStatName() { return SystemDirPath() + kPageStat; }

bool ScrollLockOn() { return platform::Console::Instance().ScrollLock(); }

// The key waiting from either side, with whether the operator typed it.
bool NextKey(char& key, bool& fromOperator) {
    // LastKeyFromOperator speaks of the key just read, so it is asked after ReadKey.
    if (!TermKeyWaiting()) return false;
    InputObj* in = Out().Input;
    if (in == nullptr || !in->ReadKey(key)) return false;
    fromOperator = in->LastKeyFromOperator();
    return true;
}

bool CallerGone() { return Session().State.CallerOffLine; }

struct TuneKeys {
    CharSet op, caller;
};

}  // namespace

int32_t ReadPageStatus() {
    const std::string name = PageStatName();
    if (!datafile::Exists(name)) WritePageStatus(0);
    char b = 0;
    if (datafile::ReadAt(name, 0, &b, 1) != 1) return 0;
    // Only the first byte counts: a file holding "3" and a line end gives 3, one starting with a
    // letter gives 0.
    return b >= '0' && b <= '9' ? b - '0' : 0;
}

void WritePageStatus(int32_t mode) {
    // One digit is stored: -4 becomes "0", and 12 would be cut to "1".
    const std::string digits = std::to_string(mode < 0 ? 0 : mode);
    datafile::WriteNew(PageStatName(), digits.substr(0, 1));
}

bool SysopAvailableAt(int32_t mode, int32_t dayOfWeek, int32_t hour, int32_t minute) {
    // Modes 2 and 3 settle the matter without the clock; 0, 1 and any other value fall through to
    // the hours of the day.
    if (mode == 2) return false;
    if (mode == 3) return true;
    const ConfigRecord& c = GlobalConfigRecord();
    // The day indexes the configured hours, so it is forced into 0 to 6; a 7 would use the hours
    // of day 6.
    const int d = std::clamp(dayOfWeek, 0, 6);
    return InTimeWindowAt(c.PagingStart(d), c.PagingEnd(d), true, hour, minute);
}

bool SysopAvailable() {
    const platform::LocalTime t = platform::NowLocal();
    return SysopAvailableAt(ReadPageStatus(), t.DayOfWeek, t.Hour, t.Min);
}

// Works on the local screen only, with the old screen and the local-only setting put back on every
// way out. Each pass without a key checks that caller and operator are still there, serves the
// monitor link and sleeps 20 ms.
void PagingOptions() {
    static const char* const kLines[3] = {"  Use paging hours  ", "  Turn paging OFF   ", "  Turn paging ON    "};
    std::unique_ptr<SaveArrayType> screen;
    SaveScreen(screen);
    const bool localOnly = TermLocalOnly();
    TermSetLocalOnly(true);
    const ConfigRecord& c = GlobalConfigRecord();
    LocalBox(34, 12, 57, 16, c.LocalBoxColour() & 0x0F, uint8_t(c.LocalBoxColour() >> 4), "");
    LocalWrite(38, 12, 14, " Paging options ");
    int sel = 0;
    auto draw = [&] {
        for (int i = 0; i < 3; ++i) LocalWrite(36, 13 + i, i == sel ? 112 : 3, kLines[i]);
    };
    draw();
    OperatorConsole& op = Session().Console();
    for (;;) {
        if (!op.LocalKeyWaiting()) {
            // An operator on the node monitor types through the link, which
            // is served here; one who has gone leaves the window as Esc.
            if (CallerGone() || op.OperatorGone()) break;
            if (Session().MonitorTick) Session().MonitorTick();
            Session().Proc().Sleep(20);
            continue;
        }
        const uint8_t k = op.ReadLocalKey();
        if (k == 27) break;
        if (k == 13) {
            // Rows 0 to 2 become modes 1 to 3, the numbers SysopAvailableAt tests: the "OFF" row
            // is 1 and stores 2.
            WritePageStatus(sel + 1);
            break;
        }
        if (k == 0) {
            // The scan code of a key typed on the node monitor may arrive a
            // moment after its 0: it is waited for (serving the link).
            const uint8_t scan = ReadLocalKey();
            // Adding 2 modulo 3 is one step up with wrap-around: from row 0 to 2, from 2 to 1.
            if (scan == 72) sel = (sel + 2) % 3;
            else if (scan == 80) sel = (sel + 1) % 3;
            draw();
        }
    }
    TermSetLocalOnly(localOnly);
    RestoreScreen(screen);
    op.ShowStatusBar(1);
}

// Repeats the tune until a wanted key, the deadline or the end of the call. '\0' also comes back
// when the caller has gone, so PageSysop looks at CallerOffLine before it reads the result as no
// answer.
char PlayPageTune(std::string_view operatorKeys, std::string_view callerKeys, std::string tuneFile) {
    TuneKeys keys{CharSet(operatorKeys), CharSet(callerKeys)};
    if (tuneFile.empty() || !datafile::Exists(tuneFile)) tuneFile = SystemDirPath() + kPageTune;
    std::vector<std::string> lines;
    if (!datafile::ReadLines(tuneFile, lines)) {
        LogMsg('!', std::string(kPageTune) + " not found!");
        lines = {"TONE 426 20", "TONE 716 20"};
    }
    // Fixed once before the first pass, so a long tune or many repeats cannot stretch the page.
    const int64_t deadline = platform::MonotonicMs() + int64_t(GlobalConfigRecord().PageTuneSeconds()) * 1000;
    OperatorConsole& op = Session().Console();
    char result = '\0';
    // Waits until `until` (or the deadline), watching the keys; true when
    // the tune is over.
    auto waitUntil = [&](int64_t until) {
        until = std::min(until, deadline);
        for (;;) {
            char k = 0;
            bool fromOp = false;
            // Takes all waiting keys in one go. Those in neither set are thrown away, and an
            // operator's key counts only against the operator's set; the match is case sensitive,
            // which is why PageSysop passes both cases.
            while (NextKey(k, fromOp)) {
                if ((fromOp && keys.op.Has(k)) || (!fromOp && keys.caller.Has(k))) {
                    result = k;
                    return true;
                }
            }
            if (CallerGone() || !PeriodicCheck()) return true;
            const int64_t now = platform::MonotonicMs();
            // Tested before until, which may have been cut down to the deadline: at that moment
            // the tune must end, not move on to its next line.
            if (now >= deadline) return true;
            if (now >= until) return false;
            // At most 100 ms at a time, so the carrier, the time limits and the keys are looked at
            // again even during a long tone.
            if (Out().Input) Out().Input->WaitKey(int32_t(std::min<int64_t>(until - now, 100)));
            else Session().Proc().Sleep(int(std::min<int64_t>(until - now, 100)));
        }
    };
    for (;;) {
        bool played = false;
        for (const std::string& line : lines) {
            platform::SleepMs(0);
            const std::string word = UpperStr(ExtractWord(line, 1, WordDelims, false));
            const int64_t now = platform::MonotonicMs();
            bool over = false;
            if (word == "TONE") {
                const int64_t hz = StrToNum(ExtractWord(line, 2, WordDelims, false));
                // Lengths are in units of 10 ms: "TONE 426 20" lasts 200 ms. The clamp limits one
                // line to 3,600,000 ms, an hour, before the deadline cuts it further.
                const int64_t ms = std::clamp<int64_t>(StrToNum(ExtractWord(line, 3, WordDelims, false)), 0, 360000) * 10;
                const int64_t len = std::min(ms, std::max<int64_t>(deadline - now, 0));
                // With Scroll Lock on, or once the operator is no longer available, the tone is
                // left out but its length is still waited, so the tune keeps its timing.
                if (!ScrollLockOn() && hz > 0 && len > 0 && SysopAvailable()) op.Tone(int(hz), int(len));
                // Counted from the time taken before the tone, so whatever time Tone itself uses
                // is not added to the wait.
                over = waitUntil(now + len);
                played = true;
            } else if (word == "WAIT") {
                const int64_t ms = std::clamp<int64_t>(StrToNum(ExtractWord(line, 2, WordDelims, false)), 0, 360000) * 10;
                over = waitUntil(now + ms);
                played = true;
            } else {
                // A line with any other word takes no time but still gets one look at the keys and
                // the deadline.
                over = waitUntil(now);
            }
            if (over) return result;
        }
        // A tune with nothing to play waits for the answer without spinning.
        if (!played && waitUntil(platform::MonotonicMs() + 100)) return result;
    }
}

void PageSysop(std::string data) {
    const ConfigRecord& c = GlobalConfigRecord();
    ExitinfoRecord& ex = SessionRecord();
    OperatorConsole& op = Session().Console();
    // With a limit of 3, counts 0, 1 and 2 get through. The count goes up only just before the
    // tune, so a page outside the hours or without a reason uses none.
    if (ex.PagesThisCall() >= c.MaxPages()) {
        // The sysop's own file takes the place of the built-in text; the same pattern serves the
        // other outcomes below.
        if (DisplayFile("MAXPAGE", "") == kDisplayNotFound) {
            TermNewLine();
            TermWrite("`A12:" + TermLang(108) + " " + std::to_string(c.MaxPages()) + " " + TermLang(109));
            TermNewLine();
            PressEnter(true, true);
        }
        return;
    }
    // Taken from data first, because the rest of data is shown to the caller further down.
    std::string tune = GetOptionValue(data, "/P=", true);
    if (tune.empty()) tune = SystemDirPath() + kPageTune;

    bool asked = false;
    if (c.AskPageReason()) {
        asked = true;
        TermClearScreen();
        TermWriteLn("`A12:" + CenterStr(TermLang(110), 79, false));
        TermNewLine();
        TermWrite("`A14:`X3:" + std::string(1, char(c.GetU8(2330))) + std::string(75, '-') +
                  std::string(1, char(c.GetU8(2331))));
        TermNewLine();
        TermWrite("`X4:");
        std::string reason;
        CharSet typed;
        for (int ch = 32; ch <= 254; ++ch) typed.Add(char(ch));
        InputString(reason, 75, 75, typed, false, false, false, false);
        TermNewLine();
        // An empty reason cancels the page before anything is logged or counted, and leaves the
        // reason of an earlier page in place.
        if (reason.empty() || Session().State.CallerOffLine) return;
        SessionPageReason() = reason;
    }
    // Within this function only the operator's break-in for a chat clears this again; after an
    // abort or no answer it stays set.
    ex.SetBool(1317, true);
    op.ShowStatusBar(99);

    auto messageOffer = [&] {
        const uint8_t area = c.SysopMsgArea();
        // An area of 0 in the configuration turns the offer off.
        if (area == 0 || Session().State.CallerOffLine) return;
        if (AskYesNo(112) && OperatorMessageEntry()) OperatorMessageEntry()(area, "SysOp");
    };

    if (!SysopAvailable()) {
        LogMsg('>', "Sysop paged (outside paging hours)");
        if (DisplayFile("NOTAVAIL", "") == kDisplayNotFound) {
            const int d = platform::NowLocal().DayOfWeek;
            TermWrite("`A12:");
            TermNewLine();
            TermWriteLn(TermLang(107));
            TermWriteLn(c.PagingStart(d) + " - " + c.PagingEnd(d));
            TermNewLine();
            PressEnter(true, true);
        }
        messageOffer();
        return;
    }
    // The stored reason outlives a page, so it is logged only when this page asked for it.
    if (asked) LogMsg('>', "Page reason : " + HarmlessText(SessionPageReason()));
    TermNewLine();
    TermNewLine();
    TermWrite("`A10:");
    WriteOutsideText(HarmlessText(TrimStr(data)));
    TermNewLine();
    TermFlush();

    std::unique_ptr<SaveArrayType> screen;
    // Saved after the caller's text is written, so RestoreScreen removes the box and keeps that
    // text.
    SaveScreen(screen);
    const uint8_t box = c.LocalBoxColour();
    const uint8_t hi = uint8_t((c.ControlLineBack() << 4) | (c.HighlightFore() & 0x0F));
    LocalBox(25, 9, 55, 14, box & 0x0F, uint8_t(box >> 4), "SysOp page");
    LocalWrite(27, 11, hi, "(C) To break in for a chat");
    LocalWrite(27, 12, hi, "(A) To terminate the page");
    // Counted before the tune, so a page during which the caller hangs up counts too.
    ex.SetU16(1303, uint16_t(ex.PagesThisCall() + 1));
    op.ShowStatusBar(6);
    char key = '\0';
    // Asked again because the mode or the hour may have changed since the first check; if so the
    // key stays '\0' and the page ends as unanswered. The empty second set means the caller cannot
    // stop the tune.
    if (SysopAvailable()) key = PlayPageTune("CcAa", "", tune);
    RestoreScreen(screen);
    op.ShowStatusBar(99);
    // The cast keeps toupper defined for characters above 127 where char is signed.
    key = char(std::toupper(static_cast<unsigned char>(key)));
    if (Session().State.CallerOffLine) return;

    if (key == 'C') {
        LogMsg('>', "Sysop paged (chatted with user)");
        ex.SetBool(1317, false);
        op.ShowStatusBar(99);
        RunChat();
        return;
    }
    LogMsg('>', key == 'A' ? "Sysop paged (aborted at local console)" : "Sysop paged (no response)");
    if (DisplayFile(key == 'A' ? "PAGEABRT" : "PAGED", "") == kDisplayNotFound) {
        TermNewLine();
        TermWrite("`A12:" + TermLang(111));
        TermNewLine();
        TermNewLine();
        PressEnter(true, true);
    }
    messageOffer();
}

std::function<void(uint8_t area, std::string_view to)>& OperatorMessageEntry() {
    static std::function<void(uint8_t, std::string_view)> entry;
    return entry;
}

}  // namespace orv
