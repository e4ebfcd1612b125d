// Downloads and uploads on the demo board over telnet, with lrzsz at the
// caller's end behind a telnet layer: the caller tags two files in the file
// list, downloads them by Zmodem (rz), and uploads by Zmodem (sz), Ymodem
// (sb) and Xmodem (sx, the name typed at the board's question).
// Checked: the bytes on both ends, the log lines, the caller's counters,
// the tag list emptied, the upload in the upload area.
#include <gtest/gtest.h>

#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cctype>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "demonode.h"
#include "telnetpeer.h"
#include "testsupport/childproc.h"
#include "testsupport/line/lrzsz.h"
#include "testsupport/line/telnetshim.h"
#include "testsupport/ports.h"
#include "testsupport/tempdir.h"

using namespace orv::test;

namespace {

namespace fs = std::filesystem;

// A telnet caller whose line can be handed to a transfer program for a
// while: the program's bytes go through a telnet layer of their own.
class Caller {
 public:
  explicit Caller(int port) : fd_(ConnectLoopback(port)) {}
  ~Caller() {
    if (fd_ >= 0) ::close(fd_);
  }
  bool Connected() const { return fd_ >= 0; }
  void Send(const std::string& s) { (void)::send(fd_, s.data(), s.size(), MSG_NOSIGNAL); }
  bool Expect(const std::string& text, int ms = 20000) {
    auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (got_.find(text, seen_) == std::string::npos) {
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
      if (left.count() <= 0 || eof_) return false;
      pollfd p{fd_, POLLIN, 0};
      if (::poll(&p, 1, int(left.count())) <= 0) return false;
      char buf[4096];
      ssize_t n = ::recv(fd_, buf, sizeof buf, 0);
      if (n <= 0) {
        eof_ = true;
        return false;
      }
      got_.append(buf, size_t(n));
    }
    seen_ = got_.find(text, seen_) + text.size();
    return true;
  }
  bool ExpectEof(int ms = 20000) {
    while (!eof_)
      if (!Expect(std::string("\x01\x02never\x03", 8), ms) && !eof_) return false;
    return true;
  }
  // Runs an lrzsz program on the line until it ends; its exit status.
  int Transfer(const std::vector<std::string>& argv, const std::string& dir) {
    LrzszPeer peer;
    if (!peer.Start(argv, dir, dir + "/lrzsz.err", 120000)) return -1;
    int status;
    {
      TelnetShim shim(::dup(fd_), peer.TakeLineFd(), true);
      status = peer.Wait(120000);
      shim.Join(5000);
      // The node's text that came before the program's end was noticed
      // went the program's way: it is read from the trace.
      seen_ = got_.size();
      got_ += shim.ToPlain();
    }
    return status;
  }
  // The board's "start your upload now" line in full: a sender started
  // before its end would take the 'C' of "Ctrl-X" for a receiver asking
  // for Xmodem or Ymodem with CRC.
  bool ExpectUploadStart() { return Expect("Start your upload now") && Expect("aborts).\r\n"); }
  const std::string& All() const { return got_; }

 private:
  int fd_;
  bool eof_ = false;
  std::string got_;
  size_t seen_ = 0;
};

int32_t UserField(const std::string& board, size_t offset) {
  std::ifstream in(board + "/msgbase/users.bbs", std::ios::binary);
  std::string rec(1016, '\0');
  in.read(rec.data(), 1016);
  int32_t v;
  std::memcpy(&v, rec.data() + offset, 4);
  return v;
}

TEST(NodeTransfers, ZmodemDownloadAndUploadsByThreeProtocolsWithLrzsz) {
  if (!LrzszInstalled()) GTEST_SKIP() << "lrzsz is not installed";
  DemoNode demo;
  ASSERT_TRUE(demo.Start()) << demo.Why();
  const int32_t downloadsBefore = UserField(demo.board, 464);
  Caller caller(demo.port);
  ASSERT_TRUE(LogOnToMenu(caller, "John Doe", "secret")) << caller.All();
  caller.Send("D");
  ASSERT_TRUE(caller.Expect("Downloads and uploads")) << caller.All();
  ASSERT_TRUE(caller.Expect("Your choice: ")) << caller.All();

  // Tag files 2 and 3 of the list.
  caller.Send("L");
  ASSERT_TRUE(caller.Expect("ORVANE.NFO")) << caller.All();
  ASSERT_TRUE(caller.Expect("to continue")) << caller.All();
  caller.Send("T");
  ASSERT_TRUE(caller.Expect("Tag which files")) << caller.All();
  caller.Send("2 3\r");
  ASSERT_TRUE(caller.Expect("to continue")) << caller.All();
  caller.Send("\r");
  ASSERT_TRUE(caller.Expect("Your choice: ")) << caller.All();

  // Download: no description list, Zmodem chosen, Enter starts.
  caller.Send("D");
  ASSERT_TRUE(caller.Expect("to go on")) << caller.All();  // the tagged files
  caller.Send("\r");
  ASSERT_TRUE(caller.Expect("FILE_ID")) << caller.All();
  caller.Send("N");
  ASSERT_TRUE(caller.Expect("Zmodem")) << caller.All();
  caller.Send("Z");
  ASSERT_TRUE(caller.Expect("Enter")) << caller.All();
  caller.Send("\r");
  ASSERT_TRUE(caller.Expect("[Enter] Start")) << caller.All();
  caller.Send("\r");
  ASSERT_TRUE(caller.Expect("Start your download now")) << caller.All();
  TempDir got;
  EXPECT_EQ(caller.Transfer({"rz", "-b"}, got.Str()), 0) << ReadText(got.Str() + "/lrzsz.err");
  // rz writes an all-capitals name in small letters.
  for (const char* name : {"bytes.bin", "orvane.nfo"}) {
    SCOPED_TRACE(name);
    std::string upper = name;
    for (char& c : upper) c = char(std::toupper(static_cast<unsigned char>(c)));
    EXPECT_EQ(ReadText(got.Str() + "/" + name), ReadText(demo.board + "/dl/" + upper));
  }
  EXPECT_FALSE(fs::exists(got.Str() + "/readme.txt"));
  ASSERT_TRUE(caller.Expect("2 files sent")) << caller.All();
  caller.Send("\r");
  ASSERT_TRUE(caller.Expect("Your choice: ")) << caller.All();

  // Upload by Zmodem into the upload area.
  TempDir src;
  std::string body;
  for (int i = 0; i < 5000; ++i) body += char((i * 31) & 0xFF);
  std::ofstream(src.Str() + "/MYFILE.BIN", std::ios::binary) << body;
  caller.Send("U");
  ASSERT_TRUE(caller.Expect("[Enter] Start")) << caller.All();
  caller.Send("\r");
  ASSERT_TRUE(caller.ExpectUploadStart()) << caller.All();
  EXPECT_EQ(caller.Transfer({"sz", "-b", "MYFILE.BIN"}, src.Str()), 0) << ReadText(src.Str() + "/lrzsz.err");
  // The description makes the file's record. Its Enter waits for the
  // board's prompt: sent earlier, it could reach the protocol instead.
  ASSERT_TRUE(caller.Expect("describe each file")) << caller.All();
  caller.Send("\r");
  ASSERT_TRUE(caller.Expect("Description of")) << caller.All();
  caller.Send("A file from the test caller\r");
  ASSERT_TRUE(caller.Expect("1 file uploaded")) << caller.All();
  caller.Send("\r");
  ASSERT_TRUE(caller.Expect("Your choice: ")) << caller.All();
  EXPECT_EQ(ReadText(demo.board + "/ul/MYFILE.BIN"), body);

  // Ymodem (sb) and Xmodem (sx, the name typed at the board's question).
  struct Other {
    char key;
    std::string program, name, typed;
  };
  const std::string block(4096, '\xFF');
  for (const Other& o : {Other{'Y', "sb", "YMODEM.BIN", ""}, Other{'X', "sx", "XSRC.BIN", "typed.bin"}}) {
    SCOPED_TRACE(o.program);
    std::ofstream(src.Str() + "/" + o.name, std::ios::binary) << block;
    caller.Send("P");
    ASSERT_TRUE(caller.Expect("Zmodem")) << caller.All();
    caller.Send(std::string(1, o.key));
    ASSERT_TRUE(caller.Expect("Enter")) << caller.All();
    caller.Send("\r");
    ASSERT_TRUE(caller.Expect("Your choice: ")) << caller.All();
    caller.Send("U");
    ASSERT_TRUE(caller.Expect("[Enter] Start")) << caller.All();
    caller.Send("\r");
    std::vector<std::string> argv = {o.program, o.name};
    if (o.key == 'Y') argv.insert(argv.begin() + 1, "-k");
    if (!o.typed.empty()) {
      // The receiver asks first: sx is on the line before the board starts,
      // so it sees the first 'C' (the board's text before it is ignored).
      ASSERT_TRUE(caller.Expect("File(s): ")) << caller.All();
      caller.Send(o.typed + "\r");
      EXPECT_EQ(caller.Transfer(argv, src.Str()), 0) << ReadText(src.Str() + "/lrzsz.err");
      EXPECT_TRUE(caller.Expect("Start your upload now")) << caller.All();
    } else {
      ASSERT_TRUE(caller.ExpectUploadStart()) << caller.All();
      EXPECT_EQ(caller.Transfer(argv, src.Str()), 0) << ReadText(src.Str() + "/lrzsz.err");
    }
    ASSERT_TRUE(caller.Expect("describe each file")) << caller.All();
    caller.Send("\r");
    ASSERT_TRUE(caller.Expect("Description of")) << caller.All();
    caller.Send("Sent by " + o.program + "\r");
    ASSERT_TRUE(caller.Expect("1 file uploaded")) << caller.All();
    caller.Send("\r");
    ASSERT_TRUE(caller.Expect("Your choice: ")) << caller.All();
    // Received under the cleaned name as sent (Ymodem) or as typed (Xmodem).
    EXPECT_EQ(ReadText(demo.board + "/ul/" + (o.typed.empty() ? o.name : o.typed)), block);
  }

  caller.Send("Q");
  ASSERT_TRUE(caller.Expect("Your choice: ")) << caller.All();
  caller.Send("G");
  EXPECT_TRUE(caller.ExpectEof()) << caller.All();
  demo.node.Signal(SIGTERM);
  EXPECT_EQ(demo.node.Wait(15000), 0) << ReadText(demo.board + "/node.out");

  const std::string log = ReadText(demo.board + "/node1.log");
  EXPECT_NE(log.find("Download [Zmodem]: BYTES.BIN"), std::string::npos) << log;
  EXPECT_NE(log.find("Download [Zmodem]: ORVANE.NFO"), std::string::npos) << log;
  EXPECT_NE(log.find("Upload [Zmodem] MYFILE.BIN"), std::string::npos) << log;
  EXPECT_NE(log.find("(5000 bytes, 4k)"), std::string::npos) << log;
  EXPECT_NE(log.find("Upload [Ymodem] YMODEM.BIN"), std::string::npos) << log;
  EXPECT_NE(log.find("Upload [Xmodem] typed.bin"), std::string::npos) << log;
  EXPECT_EQ(UserField(demo.board, 464), downloadsBefore + 2);
  // The upload's record in the upload area's database, with its description.
  EXPECT_NE(ReadText(demo.board + "/fdb/HDR/fdb21.hdr").find("MYFILE.BIN"), std::string::npos);
  EXPECT_NE(ReadText(demo.board + "/fdb/TXT/fdb21.txt").find("A file from the test caller"), std::string::npos);
  // Nothing is left tagged, and the staging directory is empty.
  EXPECT_EQ(fs::file_size(demo.board + "/work/node1/taglist.ra"), 0u);
  EXPECT_TRUE(fs::is_empty(demo.board + "/work/node1/UPSTAGE.1"));
}

// The demo's external protocols (lrzsz's own programs behind the node's
// telnet relay), each way: the program's 0xFF bytes reach the caller
// doubled, and the caller's doubled 0xFF reach the program as one.
TEST(NodeTransfers, ExternalLrzszOverTelnetBothWays) {
  if (!LrzszInstalled()) GTEST_SKIP() << "lrzsz is not installed";
  DemoNode demo;
  ASSERT_TRUE(demo.Start()) << demo.Why();
  Caller caller(demo.port);
  ASSERT_TRUE(LogOnToMenu(caller, "John Doe", "secret")) << caller.All();
  const std::string sent = ReadText(demo.board + "/dl/BYTES.BIN");
  ASSERT_NE(sent.find(std::string("\xFF\xFF\r\0\r\0", 6)), std::string::npos);
  // Zmodem's sz -e escapes the control characters, so the file's own CR NUL
  // pairs are not a telnet caller's Enter. Ymodem has no escapes: the caller
  // sends CR NUL only as its telnet layer's bare CR, so its file has none.
  std::string withCrNul = sent.substr(0, 3000) + std::string(600, '\xFF') + std::string("\r\0\xFF\r\0", 5);
  std::string withoutCrNul = withCrNul;
  for (std::size_t at; (at = withoutCrNul.find(std::string("\r\0", 2))) != std::string::npos;)
    withoutCrNul[at + 1] = '\n';
  struct Row {
    char key;
    std::string protocol;
    std::vector<std::string> receive, send;
    std::string upload, body;
    // What the board's receiver sends first, waited for before the sender
    // starts (as a terminal's automatic upload would): sz -e answers a
    // ZRINIT that was already waiting for it with a second ZSINIT and then
    // counts the file as skipped.
    std::string receiverReady;
  };
  const Row rows[] = {
      {'L', "Lrzsz Zmodem", {"rz", "-b"}, {"sz", "-b", "-e"}, "EXTUP.BIN", withCrNul, "**\x18" "B01"},
      {'B', "Lrzsz Ymodem", {"rb", "-b"}, {"sb", "-b"}, "EXTYUP.BIN", withoutCrNul, ""},
  };
  caller.Send("D");
  ASSERT_TRUE(caller.Expect("Your choice: ")) << caller.All();
  for (const Row& r : rows) {
    SCOPED_TRACE(r.protocol);
    caller.Send("P");
    ASSERT_TRUE(caller.Expect(r.protocol)) << caller.All();
    caller.Send(std::string(1, r.key));
    ASSERT_TRUE(caller.Expect("Enter")) << caller.All();
    caller.Send("\r");
    ASSERT_TRUE(caller.Expect("Your choice: ")) << caller.All();
    caller.Send("L");
    ASSERT_TRUE(caller.Expect("to continue")) << caller.All();
    caller.Send("T");
    ASSERT_TRUE(caller.Expect("Tag which files")) << caller.All();
    caller.Send("2\r");  // BYTES.BIN: runs of 0xFF and CR NUL pairs among its bytes
    ASSERT_TRUE(caller.Expect("to continue")) << caller.All();
    caller.Send("\r");
    ASSERT_TRUE(caller.Expect("Your choice: ")) << caller.All();

    caller.Send("D");
    ASSERT_TRUE(caller.Expect("to go on")) << caller.All();
    caller.Send("\r");
    ASSERT_TRUE(caller.Expect("FILE_ID")) << caller.All();
    caller.Send("N");
    ASSERT_TRUE(caller.Expect("Protocol: " + r.protocol)) << caller.All();
    ASSERT_TRUE(caller.Expect("[Enter] Start")) << caller.All();
    caller.Send("\r");
    TempDir got;
    EXPECT_EQ(caller.Transfer(r.receive, got.Str()), 0)
        << ReadText(got.Str() + "/lrzsz.err") << ReadText(demo.board + "/node1.log") << ReadText(demo.board + "/node.out");
    // The script hands the sender the name as it stands, so it keeps its capitals.
    EXPECT_TRUE(ReadText(got.Str() + "/BYTES.BIN") == sent);
    ASSERT_TRUE(caller.Expect("1 file sent")) << caller.All();
    caller.Send("\r");
    ASSERT_TRUE(caller.Expect("Your choice: ")) << caller.All();

    // Upload with the same protocol; its 0xFF go out raw and are doubled by
    // the caller's telnet layer.
    TempDir src;
    std::ofstream(src.Str() + "/" + r.upload, std::ios::binary) << r.body;
    caller.Send("U");
    ASSERT_TRUE(caller.Expect("[Enter] Start")) << caller.All();
    caller.Send("\r");
    std::vector<std::string> argv = r.send;
    argv.push_back(r.upload);
    ASSERT_TRUE(caller.ExpectUploadStart()) << caller.All();
    // The header in full, up to its closing XON.
    if (!r.receiverReady.empty()) {
      ASSERT_TRUE(caller.Expect(r.receiverReady) && caller.Expect("\x11")) << caller.All();
    }
    EXPECT_EQ(caller.Transfer(argv, src.Str()), 0)
        << ReadText(src.Str() + "/lrzsz.err") << ReadText(demo.board + "/node.out");
    ASSERT_TRUE(caller.Expect("describe each file")) << caller.All();
    caller.Send("\r");
    ASSERT_TRUE(caller.Expect("Description of"))
        << caller.All() << ReadText(src.Str() + "/lrzsz.err") << ReadText(demo.board + "/node1.log")
        << ReadText(demo.board + "/node.out");
    caller.Send("Sent through the relay\r");
    ASSERT_TRUE(caller.Expect("1 file uploaded")) << caller.All();
    EXPECT_TRUE(ReadText(demo.board + "/ul/" + r.upload) == r.body);
    caller.Send("\r");
    ASSERT_TRUE(caller.Expect("Your choice: ")) << caller.All();
  }
  caller.Send("Q");
  ASSERT_TRUE(caller.Expect("Your choice: ")) << caller.All();
  caller.Send("G");
  EXPECT_TRUE(caller.ExpectEof()) << caller.All();
  demo.node.Signal(SIGTERM);
  EXPECT_EQ(demo.node.Wait(15000), 0) << ReadText(demo.board + "/node.out");
  const std::string log = ReadText(demo.board + "/node1.log");
  for (const Row& r : rows) {
    EXPECT_NE(log.find("Download [" + r.protocol + "]: BYTES.BIN"), std::string::npos) << log;
    EXPECT_NE(log.find(r.upload), std::string::npos) << log;
  }
}

}  // namespace
