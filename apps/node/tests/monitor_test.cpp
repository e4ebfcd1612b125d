// The node program's own screen: the node monitor attaches to a node and
// sees the node's screen (the logon of its caller); a local call on the
// console under tmux logs the operator on.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "monitor/tests/tmuxsession.h"
#include "monitorednode.h"
#include "telnetpeer.h"
#include "testsupport/boardwriter.h"
#include "testsupport/childproc.h"
#include "testsupport/ports.h"
#include "testsupport/tempdir.h"

using namespace orv;
using namespace orv::test;

namespace {

const std::string kNodeBinary = kMonitoredNodeBinary;

}  // namespace

TEST(NodeMonitor, TessikSeesTheNodeScreen) {
  if (!std::filesystem::exists("/usr/bin/tmux")) GTEST_SKIP() << "no tmux";
  TempDir dir;
  const std::string board = dir.path().string();
  ASSERT_TRUE(WriteMonitoredBoard(board, "Monitor Board", [](BoardWriter& w) {
    w.AddUser({.name = "John Doe", .password = "secret", .security = 100});
  }));
  std::ofstream(board + "/text/hold.q-a") << ":top\r\nGOTO top\r\n";
  const int startPort = PickFreePort() - 1;  // node 1 listens on start + 1
  ChildProcess node;
  int port = 0;
  ASSERT_TRUE(StartMonitoredNode(node, board, startPort, {"--set", "StartQuestionnaire=hold"}, port));
  TelnetPeer caller(port);
  ASSERT_TRUE(caller.Expect("name: "));
  caller.Send("John Doe\r\nsecret\r\n");
  ASSERT_TRUE(caller.Expect("******"));

  TmuxSession t(board, kTessikBinary, {{"ORVANE", board + "/"}});
  ASSERT_TRUE(AttachTessik(t, startPort));
  EXPECT_TRUE(t.WaitFor("Monitor Board - node 1", 15000)) << t.Capture();
  EXPECT_TRUE(t.WaitFor("Please enter your full name: John Doe")) << t.Capture();
  EXPECT_TRUE(t.WaitFor("Password: ******")) << t.Capture();
  t.Keys("Escape");
  ASSERT_TRUE(t.WaitFor("Terminate session? (Y/n)?")) << t.Capture();
  t.Keys("Enter");
  ASSERT_TRUE(t.WaitFor("Nodes available")) << t.Capture();
  t.Keys("Escape");
  EXPECT_EQ(t.WaitExit(), 0);
}

// While a caller gets a display file, the node's own screen shows the
// "Displaying NAME" box over it; tessik, attached to the node, sees it, and
// sees it go when the display ends.
TEST(NodeMonitor, TessikSeesTheDisplayingBoxOfTheCallersDisplayFile) {
  if (!std::filesystem::exists("/usr/bin/tmux")) GTEST_SKIP() << "no tmux";
  TempDir dir;
  const std::string board = dir.path().string();
  ASSERT_TRUE(WriteMonitoredBoard(board, "Display Board", [](BoardWriter& w) {
    w.AddUser({.name = "John Doe", .password = "secret", .security = 100});
  }));
  // The logon screen waits for Enter (^A) halfway, so the box stays up.
  std::ofstream(board + "/text/logon.asc", std::ios::binary) << "Welcome screen line\r\n\x01" "after enter\r\n";
  const int startPort = PickFreePort() - 1;  // node 1 listens on start + 1
  ChildProcess node;
  int port = 0;
  ASSERT_TRUE(StartMonitoredNode(node, board, startPort, {}, port));
  TelnetPeer caller(port);
  ASSERT_TRUE(caller.Expect("name: "));
  caller.Send("John Doe\r\nsecret\r\n");
  ASSERT_TRUE(caller.Expect("Welcome screen line"));

  TmuxSession t(board, kTessikBinary, {{"ORVANE", board + "/"}});
  ASSERT_TRUE(AttachTessik(t, startPort));
  ASSERT_TRUE(t.WaitFor("Displaying LOGON", 15000)) << t.Capture();
  // The box sits in the middle of the node's screen, over the text.
  EXPECT_NE(t.LineWith("Displaying LOGON").find("     Displaying LOGON"), std::string::npos) << t.Capture();
  EXPECT_TRUE(t.WaitFor("Welcome screen line")) << t.Capture();
  EXPECT_EQ(caller.All().find("Displaying"), std::string::npos);  // the caller never sees it

  caller.Send("\r");
  ASSERT_TRUE(caller.Expect("after enter"));
  EXPECT_TRUE(t.WaitGone("Displaying LOGON")) << t.Capture();
  ASSERT_TRUE(caller.ExpectEof());
}

TEST(NodeLocal, OperatorLogsOnAtTheConsole) {
  if (!std::filesystem::exists("/usr/bin/tmux")) GTEST_SKIP() << "no tmux";
  TempDir dir;
  const std::string board = dir.path().string();
  {
    BoardWriter w(board);
    auto& cfg = w.Config();
    cfg.systemName = "Local Board";
    cfg.sysopName = "Sysop Person";
    cfg.msgBaseDir = board + "/";
    cfg.systemDir = board + "/";
    cfg.textFileDir = board + "/text/";
    cfg.logFileName = "node*N.log";
    w.AddUser({.name = "Sysop Person", .password = "sysop", .security = 255});
    std::string err;
    ASSERT_TRUE(w.Write(&err)) << err;
    std::filesystem::create_directories(board + "/text");
    std::ofstream(board + "/text/hold.q-a") << "DISPLAY \"Start questionnaire running|\"\r\n:top\r\nGOTO top\r\n";
    WriteUnlimitedLimits(board);
  }
  const std::string pidFile = board + "/local.pid";
  TmuxSession t(board, "sh -c 'echo $$ > " + pidFile + "; exec " + kNodeBinary +
                           " --local --node 3 --no-monitor --set StartQuestionnaire=hold'");
  EXPECT_TRUE(t.WaitFor("Sysop Person logged on locally to node 3")) << t.Capture();
  EXPECT_TRUE(t.WaitFor("Start questionnaire running")) << t.Capture();
  std::string pid = ReadText(pidFile);
  ASSERT_FALSE(pid.empty());
  ::kill(pid_t(std::stol(pid)), SIGTERM);
  EXPECT_EQ(t.WaitExit(15000), 0);
  std::string log = ReadText(board + "/node3.log");
  EXPECT_NE(log.find("Sysop Person logged off node 3"), std::string::npos) << log;
}
