// The user editor on a live call: the operator attaches to the node with
// tessik, opens the caller's record with ALT-E and changes it from the
// monitor; the caller sees none of it, and users.bbs holds the answer.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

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

// A screen line as characters (UTF-8 decoded), so columns count glyphs.
std::u32string Glyphs(const std::string& s) {
  std::u32string out;
  for (std::size_t i = 0; i < s.size();) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    int n = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
    char32_t v = n == 1 ? c : n == 2 ? (c & 0x1F) : n == 3 ? (c & 0x0F) : (c & 0x07);
    for (int k = 1; k < n && i + std::size_t(k) < s.size(); ++k) v = (v << 6) | (s[i + std::size_t(k)] & 0x3F);
    out += v;
    i += std::size_t(n);
  }
  return out;
}

// The text at 1-based column `col` of the line, `len` glyphs, with the
// shade glyph as '#'.
std::string At(const std::string& line, int col, int len) {
  const std::u32string g = Glyphs(line);
  std::string out;
  for (int i = 0; i < len && std::size_t(col - 1 + i) < g.size(); ++i) {
    const char32_t c = g[std::size_t(col - 1 + i)];
    out += c == U'\u2591' ? '#' : c < 0x80 ? char(c) : '?';
  }
  return out;
}

// Security level of users.bbs record 0 (offset 450 of 1016 bytes).
int StoredSecurity(const std::string& board) {
  std::ifstream in(board + "/users.bbs", std::ios::binary);
  std::string rec(1016, '\0');
  if (!in.read(rec.data(), 1016)) return -1;
  return static_cast<unsigned char>(rec[450]) | static_cast<unsigned char>(rec[451]) << 8;
}

}  // namespace

TEST(NodeUserEditor, OperatorEditsTheCallerFromTheMonitor) {
  if (!std::filesystem::exists("/usr/bin/tmux")) GTEST_SKIP() << "no tmux";
  TempDir dir;
  const std::string board = dir.path().string();
  ASSERT_TRUE(WriteMonitoredBoard(board, "Editor Board", [](BoardWriter& w) {
    w.AddUser({.name = "John Doe", .password = "secret", .security = 100, .location = "Springfield"});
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
  ASSERT_TRUE(t.WaitFor("Password: ******", 15000)) << t.Capture();

  // ALT-E: the keyboard password first (the board's monitor password),
  // then the form in the mirror, field by field where it belongs.
  t.Keys("M-e");
  ASSERT_TRUE(t.WaitFor(" Password ", 15000)) << t.Capture();
  t.Type("tiger");
  t.Keys("Enter");
  if (t.WaitFor("Remove password lock", 3000)) t.Type("n");
  ASSERT_TRUE(t.WaitFor("(TAB) Next field", 15000)) << t.Capture();
  const std::string name = t.LineWith("Name :");
  EXPECT_EQ(At(name, 6, 16), "Name : John Doe#") << name;
  const std::string sec = t.LineWith("Security :");
  EXPECT_EQ(At(sec, 2, 16), "Security : 100##") << sec;
  const std::string pw = t.LineWith("Password :");
  EXPECT_EQ(At(pw, 2, 26), "Password : Not visible####") << pw;
  EXPECT_EQ(At(t.LineWith("(TAB) Next field"), 9, 16), "(TAB) Next field");
  EXPECT_NE(t.Capture().find("Edit user"), std::string::npos);

  // Shift-Tab on the name is the language (47), Tab there the name again.
  t.Keys("BTab");
  t.Type("3");
  ASSERT_TRUE(t.WaitFor("Language : 3", 15000)) << t.Capture();
  t.Keys("Tab");
  // Down to the security level, 77, then out; tessik asks about its own
  // session first (no), the node about the record (yes).
  t.Keys("Tab");
  t.Keys("Tab");
  t.Keys("Tab");
  t.Keys("Tab");
  t.Type("77");
  t.Keys("Enter");
  ASSERT_TRUE(t.WaitFor("Security : 77", 15000)) << t.Capture();
  t.Keys("Escape");
  ASSERT_TRUE(t.WaitFor("Terminate session?")) << t.Capture();
  t.Type("n");
  ASSERT_TRUE(t.WaitFor("Save changes (Y/n) ?", 15000)) << t.Capture();
  t.Type("y");
  ASSERT_TRUE(t.WaitGone("(TAB) Next field", 15000)) << t.Capture();

  // The caller saw nothing of it; the end of the call writes the record.
  EXPECT_EQ(caller.All().find("Edit user"), std::string::npos);
  EXPECT_EQ(caller.All().find("Security"), std::string::npos);
  caller.Close();
  int stored = -1;
  for (int i = 0; i < 300 && stored != 77; ++i) {
    stored = StoredSecurity(board);
    if (stored != 77) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  EXPECT_EQ(stored, 77) << ReadText(board + "/node1.log");
  t.Keys("Escape");
}
