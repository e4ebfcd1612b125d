/*
 * Checks the text-screen routines by drawing and then reading characters and attributes back from
 * the console buffer. Coordinates are column, row and start at 1; the buffer has 80 columns and 50
 * rows, of which 25 are shown here, and each cell is a character byte followed by an attribute
 * byte. The console, the automatic-update flag and the notifiers are shared by the process, so
 * tests that change them put them back before they end.
 */
#include "core/screen.h"

#include <thread>
#include <vector>

#include "core/tests/console_fixture.h"

namespace orv {
namespace {

using testing::ConsoleTest;
using ScreenTest = ConsoleTest;

TEST_F(ScreenTest, WriteAtClampsAndCutsAtTheRightEdge) {
    // Two characters fit in columns 79 and 80. The rest is dropped and must not run on into row 4.
    WriteAt(79, 3, 0x1E, "0123456789");
    EXPECT_EQ(Text(79, 3, 2), "01");
    EXPECT_EQ(At(80, 3), 0x1E);
    EXPECT_EQ(Ch(1, 4), ' ');
    WriteAt(0, 0, 0x07, "ab");   // clamped to column 1, row 1
    EXPECT_EQ(Text(1, 1, 2), "ab");
    WriteAt(5, 99, 0x07, "z");   // clamped to the last shown row
    EXPECT_EQ(Ch(5, 25), 'z');
    EXPECT_EQ(Ch(5, 26), ' ');
    // The column given is where the text ends, so "end" fills columns 8 to 10.
    WriteRight(10, 2, 0x07, "end");
    EXPECT_EQ(Text(8, 2, 3), "end");
    WriteCentered(6, 0x07, "0123456789");   // 80 div 2 - 10 div 2
    EXPECT_EQ(Ch(35, 6), '0');
}

TEST_F(ScreenTest, WindowWithTitleAndShadow) {
    // The dots make it visible that the window blanks its inside while the shadow keeps the
    // characters below it.
    FillScreenRaw('.', 0x07);
    DrawWindow(10, 5, 30, 9, 0x0B, 2, true, "Title!");
    EXPECT_EQ(Ch(10, 5), 0xC9);
    EXPECT_EQ(Ch(11, 5), 0xCD);
    EXPECT_EQ(Ch(30, 5), 0xBB);
    EXPECT_EQ(Ch(10, 7), 0xBA);
    EXPECT_EQ(Ch(11, 7), ' ');
    EXPECT_EQ(Ch(10, 9), 0xC8);   // character 7: bottom-left
    EXPECT_EQ(Ch(30, 9), 0xBC);   // character 6: bottom-right
    // Six characters in columns 24 to 29 end right before the corner in column 30.
    EXPECT_EQ(Text(24, 5, 6), "Title!");
    EXPECT_EQ(At(24, 5), Ui().TitleAttr);
    EXPECT_EQ(At(23, 5), 0x0B);
    // shadow: columns 31, 32 of rows 6..10 and columns 12..30 of row 10,
    // attribute only
    for (int r = 6; r <= 10; ++r) {
        EXPECT_EQ(At(31, r), 0x08) << r;
        EXPECT_EQ(At(32, r), 0x08) << r;
        EXPECT_EQ(Ch(31, r), '.');
    }
    // These cells mark the shadow's limits: it starts one row below the top, is two columns wide,
    // and its bottom part starts two columns in from the left edge.
    EXPECT_EQ(At(31, 5), 0x07);
    EXPECT_EQ(At(33, 6), 0x07);
    EXPECT_EQ(At(11, 10), 0x07);
    EXPECT_EQ(At(12, 10), 0x08);
    EXPECT_EQ(At(30, 10), 0x08);
}

TEST_F(ScreenTest, FrameStyles) {
    // One row per style from 1 to 6, holding the top-left corner, top edge, top-right corner and
    // left side.
    const uint8_t want[6][4] = {{0xDA, 0xC4, 0xBF, 0xB3}, {0xC9, 0xCD, 0xBB, 0xBA},
                                {0xD6, 0xC4, 0xB7, 0xBA}, {0xD5, 0xCD, 0xB8, 0xB3},
                                {0xDA, 0xC4, 0xB7, 0xB3}, {'+', '-', '+', '|'}};
    for (int s = 1; s <= 6; ++s) {
        DrawFrame(1, 1, 5, 4, 0x07, s, false);
        EXPECT_EQ(Ch(1, 1), want[s - 1][0]) << s;
        EXPECT_EQ(Ch(2, 1), want[s - 1][1]) << s;
        EXPECT_EQ(Ch(5, 1), want[s - 1][2]) << s;
        EXPECT_EQ(Ch(1, 2), want[s - 1][3]) << s;
        // Indexes 5 and 6 count from zero and are the bottom-right and bottom-left corners.
        EXPECT_EQ(Ch(5, 4), FrameChars(s)[5]) << s;
        EXPECT_EQ(Ch(1, 4), FrameChars(s)[6]) << s;
    }
}

TEST_F(ScreenTest, ScrollsAndTheirLimits) {
    for (int r = 1; r <= 5; ++r) WriteAt(1, r, 0x07, std::string(1, char('0' + r)));
    // Rows 3 to 5 move to rows 1 to 3; the two freed rows become blanks in the given attribute.
    ScrollUp(1, 1, 10, 5, 2, 0x1F, true);
    EXPECT_EQ(Ch(1, 1), '3');
    EXPECT_EQ(Ch(1, 3), '5');
    EXPECT_EQ(Ch(1, 4), ' ');
    EXPECT_EQ(At(1, 5), 0x1F);
    ScrollDown(1, 1, 10, 5, 1, 0x07, true);
    EXPECT_EQ(Ch(1, 1), ' ');
    EXPECT_EQ(Ch(1, 2), '3');
    // rows up to 50 lie in the buffer even when 25 are shown
    ScrollUp(1, 40, 80, 50, 3, 0x07, false);
    ScrollDown(1, 1, 80, 50, 60, 0x07, false);   // more lines than rows: cleared
    EXPECT_EQ(Ch(1, 2), ' ');
    // out of range: refused
    WriteAt(1, 1, 0x07, "keep");
    ScrollUp(1, 1, 81, 5, 1, 0x07, true);
    ScrollUp(1, 0, 80, 5, 1, 0x07, true);
    ScrollUp(1, 1, 80, 51, 1, 0x07, true);
    EXPECT_EQ(Text(1, 1, 4), "keep");
}

TEST_F(ScreenTest, CellCopiesAreClippedToTheBuffer) {
    // Two bytes for each of 200 cells, with 'x' used as both character and attribute.
    std::vector<uint8_t> cells(2 * 200, 'x');
    WriteCells(1, 50, 200, cells.data());   // only 80 cells remain from (1, 50)
    EXPECT_EQ(platform::Console::Instance().Buffer()[kScreenBytes - 2], 'x');
    std::vector<uint8_t> back(2 * 200, 0);
    ReadCells(back.data(), 1, 50, 200);
    // 80 cells make 160 bytes, so index 159 is the last one copied and 160 keeps its old zero.
    EXPECT_EQ(back[159], 'x');
    EXPECT_EQ(back[160], 0);
    WriteCells(81, 50, 5, cells.data());   // beyond the end: nothing
    WriteCells(1, 0, 5, cells.data());
    // The literal is split because "\x1eB" would be read as one longer hex escape.
    WriteCells(3, 2, 2, reinterpret_cast<const uint8_t*>("A\x1e" "B\x1f"));
    EXPECT_EQ(Text(3, 2, 2), "AB");
    EXPECT_EQ(At(4, 2), 0x1F);
    uint8_t ch, at;
    GetScreenCell(4, 2, ch, at);
    EXPECT_EQ(ch, 'B');
    GetScreenCell(0, 2, ch, at);
    EXPECT_EQ(ch, 0);
    PutScreenCell(81, 2, 'Q', 0x07);   // ignored
    PaintBox(79, 24, 82, 27, 0x4E);    // cells outside are skipped
    EXPECT_EQ(At(80, 25), 0x4E);
}

TEST_F(ScreenTest, ScreenImagesAndSessionCopies) {
    WriteAt(1, 1, 0x07, "before");
    GotoXY(7, 3);
    std::unique_ptr<ScreenImageRecord> image;
    SaveScreenImage(image);
    ASSERT_TRUE(image);
    FillScreen(0x70, 'x');
    GotoXY(1, 1);
    // Restoring brings back cells and cursor and also frees the image, so a second restore has
    // nothing to do.
    RestoreScreenImage(image);
    EXPECT_FALSE(image);
    EXPECT_EQ(Text(1, 1, 6), "before");
    EXPECT_EQ(WhereX(), 7);
    EXPECT_EQ(WhereY(), 3);
    RestoreScreenImage(image);   // never saved: nothing
    EXPECT_EQ(Text(1, 1, 6), "before");

    int changed = 0;
    SetScreenChangedNotifier([&] { ++changed; });
    std::unique_ptr<SaveArrayType> copy;
    SaveScreen(copy);
    ASSERT_TRUE(copy);
    EXPECT_EQ(copy->CursorCol(), 7);
    EXPECT_EQ(copy->Cells()[0], 'b');
    LocalWrite(1, 1, 0x07, "after!");
    RestoreScreen(copy);
    EXPECT_FALSE(copy);
    EXPECT_EQ(Text(1, 1, 6), "before");
    EXPECT_GE(changed, 3);
    // With the caller reported offline no copy is made; the pointer was already emptied by the
    // restore above.
    SetCallerOfflineQuery([] { return true; });
    SaveScreen(copy);
    EXPECT_FALSE(copy);
    SetCallerOfflineQuery(nullptr);
    // The notifier refers to a local variable, so it must be removed before the test returns.
    SetScreenChangedNotifier(nullptr);
}

TEST_F(ScreenTest, LocalBoxAndFill) {
    FillScreenRaw('.', 0x07);
    LocalBox(5, 5, 20, 8, 0x0F, 0x01, "Box");
    EXPECT_EQ(Ch(5, 5), 0xD5);   // style 4 on code page 437
    // The two colours combine into one attribute: background 1 in the high four bits and
    // foreground 0x0F give 0x1F.
    EXPECT_EQ(At(5, 5), 0x1F);
    // The title gets a space on each side, five characters in columns 15 to 19, with the corner in
    // column 20.
    EXPECT_EQ(Text(15, 5, 5), " Box ");   // ends before the corner
    EXPECT_EQ(Ch(20, 5), 0xB8);
    EXPECT_EQ(Ch(6, 6), ' ');
    EXPECT_EQ(At(21, 6), 0x08);
    EXPECT_EQ(At(7, 9), 0x08);
    EXPECT_EQ(Ch(7, 9), '.');
    LocalBox(60, 20, 79, 24, 0x0F, 0x01, "");   // no shadow this far right
    EXPECT_EQ(At(80, 21), 0x07);
    // The shadow needs X2 below 78 and Y2 below 24: at the edge there is none.
    struct Edge { int x1, y1, x2, y2; bool shadow; };
    for (const Edge& e : {Edge{60, 3, 77, 6, true}, Edge{60, 3, 78, 6, false}, Edge{10, 15, 30, 23, true},
                          Edge{10, 15, 30, 24, false}}) {
        FillScreenRaw('.', 0x07);
        LocalBox(e.x1, e.y1, e.x2, e.y2, 0x0F, 0x01, "");
        // The shadow's right part: one column past the box, a row below its top.
        EXPECT_EQ(At(e.x2 + 1, e.y1 + 1) == 0x08, e.shadow) << e.x2 << "," << e.y2;
        // The shadow's bottom part lies one row below the box and starts two columns in, for
        // example at column 62, row 7 for the first box.
        EXPECT_EQ(At(e.x1 + 2, e.y2 + 1) == 0x08, e.shadow) << e.x2 << "," << e.y2;
    }
    LocalFill(3, 2, 6, 3, '#', 0x4F);
    // Read from column 2 to 7, so the dots on both ends show that the fill stayed within columns 3
    // to 6.
    EXPECT_EQ(Text(2, 2, 6), ".####.");
    EXPECT_EQ(Text(3, 3, 4), "####");
}

TEST_F(ScreenTest, AutomaticUpdateShowsOncePerOperation) {
    auto& con = platform::Console::Instance();
    int shows = 0;
    SetScreenUpdateHook([&](const uint8_t*) { ++shows; });
    int before = con.ShowCount();
    WriteAt(1, 1, 0x07, "a");
    DrawWindow(10, 5, 30, 9, 0x0B, 2, true, "t");
    // The count runs on across tests, hence the difference. A window takes many cell writes but
    // must be shown once, so two calls give two shows.
    EXPECT_EQ(con.ShowCount() - before, 2);
    EXPECT_EQ(shows, 2);
    SetAutoUpdate(false);
    WriteAt(1, 1, 0x07, "b");
    EXPECT_EQ(shows, 2);
    SetAutoUpdate(true);
    SetScreenUpdateHook(nullptr);
}

TEST_F(ScreenTest, DrawingFromManyThreadsKeepsAutomaticUpdate) {
    std::vector<std::thread> ts;
    for (int t = 0; t < 4; ++t)
        ts.emplace_back([t] {
            for (int i = 0; i < 300; ++i) {
                // Each thread has its own ten columns: thread 0 draws columns 1 to 8 with the
                // shadow in 9 and 10, and thread 1 starts at 11.
                DrawWindow(1 + t * 10, 1, 8 + t * 10, 5, 0x0B, 1, true, "w");
                WriteAt(1 + t * 10, 10, 0x07, "x");
            }
        });
    for (auto& t : ts) t.join();
    // The flag is shared by the threads, so interleaved window draws must not leave it switched
    // off.
    EXPECT_TRUE(AutoUpdate());
    EXPECT_EQ(Ch(1, 10), 'x');
}

TEST_F(ScreenTest, CursorShapesAndDisplay) {
    InitScreen();
    CursorOff();
    int s, e;
    GetCursorShape(s, e);
    // A start line beyond the end line is how the hidden cursor is reported.
    EXPECT_EQ(s, 16);
    EXPECT_EQ(e, 0);
    CursorBlock();
    GetCursorShape(s, e);
    EXPECT_EQ(s, 0);
    CursorOn();
    int ns, ne;
    GetCursorShape(ns, ne);
    CursorHalf();
    GetCursorShape(s, e);
    EXPECT_EQ(s, ns / 2);
    EXPECT_EQ(GetDisplayType(), 8);
    EXPECT_TRUE(IsColorDisplay());
    platform::Console::Instance().SetDisplayType(7);
    EXPECT_FALSE(IsColorDisplay());
    platform::Console::Instance().SetDisplayType(42);
    // An unknown display type falls back to 8, the colour type.
    EXPECT_EQ(GetDisplayType(), 8);
    platform::Console::Instance().SetDisplayType(8);
    EXPECT_EQ(Ui().HelpRow, 25);
}

TEST_F(ScreenTest, LocalBeepIsRecordedHeadless) {
    auto before = platform::Console::Instance().Beeps().size();
    int notified = 0;
    SetLocalBeepNotifier([&] { ++notified; });
    LocalBeep();
    SetLocalBeepNotifier(nullptr);
    auto beeps = platform::Console::Instance().Beeps();
    // Beeps pile up in the console's list, so the count is compared with the one taken before.
    ASSERT_EQ(beeps.size(), before + 1);
    EXPECT_EQ(beeps.back(), std::make_pair(800, 150));
    EXPECT_EQ(notified, 1);
}

}  // namespace
}  // namespace orv
