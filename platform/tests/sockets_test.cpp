// The platform socket calls: error numbers, no SIGPIPE, non-blocking
// accepts, poll() waits on high descriptors and the wake event.
#include "platform/sockets.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <thread>

namespace orv::platform {
namespace {

// A connected TCP pair over loopback: Client is the connecting end and Server the accepted one.
// Addresses are kept in network byte order.
struct Pair {
  int Listener = -1, Client = -1, Server = -1;
  Pair() {
    Listener = SysSocket(kAfInet, kSockStream, 0);
    SockAddrRecord a;
    a.Family = kAfInet;
    a.Address = htonl(INADDR_LOOPBACK);
    EXPECT_EQ(SysBind(Listener, a), 0);
    EXPECT_EQ(SysListen(Listener, 5), 0);
    // Reads the address back after the bind, so the connect below goes to the port the listener
    // really has.
    EXPECT_EQ(SysGetSockName(Listener, a), 0);
    Client = SysSocket(kAfInet, kSockStream, kIpProtoTcp);
    // The kernel completes the connection from the listen backlog before it is accepted, so one
    // thread can build both ends.
    EXPECT_EQ(SysConnect(Client, a), 0);
    SockAddrRecord peer;
    // Waits, with a limit, until a connection is there to be accepted.
    EXPECT_EQ(SysWaitReadable(Listener, 5000), 1);
    Server = SysAccept(Listener, &peer);
    EXPECT_GE(Server, 0);
    EXPECT_EQ(peer.Address, htonl(INADDR_LOOPBACK));
    EXPECT_EQ(peer.Family, kAfInet);
  }
  // A test that closes an end itself sets it to -1, so that a number possibly reused since then is
  // not closed here.
  ~Pair() {
    for (int fd : {Listener, Client, Server})
      if (fd >= 0) ::close(fd);
  }
};

TEST(PlatformSockets, AcceptedSocketIsNonBlocking) {
  Pair p;
  EXPECT_NE(::fcntl(p.Server, F_GETFL) & O_NONBLOCK, 0);
  char c;
  // Nothing has been sent yet, so a non-blocking receive must fail at once.
  EXPECT_EQ(SysRecv(p.Server, &c, 1), -1);
  EXPECT_EQ(LastSocketError(), kSockEWouldBlock);
  EXPECT_EQ(SysPeekNoWait(p.Client), -1);  // blocking socket, still no wait
  EXPECT_EQ(LastSocketError(), kSockEWouldBlock);
  EXPECT_EQ(SysSend(p.Client, "x", 1), 1);
  // The successful send has cleared the would-block error left by the peek.
  EXPECT_EQ(LastSocketError(), 0);
  EXPECT_EQ(SysWaitReadable(p.Server, 5000), 1);
  EXPECT_EQ(SysPeekNoWait(p.Server), 1);
}

TEST(PlatformSockets, SendToAClosedPeerFailsWithoutSigpipe) {
  Pair p;
  ::close(p.Server);
  p.Server = -1;
  // Starts at 0 to enter the loop, which gives the peer's reset time to arrive: up to 50 tries
  // with 10 ms between them, about half a second.
  long r = 0;
  // The first send may still be taken; later ones fail with EPIPE/ECONNRESET.
  for (int i = 0; i < 50 && r >= 0; ++i) {
    r = SysSend(p.Client, "data", 4);
    if (r >= 0) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_EQ(r, -1);
  int e = LastSocketError();
  // Which of the two errors comes depends on when the reset is noticed.
  EXPECT_TRUE(e == kSockEPipe || e == kSockEConnReset) << e;
}

// select() cannot watch descriptors from FD_SETSIZE up, commonly 1024, so a wait on 1050 shows
// that this limit does not apply.
TEST(PlatformSockets, WaitsWorkOnDescriptorsAbove1024) {
  rlimit rl{};
  getrlimit(RLIMIT_NOFILE, &rl);
  if (rl.rlim_cur < 1100) {
    // The soft limit can rise only to the hard one. If that is below 1100, rlim_cur stays too low
    // and the test is skipped.
    rl.rlim_cur = std::min<rlim_t>(rl.rlim_max, 1100);
    setrlimit(RLIMIT_NOFILE, &rl);
  }
  if (rl.rlim_cur < 1100) GTEST_SKIP() << "descriptor limit too low";
  Pair p;
  // Duplicates to the lowest free number from 1050 up, which avoids opening a thousand files
  // first.
  int high = ::fcntl(p.Server, F_DUPFD_CLOEXEC, 1050);
  ASSERT_GE(high, 1050);
  EXPECT_EQ(SysWaitReadable(high, 0), 0);
  EXPECT_EQ(SysSend(p.Client, "y", 1), 1);
  EXPECT_EQ(SysWaitReadable(high, 5000), 1);
  EXPECT_TRUE(SysReadable(high));
  ::close(high);
}

TEST(PlatformSockets, WakeEventEndsAWait) {
  Pair p;
  WakeEvent wake;
  EXPECT_FALSE(wake.IsSignalled());
  std::thread t([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    wake.Signal();
  });
  auto t0 = std::chrono::steady_clock::now();
  // No data is sent to Server, so only the wake event can end this wait early. The result 0 is
  // also what a time-out gives, which is why the elapsed time is checked too.
  EXPECT_EQ(SysWaitReadable(p.Server, 20000, wake.Fd()), 0);
  t.join();
  EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(10));
  EXPECT_TRUE(wake.IsSignalled());
  EXPECT_EQ(SysWaitReadable(p.Server, 20000, wake.Fd()), 0);  // stays signalled
  wake.Clear();
  EXPECT_FALSE(wake.IsSignalled());
}

TEST(PlatformSockets, ParseIPv4AcceptsTheClassicForms) {
  struct {
    const char* text;
    bool ok;
    uint32_t hostOrder;
  } cases[] = {{"10.1.2.3", true, 0x0A010203}, {"127.1", true, 0x7F000001},
               {"0x7f.1", true, 0x7F000001}, {"1.2.3.4.5", false, 0},
               {"host", false, 0},            {"", false, 0}};
  for (auto& c : cases) {
    uint32_t a = 0;
    EXPECT_EQ(ParseIPv4(c.text, a), c.ok) << c.text;
    if (c.ok) {
      // The parsed address is in network byte order and is swapped to compare it with the readable
      // constant.
      EXPECT_EQ(ntohl(a), c.hostOrder) << c.text;
    }
  }
}

}  // namespace
}  // namespace orv::platform
