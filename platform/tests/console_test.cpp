#include "platform/console.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <thread>
#include <utility>
#include <vector>

namespace orv::platform {
namespace {

TEST(ConsoleHeadless, TestKeySourceAndCells) {
    Console& con = Console::Instance();
    EXPECT_FALSE(con.Open(true));
    EXPECT_TRUE(con.IsHeadless());
    uint8_t k;
    while (con.ReadKey(k, 0)) {
    }
    con.PushKeys("a\x1b[A\x1b");
    con.PushExtended(59);
    std::string got;
    while (con.ReadKey(k, 0)) got += char(k);
    EXPECT_EQ(got, std::string("a\0\x48\x1b\0\x3b", 6));
    EXPECT_FALSE(con.KeyWaiting());

    // a read waits for a key pushed by another thread, and times out
    auto t0 = std::chrono::steady_clock::now();
    EXPECT_FALSE(con.ReadKey(k, 30));
    EXPECT_GE(std::chrono::steady_clock::now() - t0, std::chrono::milliseconds(25));
    std::thread pusher([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        con.PushKey('z');
    });
    EXPECT_TRUE(con.ReadKey(k, 5000));
    EXPECT_EQ(k, 'z');
    pusher.join();

    std::lock_guard<std::recursive_mutex> g(con.Lock());
    uint8_t* b = con.Buffer();
    b[0] = 0xC9;
    b[1] = 0x1E;
    b[2] = 0x1B;
    EXPECT_EQ(con.Cell(1, 1), std::make_pair(uint8_t(0xC9), uint8_t(0x1E)));
    EXPECT_EQ(con.Cell(0, 1), std::make_pair(uint8_t(0), uint8_t(0)));
    EXPECT_EQ(con.RowText(1).substr(0, 6), "\xE2\x95\x94\xE2\x86\x90");
    int shows = con.ShowCount();
    con.Show();
    EXPECT_EQ(con.ShowCount(), shows + 1);
    con.SetRows(99);
    EXPECT_EQ(con.Rows(), 50);
    con.SetRows(25);
    std::string dump = con.DumpText();
    EXPECT_NE(dump.find("cursor "), std::string::npos);
    EXPECT_NE(dump.find("\n1E"), std::string::npos);
}

// Scrolling by moving the buffer's start must leave exactly the cells that
// moving the rows leaves: the region scrolled, the rows under it (a status
// bar) and the rows beyond the shown ones kept, over many scrolls (the
// buffer wraps back to the start of its store).
TEST(ConsoleHeadless, SlideUpLeavesWhatMovingTheRowsLeaves) {
    Console& con = Console::Instance();
    std::lock_guard<std::recursive_mutex> g(con.Lock());
    constexpr int kRow = kConsoleCols * 2;
    con.SetRows(25);
    uint8_t* b = con.Buffer();
    for (int i = 0; i < kConsoleCells; ++i) {
        b[i * 2] = ' ';
        b[i * 2 + 1] = 0x07;
    }
    std::vector<uint8_t> model(b, b + kConsoleBytes);
    struct Step { int lastRow, lines; bool slides; } steps[] = {
        {25, 1, true}, {24, 1, true}, {24, 3, true}, {21, 2, true},  // 4 rows kept under 21
        {20, 1, false},                                              // 5 rows under it: refused
        {25, 25, false}, {25, 0, false},
    };
    int n = 0;
    for (int round = 0; round < 120; ++round) {
        for (const Step& s : steps) {
            // something new on every shown row, so that every move shows
            uint8_t* cells = con.ShownBuffer();
            for (int r = 0; r < 25; ++r) cells[r * kRow + (n % kConsoleCols) * 2] = uint8_t('A' + (n + r) % 26);
            std::memcpy(model.data(), cells, kConsoleBytes);
            ASSERT_EQ(con.SlideUp(s.lastRow, s.lines), s.slides) << s.lastRow << " " << s.lines;
            if (s.slides) {
                std::memmove(model.data(), model.data() + s.lines * kRow, std::size_t(s.lastRow - s.lines) * kRow);
                // the caller clears the rows that came in at the bottom
                for (int r = s.lastRow - s.lines; r < s.lastRow; ++r) {
                    std::memset(model.data() + r * kRow, 0, kRow);
                    std::memset(con.ShownBuffer() + r * kRow, 0, kRow);
                }
            }
            ASSERT_EQ(std::memcmp(std::as_const(con).Buffer(), model.data(), kConsoleBytes), 0)
                << "round " << round << " step " << s.lastRow << "/" << s.lines;
            ++n;
        }
    }
    // A cell beyond the shown rows, written through Buffer(), stops the slides.
    con.Buffer()[30 * kRow] = 'x';
    EXPECT_FALSE(con.SlideUp(25, 1));
    con.Buffer()[30 * kRow] = ' ';
    EXPECT_TRUE(con.SlideUp(25, 1));
}

}  // namespace
}  // namespace orv::platform
