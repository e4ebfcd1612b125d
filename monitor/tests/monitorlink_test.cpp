// The monitor link over real sockets on 127.0.0.1: the node side (password
// check, lock-out, key queue, frame gating, screen sender, tick) against the
// monitor side of the same link object.
#include "core/monitorlink.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/tcp.h"
#include "core/timer.h"
#include "testsupport/fakeclock.h"

namespace orv {
namespace {

// Drives both ends of the monitor link, mostly over real loopback sockets. LinkPair holds a
// listening node and a monitor; Connect joins them and sends the password request, ServeUntil lets
// the node work off frames, and MonitorFrame fetches one frame header on the monitor side. A
// payload stays in the stream after its header, so a test has to read it before asking for the
// next frame. The frame planning and key queue tests need no connection, and the tests of the tick
// use a fake clock to pass its waiting times.
TEST(MonitorFrame, LengthsAreBigEndianAndPayloadsAreChecked) {
    // 4000 is 0x0FA0, so the high byte 0x0F has to come first.
    MonitorFrameRecord f = MakeScreenFrame(4000);
    EXPECT_EQ(f.Kind(), mfScreen);
    EXPECT_EQ(f.Arg1(), 0x0F);
    EXPECT_EQ(f.Arg2(), 0xA0);
    EXPECT_EQ(f.Length(), 4000);

    MonitorPayloadPlan p = PlanScreenPayload(MakeScreenFrame(65535), 8000);
    EXPECT_TRUE(p.ok);
    // The announced length is split into what fits the buffer and what must still be read and
    // thrown away: 8000 + 57535 = 65535. Without the second part the stream would lose its frame
    // boundaries.
    EXPECT_EQ(p.keep, 8000u);
    EXPECT_EQ(p.drop, 65535u - 8000u);

    // A row holds at most 80 cells of two bytes, 160 in all, so 162 is refused; row numbers run
    // from 1 to the given 25, so 0 and 26 are refused. Length 0 is accepted.
    struct Case { uint16_t len; uint8_t row; bool ok; } cases[] = {
        {160, 1, true}, {160, 25, true}, {0, 3, true}, {20, 3, true},
        {162, 1, false}, {65535, 1, false}, {21, 3, true}, {160, 0, false}, {160, 26, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(PlanRowPayload(MakeRowFrame(c.len, c.row), 25).ok, c.ok)
            << "len " << c.len << " row " << int(c.row);
    }
    // An odd length is read whole; its last byte is no cell.
    EXPECT_EQ(PlanRowPayload(MakeRowFrame(21, 3), 25).keep, 21u);
    int col = 0, row = 0;
    // Column 200 is pulled back to 80, and row 0 is raised to 1.
    ClampCursor(MonitorFrameRecord(mfCursor, 200, 0, 7), 80, 25, col, row);
    EXPECT_EQ(col, 80);
    EXPECT_EQ(row, 1);
}

TEST(MonitorLink, FullKeyQueueDropsOldestWithItsScanCode) {
    MonitorLinkObj link;
    link.QueueMonitorKey(0);
    link.QueueMonitorKey(72);
    for (int i = 0; i < 98; ++i) link.QueueMonitorKey(uint8_t('a' + i % 26));
    // KeyCount is the index of the last queued byte, not the number of bytes: the 0, its scan code
    // and 98 letters make 100 bytes, and the count is 99.
    ASSERT_EQ(link.KeyCount, 99);
    link.QueueMonitorKey('Z');   // drops the 0 and its scan code 72
    // Two bytes leave and one enters, so 99 bytes remain and the last sits at index 98. Dropping
    // the 0 alone would leave 72 at the front, where it would be read as a letter.
    EXPECT_EQ(link.KeyCount, 98);
    EXPECT_EQ(link.KeyQueue[0], 'a');
    EXPECT_EQ(link.KeyQueue[98], 'Z');
    link.QueueMonitorKey('Y');   // room again
    link.QueueMonitorKey('X');   // full: drops 'a' alone
    // 'Y' filled the last place, so 'X' pushes out the oldest byte. That is an ordinary character,
    // so just one byte goes.
    EXPECT_EQ(link.KeyQueue[0], 'b');
    EXPECT_EQ(link.KeyCount, 99);
}

// A node link listening on a free port and a monitor link connected to it.
struct LinkPair {
    MonitorLinkObj node;
    MonitorLinkObj monitor;
    std::vector<std::string> log;
    int port = 0;

    LinkPair() {
        std::string err;
        // Port 0 lets the system choose a free port, which is read back afterwards; tests running
        // side by side don't collide.
        EXPECT_TRUE(node.ListenMonitorPort(0, err)) << err;
        port = node.Socket().LocalPort();
        // The hook keeps a pointer to this object, so a LinkPair must stay where it was built.
        // Each entry is the level character followed by the text, as in "!Tessik ...".
        node.NodeHooks.Log = [this](char level, const std::string& t) {
            log.push_back(std::string(1, level) + t);
        };
    }
    bool Connect(const std::string& password = "SECRET") {
        // The link adds the node number to the start port, so port - 3 with node 3 leads back to
        // the listening port.
        if (!monitor.ConnectMonitorLink(3, "127.0.0.1", port - 3)) return false;
        // The connection may take a moment to reach the listener, so accepting is tried up to 200
        // times, 5 ms apart.
        for (int i = 0; i < 200 && !node.AcceptMonitorClient(); ++i) DelayMs(5);
        if (!node.Connected) return false;
        // The password is set before the request goes out, so it is in place when the answer
        // arrives.
        node.ConfiguredPassword = password;
        node.SendPasswordRequestFrame();
        return true;
    }
    // Lets the node handle frames until `pred` holds (bounded).
    template <class P> bool ServeUntil(P pred) {
        for (int i = 0; i < 400 && !pred(); ++i) {
            node.ServeMonitorLink();
            if (!pred()) DelayMs(2);
        }
        // The condition is tested once more, so success in the very last round still counts.
        return pred();
    }
    // Reads one frame on the monitor side into `f` (bounded).
    bool MonitorFrame(MonitorFrameRecord& f) {
        bool got = false;
        monitor.FrameCallback = [&](uint8_t, const uint8_t* b, int, int) {
            // Just the four header bytes are copied.
            std::memcpy(f.data(), b, 4);
            got = true;
        };
        for (int i = 0; i < 400 && !got && monitor.Connected; ++i) {
            monitor.PollMonitorLink();
            if (!got) DelayMs(2);
        }
        // The callback refers to local variables of this call and must not outlive it.
        monitor.FrameCallback = nullptr;
        return got;
    }
};

TEST(MonitorLink, PasswordGatesKeysAndRequests) {
    LinkPair p;
    ASSERT_TRUE(p.Connect());
    MonitorFrameRecord f;
    ASSERT_TRUE(p.MonitorFrame(f));
    EXPECT_EQ(f.Kind(), mfPasswordRequest);

    int refreshes = 0, pages = 0;
    p.node.NodeHooks.RequestScreenUpdate = [&] { ++refreshes; };
    p.node.NodeHooks.ShowStatusPage = [&](uint8_t) { ++pages; };
    // Before the password: keys, refresh and page requests are ignored.
    p.monitor.SendKeyFrame('q');
    p.monitor.SendRefreshFrame();
    p.monitor.SendStatusPageFrame(2);
    p.monitor.SendPasswordFrame("SECRET");
    // One connection delivers frames in the order sent, so once the password has been accepted the
    // three earlier requests have been dealt with. The zero counts below therefore mean refused,
    // not late.
    ASSERT_TRUE(p.ServeUntil([&] { return p.node.LoggedIn; }));
    EXPECT_FALSE(p.node.MonitorKeyAvailable());
    EXPECT_EQ(refreshes, 0);
    EXPECT_EQ(pages, 0);

    p.monitor.SendKeyFrame('x');
    p.monitor.SendKeyFrame(0);
    p.monitor.SendKeyFrame(72);
    // Three bytes are queued: 'x', then 0 and the scan code 72 of one extended key. The index of
    // the last one is 2.
    ASSERT_TRUE(p.ServeUntil([&] { return p.node.KeyCount == 2; }));
    EXPECT_EQ(p.node.MonitorGetKey(), 'x');
    EXPECT_EQ(p.node.MonitorGetKey(), 0);
    EXPECT_EQ(p.node.MonitorGetKey(), 72);

    p.node.StatusPage = 4;
    p.node.StatusLine1 = std::string(100, 'L');   // longer than the node's field
    p.node.StatusLine2 = "two";
    p.monitor.SendStatusPageFrame(4);
    ASSERT_TRUE(p.ServeUntil([&] { return pages == 1; }));
    ASSERT_TRUE(p.MonitorFrame(f));
    EXPECT_EQ(f.Kind(), mfStatusLines);
    EXPECT_EQ(f.Arg1(), 4);
    // The 100 characters are cut to 80. The payload is thus 80 + 3 = 83 bytes, with the second
    // line starting at offset 80.
    EXPECT_EQ(f.Arg2(), 80);
    EXPECT_EQ(f.Arg3(), 3);
    char lines[83];
    ASSERT_TRUE(p.monitor.MonitorRecvExact(83, lines));
    EXPECT_EQ(std::string(lines + 80, 3), "two");
}

TEST(MonitorLink, ScreenSenderSendsWholeScreenThenChangedRows) {
    LinkPair p;
    ASSERT_TRUE(p.Connect());
    MonitorFrameRecord f;
    ASSERT_TRUE(p.MonitorFrame(f));
    EXPECT_EQ(f.Kind(), mfPasswordRequest);
    p.monitor.SendPasswordFrame("SECRET");
    ASSERT_TRUE(p.ServeUntil([&] { return p.node.LoggedIn; }));
    // A cell is a character byte followed by its attribute, 160 bytes to a row and 4000 for 25
    // rows.
    std::vector<uint8_t> cells(25 * 160, 0);
    for (std::size_t i = 0; i < cells.size(); i += 2) { cells[i] = 'A'; cells[i + 1] = 7; }
    p.node.SendScreenUpdate(cells.data(), 25, 5, 6, 0x1E);
    // Row 10 starts at offset 160 * 9, as the frame counts rows from 1. The second update then has
    // to send this one row instead of the whole screen.
    cells[160 * 9] = 'Q';   // row 10 changes
    p.node.SendScreenUpdate(cells.data(), 25, 1, 1, 7);

    ASSERT_TRUE(p.MonitorFrame(f));
    ASSERT_EQ(f.Kind(), mfScreen);
    ASSERT_EQ(f.Length(), 4000);
    std::vector<uint8_t> img(4000);
    // The 4000 bytes have to be taken out here, or the next header would be read from the middle
    // of the screen data.
    ASSERT_TRUE(p.monitor.MonitorRecvExact(4000, img.data()));
    EXPECT_EQ(img[0], 'A');
    ASSERT_TRUE(p.MonitorFrame(f));
    EXPECT_EQ(f.Kind(), mfCursor);
    EXPECT_EQ(f.Arg1(), 5);
    EXPECT_EQ(f.Arg2(), 6);
    EXPECT_EQ(f.Arg3(), 0x1E);
    ASSERT_TRUE(p.MonitorFrame(f));
    EXPECT_EQ(f.Kind(), mfShowScreen);
    ASSERT_TRUE(p.MonitorFrame(f));
    ASSERT_EQ(f.Kind(), mfRow);
    EXPECT_EQ(f.Length(), 160);
    EXPECT_EQ(f.Arg3(), 10);
    uint8_t row[160];
    ASSERT_TRUE(p.monitor.MonitorRecvExact(160, row));
    EXPECT_EQ(row[0], 'Q');
}

TEST(MonitorLink, BlockThatCannotBeSentWholeEndsTheLink) {
    LinkPair p;
    ASSERT_TRUE(p.Connect());
    MonitorFrameRecord f;
    ASSERT_TRUE(p.MonitorFrame(f));
    p.monitor.SendPasswordFrame("SECRET");
    ASSERT_TRUE(p.ServeUntil([&] { return p.node.LoggedIn; }));
    // The monitor stops reading; the node's screens pile up until a send
    // cannot finish within its time limit.
    p.node.Socket().SetSendTimeLimit(200);
    std::vector<uint8_t> cells(25 * 160, 'x');
    // The bound ends the test even if no send fails; 20000 screens of 4000 bytes come to 80 MB.
    for (int i = 0; i < 20000 && p.node.Connected; ++i) {
        // Without its copy of the last screen the node sends the whole screen again. Unchanged
        // cells would otherwise fill the connection far more slowly.
        p.node.ClearShadow();
        p.node.SendScreenUpdate(cells.data(), 25, 1, 1, 7);
    }
    EXPECT_FALSE(p.node.Connected);
    // A block cut off midway leaves the other side unable to find the next header, so the stream
    // counts as broken as well as closed.
    EXPECT_TRUE(p.node.StreamBroken);
}

TEST(MonitorLink, WrongPasswordsAreLoggedAndTheFourthLocksTheModule) {
    // One pair serves all attempts, because the failures add up in the node across connections.
    LinkPair p;
    for (int attempt = 1; attempt <= 4; ++attempt) {
        MonitorLinkObj& m = p.monitor;
        m.Disconnect();
        ASSERT_TRUE(p.Connect()) << attempt;
        m.SendPasswordFrame("secret");   // case matters
        ASSERT_TRUE(p.ServeUntil([&] { return !p.node.Connected; })) << attempt;
        EXPECT_FALSE(p.node.LoggedIn);
    }
    EXPECT_EQ(p.node.FailedTries, 4);
    ASSERT_EQ(p.log.size(), 9u);
    EXPECT_EQ(p.log[0], "!Tessik connection attempt from 127.0.0.1");
    EXPECT_EQ(p.log[8],
              "!Maximum password attempts for this session exceeded, shutting down Tessik module");
    // The attempted password must not show up in the log.
    for (const auto& l : p.log) EXPECT_EQ(l.find("secret"), std::string::npos);
    // Nobody is accepted any more.
    p.monitor.Disconnect();
    // The connection itself still succeeds at the socket level, so the lock-out shows in the
    // accept call that follows.
    ASSERT_TRUE(p.monitor.ConnectMonitorLink(3, "127.0.0.1", p.port - 3));
    DelayMs(20);
    EXPECT_FALSE(p.node.AcceptMonitorClient());
}

TEST(MonitorLink, EmptyOrShortPasswordNeverLogsIn) {
    {
        LinkPair p;
        ASSERT_TRUE(p.Connect(""));   // the node has no password to compare
        // Both sides are empty and would compare as equal, yet the login has to be refused.
        p.monitor.SendPasswordFrame("");
        ASSERT_TRUE(p.ServeUntil([&] { return !p.node.Connected; }));
        EXPECT_FALSE(p.node.LoggedIn);
    }
    {
        LinkPair p;
        ASSERT_TRUE(p.Connect("SECRET"));
        // Announces 9 bytes but sends only the right 6, then closes.
        MonitorFrameRecord f(mfPassword, 9);
        p.monitor.MonitorSendBlock(4, f.data());
        p.monitor.MonitorSendBlock(6, "SECRET");
        // Closing after six of nine bytes leaves the payload incomplete. The bytes that did arrive
        // match the password, and that alone must not be enough.
        p.monitor.Disconnect();
        ASSERT_TRUE(p.ServeUntil([&] { return !p.node.Connected; }));
        EXPECT_FALSE(p.node.LoggedIn);
    }
}

TEST(MonitorLink, TickAcceptsAsksForPasswordAndDisablesWithoutOne) {
    testsupport::FakeClock clock;
    LinkPair p;
    ASSERT_TRUE(p.monitor.ConnectMonitorLink(3, "127.0.0.1", p.port - 3));
    for (int i = 0; i < 100 && !p.node.Connected; ++i) {
        // The tick works at most every half second, so each round moves the fake clock 600 ms on.
        clock.AdvanceMs(600);
        p.node.CheckMonitorServer("PW");
        DelayMs(2);
    }
    ASSERT_TRUE(p.node.Connected);
    EXPECT_EQ(p.node.ConfiguredPassword, "PW");
    MonitorFrameRecord f;
    ASSERT_TRUE(p.MonitorFrame(f));
    EXPECT_EQ(f.Kind(), mfPasswordRequest);
    // Within the half second nothing is served.
    p.monitor.SendPasswordFrame("PW");
    // Waiting until the data has arrived makes the next check meaningful: the login fails to
    // happen because of the interval, not because the frame is still on its way.
    ASSERT_TRUE(p.node.Socket().WaitForData(5000));   // the frame is there to be served
    p.node.CheckMonitorServer("PW");
    EXPECT_FALSE(p.node.LoggedIn);
    clock.AdvanceMs(600);
    p.node.CheckMonitorServer("PW");
    EXPECT_TRUE(p.node.LoggedIn);

    MonitorLinkObj other;
    // The second link writes to the same log, so its message can be checked at the end of it.
    other.NodeHooks.Log = p.node.NodeHooks.Log;
    clock.AdvanceMs(600);
    other.CheckMonitorServer("");
    EXPECT_FALSE(other.ModuleEnabled);
    ASSERT_FALSE(p.log.empty());
    EXPECT_EQ(p.log.back(), "!Tessik server module disabled, no password set");
}

TEST(MonitorLink, SilentConnectionIsClosedAfterTheWaitAndTheRealMonitorLogsIn) {
    testsupport::FakeClock clock;
    LinkPair p;
    auto tick = [&] {
        clock.AdvanceMs(600);
        p.node.CheckMonitorServer("PW");
    };
    // A connection that never sends its password.
    ASSERT_TRUE(p.monitor.ConnectMonitorLink(3, "127.0.0.1", p.port - 3));
    for (int i = 0; i < 100 && !p.node.Connected; ++i) {
        tick();
        DelayMs(2);
    }
    ASSERT_TRUE(p.node.Connected);
    // Stops one second short of the limit to show that the link is still open; the next second
    // completes the wait.
    clock.AdvanceMs(kMonitorPasswordWaitMs - 1000);
    p.node.CheckMonitorServer("PW");
    EXPECT_TRUE(p.node.Connected) << "closed before the wait was over";
    clock.AdvanceMs(1000);
    p.node.CheckMonitorServer("PW");
    EXPECT_FALSE(p.node.Connected);
    EXPECT_EQ(p.node.FailedTries, 0) << "a silent connection is no wrong password";
    ASSERT_FALSE(p.log.empty());
    EXPECT_NE(p.log.back().find("sent no password"), std::string::npos) << p.log.back();

    // The real monitor now gets in.
    MonitorLinkObj real;
    ASSERT_TRUE(real.ConnectMonitorLink(3, "127.0.0.1", p.port - 3));
    for (int i = 0; i < 100 && !p.node.Connected; ++i) {
        tick();
        DelayMs(2);
    }
    ASSERT_TRUE(p.node.Connected);
    real.SendPasswordFrame("PW");
    for (int i = 0; i < 400 && !p.node.LoggedIn; ++i) {
        tick();
        if (!p.node.LoggedIn) DelayMs(2);
    }
    EXPECT_TRUE(p.node.LoggedIn);
    // Logged in, the link is not closed by the wait any more.
    clock.AdvanceMs(kMonitorPasswordWaitMs * 2);
    p.node.CheckMonitorServer("PW");
    EXPECT_TRUE(p.node.Connected);
}

TEST(MonitorLink, FrameCallbackGetsOtherKindsUnchanged) {
    LinkPair p;
    ASSERT_TRUE(p.Connect());
    p.monitor.SendPasswordFrame("SECRET");
    ASSERT_TRUE(p.ServeUntil([&] { return p.node.LoggedIn; }));
    std::vector<uint8_t> seen;
    // Kind 77 is not one the link handles itself, so the whole four-byte header arrives here as
    // sent.
    p.node.FrameCallback = [&](uint8_t kind, const uint8_t* b, int count, int) {
        seen.assign(b, b + count);
        EXPECT_EQ(kind, 77);
    };
    MonitorFrameRecord odd(77, 1, 2, 3);
    // Sent in two pieces: the block receive assembles it.
    p.monitor.MonitorSendBlock(2, odd.data());
    // The pause lets the first half arrive alone, so the node has to wait for the rest of the
    // header.
    DelayMs(10);
    p.monitor.MonitorSendBlock(2, odd.data() + 2);
    ASSERT_TRUE(p.ServeUntil([&] { return !seen.empty(); }));
    EXPECT_EQ(seen, (std::vector<uint8_t>{77, 1, 2, 3}));
}

}  // namespace
}  // namespace orv
