// The serial line over a socat pseudo-terminal pair: the line's end is
// mapped to COM1, the test works on the peer end and reads the settings
// back with stty.
#include "comm/serialcom.h"

#include <fcntl.h>
#include <termios.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "platform/serial.h"
#include "testsupport/childproc.h"
#include "testsupport/tempdir.h"

using namespace orv;
using namespace orv::test;

namespace {

class SerialLine : public ::testing::Test {
 protected:
  void SetUp() override {
    line = (dir / "com1").string();
    peerPath = (dir / "peer").string();
    ASSERT_TRUE(socat.Start({"/usr/bin/socat", "pty,raw,echo=0,link=" + line, "pty,raw,echo=0,link=" + peerPath},
                            dir.path().string(), {}, (dir / "socat.out").string()));
    // The links appear some time after socat has started, so both are waited for, up to 400 x 10
    // ms = 4 seconds.
    for (int i = 0; i < 400 && !(std::filesystem::exists(line) && std::filesystem::exists(peerPath)); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_TRUE(std::filesystem::exists(line));
    // O_NOCTTY keeps the terminal from becoming the test's controlling one, and O_NONBLOCK keeps
    // ReadPeer inside its time limit.
    peer = ::open(peerPath.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    ASSERT_GE(peer, 0);
    SetSerialDevicePath(1, line);
    SetSerialNoModemLines(true);
  }
  // peer is -1 when the setup stopped early or a test closed it. The modem line setting is global
  // and would otherwise reach later tests.
  void TearDown() override {
    if (peer >= 0) ::close(peer);
    SetSerialNoModemLines(false);
  }
  std::string Stty() {
    std::string out = (dir / "stty.out").string();
    RunToEnd({"/bin/stty", "-a", "-F", line}, dir.path().string(), {}, out, 10000);
    // The spaces at both ends and in place of newlines and semicolons give each word a space on
    // either side, which Has relies on.
    std::string text = " " + ReadText(out) + " ";
    for (char& c : text)
      if (c == '\n' || c == ';') c = ' ';
    return text;
  }
  // Polls in steps of 100 ms so that the deadline is checked again; at the deadline it returns
  // what has come, which may be less than want.
  std::string ReadPeer(size_t want, int ms = 5000) {
    std::string got;
    auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (got.size() < want && std::chrono::steady_clock::now() < until) {
      pollfd p{peer, POLLIN, 0};
      if (::poll(&p, 1, 100) <= 0) continue;
      char buf[256];
      ssize_t n = ::read(peer, buf, sizeof buf);
      if (n > 0) got.append(buf, size_t(n));
    }
    return got;
  }
  // Declared before socat, so the directory is destroyed after the child process object that works
  // in it.
  TempDir dir;
  ChildProcess socat;
  std::string line, peerPath;
  int peer = -1;
};

// Matches whole words: "cstopb" is not found in "-cstopb".
bool Has(const std::string& stty, const std::string& word) {
  return stty.find(" " + word + " ") != std::string::npos;
}

}  // namespace

TEST_F(SerialLine, SettingsReachTheDevice) {
  SerialComObj com;
  ASSERT_TRUE(com.Open(1));
  // A stop bit count of 3 leaves cstopb off, as 1 does. The size and parity words prove little
  // here, since a pseudo terminal shows cs8 and -parenb whatever was asked.
  com.SetLine(38400, 'X', 6, 3);
  std::string s = Stty();
  EXPECT_NE(s.find("speed 38400 baud"), std::string::npos) << s;
  EXPECT_TRUE(Has(s, "cs8") && Has(s, "-parenb") && Has(s, "-cstopb")) << s;
  EXPECT_EQ(com.GetBpsRate(), 38400);

  com.SetLine(9600, 'E', 7, 2);
  s = Stty();
  // A pseudo terminal keeps the rate and the stop bits; character size and
  // parity are checked on the flags below.
  EXPECT_TRUE(Has(s, "cstopb")) << s;
  EXPECT_NE(s.find("speed 9600 baud"), std::string::npos) << s;

  // With the three flags off the device still has crtscts set; the first flag adds ixon and ixoff.
  com.SetFlowControl(false, false, false);
  s = Stty();
  EXPECT_TRUE(Has(s, "crtscts") && Has(s, "-ixon") && Has(s, "-ixoff")) << s;
  com.SetFlowControl(true, false, false);
  s = Stty();
  EXPECT_TRUE(Has(s, "ixon") && Has(s, "ixoff")) << s;
  com.Close();
}

// The starting flags hold another size, parity and two stop bits, so a case passes just when old
// bits are removed as well as new ones set. CREAD is not a line setting and must survive.
TEST(SerialFlags, LineSettingsAsTermiosFlags) {
  const struct {
    int data;
    char parity;
    int stop;
    unsigned set, clear;
  } cases[] = {
      {8, 'N', 1, CS8, PARENB | CSTOPB},
      {7, 'E', 2, CS7 | PARENB | CSTOPB, PARODD | CMSPAR},
      {7, 'O', 1, CS7 | PARENB | PARODD, CSTOPB | CMSPAR},
      {8, 'M', 1, CS8 | PARENB | PARODD | CMSPAR, CSTOPB},
      {5, 'S', 2, CS5 | PARENB | CMSPAR | CSTOPB, PARODD},
  };
  for (const auto& c : cases) {
    unsigned f = platform::SerialLineFlags(CS6 | PARENB | PARODD | CSTOPB | CREAD, c.data, c.parity, c.stop);
    // The size is a field of several bits, so it is compared as a whole and apart from the single
    // flags.
    EXPECT_EQ(f & CSIZE, c.set & CSIZE) << c.parity;
    EXPECT_EQ(f & (c.set & ~CSIZE), c.set & ~CSIZE) << c.parity;
    EXPECT_EQ(f & c.clear, 0u) << c.parity;
    EXPECT_TRUE(f & CREAD);
  }
}

TEST_F(SerialLine, BytesBothWaysUnchanged) {
  SerialComObj com;
  ASSERT_TRUE(com.Open(1));
  EXPECT_TRUE(com.Carrier());  // no modem lines: carrier present
  // 0xFF, NUL and XON (0x11) are the bytes that telnet doubling, string handling or flow control
  // would alter. The length is given because the text holds a NUL.
  std::string out("A\xFF\x00\x11Z", 5);
  int32_t written = 0;
  com.WriteBlock(out.data(), int32_t(out.size()), written);
  EXPECT_EQ(written, 5);
  EXPECT_EQ(ReadPeer(5), out);
  // The literal is split because b, a and c are hex digits and would be read into the escape.
  ASSERT_EQ(::write(peer, "\xFF" "back", 5), 5);
  ASSERT_TRUE(com.WaitCharAvailable(5000));
  char buf[8] = {};
  int32_t got = 0;
  // The bytes may arrive in pieces, so reads are added up, with at most 50 waits of 100 ms.
  for (int i = 0; i < 50 && got < 5; ++i) {
    int32_t n = 0;
    com.WaitCharAvailable(100);
    com.ReadBlock(buf + got, 5 - got, n);
    got += n;
  }
  EXPECT_EQ(std::string(buf, size_t(got)), std::string("\xFF" "back"));
  com.Close();
  EXPECT_EQ(com.GetHandle(), -1);
}

// A device that is missing or already in use is refused without threads
// left behind; the same object opens a good port afterwards.
TEST_F(SerialLine, FailedOpensLeaveNothingRunning) {
  SetSerialDevicePath(2, (dir / "missing").string());
  SerialComObj com;
  EXPECT_FALSE(com.Open(2));
  EXPECT_FALSE(com.OpenOk());
  EXPECT_FALSE(com.Running());
  EXPECT_EQ(com.GetHandle(), -1);

  // While first holds the port, second is refused with error 32. It has to be closed before com,
  // whose earlier open failed, can take the same port.
  SerialComObj first;
  ASSERT_TRUE(first.Open(1));
  SerialComObj second;
  EXPECT_FALSE(second.Open(1));  // busy
  EXPECT_EQ(second.OpenError(), 32);
  EXPECT_FALSE(second.Running());
  first.Close();

  EXPECT_TRUE(com.Open(1));
  EXPECT_TRUE(com.Running());
  com.Close();
}

TEST_F(SerialLine, CarrierFollowsTheDevice) {
  SetSerialNoModemLines(false);
  SerialComObj com;
  ASSERT_TRUE(com.Open(1));
  // A pseudo terminal has no modem lines: without the setting no carrier.
  EXPECT_FALSE(com.Carrier());
  // The setting acts on a line that is already open.
  SetSerialNoModemLines(true);
  EXPECT_TRUE(com.Carrier());
  // The peer end going away is a hang-up.
  ::close(peer);
  // Keeps TearDown from closing the descriptor a second time.
  peer = -1;
  socat.Signal(SIGTERM);
  if (socat.Wait(5000) < 0) {
    socat.Signal(SIGKILL);
    socat.Wait(5000);
  }
  // The hang-up takes time to be noticed, so up to 800 x 25 ms = 20 seconds are allowed. It ends
  // the carrier even though the setting above reports one on a line without modem lines.
  for (int i = 0; i < 800 && com.Carrier(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(25));
  EXPECT_FALSE(com.Carrier());
  com.Close();
}
