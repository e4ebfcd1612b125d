// The demo board's menus over telnet: a caller logs on, the node runs the
// main menu script, a key runs its menu function, and log-off ends the call.
#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <fstream>
#include <thread>

#include "demonode.h"
#include "telnetpeer.h"
#include "testsupport/childproc.h"
#include "testsupport/pyterender.h"
#include "testsupport/tempdir.h"

using namespace orv::test;

namespace {

// These two paths serve only the second test; the first gets its board and node through DemoNode.
const std::string kNode = kNodeProgram;
const std::string kMkDemo = kMkDemoProgram;

// One call carries the whole test, so each step starts from the state the last one left: the
// current menu, the ANSI setting and the handle. A step added in between has to end at a "Your
// choice: " prompt again.
TEST(NodeMenus, PasswordedMenuSettingsListsAndNodelistOverTelnet) {
    DemoNode demo;
    ASSERT_TRUE(demo.Start()) << ReadText(demo.board + ".mkdemo.txt") << ReadText(demo.board + "/node.out");
    TelnetPeer caller(demo.port);
    ASSERT_TRUE(caller.Connected());
    ASSERT_TRUE(caller.Expect("name")) << caller.All();
    caller.Send("John Doe\r");
    ASSERT_TRUE(caller.Expect("Password")) << caller.All();
    caller.Send("secret\r");
    const std::string menu = "Main menu of the Orvane demo board";
    ASSERT_TRUE(caller.Expect(menu)) << caller.All();
    ASSERT_TRUE(caller.Expect("Your choice: ")) << caller.All();
    // A wrong password leaves the caller in the main menu; the right one
    // enters the club, and Q returns.
    caller.Send("K");
    caller.Send("WRONG\r");
    ASSERT_TRUE(caller.Expect(menu)) << caller.All();
    ASSERT_TRUE(caller.Expect("Your choice: ")) << caller.All();
    caller.Send("K");
    caller.Send("key\r");
    ASSERT_TRUE(caller.Expect("The key club")) << caller.All();
    ASSERT_TRUE(caller.Expect("Your choice: ")) << caller.All();
    caller.Send("Q");
    ASSERT_TRUE(caller.Expect(menu)) << caller.All();
    ASSERT_TRUE(caller.Expect("Your choice: ")) << caller.All();
    // ANSI on: the welcome screen comes in its ANSI variant, and the usage
    // graph renders in colour (pyte): the evening's bars in light red.
    caller.Send("A");
    ASSERT_TRUE(caller.Expect("Enter")) << caller.All();
    caller.Send("\r");
    ASSERT_TRUE(caller.Expect("Your choice: ")) << caller.All();
    caller.Send("W");
    ASSERT_TRUE(caller.Expect("in colour")) << caller.All();
    caller.Send("\r");
    ASSERT_TRUE(caller.Expect("Your choice: ")) << caller.All();
    // Taken before the key is sent, so the slice rendered below starts with the graph's output and
    // leaves out the welcome screen.
    std::size_t before = caller.All().size();
    caller.Send("U");
    // The caption is the lowest row the colour checks read, so the output is rendered only once it
    // has come in.
    ASSERT_TRUE(caller.Expect("12 01 02 03 04 05 06 07 08 09 10 11 12 01")) << caller.All();
    ASSERT_TRUE(caller.Expect("\r\n")) << caller.All();
    // Without pyte only the colour checks drop out; the call itself goes on below.
    if (orv::testsupport::PyteAvailable()) {
        const auto screen = orv::testsupport::RenderAnsi(caller.All().substr(before));
        ASSERT_TRUE(screen.ok) << screen.error;
        // Rows count from 1, so 0 means not found; it also ends the loop at the first row that
        // matches.
        int caption = 0;
        for (int r = 1; r <= 24 && caption == 0; ++r)
            if (screen.Row(r).find("12 01 02 03") != std::string::npos) caption = r;
        // Fails when no caption was found, and keeps caption - 2 on the screen: the smallest
        // caption let through is 4, which reads row 2.
        ASSERT_GT(caption, 3);
        // Each hour takes three columns, as in the caption, and hour 0 stands at column 7, so hour
        // 20 is at 60 + 7 = 67.
        const int evening = 3 * 20 + 7;  // hour 20's bar, in the row of level 0
        EXPECT_EQ(screen.Cell(evening, caption - 2).fg, "red") << screen.Row(caption - 2);
        // Light red is plain red with the bold attribute, so both checks are needed to tell it
        // from dark red.
        EXPECT_TRUE(screen.Cell(evening, caption - 2).bold);
        // Column 7 of the caption row is the label of hour 0.
        EXPECT_EQ(screen.Cell(7, caption).fg, "green");
    }
    caller.Send("\r");
    ASSERT_TRUE(caller.Expect("Your choice: ")) << caller.All();
    // ANSI off again (keeping the full-screen editor): the plain welcome.
    caller.Send("A");
    ASSERT_TRUE(caller.Expect("Enter")) << caller.All();
    caller.Send("\r");
    // Answers the question about the editor, sent without waiting for its text.
    caller.Send("Y");
    ASSERT_TRUE(caller.Expect("Your choice: ")) << caller.All();
    // All() keeps the whole call, the earlier ANSI welcome included, so the search below must
    // start from here.
    before = caller.All().size();
    caller.Send("W");
    ASSERT_TRUE(caller.Expect("Welcome to Orvane Demo BBS")) << caller.All();
    caller.Send("\r");
    ASSERT_TRUE(caller.Expect("Your choice: ")) << caller.All();
    // Checked only after the prompt is back: any earlier, the text could be absent just because it
    // had not arrived yet.
    EXPECT_EQ(caller.All().find("in colour", before), std::string::npos);
    // The last callers.
    caller.Send("C");
    // This call never types that name, so it has to come from the board's own data.
    ASSERT_TRUE(caller.Expect("Jane Roe")) << caller.All();
    caller.Send("\r");
    ASSERT_TRUE(caller.Expect("Your choice: ")) << caller.All();
    // A nodelist lookup.
    caller.Send("N");
    ASSERT_TRUE(caller.Expect(": ")) << caller.All();
    caller.Send("2:280/1\r");
    ASSERT_TRUE(caller.Expect("Holland Net")) << caller.All();
    ASSERT_TRUE(caller.Expect("Tulip Board")) << caller.All();
    caller.Send("\r");
    ASSERT_TRUE(caller.Expect("Your choice: ")) << caller.All();
    // A new handle, written to users.bbs at once.
    caller.Send("S");
    ASSERT_TRUE(caller.Expect("Your settings")) << caller.All();
    ASSERT_TRUE(caller.Expect("Your choice: ")) << caller.All();
    caller.Send("H");
    caller.Send("Captain Demo\r");
    ASSERT_TRUE(caller.Expect("Your settings")) << caller.All();
    ASSERT_TRUE(caller.Expect("Your choice: ")) << caller.All();
    // Read while the caller is still on, so a save put off until log-off would fail here. The menu
    // shown again tells that the new handle has been handled.
    EXPECT_NE(ReadText(demo.board + "/msgbase/users.bbs").find("Captain Demo"), std::string::npos);
    caller.Send("Q");
    ASSERT_TRUE(caller.Expect(menu)) << caller.All();
    ASSERT_TRUE(caller.Expect("Your choice: ")) << caller.All();
    caller.Send("G");
    EXPECT_TRUE(caller.ExpectEof()) << caller.All();
    // Sent after the line has closed, so it was the G key that ended the call and not the node's
    // shutdown.
    demo.node.Signal(SIGTERM);
    EXPECT_EQ(demo.node.Wait(15000), 0) << ReadText(demo.board + "/node.out");
    // The log is read after the node has exited, when nothing more can be added to it.
    std::string log = ReadText(demo.board + "/node1.log");
    EXPECT_NE(log.find("Attempted access to passworded menu \"club\""), std::string::npos) << log;
}

TEST(NodeMenus, CallerWalksTheDemoMainMenuAndLogsOff) {
    TempDir dir;
    const std::string board = (dir / "board").string();
    ASSERT_EQ(RunToEnd({kMkDemo, board, "1119"}, "", {}, board + ".mkdemo.txt", 30000), 0)
        << ReadText(board + ".mkdemo.txt");
    // Declared after dir, so it is destroyed before it.
    ChildProcess node;
    const std::string portFile = board + "/port.txt";
    // Port 0 lets the system pick a free port; the node writes the one it got to the port file.
    ASSERT_TRUE(node.Start({kNode, "--port", "0", "--port-file", portFile, "--no-monitor"}, board, {},
                           board + "/node.out"));
    int port = 0;
    // Up to 400 tries 25 ms apart, about 10 seconds. The file is opened anew each time, as it may
    // not exist or may still be empty; port stays 0 until a number is read.
    for (int i = 0; i < 400 && port == 0; ++i) {
        std::ifstream in(portFile);
        if (!(in >> port)) port = 0;
        if (port == 0) std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
    ASSERT_NE(port, 0) << ReadText(board + "/node.out");
    TelnetPeer caller(port);
    ASSERT_TRUE(caller.Connected());
    ASSERT_TRUE(caller.Expect("name")) << caller.All();
    caller.Send("John Doe\r");
    ASSERT_TRUE(caller.Expect("Password")) << caller.All();
    caller.Send("secret\r");
    ASSERT_TRUE(caller.Expect("Main menu of the Orvane demo board")) << caller.All();
    ASSERT_TRUE(caller.Expect("Your choice: ")) << caller.All();
    caller.Send("V");
    ASSERT_TRUE(caller.Expect("Orvane/OS2 version v0.07")) << caller.All();
    caller.Send("\r");
    ASSERT_TRUE(caller.Expect("Your choice: ")) << caller.All();
    caller.Send("G");
    EXPECT_TRUE(caller.ExpectEof()) << caller.All();
    node.Signal(SIGTERM);
    EXPECT_EQ(node.Wait(15000), 0) << ReadText(board + "/node.out");
    std::string log = ReadText(board + "/node1.log");
    EXPECT_NE(log.find("User requested to terminate call"), std::string::npos) << log;
}

}  // namespace
