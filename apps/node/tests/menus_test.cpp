// The demo board's menus over telnet: a caller logs on, the node runs the
// main menu script, a key runs its menu function, and log-off ends the call.
#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <fstream>
#include <thread>

#include "telnetpeer.h"
#include "testsupport/childproc.h"
#include "testsupport/tempdir.h"

using namespace orv::test;

namespace {

const std::string kNode = std::string(ORV_BINARY_DIR) + "/apps/node/orvane-node";
const std::string kMkDemo = std::string(ORV_BINARY_DIR) + "/tools/mkdemo/orvane-mkdemo";

TEST(NodeMenus, CallerWalksTheDemoMainMenuAndLogsOff) {
    TempDir dir;
    const std::string board = (dir / "board").string();
    ASSERT_EQ(RunToEnd({kMkDemo, board, "1119"}, "", {}, board + ".mkdemo.txt", 30000), 0)
        << ReadText(board + ".mkdemo.txt");
    ChildProcess node;
    const std::string portFile = board + "/port.txt";
    ASSERT_TRUE(node.Start({kNode, "--port", "0", "--port-file", portFile, "--no-monitor"}, board, {},
                           board + "/node.out"));
    int port = 0;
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
