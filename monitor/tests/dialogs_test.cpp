// Geometry and texts of the dialog kit, the node-list lines and the files
// the monitor writes.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "boarddata/useron.h"
#include "core/keyboard.h"
#include "core/screen.h"
#include "core/strings.h"
#include "monitor/dialogs.h"
#include "monitor/tessik.h"
#include "platform/console.h"
#include "testsupport/bytes.h"
#include "testsupport/tempdir.h"

namespace orv {
namespace {

// Checks the dialog kit and the monitor's file output from outside: box sizes, help line, list
// browser, macro table, node-list lines and the two kinds of files. The screen tests open the
// console, queue keys or draw, and then read characters and attributes back from the screen. The
// list lines are built from records filled by byte offset, which ties the record's accessors to
// the file layout. The file tests work in a temporary directory and cover a missing target
// directory as well.
TEST(Dialogs, BoxGeometry) {
    // The box width is prompt + field width + extra + 4, and x is (81 - width) / 2 rounded down.
    // "Errorlevel: " has 12 characters: 12 + 3 + 3 + 4 = 22, and 59 / 2 gives 29. For the start
    // port it is 19 + 5 + 5 + 4 = 33, and 48 / 2 gives 24.
    struct Case { const char* prompt; int width, extra, boxWidth, x; } cases[] = {
        {"Errorlevel: ", 3, 3, 22, 29},
        {"TCP/IP start port: ", 5, 5, 33, 24},
        {"TCP/IP server: ", 45, 5, 69, 6},
        {"Password: ", 12, 0, 26, 27},
    };
    for (const auto& c : cases) {
        const BoxGeometry g = InputBoxGeometry(c.prompt, c.width, c.extra);
        EXPECT_EQ(g.width, c.boxWidth) << c.prompt;
        EXPECT_EQ(g.x, c.x) << c.prompt;
    }
    EXPECT_EQ(NoticeBoxGeometry(std::string(100, 'x')).width, 80);   // cut to 76
    // The text has 24 characters with its trailing blank, so the box is 28 wide and starts at 53 /
    // 2 = 26.
    EXPECT_EQ(NoticeBoxGeometry("Force down command sent ").x, 26);
    EXPECT_EQ(MoreMarker(true, true, 0x18, 0x19), " \x18\x19 for more ");
    // A missing arrow is replaced by a blank, so the marker keeps its length while the list
    // scrolls; with nothing above or below there is no marker at all.
    EXPECT_EQ(MoreMarker(false, true, 0x18, 0x19), "  \x19 for more ");
    EXPECT_EQ(MoreMarker(true, false, 0x18, 0x19), " \x18  for more ");
    EXPECT_EQ(MoreMarker(false, false, 0x18, 0x19), "");
    EXPECT_EQ(PadCut("Read/Writing msgs", 15), "Read/Writing ms");
    EXPECT_EQ(PadCut("IRC", 5), "IRC  ");
}

TEST(Dialogs, HelpLineSplitsAtCarriageReturn) {
    platform::Console::Instance().Open(true);
    InitScreen();
    auto row = [](int r) {
        std::string s;
        for (int c = 1; c <= ScreenCols(); ++c) s.push_back(char(GetChar(c, r)));
        return s;
    };
    // Both rows are filled first, so leftover "x" characters would show if the help line did not
    // overwrite the full width.
    WriteAt(1, 24, 0x07, std::string(80, 'x'));
    WriteAt(1, 25, 0x07, std::string(80, 'x'));
    ShowHelpLine("first\rsecond", 0x07);
    EXPECT_EQ(row(24), PadCut("first", 80));
    EXPECT_EQ(row(25), PadCut("second", 80));
    ShowHelpLine("only", 0x70);
    EXPECT_EQ(row(25), PadCut("only", 80));
    // Column 80 lies far beyond the text "only", so this proves that the padding gets the new
    // attribute too.
    EXPECT_EQ(GetAttr(80, 25), 0x70);
    EXPECT_EQ(row(24), PadCut("first", 80));   // the row above stays
}

// Queues all keys beforehand and lets the browser run until Esc. A snapshot is taken at each key
// before it takes effect, so entry i shows the result of key i - 1 and the first entry shows the
// untouched list.
TEST(Dialogs, ListBrowserScrollsMarksAndSearches) {
    auto& con = platform::Console::Instance();
    con.Open(true);
    InitScreen();
    // 30 items in a window of 9 rows (rows 3 to 11, bottom frame on row 12).
    ListBrowserSpec s;
    s.x1 = 10, s.y1 = 2, s.x2 = 40, s.y2 = 12;
    s.textColumn = 11;
    s.widths = {8};
    s.marking = true;
    s.itemCount = [] { return 30; };
    auto name = [](int item) {
        char b[16];
        std::snprintf(b, sizeof b, "Node%02d", item);
        return std::string(b);
    };
    s.itemText = [&](int item, int) { return ListColumns{name(item)}; };
    // The typed text is compared with upper-cased names, so "node2" can match only if the browser
    // hands it over in upper case. The first hit wins, and -1 means no match.
    s.search = [&](const std::string& text) {
        for (int i = 1; i <= 30; ++i)
            if (name(i).size() >= text.size() && UpperStr(name(i).substr(0, text.size())) == text) return i;
        return -1;
    };
    s.exitTest = [](uint8_t key) { return key == 27; };
    // What the window shows when each key is read.
    struct Seen {
        int selected;
        std::string firstRow, bottom;
        std::vector<int> lit;  // the items drawn highlighted
    };
    std::vector<Seen> seen;
    s.perKey = [&](int selected, uint8_t) {
        Seen v{selected, {}, {}, {}};
        for (int c = s.x1; c <= s.x2; ++c) v.bottom.push_back(char(GetChar(c, s.y2)));
        // Columns 11 to 16 hold the six characters of a name such as "Node07".
        for (int c = 11; c < 17; ++c) v.firstRow.push_back(char(GetChar(c, s.y1 + 1)));
        for (int r = 1; r <= 9; ++r) {
            std::string t;
            for (int c = 11; c < 17; ++c) t.push_back(char(GetChar(c, s.y1 + r)));
            // The attribute marks both the cursor row and marked rows, so an item can be lit for
            // either reason. The digits after "Node" give the item number: "Node07" yields 7.
            if (GetAttr(11, s.y1 + r) == 0x71) v.lit.push_back(std::stoi(t.substr(4)));
        }
        seen.push_back(v);
        return -1;
    };
    for (uint8_t scan : {scan::PgDn, scan::Down, scan::End, scan::PgUp, scan::Home}) con.PushExtended(scan);
    con.PushKey(' ');  // mark from item 1
    con.PushExtended(scan::Down);
    con.PushExtended(scan::Down);
    con.PushKey(' ');  // marking ends at item 3
    con.PushExtended(scan::Down);
    for (char c : std::string("node2")) con.PushKey(uint8_t(c));
    con.PushKey(27);
    // Esc ends the browser, which returns the item selected at that moment.
    EXPECT_EQ(ListBrowser(s), 20);

    const std::string below = MoreMarker(false, true, 0x18, 0x19), both = MoreMarker(true, true, 0x18, 0x19),
                      above = MoreMarker(true, false, 0x18, 0x19);
    struct Want { int selected; const char* firstRow; const std::string* marker; std::vector<int> lit; };
    // Sixteen entries for sixteen keys: five moves, Space, two Downs, Space, Down, five letters
    // and Esc. PgDn goes from 1 to 1 + 9 = 10 with items 2 to 10 showing; PgUp goes from 30 to 21.
    // In the entry for item 4, items 1 to 3 are lit by the mark and 4 by the cursor. At item 20
    // the window shows 12 to 20, so the marked items are out of sight.
    const Want want[] = {
        {1, "Node01", &below, {1}},         // PgDn from the first row: the cursor row moves to the bottom
        {10, "Node02", &both, {10}},        // Down on the last row scrolls
        {11, "Node03", &both, {11}},        // End
        {30, "Node22", &above, {30}},       // PgUp on the last row: one up, cursor to the top row
        {21, "Node21", &both, {21}},        // Home
        {1, "Node01", &below, {1}},         // Space starts a mark
        {1, "Node01", &below, {1}},
        {2, "Node01", &below, {1, 2}},
        {3, "Node01", &below, {1, 2, 3}},   // Space ends marking
        {3, "Node01", &below, {1, 2, 3}},   // the range stays
        {4, "Node01", &below, {1, 2, 3, 4}},
        {1, "Node01", &below, {1, 2, 3}},   // "N" finds item 1
        {1, "Node01", &below, {1, 2, 3}},
        {1, "Node01", &below, {1, 2, 3}},
        {1, "Node01", &below, {1, 2, 3}},
        {20, "Node12", &both, {20}},        // "NODE2" finds item 20, on the last row
    };
    // A wrong count has to stop the test here, as the loop indexes both lists together.
    ASSERT_EQ(seen.size(), std::size(want));
    for (std::size_t i = 0; i < std::size(want); ++i) {
        EXPECT_EQ(seen[i].selected, want[i].selected) << "key " << i;
        EXPECT_EQ(seen[i].firstRow, want[i].firstRow) << "key " << i;
        EXPECT_NE(seen[i].bottom.find(*want[i].marker), std::string::npos) << "key " << i << ": " << seen[i].bottom;
        EXPECT_EQ(seen[i].lit, want[i].lit) << "key " << i;
    }
    // The search text is shown in the bottom frame while it lasts.
    EXPECT_NE(seen.back().bottom.find(" NODE2 "), std::string::npos) << seen.back().bottom;
}

TEST(Dialogs, MacroTable) {
    const auto& t = MacroTable();
    // The count and a few fixed positions are pinned, so an entry added, lost or moved ahead of
    // them is noticed.
    ASSERT_EQ(t.size(), 93u);
    EXPECT_STREQ(t.front().code, "^K!");
    EXPECT_STREQ(t[36].code, "^K]nnn");
    EXPECT_STREQ(t[36].description, "Displays the language prompt number nnn");
    EXPECT_STREQ(t.back().code, "^F~");
    EXPECT_STREQ(t.back().description, "Organisation field");
    // A caret and letter become one control byte, the letter's place in the alphabet: K is the
    // 11th letter, hence 0x0B. The rest of the code is kept.
    EXPECT_EQ(MacroCodeText("^K]nnn"), "\x0B]nnn");
    // The literal is split because "\x06A" would be read as a single hexadecimal escape.
    EXPECT_EQ(MacroCodeText("^FA"), "\x06" "A");
}

TEST(NodeList, LinesFromUseronRecords) {
    auto rec = [](const std::string& name, uint8_t line, int32_t node, uint8_t status,
                  uint16_t calls, const std::string& text) {
        UseronRecord r;
        r.SetPStr(0, 35, name);
        r.SetU8(72, line);
        r.SetI32(206, node);
        r.SetPStr(75, 25, "Town");
        r.SetU8(101, status);
        r.SetPStr(103, 10, text);
        r.SetU16(204, calls);
        return r;
    };
    struct Case { UseronRecord r; int index; const char* node; const char* name; const char* calls; const char* status; } cases[] = {
        {rec("Ann", 0, 12, 0, 1, ""), 5, "12", "Ann", "1", "Browsing"},
        {rec("Bob", 2, 2, 6, 65535, ""), 2, "2", "Bob", "65535", "IRC"},
        {rec("Cy", 3, 3, 255, 9, "Away"), 3, "3", "Cy", "9", "Away"},
        {rec("", 4, 4, 0, 9, ""), 4, "4", "(Inactive)", "", ""},
        {rec("Dee", 0, 0, 0, 9, ""), 7, "7", "(Inactive)", "", ""},
    };
    for (const auto& c : cases) {
        const NodeLine l = FormatUseronRecord(c.r, c.index);
        EXPECT_EQ(l.node, c.node);
        EXPECT_EQ(l.name, c.name);
        EXPECT_EQ(l.calls, c.calls);
        EXPECT_EQ(l.status, c.status);
    }
}

TEST(MonitorFiles, WritesAndReportsFailures) {
    test::TempDir dir;
    EXPECT_TRUE(WriteExitSemaphore(dir.Str(), 12, ""));
    // An empty errorlevel still leaves the dot at the end of the name.
    EXPECT_TRUE(std::filesystem::exists(dir / "RIVOZ12."));
    {
        std::ofstream(dir / "RIVOZ3.10") << "old";
    }
    EXPECT_TRUE(WriteExitSemaphore(dir.Str(), 3, "10"));
    EXPECT_EQ(std::filesystem::file_size(dir / "RIVOZ3.10"), 0u);   // truncated
    // The directory is not created on demand; the call reports failure instead.
    EXPECT_FALSE(WriteExitSemaphore(dir.Str() + "missing/", 3, "0"));

    EXPECT_TRUE(AppendNodeMessage(dir.Str(), 2, {"Hi", ""}));
    // Each line ends in CR LF: "Hi", the caller's own empty line, the empty line that is added,
    // and then the control line.
    EXPECT_EQ(test::ReadFileString(dir / "NODE2.RA"), "Hi\r\n\r\n\r\n\x0B]258\x01\r\n");
    EXPECT_FALSE(AppendNodeMessage(dir.Str() + "missing/", 2, {"Hi"}));
}

}  // namespace
}  // namespace orv
