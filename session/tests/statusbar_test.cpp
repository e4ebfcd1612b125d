/*
 * Checks the operator's two-line status bar at the bottom of the local screen. A test adds a
 * caller, starts a call, adjusts the session and shows a page; the result is then read from the
 * page's own lines, from screen rows 24 and 25, and from the monitor link, which should agree.
 * Further tests cover the paging mark, odd characters in caller texts, and how the caller's window
 * shrinks and grows as the bar is switched on and off.
 */
#include "session/statusbar.h"

#include <gtest/gtest.h>

#include <functional>

#include "core/emulator.h"
#include "session/chat.h"
#include "session/context.h"
#include "session/paging.h"
#include "session/scriptcmd.h"
#include "terminal/outputstate.h"
#include "operator_fixture.h"

namespace orv {
namespace {

using test::OperatorCall;

// An 80-character line with the texts at their columns.
std::string Line(const std::vector<std::pair<int, std::string>>& texts) {
    // Starts from 80 blanks and overwrites them in place, so gaps stay blank. A text that ran past
    // column 80 would make the line longer than 80.
    std::string s(80, ' ');
    // Columns count from 1 as on the screen: a text at column 70 starts at index 69. If texts
    // overlap, the later one in the list wins.
    for (const auto& [col, t] : texts) s.replace(std::size_t(col - 1), t.size(), t);
    return s;
}

// Has to be called before the call is started. The expected pages are built from these values:
// birthDate 07-04-70 is month first and appears as 04-Jul-1970, and the age of 55 holds for a
// clock before 4 July 2026.
void AddCaller(OperatorCall& t, std::string name = "John Doe") {
    t.call.Board().AddUser({.name = std::move(name),
                            .handle = "Johnny",
                            .security = 20,
                            .location = "Springfield",
                            .birthDate = "07-04-70",
                            .lastDate = "03-01-26",
                            .lastTime = "18:30",
                            .comment = "Pays in cash",
                            .dataPhone = "555-0101",
                            .homePhone = "555-0100",
                            .msgsPosted = 12,
                            .msgGroup = 3});
}

struct PageCase {
    const char* what;
    test::CallSetup setup;
    // Changes the running session after the start and before the page is shown. It may be empty,
    // in which case it is not called.
    std::function<void()> before;
    int page;
    std::string line1, line2;
};

// Modem rates are given as stored, not as shown: 11520 appears as 115200 and 65529 as telnet.
// Texts with a fixed column stay in place when others are missing, so a row with few marks still
// puts (F9)=Help at column 70.
TEST(StatusBar, PagesAreExactEightyCharacterLines) {
    const std::string name = "John Doe of Springfield at ";
    const std::vector<PageCase> cases = {
        {"115200 read from 11520, error correction, time left",
         {.rate = 11520, .dailyLimit = 60},
         [] {
             SessionRecord().SetErrorCorrecting(true);
             StatusBarSettings().errorCorrection = "V42BIS";
         },
         1, Line({{1, name + "115200/V42BIS BPS"}, {60, "(PAGE ON)"}, {70, "(Node 1)"}}),
         Line({{1, "Security: 20"}, {18, "Time: 60 mins"}, {70, "(F9)=Help"}})},
        {"telnet, unlimited, ANSI with AVATAR",
         {.rate = 65529, .ansi = true, .avatar = true},
         {},
         1, Line({{1, name + "telnet"}, {60, "(PAGE ON)"}, {70, "(Node 1)"}}),
         Line({{1, "Security: 20"}, {18, "unlimited time"}, {42, "(ANSI)"}, {48, "(AVT)"}, {70, "(F9)=Help"}})},
        {"RIP hides ANSI and AVATAR; IEMSI, next-on and wants-chat marks",
         {.rate = 2400, .ansi = true, .avatar = true, .rip = true},
         [] {
             ChatEmsi().iemsiSession = true;
             SessionRecord().SetSysopNext(true);
             SessionRecord().SetBool(1317, true);
         },
         1, Line({{1, name + "2400 BPS"}, {60, "(PAGE ON)"}, {70, "(Node 1)"}}),
         Line({{1, "Security: 20"}, {18, "unlimited time"}, {35, "(IEMSI)"}, {42, "(RIP)"}, {53, "(SN)"},
               {57, "(Wants Chat)"}, {70, "(F9)=Help"}})},
        {"phones, calls, age and dates", {}, {}, 2,
         Line({{1, "Voice#: 555-0100"}, {26, "Last Call: 18:30 on 01-Mar-2026"}, {59, "First Call:"}}),
         Line({{1, "Data #: 555-0101"}, {23, "Times Called: 0"}, {48, "Age: 55"}, {60, "Birthdate:04-Jul-1970"}})},
        {"transfers and flags",
         {},
         [] {
             UserRecord u = CurrentUser();
             // Flags are shown from the lowest bit on the left. 0x05 has bits 0 and 2 set and
             // gives X-X-----, while the 0x80 below has only bit 7 and gives -------X in group D.
             u.SetU8(436, 0x05);
             u.SetU8(439, 0x80);
             // The record was fetched as a copy, so it must be written back before the page can
             // show the flags.
             SetCurrentUser(u);
         },
         3, Line({{1, "Uploads: 0k (0)"}, {25, "Downloads: 0k (0)"}, {50, "Tagged: 0k (0)"}}),
         Line({{1, "Flags: (A):X-X----- (B):-------- (C):-------- (D):-------X"}})},
        {"no event", {}, {}, 4,
         Line({{1, "Last Caller: "}, {32, "Total System Calls: 0"}, {68, "(Time:12:00)"}  /* the driver's clock */}),
         Line({{20, "(Local screen ON )"}, {46, "Next Event: none, errorlevel: 0"}})},
        {"messages, group, credit, handle", {}, {}, 5,
         Line({{1, "Msgs posted    : 12"}, {28, "Highread : 0"}, {70, "Group 3"}}),
         Line({{1, "Credit         : 0"}, {28, "Handle   : Johnny"}})},
        {"comment and page reason", {}, [] { SessionPageReason() = "help"; }, 6,
         Line({{1, "Pays in cash"}}), Line({{1, "Chat (John Doe): help"}})},
        {"no EMSI", {}, {}, 7, Line({{1, "No EMSI session established."}}), Line({})},
        {"IEMSI texts",
         {},
         [] {
             ChatEmsi().iemsiSession = true;
             ChatEmsi().program = "Term 1.0";
             ChatEmsi().secondText = "second";
         },
         7, Line({{1, "Remote is using : Term 1.0"}}), Line({{1, "second"}})},
        {"the node's lines", {}, [] { StatusBarSettings().page8 = {"line one", "line two"}; }, 8,
         Line({{1, "line one"}}), Line({{1, "line two"}})},
        {"help", {}, {}, 9,
         "ALT: (C)hat (D)Snoop (H)angup (J)Shell (L)ockout (P)rinter (E)dit, (N)exton     ",
         "     (S)ecurity (O)verride Paging  PgUp-Inc Time PgDn-Dec Time  (F1)-(F7)=Extra "},
    };
    for (const PageCase& c : cases) {
        SCOPED_TRACE(c.what);
        OperatorCall t;
        AddCaller(t);
        t.call.Start(c.setup);
        // The EMSI data and the page reason outlive a single call. They are cleared before the
        // row's own changes, which would otherwise be wiped, and again at the end so that nothing
        // leaks into the next row.
        ChatEmsi() = ChatEmsiInfo{};
        SessionPageReason().clear();
        // Forces paging on, so (PAGE ON) in the expected lines does not depend on the operator's
        // availability at the time.
        WritePageStatus(3);
        MonitorLinkObj link;
        // Must be registered before ShowStatusBar, which fills the link with the page number and
        // both lines.
        SetNodeMonitorLink(&link);
        if (c.before) c.before();
        ShowStatusBar(c.page);
        EXPECT_EQ(StatusPageLines(c.page)[0], c.line1);
        EXPECT_EQ(StatusPageLines(c.page)[1], c.line2);
        // The node's screen and the monitor link carry the same lines.
        EXPECT_EQ(OperatorCall::ScreenRow(24), c.line1);
        EXPECT_EQ(OperatorCall::ScreenRow(25), c.line2);
        EXPECT_EQ(link.StatusPage, c.page);
        EXPECT_EQ(link.StatusLine1, c.line1);
        EXPECT_EQ(link.StatusLine2, c.line2);
        ChatEmsi() = ChatEmsiInfo{};
        SessionPageReason().clear();
    }
}

TEST(StatusBar, PagingTextFollowsTheModeAndOnlyForcedOnesAreHighlighted) {
    OperatorCall t;
    AddCaller(t);
    t.call.Start();
    const uint8_t bar = 0x30, highlight = 0x1E;
    // Modes 2 and 3 force paging off and on and are highlighted. Mode 1 follows the operator's
    // availability, so its expected text is asked for here, and it keeps the colour of the bar.
    for (auto [mode, text, attr] : {std::tuple{2, "(PAGE OFF)", highlight}, {3, "(PAGE ON)", highlight},
                                    {1, SysopAvailable() ? "(PAGE ON)" : "(PAGE OFF)", bar}}) {
        WritePageStatus(mode);
        ShowStatusBar(1);
        // The text starts at column 60, which is index 59 in the row but 60 for GetAttr.
        EXPECT_EQ(OperatorCall::ScreenRow(24).substr(59, std::string(text).size()), text) << mode;
        EXPECT_EQ(GetAttr(60, 24), attr) << mode;
        // The highlight covers the paging text, not the whole row.
        EXPECT_EQ(GetAttr(1, 24), bar);
    }
}

TEST(StatusBar, CallerTextsArePlacedAsCharactersWithinTheirRow) {
    OperatorCall t;
    // Display codes and control characters in caller texts stay text; a long
    // name and city are cut at the end of the row.
    const std::string name = "`A12:\x0bX\x18" "01|" + std::string(24, 'N');
    // The name has 35 characters; with " of " and the 25 of the city that makes 64, which is
    // already past column 60, where the paging text normally starts.
    t.call.Board().AddUser({.name = name, .security = 5, .location = std::string(25, 'C'),
                            .comment = std::string(80, '#') });
    t.call.Start({.rate = 9600});
    ShowStatusBar(1);
    const std::string row = OperatorCall::ScreenRow(24);
    // The start of the row holds the name byte for byte, so neither the colour code nor the
    // control characters were acted on.
    EXPECT_EQ(row.substr(0, name.size()), name);
    EXPECT_EQ(StatusPageLines(1)[0], row);
    EXPECT_EQ(row.size(), 80u);
    ShowStatusBar(6);
    // A comment of exactly 80 characters fills the row with nothing cut off.
    EXPECT_EQ(StatusPageLines(6)[0], std::string(80, '#'));
    EXPECT_EQ(t.call.Output(), "");  // nothing of the bar reaches the caller
}

TEST(StatusBar, NoBarGivesTheRowsBackAndTheSwitchForcesIt) {
    OperatorCall t;
    AddCaller(t);
    t.call.Start();
    MonitorLinkObj link;
    SetNodeMonitorLink(&link);
    ShowStatusBar(1);
    // With the bar on, two of the 25 rows are taken from the caller's window.
    EXPECT_EQ(EmuWindowHeight(), 23);
    EXPECT_EQ(CurrentStatusPage(), 1);
    // Numbers from 11 to 20 seem to arrive from the function keys: 20 selects page 10, which means
    // no bar, and 19 selects page 9.
    ShowStatusBar(20);  // F10
    EXPECT_EQ(CurrentStatusPage(), 10);
    EXPECT_EQ(EmuWindowHeight(), 25);
    EXPECT_EQ(OperatorCall::ScreenRow(24), std::string(80, ' '));
    EXPECT_EQ(GetAttr(1, 25), 3);
    EXPECT_EQ(link.StatusPage, 10);
    // The monitor link also gets blank lines, so it does not keep showing the old page.
    EXPECT_EQ(link.StatusLine1, std::string(80, ' '));
    ShowStatusBar(19);  // F9: the help page again
    EXPECT_EQ(CurrentStatusPage(), 9);
    // A number outside the known pages is ignored, and the current page stays.
    ShowStatusBar(99);
    EXPECT_EQ(CurrentStatusPage(), 9);
    // With the switch off, a request for page 1 ends as page 10, and the caller gets all 25 rows.
    StatusBarSettings().enabled = false;
    ShowStatusBar(1);
    EXPECT_EQ(CurrentStatusPage(), 10);
    EXPECT_EQ(EmuWindowHeight(), 25);
}

TEST(StatusBar, SwitchingTheBarOnScrollsTheCallersLastRowsFree) {
    OperatorCall t;
    AddCaller(t);
    t.call.Start();
    // Starts without a bar, so that row 25 belongs to the caller and can hold text.
    ShowStatusBar(10);
    SetEmuCursor(1, 25);
    LocalWrite(1, 25, 7, "last line");
    ShowStatusBar(1);
    // The bar needs rows 24 and 25, so the screen moves up by two. The text and the cursor both go
    // from row 25 to row 23, and the caller goes on writing in the right place.
    EXPECT_EQ(EmuCursorRow(), 23);
    EXPECT_EQ(OperatorCall::ScreenRow(23).substr(0, 9), "last line");
    EXPECT_EQ(OperatorCall::ScreenRow(24).substr(0, 8), "John Doe");
}

TEST(StatusBar, OperatorOffTheConsoleGetsNoLocalBarButTheMonitorGetsTheLines) {
    OperatorCall t;
    // Patched before the start so that the call begins with this setting.
    test::PatchByte(t.Config(), 3026, 1);
    AddCaller(t);
    t.call.Start();
    MonitorLinkObj link;
    SetNodeMonitorLink(&link);
    LocalWrite(1, 24, 7, "caller text");
    ShowStatusBar(9);
    // The window keeps its full height and the caller's text in row 24 is not overwritten. Only
    // the monitor link receives the page, here the help lines.
    EXPECT_EQ(EmuWindowHeight(), 25);
    EXPECT_EQ(OperatorCall::ScreenRow(24).substr(0, 11), "caller text");
    EXPECT_EQ(link.StatusLine1.substr(0, 4), "ALT:");
}

}  // namespace
}  // namespace orv
