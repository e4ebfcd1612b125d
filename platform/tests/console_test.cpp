#include "platform/console.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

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

}  // namespace
}  // namespace orv::platform
