// A small board for the node-monitor tests: one node with a monitor port,
// its caller John Doe logged on over telnet, and tessik under tmux
// attached to the node (monitor password TIGER, link password NODEPW).
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "monitor/tests/tmuxsession.h"
#include "testsupport/boardwriter.h"
#include "testsupport/childproc.h"
#include "testsupport/ports.h"

namespace orv::test {

inline const std::string kMonitoredNodeBinary = std::string(ORV_BINARY_DIR) + "/apps/node/orvane-node";
inline const std::string kTessikBinary = std::string(ORV_BINARY_DIR) + "/apps/tessik/tessik";

// limits.ra: every caller's daily time unlimited (a node cannot run without it).
inline void WriteUnlimitedLimits(const std::string& board) {
  std::string limits;
  for (uint16_t level : {10, 100, 255}) {
    std::string rec(80, '\0');
    rec[0] = char(level);
    rec[2] = char(0xFF);
    rec[3] = char(0x7F);  // 32767
    limits += rec;
  }
  std::ofstream(board + "/limits.ra", std::ios::binary) << limits;
}

// The board: its directories in `board`, the two passwords, John Doe
// ("secret", security 100); `edit` adds to it before it is written.
inline ::testing::AssertionResult WriteMonitoredBoard(const std::string& board, const std::string& systemName,
                                                      const std::function<void(BoardWriter&)>& edit = nullptr) {
  BoardWriter w(board);
  auto& cfg = w.Config();
  cfg.systemName = systemName;
  cfg.msgBaseDir = board + "/";
  cfg.systemDir = board + "/";
  cfg.semaphoreDir = board + "/";
  cfg.textFileDir = board + "/text/";
  cfg.logFileName = "node*N.log";
  cfg.monitorPassword = "TIGER";
  cfg.monitorLinkPassword = "NODEPW";
  cfg.orvLogFileName = board + "/tessik.log";
  if (edit) edit(w);
  std::string err;
  if (!w.Write(&err)) return ::testing::AssertionFailure() << err;
  std::filesystem::create_directories(board + "/text");
  WriteUnlimitedLimits(board);
  return ::testing::AssertionSuccess();
}

// Starts node 1 with its monitor link on startPort + 1; `port` gets the
// telnet port it listens on.
inline ::testing::AssertionResult StartMonitoredNode(ChildProcess& node, const std::string& board, int startPort,
                                                     const std::vector<std::string>& extra, int& port,
                                                     const std::string& nodes = "1-1") {
  std::vector<std::string> argv = {kMonitoredNodeBinary, "--port", "0", "--port-file", board + "/port.txt",
                                   "--nodes", nodes, "--monitor-port", std::to_string(startPort)};
  argv.insert(argv.end(), extra.begin(), extra.end());
  if (!node.Start(argv, board, {}, board + "/node.out")) return ::testing::AssertionFailure() << "no node";
  port = 0;
  for (int i = 0; i < 400 && port == 0; ++i) {
    std::ifstream in(board + "/port.txt");
    if (!(in >> port)) port = 0;
    if (port == 0) std::this_thread::sleep_for(std::chrono::milliseconds(25));
  }
  if (port == 0) return ::testing::AssertionFailure() << ReadText(board + "/node.out");
  return ::testing::AssertionSuccess();
}

// tessik logs on with the monitor password, takes the start port and
// attaches to node 1 with the link password, once `listed` (a caller's
// name) shows in its node list.
inline ::testing::AssertionResult AttachTessik(TmuxSession& t, int startPort, const std::string& monitorPassword = "tiger",
                                               const std::string& linkPassword = "NODEPW",
                                               const std::string& listed = "John Doe") {
  auto fail = [&](const char* step) { return ::testing::AssertionFailure() << step << "\n" << t.Capture(); };
  if (!t.WaitFor(" Password ")) return fail("no password box");
  t.Type(monitorPassword);
  t.Keys("Enter");
  if (!t.WaitFor("Nodes available")) return fail("no node list");
  t.Keys("M-p");
  if (!t.WaitFor("TCP/IP start port: ")) return fail("no start port question");
  t.Type(std::to_string(startPort));
  t.Keys("Enter");
  if (!t.WaitFor(listed)) return fail("the caller is not listed");
  t.Keys("M-t");
  if (!t.WaitFor("Password: ")) return fail("no link password question");
  t.Type(linkPassword);
  t.Keys("Enter");
  return ::testing::AssertionSuccess();
}

}  // namespace orv::test
