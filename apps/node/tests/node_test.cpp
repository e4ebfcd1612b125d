// The node program end to end: a board written by the fixture writer,
// orvane-node listening on a free loopback port, scripted telnet callers.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <thread>
#include <vector>

#include "boarddata/useron.h"
#include "telnetpeer.h"
#include "testsupport/boardwriter.h"
#include "testsupport/childproc.h"
#include "testsupport/ports.h"
#include "testsupport/tempdir.h"

using namespace orv;
using namespace orv::test;

namespace {

const std::string kNodeBinary = std::string(ORV_BINARY_DIR) + "/apps/node/orvane-node";

class NodeProgram : public ::testing::Test {
 protected:
  void SetUp() override { board = dir.path().string(); }

  void WriteBoard(const std::vector<UseronSpec>& useron = {}) {
    BoardWriter w(board);
    auto& cfg = w.Config();
    cfg.systemName = "Test Board";
    cfg.sysopName = "Sysop Person";
    cfg.msgBaseDir = board + "/";
    cfg.systemDir = board + "/";
    cfg.textFileDir = board + "/text/";
    cfg.logFileName = "node*N.log";
    w.AddUser({.name = "John Doe", .password = "secret", .security = 100});
    w.AddUser({.name = "Jane Roe", .password = "letmein", .security = 10});
    w.AddUser({.name = "Sysop Person", .password = "sysop", .security = 255});
    for (const auto& u : useron) w.AddUseron(u);
    std::string err;
    ASSERT_TRUE(w.Write(&err)) << err;
    std::filesystem::create_directories(board + "/text");
    std::ofstream(board + "/text/logon.asc") << "LOGON SCREEN\r\n";
  }

  void StartNode(std::vector<std::string> extra = {}) {
    std::string portFile = board + "/port.txt";
    std::vector<std::string> argv{kNodeBinary,  "--port",         "0",
                                  "--port-file", portFile,         "--nodes",
                                  "1-4",        "--no-monitor",   "--logon-timeout",
                                  "30"};
    argv.insert(argv.end(), extra.begin(), extra.end());
    ASSERT_TRUE(node.Start(argv, board, {}, board + "/node.out"));
    for (int i = 0; i < 200 && port == 0; ++i) {
      std::ifstream in(portFile);
      if (!(in >> port)) port = 0;
      if (port == 0) std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
    ASSERT_NE(port, 0) << ReadText(board + "/node.out");
  }

  std::string Log(int n) { return ReadText(board + "/node" + std::to_string(n) + ".log"); }

  bool RecordActive(int n) {
    std::vector<uint8_t> bytes(214);
    std::ifstream in(board + "/useron.bbs", std::ios::binary);
    in.seekg(214 * (n - 1));
    if (!in.read(reinterpret_cast<char*>(bytes.data()), 214)) return false;
    return bytes[0] != 0;  // the name's length byte
  }

  // Waits until the record of node n is (in)active, bounded.
  bool WaitRecord(int n, bool active, int ms = 10000) {
    for (int i = 0; i < ms / 25; ++i) {
      if (RecordActive(n) == active) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
    return false;
  }

  // A caller at the name prompt; its node is the one the banner names.
  std::unique_ptr<TelnetPeer> Caller() {
    auto c = std::make_unique<TelnetPeer>(port);
    return c;
  }

  TempDir dir;
  std::string board;
  ChildProcess node;
  int port = 0;
};

}  // namespace

TEST_F(NodeProgram, CallerLogsOnAndTheCallEnds) {
  WriteBoard();
  StartNode();
  TelnetPeer c(port);
  ASSERT_TRUE(c.Expect("Please enter your full name: "));
  EXPECT_EQ(c.All().substr(0, 6), std::string("\xFF\xFB\x01\xFF\xFB\x00", 6));
  EXPECT_NE(c.All().find("Test Board - node 1"), std::string::npos);
  c.Send("John Doe\r\n");
  ASSERT_TRUE(c.Expect("John Doe\r\nPassword: "));
  c.Send("secret\r\n");
  ASSERT_TRUE(c.Expect("******"));
  ASSERT_TRUE(c.Expect("LOGON SCREEN"));
  ASSERT_TRUE(c.Expect("Goodbye"));
  EXPECT_TRUE(c.ExpectEof());
  EXPECT_TRUE(WaitRecord(1, false));
  EXPECT_NE(Log(1).find("John Doe logged on to node 1"), std::string::npos);
  EXPECT_TRUE(std::filesystem::is_directory(board + "/work/node1"));
}

TEST_F(NodeProgram, ThreeWrongPasswordsCloseTheLine) {
  WriteBoard();
  StartNode();
  TelnetPeer c(port);
  ASSERT_TRUE(c.Expect("name: "));
  for (int i = 0; i < 3; ++i) {
    c.Send("Jane Roe\r\n");
    ASSERT_TRUE(c.Expect("Password: "));
    c.Send("hunter" + std::to_string(i) + "\r\n");
    ASSERT_TRUE(c.Expect("Incorrect password."));
  }
  ASSERT_TRUE(c.Expect("goodbye"));
  EXPECT_TRUE(c.ExpectEof());
  std::string log = Log(1);
  EXPECT_NE(log.find("Incorrect password for Jane Roe"), std::string::npos) << log;
  EXPECT_EQ(log.find("hunter"), std::string::npos) << log;
  EXPECT_EQ(c.All().find("hunter"), std::string::npos);  // never echoed
  EXPECT_FALSE(RecordActive(1));
}

// Over-long names are cut, control bytes refused; an unknown name costs a
// try and writes nothing.
TEST_F(NodeProgram, LogonInputIsBounded) {
  WriteBoard();
  StartNode();
  auto before = std::filesystem::last_write_time(board + "/users.bbs");
  TelnetPeer c(port);
  ASSERT_TRUE(c.Expect("name: "));
  c.Send(std::string(60, 'x') + "\r\n");
  ASSERT_TRUE(c.Expect("not known"));
  EXPECT_NE(c.All().find(std::string(35, 'x') + "\r\n"), std::string::npos);
  EXPECT_EQ(c.All().find(std::string(36, 'x')), std::string::npos);
  // The refusal wrote nothing (the end of a call that did log on writes the
  // caller's record).
  EXPECT_EQ(std::filesystem::last_write_time(board + "/users.bbs"), before);
  c.Send("Jo\x01hn\x1b D\xFF\xFFoe\r\n");
  ASSERT_TRUE(c.Expect("John Doe\r\nPassword: "));
  c.Send("secret\r\n");
  ASSERT_TRUE(c.Expect("Goodbye"));
}

TEST_F(NodeProgram, SilentCallerIsCutOff) {
  WriteBoard();
  StartNode({"--logon-timeout", "1"});
  TelnetPeer c(port);
  ASSERT_TRUE(c.Expect("name: "));
  ASSERT_TRUE(c.Expect("goodbye", 10000));
  EXPECT_TRUE(c.ExpectEof());
}

// A start questionnaire that holds the call until the caller goes.
void WriteHoldScript(const std::string& board) {
  std::ofstream(board + "/text/hold.q-a") << ":top\r\nGOTO top\r\n";
}

// The node processes of the node program (its children).
std::vector<long> NodeChildren(pid_t parent) {
  std::vector<long> pids;
  std::ifstream in("/proc/" + std::to_string(parent) + "/task/" + std::to_string(parent) + "/children");
  long pid;
  while (in >> pid) pids.push_back(pid);
  return pids;
}

// Four callers take nodes 1 to 4 with their records, a fifth is refused; a
// node comes free when its caller leaves mid-logon, and when its process is
// killed with its caller logged on (the parent clears the record).
TEST_F(NodeProgram, NodeNumbers) {
  WriteBoard();
  WriteHoldScript(board);
  StartNode({"--set", "StartQuestionnaire=hold"});
  std::vector<std::unique_ptr<TelnetPeer>> callers;
  for (int n = 1; n <= 4; ++n) {
    callers.push_back(Caller());
    TelnetPeer& c = *callers.back();
    ASSERT_TRUE(c.Expect("name: "));
    EXPECT_NE(c.All().find("node " + std::to_string(n) + "\r\n"), std::string::npos) << c.All();
    if (n == 2) continue;  // stays at the prompt
    c.Send("John Doe\r\n");
    ASSERT_TRUE(c.Expect("Password: "));
    c.Send("secret\r\n");
    EXPECT_TRUE(WaitRecord(n, true)) << n;
  }
  TelnetPeer fifth(port);
  ASSERT_TRUE(fifth.Expect("every node is busy"));
  EXPECT_TRUE(fifth.ExpectEof());
  EXPECT_FALSE(RecordActive(5));

  // Caller 2 hangs up mid-logon: the next caller gets node 2.
  callers[1]->Send("Jane");
  callers[1]->Close();
  bool gotTwo = false;
  for (int i = 0; i < 100 && !gotTwo; ++i) {
    TelnetPeer next(port);
    // Until the node process of caller 2 has ended, the caller is told
    // every node is busy.
    gotTwo = next.Expect("name: ", 5000) && next.All().find("node 2\r\n") != std::string::npos;
    if (!gotTwo) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  EXPECT_TRUE(gotTwo);

  // Every node process killed: the nodes and their records come free.
  callers.clear();
  for (long pid : NodeChildren(node.Pid())) ::kill(pid_t(pid), SIGKILL);
  for (int n = 1; n <= 4; ++n) EXPECT_TRUE(WaitRecord(n, false)) << n;
  TelnetPeer again(port);
  ASSERT_TRUE(again.Expect("name: "));
  EXPECT_NE(again.All().find("node 1\r\n"), std::string::npos);
}

TEST_F(NodeProgram, RecordActiveFromAnotherProgramIsSkipped) {
  WriteBoard({{.node = 1, .name = "Other Program", .city = "Elsewhere"}});
  StartNode();
  TelnetPeer c(port);
  ASSERT_TRUE(c.Expect("name: "));
  EXPECT_NE(c.All().find("node 2\r\n"), std::string::npos) << c.All();
  c.Close();
  EXPECT_TRUE(RecordActive(1));
}

TEST_F(NodeProgram, StopEndsEveryCallAndExitsZero) {
  WriteBoard();
  StartNode();
  std::vector<std::unique_ptr<TelnetPeer>> callers;
  for (int i = 0; i < 3; ++i) {
    callers.push_back(Caller());
    ASSERT_TRUE(callers.back()->Expect("name: "));
  }
  callers[1]->Send("John Doe\r\n");
  ASSERT_TRUE(callers[1]->Expect("Password: "));
  node.Signal(SIGTERM);
  for (auto& c : callers) {
    EXPECT_TRUE(c->Expect("going down")) << c->All();
    EXPECT_TRUE(c->ExpectEof());
  }
  EXPECT_EQ(node.Wait(20000), 0);
  for (int n = 1; n <= 3; ++n) EXPECT_FALSE(RecordActive(n));
}

// A caller on a serial line: the node program on one end of a socat pair,
// the caller on the other.
TEST_F(NodeProgram, SerialCallerLogsOn) {
  WriteBoard();
  std::string line = board + "/com1", peerPath = board + "/peer";
  ChildProcess socat;
  ASSERT_TRUE(socat.Start({"/usr/bin/socat", "pty,raw,echo=0,link=" + line, "pty,raw,echo=0,link=" + peerPath},
                          board, {}, board + "/socat.out"));
  for (int i = 0; i < 400 && !std::filesystem::exists(peerPath); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  int peer = ::open(peerPath.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
  ASSERT_GE(peer, 0);
  ChildProcess serialNode;
  ASSERT_TRUE(serialNode.Start({kNodeBinary, "--serial", line, "--no-modem-lines", "--node", "2", "--no-monitor"},
                               board, {}, board + "/serial.out"));
  std::string got;
  auto expect = [&](const std::string& text) {
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(15);
    while (got.find(text) == std::string::npos && std::chrono::steady_clock::now() < until) {
      pollfd p{peer, POLLIN, 0};
      if (::poll(&p, 1, 100) <= 0) continue;
      char buf[512];
      ssize_t n = ::read(peer, buf, sizeof buf);
      if (n > 0) got.append(buf, size_t(n));
    }
    return got.find(text) != std::string::npos;
  };
  ASSERT_TRUE(expect("node 2\r\n\r\nPlease enter your full name: ")) << got << ReadText(board + "/serial.out");
  EXPECT_EQ(got.find('\xFF'), std::string::npos);  // no telnet commands on a serial line
  ASSERT_EQ(::write(peer, "John Doe\r", 9), 9);
  ASSERT_TRUE(expect("Password: "));
  ASSERT_EQ(::write(peer, "secret\r", 7), 7);
  EXPECT_TRUE(expect("Goodbye")) << got;
  EXPECT_EQ(serialNode.Wait(15000), 0);
  EXPECT_NE(Log(2).find("John Doe logged on to node 2"), std::string::npos);
  ::close(peer);
}

TEST_F(NodeProgram, MissingSerialDeviceIsRefused) {
  WriteBoard();
  ChildProcess serialNode;
  ASSERT_TRUE(serialNode.Start({kNodeBinary, "--serial", board + "/nothing", "--no-monitor"}, board, {},
                               board + "/serial.out"));
  EXPECT_NE(serialNode.Wait(15000), 0);
  EXPECT_NE(ReadText(board + "/serial.out").find("Unable to open communications port"), std::string::npos);
  EXPECT_NE(Log(1).find("Unable to open communications port"), std::string::npos);
}

// Real telnet clients (inetutils, and netkit as telnet-ssl) under tmux log in in character mode without local
// echo (the password shows as stars only).
TEST_F(NodeProgram, RealTelnetClientsLogOn) {
  std::vector<std::string> clients;
  for (const char* c : {"/usr/bin/inetutils-telnet", "/usr/bin/telnet-ssl"})
    if (std::filesystem::exists(c)) clients.push_back(c);
  if (clients.empty() || !std::filesystem::exists("/usr/bin/tmux")) GTEST_SKIP() << "no telnet client or tmux";
  WriteBoard();
  StartNode();
  std::vector<std::string> argv{PythonBinary(), std::string(ORV_SOURCE_DIR) + "/apps/node/tests/telnet_clients.py",
                                std::to_string(port)};
  argv.insert(argv.end(), clients.begin(), clients.end());
  EXPECT_EQ(RunToEnd(argv, board, {}, board + "/clients.out", 120000), 0) << ReadText(board + "/clients.out");
}
