/*
 * Turns the state of the call into positioned texts, and uses that one list both to draw the foot
 * of the local screen and to fill the lines kept for the node monitor, so the two agree.
 * StatusPageTexts gathers the facts afresh at each call, LinesOf flattens them into two strings,
 * and ShowStatusBar does the drawing and the sending. The page number lives in the session record,
 * so a redraw and the next page change both start from what is stored there. The emulator window
 * is set before the bar is drawn, which keeps the caller's output off the bar's rows.
 */
#include "session/statusbar.h"

#include <algorithm>

#include "boarddata/config.h"
#include "boarddata/exitinfo.h"
#include "boarddata/lookups.h"
#include "boarddata/taglist.h"
#include "core/datetime.h"
#include "core/dateformat.h"
#include "core/emulator.h"
#include "core/fileobj.h"
#include "core/monitorlink.h"
#include "core/screen.h"
#include "session/chat.h"
#include "session/context.h"
#include "session/events.h"
#include "session/keyboardlock.h"
#include "session/paging.h"
#include "session/scriptcmd.h"
#include "session/termio.h"

namespace orv {

namespace {

// The date of the caller's first call (string[8] at 887 of the user record).
constexpr std::size_t kFirstCallDate = 887;

// The modem's speed word for a telnet line.
constexpr uint16_t kTelnetRate = 65529;

// Packs two colours into one attribute, background in the high four bits: back 1 and fore 14 give
// 0x1E. The mask keeps a larger foreground value from spilling into the background.
uint8_t BarAttr() {
    const ConfigRecord& c = GlobalConfigRecord();
    return uint8_t((c.StatusBack() << 4) | (c.StatusFore() & 0x0F));
}

// The background is the control line's, not the bar's, so a highlighted text can stand on another
// background than its neighbours.
uint8_t HighlightAttr() {
    const ConfigRecord& c = GlobalConfigRecord();
    return uint8_t((c.ControlLineBack() << 4) | (c.HighlightFore() & 0x0F));
}

// 115200 does not fit in 16 bits, so the record holds 11520 for it. With the correction text
// "V42", 38400 gives "38400/V42 BPS"; telnet returns early and gets neither suffix.
std::string SpeedText(uint16_t rate) {
    if (rate == kTelnetRate) return "telnet";
    std::string s = std::to_string(rate == 11520 ? 115200u : unsigned(rate));
    if (SessionRecord().ErrorCorrecting()) s += "/" + StatusBarSettings().errorCorrection;
    return s + " BPS";
}

// The eight flags of one set, flag 1 first: 'X' set, '-' clear.
std::string FlagSetText(uint8_t set) {
    // Bit 0 is the leftmost character, so 0x05 gives "X-X-----".
    std::string s(8, '-');
    for (int i = 0; i < 8; ++i)
        if (set & (1u << i)) s[std::size_t(i)] = 'X';
    return s;
}

// Language numbers count from 1 and records from 0, so language 3 reads record 2. Number 0 asks
// for record 0xFFFF rather than the first one, and a failed read gives an empty name.
std::string LanguageName(uint8_t number) {
    LanguageRecord rec;
    const unsigned n = number > 0 ? unsigned(number - 1) : 0xFFFFu;
    return ReadLanguageRecord(rec, n) ? rec.Name() : std::string();
}

// Both totals are cleared first, so a call without a tag list shows "0k (0)".
void TagTotals(int32_t& kb, int32_t& count) {
    kb = count = 0;
    std::unique_ptr<FileObj>& list = TagListHandle();
    if (!list) return;
    kb = TaggedKbytes(*list);
    count = TagCount(*list);
}

// Lays the texts over blanks in list order, so a later text covers an earlier one. Row 2, column
// 18 lands at index 17 of the second string. Rows must be 1 or 2, and texts must already be cut to
// their row, or replace() would lengthen the line.
std::array<std::string, 2> LinesOf(const std::vector<StatusText>& texts) {
    std::array<std::string, 2> lines{std::string(kStatusLineWidth, ' '), std::string(kStatusLineWidth, ' ')};
    for (const StatusText& s : texts)
        lines[std::size_t(s.row - 1)].replace(std::size_t(s.column - 1), s.text.size(), s.text);
    return lines;
}

}  // namespace

// One object for the whole process, built at first use. A change made through the reference shows
// at the next ShowStatusBar.
StatusBarOptions& StatusBarSettings() {
    static StatusBarOptions options;
    return options;
}

std::vector<StatusText> StatusPageTexts(int page) {
    const ExitinfoRecord& ex = SessionRecord();
    const UserRecord u = ex.User();
    const uint8_t bar = BarAttr();
    const uint8_t hi = HighlightAttr();
    std::vector<StatusText> t;
    // Attribute 0 stands for the bar's normal colours.
    auto add = [&](int row, int col, std::string text, uint8_t attr = 0) {
        t.push_back({row, col, attr ? attr : bar, std::move(text)});
    };
    const ChatEmsiInfo& emsi = ChatEmsi();
    switch (page) {
    case 1: {
        add(1, 1, u.Name() + " of " + u.Location() + " at " + SpeedText(ex.BaudRate()));
        // Modes 2 and 3 force the paging state and are highlighted; in other modes
        // SysopAvailable() decides and the text keeps the normal colours, so the operator can tell
        // the two apart.
        const int32_t mode = ReadPageStatus();
        if (mode == 2) add(1, 60, "(PAGE OFF)", hi);
        else if (mode == 3) add(1, 60, "(PAGE ON)", hi);
        else add(1, 60, SysopAvailable() ? "(PAGE ON)" : "(PAGE OFF)");
        add(1, 70, "(Node " + std::to_string(Session().Node) + ")");
        add(2, 1, "Security: " + std::to_string(u.Security()));
        // A remainder of exactly 32767 minutes is the mark for no limit; otherwise TimeLeft()
        // supplies the number.
        const int32_t daily = Session().State.Limits.DailyTime();
        if (daily - MinutesUsedToday() == 32767) add(2, 18, "unlimited time");
        else add(2, 18, "Time: " + std::to_string(TimeLeft()) + " mins");
        if (emsi.iemsiSession) add(2, 35, "(IEMSI)");
        // RIP wins over ANSI in the shared column 42 and also suppresses "(AVT)". An ANSI and
        // Avatar caller gets both texts, "(ANSI)" filling columns 42 to 47 and "(AVT)" starting at
        // 48.
        if (TermRip()) add(2, 42, "(RIP)");
        else if (TermAnsi()) add(2, 42, "(ANSI)");
        if (TermAvatar() && !TermRip()) add(2, 48, "(AVT)");
        if (ex.SysopNext()) add(2, 53, "(SN)");
        // 0x80 is the blink bit of a PC text attribute.
        if (ex.WantsChat()) add(2, 57, "(Wants Chat)", uint8_t(hi | 0x80));
        add(2, 70, "(F9)=Help");
        break;
    }
    case 2: {
        add(1, 1, "Voice#: " + u.HomePhone());
        add(1, 26, "Last Call: " + u.LastTime() + " on " + FormatUserDate(u.LastDate(), 8, 3));
        add(1, 59, "First Call:" + FormatUserDate(u.GetPStr(kFirstCallDate, 8), 8, 3));
        add(2, 1, "Data #: " + u.DataPhone());
        add(2, 23, "Times Called: " + std::to_string(u.NoCalls()));
        int32_t age = 0;
        UpdateUserAge(u.BirthDate(), age);
        add(2, 48, "Age: " + std::to_string(age));
        add(2, 60, "Birthdate:" + FormatUserDate(u.BirthDate(), 8, 0));
        break;
    }
    case 3: {
        add(1, 1, "Uploads: " + std::to_string(u.UploadsKb()) + "k (" + std::to_string(u.Uploads()) + ")");
        add(1, 25, "Downloads: " + std::to_string(u.DownloadsKb()) + "k (" + std::to_string(u.Downloads()) + ")");
        int32_t kb = 0, count = 0;
        TagTotals(kb, count);
        add(1, 50, "Tagged: " + std::to_string(kb) + "k (" + std::to_string(count) + ")");
        const auto f = u.Flags();
        add(2, 1, "Flags: (A):" + FlagSetText(f[0]) + " (B):" + FlagSetText(f[1]) + " (C):" + FlagSetText(f[2]) +
                      " (D):" + FlagSetText(f[3]));
        break;
    }
    case 4: {
        const SysInfoRecord si = ex.SysInfo();
        add(1, 1, "Last Caller: " + si.LastCaller());
        add(1, 32, "Total System Calls: " + std::to_string(si.TotalCalls()));
        add(1, 68, "(Time:" + NowHhMm() + ")");
        add(2, 20, TermLocalScreenOn() ? "(Local screen ON )" : "(Local screen OFF)");
        const EventRecord ev = ExitinfoEvent(ex);
        std::string start = ev.StartTime();
        // An empty start and 00:00 both count as no event; the errorlevel is printed all the same.
        if (start == "00:00" || start.empty()) start = "none";
        add(2, 46, "Next Event: " + start + ", errorlevel: " + std::to_string(ev.ErrorLevel()));
        break;
    }
    case 5:
        add(1, 1, "Msgs posted    : " + std::to_string(u.MsgsPosted()));
        add(1, 28, "Highread : " + std::to_string(u.LastReadNumber()));
        add(1, 56, LanguageName(u.Language()));
        add(1, 70, "Group " + std::to_string(u.MsgGroup()));
        add(2, 1, "Credit         : " + std::to_string(u.Credit()));
        add(2, 28, "Handle   : " + u.Handle());
        break;
    case 6:
        add(1, 1, u.Comment());
        // The second row stays blank until the caller has given a reason for paging.
        if (!SessionPageReason().empty()) add(2, 1, "Chat (" + u.Name() + "): " + SessionPageReason());
        break;
    case 7:
        if (!emsi.iemsiSession) {
            add(1, 1, "No EMSI session established.");
        } else {
            add(1, 1, "Remote is using : " + emsi.program);
            add(2, 1, emsi.secondText);
        }
        break;
    case 8:
        add(1, 1, StatusBarSettings().page8[0]);
        add(2, 1, StatusBarSettings().page8[1]);
        break;
    case 9:
        add(1, 1, "ALT: (C)hat (D)Snoop (H)angup (J)Shell (L)ockout (P)rinter (E)dit, (N)exton");
        add(2, 1, "     (S)ecurity (O)verride Paging  PgUp-Inc Time PgDn-Dec Time  (F1)-(F7)=Extra ");
        break;
    default:
        break;
    }
    // Every text stays within its row.
    for (StatusText& s : t)
        if (s.text.size() > std::size_t(kStatusLineWidth - s.column + 1))
            s.text.resize(std::size_t(kStatusLineWidth - s.column + 1));
    // A text at column 70 has kept at most 80 - 70 + 1 = 11 characters by now, however long the
    // user's data was.
    return t;
}

std::array<std::string, 2> StatusPageLines(int page) { return LinesOf(StatusPageTexts(page)); }

int CurrentStatusPage() {
    const int p = SessionRecord().StatusPage();
    return p >= 1 && p <= kNoStatusBar ? p : 1;
}

// Page 99 is resolved first, then 11 to 20 are folded down (15 becomes 5), and what is still out
// of range, such as 21, returns before anything has changed.
void ShowStatusBar(int page) {
    if (page == kRedrawStatusBar) page = CurrentStatusPage();
    else if (page > kNoStatusBar && page <= 2 * kNoStatusBar) page -= kNoStatusBar;
    if (page < 1 || page > kNoStatusBar) return;
    // The forced page 10 is also what gets stored, so enabling the bar again does not by itself
    // bring back the earlier page.
    if (!StatusBarSettings().enabled) page = kNoStatusBar;
    ExitinfoRecord& ex = SessionRecord();
    // Must be read before SetStatusPage overwrites it. The raw value is used, so a record with
    // page 0 counts as having no bar yet.
    const int before = ex.StatusPage();
    const bool wasOff = before < 1 || before >= kNoStatusBar;
    ex.SetStatusPage(uint8_t(page));

    const bool console = LocalConsoleInUse();
    const bool bar = page != kNoStatusBar;
    const int rows = ScreenRows();
    ScreenBatch batch;
    if (bar && wasOff && console) {
        // The rows the bar takes are freed by scrolling the caller's output.
        const int over = EmuCursorRow() - (rows - 2);
        // With 25 rows and the cursor on row 25, over is 25 - 23 = 2: the output scrolls up two
        // rows and the cursor follows to row 23. From row 20 the result is negative and nothing
        // moves.
        if (over > 0) {
            ScrollEmuWindow(1, 1, kScreenCols, rows, over);
            SetEmuCursor(EmuCursorCol(), EmuCursorRow() - over);
        }
    }
    // Without a local console no bar is drawn, so the emulator keeps the full height.
    SetEmuWindowHeight(bar && console ? rows - 2 : rows);

    // Built even without a console, because the monitor link needs the lines; page 10 yields two
    // blank ones.
    const std::vector<StatusText> texts = StatusPageTexts(page);
    const std::array<std::string, 2> lines = LinesOf(texts);

    if (console) {
        // Drawing must not disturb the caller's output, so the attribute, the emulator's cursor
        // and the screen's cursor are saved here and put back afterwards.
        const uint8_t attr = TextAttr();
        const int emuCol = EmuCursorCol(), emuRow = EmuCursorRow();
        const int col = WhereX(), row = WhereY();
        if (bar) {
            // The fill removes what a longer text of the previous page left behind. On 25 rows,
            // bar row 1 is then written on screen row 24 and bar row 2 on row 25.
            LocalFill(1, rows - 1, kScreenCols, rows, ' ', BarAttr());
            for (const StatusText& s : texts) LocalWrite(s.column, rows - 2 + s.row, s.attr, s.text);
        } else if (before != kNoStatusBar) {
            // Reached only when the stored page was not 10. Repeating a request for no bar must
            // not wipe these rows, which by then belong to the caller's output.
            LocalFill(1, rows - 1, kScreenCols, rows, ' ', 3);
        }
        SetTextAttr(attr);
        SetEmuCursor(emuCol, emuRow);
        GotoXY(col, row);
    }

    if (MonitorLinkObj* link = NodeMonitorLink()) {
        // The comparison has to come before the assignments below, which would make it always
        // false.
        const bool changed =
            link->StatusPage != page || link->StatusLine1 != lines[0] || link->StatusLine2 != lines[1];
        link->StatusPage = uint8_t(page);
        link->StatusLine1 = lines[0];
        link->StatusLine2 = lines[1];
        // A logged-in monitor sees the bar as it changes, not only when it
        // asks for a page.
        if (changed) link->SendStatusLinesFrame(link->StatusPage, link->StatusLine1, link->StatusLine2);
    }
    if (console) UpdateScreen();
}

}  // namespace orv
