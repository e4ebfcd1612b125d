// People to people on the demo board, end to end: two telnet callers on two
// nodes and the operator on the node monitor (tessik under tmux). Caller A
// sees B in the who-is-online list and sends B an on-line message, which B
// gets at its next check; A pages, the page box shows in the monitor's
// mirror, and the operator answers C and chats through the monitor,
// captures the talk with Ctrl-A, and ends it with his Esc.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "monitor/tests/tmuxsession.h"
#include "monitorednode.h"
#include "telnetpeer.h"
#include "testsupport/childproc.h"
#include "testsupport/ports.h"
#include "testsupport/pyterender.h"
#include "testsupport/tempdir.h"

using namespace orv::test;

namespace {

const std::string kMkDemo = std::string(ORV_BINARY_DIR) + "/tools/mkdemo/orvane-mkdemo";

const std::string kMenu = "Your choice: ";

// Logs a caller on to the demo board and waits for the main menu; a first
// caller answers the start questionnaire on the way.
bool LogOn(TelnetPeer& c, const std::string& name, const std::string& password, bool firstCall = false) {
    if (!c.Connected() || !c.Expect("name")) return false;
    c.Send(name + "\r");
    if (!c.Expect("Password")) return false;
    c.Send(password + "\r");
    if (firstCall) {
        if (!c.Expect("hear of this board? ")) return false;
        c.Send("A friend\r");
        if (!c.Expect("(Y/N)? ")) return false;
        c.Send("N");
        if (!c.Expect("(1-5)? ")) return false;
        c.Send("5");
        if (!c.Expect("Press [Enter]")) return false;  // the board's information screen
        c.Send("\r");
    }
    return c.Expect(kMenu);
}

}  // namespace

TEST(NodePeople, TwoCallersMessageEachOtherAndTheOperatorChatsThroughTheMonitor) {
    if (!std::filesystem::exists("/usr/bin/tmux")) GTEST_SKIP() << "no tmux";
    TempDir dir;
    const std::string board = (dir / "board").string();
    ASSERT_EQ(RunToEnd({kMkDemo, board, "1119"}, "", {}, board + ".mkdemo.txt", 30000), 0)
        << ReadText(board + ".mkdemo.txt");
    // Paging on at any hour, so the test does not depend on the clock.
    std::ofstream(board + "/pagestat.ra", std::ios::binary) << "3";

    const int monitorStart = PickFreePort() - 1;  // node 1 listens on start + 1
    ChildProcess node;
    int port = 0;
    ASSERT_TRUE(StartMonitoredNode(node, board, monitorStart, {}, port, "1-2"));

    // A on node 1, then B on node 2 (a caller gets the lowest free node).
    TelnetPeer a(port);
    ASSERT_TRUE(LogOn(a, "John Doe", "secret")) << a.All();
    TelnetPeer b(port);
    ASSERT_TRUE(LogOn(b, "Jane Roe", "letmein", true)) << b.All();

    // Who is on line: B on node 2.
    a.Send("O");
    ASSERT_TRUE(a.Expect("Jane Roe")) << a.All();
    a.Send("\r");
    ASSERT_TRUE(a.Expect(kMenu)) << a.All();

    // A two-line message to node 2.
    a.Send("E");
    ASSERT_TRUE(a.Expect(": ")) << a.All();
    a.Send("2\r");
    ASSERT_TRUE(a.Expect("1  : ")) << a.All();
    a.Send("Hello Jane, this is John.\r");
    ASSERT_TRUE(a.Expect("2  : ")) << a.All();
    // Control bytes typed into the editor are refused: ^K]497 and a ^X
    // sequence reach B as plain text, never as codes.
    a.Send("Coffee \x0b]497at\x18 eight?\r");
    ASSERT_TRUE(a.Expect("3  : ")) << a.All();
    a.Send("\r");
    ASSERT_TRUE(a.Expect("[A] Abort")) << a.All();
    a.Send("S");
    ASSERT_TRUE(a.Expect("Press [Enter]")) << a.All();
    a.Send("\r");
    ASSERT_TRUE(a.Expect(kMenu)) << a.All();
    EXPECT_TRUE(b.Expect("Hello Jane, this is John.")) << b.All();
    EXPECT_TRUE(b.Expect("Coffee ]497at eight?")) << b.All();
    b.Send("\r");  // the message waits for Enter

    // The operator attaches to node 1 with the node monitor.
    TmuxSession t(board, kTessikBinary, {{"ORVANE", board + "/"}});
    // The demo board's keyboard password is also the monitor's own.
    ASSERT_TRUE(AttachTessik(t, monitorStart, "SYSOP", "DEMO", "Jane Roe"));
    ASSERT_TRUE(t.WaitFor("Your choice:", 15000)) << t.Capture();

    // ANSI on, so that the chat's colours come through.
    a.Send("A");
    ASSERT_TRUE(a.Expect("Enter")) << a.All();
    a.Send("\r");
    ASSERT_TRUE(a.Expect(kMenu)) << a.All();

    // A pages with a reason; the page box shows in the mirror and the
    // operator's C breaks in for a chat.
    a.Send("Y");
    ASSERT_TRUE(a.Expect("[---")) << a.All();
    a.Send("Need help with my account\r");
    ASSERT_TRUE(a.Expect("Need help with my account")) << a.All();
    ASSERT_TRUE(t.WaitFor("SysOp page")) << t.Capture();
    EXPECT_TRUE(t.WaitFor("(C) To break in for a chat")) << t.Capture();
    const std::size_t chatFrom = a.All().size();
    t.Type("C");
    ASSERT_TRUE(a.Expect("The sysop has broken in for a chat")) << a.All();
    ASSERT_TRUE(t.WaitGone("SysOp page")) << t.Capture();
    // Operator text in yellow, caller text in cyan, as the caller's
    // terminal shows them.
    t.Type("Hello John");
    EXPECT_TRUE(a.Expect("Hello John")) << a.All();
    a.Send("Hi sysop");
    EXPECT_TRUE(a.Expect("Hi sysop")) << a.All();
    EXPECT_TRUE(t.WaitFor("Hi sysop")) << t.Capture();
    if (orv::testsupport::PyteAvailable()) {
        const auto screen = orv::testsupport::RenderAnsi(a.All().substr(chatFrom));
        ASSERT_TRUE(screen.ok) << screen.error;
        int row = 0;
        for (int r = 1; r <= 25 && row == 0; ++r)
            if (screen.Row(r).find("Hello JohnHi sysop") != std::string::npos) row = r;
        ASSERT_NE(row, 0) << a.All().substr(chatFrom);
        const int col = int(screen.Row(row).find("Hello John")) + 1;
        EXPECT_EQ(screen.Cell(col, row).fg, "brown");
        EXPECT_TRUE(screen.Cell(col, row).bold);
        EXPECT_EQ(screen.Cell(col + 10, row).fg, "cyan");
        EXPECT_FALSE(screen.Cell(col + 10, row).bold);
    }
    // The caller's Esc does not end the chat; the operator's does.
    a.Send("\x1b");
    t.Type(" again");
    EXPECT_TRUE(t.WaitFor("Hi sysop again")) << t.Capture();
    // The operator's Ctrl-A opens the capture box in the mirror; Enter takes
    // CHAT.LOG as offered, and the line goes to the file at his Enter.
    t.Keys("C-a");
    ASSERT_TRUE(t.WaitFor("Capture filename")) << t.Capture();
    t.Keys("Enter");
    ASSERT_TRUE(t.WaitGone("Capture filename")) << t.Capture();
    t.Type("Noted");
    t.Keys("Enter");
    EXPECT_TRUE(a.Expect("Noted")) << a.All();
    t.Keys("Escape");
    EXPECT_TRUE(a.Expect("The chat is over")) << a.All();
    ASSERT_TRUE(t.WaitFor("Terminate session? (Y/n)?")) << t.Capture();
    t.Keys("Enter");
    ASSERT_TRUE(t.WaitFor("Nodes available")) << t.Capture();
    t.Keys("Escape");
    EXPECT_EQ(t.WaitExit(), 0);

    a.Send("G");
    EXPECT_TRUE(a.ExpectEof()) << a.All();
    b.Send("G");
    EXPECT_TRUE(b.ExpectEof()) << b.All();
    node.Signal(SIGTERM);
    EXPECT_EQ(node.Wait(15000), 0) << ReadText(board + "/node.out");
    std::string capture;
    for (const auto& f : std::filesystem::recursive_directory_iterator(board))
        if (f.path().filename() == "CHAT.LOG") capture = ReadText(f.path().string());
    EXPECT_NE(capture.find("** Chatting with John Doe of "), std::string::npos) << capture;
    // The line typed so far, both sides, ends with the operator's Enter.
    EXPECT_NE(capture.find("\r\nHello JohnHi sysop againNoted\r\n"), std::string::npos) << capture;
    const std::string log = ReadText(board + "/node1.log");
    EXPECT_NE(log.find("Page reason : Need help with my account"), std::string::npos) << log;
    EXPECT_NE(log.find("Sysop paged (chatted with user)"), std::string::npos) << log;
}
