// tTcpClient and tTcpServer against real loopback peers.
#include "core/tcp.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <iterator>
#include <thread>
#include <vector>

#include "core/syslog.h"
#include "core/tests/netpeer.h"
#include "testsupport/tempdir.h"

namespace orv {
namespace {

using nettest::PeerListener;
using nettest::ResetClose;
using nettest::SleepMs;
using nettest::WriteAll;

// A client connected to a raw loopback peer.
struct Connected : ::testing::Test {
  std::vector<std::pair<char, std::string>> trace;  // outlives the client
  // Members are built in this order and destroyed in reverse, so the client goes first and its
  // debug procedure can still write to trace.
  PeerListener listener;
  tTcpClient client;
  int peer = -1;

  void SetUp() override {
    // Installed before the connect, since some tests check the lines traced while connecting.
    client.SetDebugProc([this](char l, const std::string& t) { trace.emplace_back(l, t); });
    std::string error;
    ASSERT_TRUE(client.ConnectToServer("127.0.0.1", listener.Port, error)) << error;
    EXPECT_EQ(error, "");
    // The connect can finish before this call, because the system completes it for a listening
    // socket and queues the connection.
    peer = listener.AcceptOne();
    ASSERT_GE(peer, 0);
  }
  void TearDown() override {
    // The client goes first. A test that closed the peer itself has set it to -1, so the same
    // descriptor is not closed twice.
    client.Disconnect();
    if (peer >= 0) ::close(peer);
  }
  // Reads a line, waiting up to 5 s for it.
  bool Line(std::string& line, bool peek = false) {
    // RecvStrLn is tried before the wait, because a whole line may already be buffered while the
    // socket has nothing more to offer. 50 waits of 100 ms make the 5 seconds.
    for (int i = 0; i < 50; ++i) {
      if (client.RecvStrLn(line, peek)) return true;
      client.WaitForData(100);
    }
    return false;
  }
  // Level and text must both match exactly, and the position in the trace does not matter.
  bool HasTrace(char level, const std::string& text) const {
    for (auto& [l, t] : trace)
      if (l == level && t == text) return true;
    return false;
  }
};

TEST_F(Connected, ConnectTraceAndPeerAddress) {
  EXPECT_TRUE(HasTrace('0', "ConnectToServer, hostname=127.0.0.1"));
  EXPECT_TRUE(HasTrace('0', "ConnectToServer, port=" + std::to_string(listener.Port)));
  EXPECT_TRUE(HasTrace('0', "ConnectToServer, port(2)=" +
                                std::to_string(HostToNetShort(listener.Port))));
  EXPECT_TRUE(HasTrace('0', "ConnectToServer, ErrorStr="));
  EXPECT_TRUE(HasTrace('0', "ConnectToServer, result=Yes"));
  // The address is that of the other end, here the loopback listener.
  EXPECT_EQ(client.PeerAddressText(), "127.0.0.1");
  EXPECT_TRUE(client.IsConnected());
}

TEST_F(Connected, LineEndings) {
  // A line ends at LF, and a CR on either side of that LF belongs to the line end. In
  // "lfcr\n\rnext\n\r" the CR after the first LF must not show up at the start of "next".
  struct Case {
    std::string sent;
    std::vector<std::string> lines;
  } cases[] = {
      {"abc\r\n", {"abc"}},
      {"lf only\n", {"lf only"}},
      {"lfcr\n\rnext\n\r", {"lfcr", "next"}},
      {"\r\n", {""}},
      {"one\r\ntwo\r\nthree\r\n", {"one", "two", "three"}},
  };
  for (auto& c : cases) {
    ASSERT_TRUE(WriteAll(peer, c.sent));
    for (auto& want : c.lines) {
      std::string got;
      ASSERT_TRUE(Line(got)) << "sent " << c.sent;
      EXPECT_EQ(got, want);
    }
    std::string extra;
    EXPECT_FALSE(client.RecvStrLn(extra, false)) << extra;
    // Nothing may stay buffered, not even the CR that follows a final LF.
    EXPECT_EQ(client.fReadBuf, "");
  }
}

TEST_F(Connected, TwoLinesInOnePacketSecondCompletedLater) {
  ASSERT_TRUE(WriteAll(peer, "abc\r\ndef"));
  std::string line;
  ASSERT_TRUE(Line(line));
  EXPECT_EQ(line, "abc");
  // "def" has no line end yet: the call fails and empties the caller's string, but the text itself
  // stays in the client until the CR LF arrives.
  EXPECT_FALSE(client.RecvStrLn(line, false));
  EXPECT_EQ(line, "");
  ASSERT_TRUE(WriteAll(peer, "\r\n"));
  ASSERT_TRUE(Line(line));
  EXPECT_EQ(line, "def");
}

TEST_F(Connected, PeekLeavesTheLineForTheNextCall) {
  ASSERT_TRUE(WriteAll(peer, "200 ready\r\nnext\r\n"));
  std::string line;
  ASSERT_TRUE(Line(line, true));
  EXPECT_EQ(line, "200 ready");
  // A second peek gives the same line, and so does the first read after it. Only that read moves
  // on to "next".
  ASSERT_TRUE(client.RecvStrLn(line, true));
  EXPECT_EQ(line, "200 ready");
  ASSERT_TRUE(client.RecvStrLn(line, false));
  EXPECT_EQ(line, "200 ready");
  ASSERT_TRUE(client.RecvStrLn(line, false));
  EXPECT_EQ(line, "next");
  // A peeked line is traced at level '#', a consumed one at '<'.
  EXPECT_TRUE(HasTrace('#', "200 ready"));
  EXPECT_TRUE(HasTrace('<', "next"));
}

TEST_F(Connected, RecvStrLnTracesItsSocketRead) {
  ASSERT_TRUE(WriteAll(peer, "abc\r\n"));
  // Without this wait the read could come too early and trace that no data is available.
  ASSERT_TRUE(client.WaitForData(5000));
  // The lines traced while connecting go, so the comparison covers one call alone.
  trace.clear();
  std::string line;
  ASSERT_TRUE(client.RecvStrLn(line, false));
  EXPECT_EQ(line, "abc");
  // The five bytes are "abc" and its CR LF. The order matters here, since the two vectors are
  // compared element by element.
  std::vector<std::pair<char, std::string>> want = {
      {'<', "RecvStrLn. DoPeek=No , fReadBuf <> = No "},
      {'<', "RecvStrLn. fReadBuf=\"\""},
      {'^', "SockBlockRead(BlockLen=1202); (begin)"},
      {'^', "SockDataAvailable = Yes"},
      {'^', "SockBlockRead (errno=0)"},
      {'^', "SockBlockRead(BlockLen=1202); ( end ), read=5 bytes"},
      {'<', "abc"},
  };
  EXPECT_EQ(trace, want);
  // Nothing more: the empty line is traced and the result is false; a
  // socket with nothing waiting is not read.
  trace.clear();
  EXPECT_FALSE(client.RecvStrLn(line, true));
  want = {
      {'<', "RecvStrLn. DoPeek=Yes, fReadBuf <> = No "},
      {'<', "RecvStrLn. fReadBuf=\"\""},
      {'^', "SockBlockRead(BlockLen=1202); (begin)"},
      {'^', "SockDataAvailable = No "},
      {'#', ""},
  };
  EXPECT_EQ(trace, want);
}

TEST_F(Connected, WaitForLineFindsALineSplitAcrossSegments) {
  // The pause leaves the line unfinished for 200 ms, long enough for its first half to be buffered
  // alone.
  std::thread sender([this] {
    WriteAll(peer, "220 hel");
    SleepMs(200);
    WriteAll(peer, "lo\r\n");
  });
  // The first half is buffered before the rest arrives.
  std::string line;
  // Peeking moves what has arrived into fReadBuf without using it up.
  for (int i = 0; i < 20 && client.fReadBuf.empty(); ++i) {
    client.RecvStrLn(line, true);
    SleepMs(10);
  }
  // The wait has to join the buffered "220 hel" with the new "lo", as neither part is a line by
  // itself.
  EXPECT_TRUE(client.WaitForLine());
  sender.join();
  // Waiting does not consume the line, so the next RecvStrLn still gets it.
  EXPECT_EQ(client.fReadBuf, "220 hello\r\n");
  ASSERT_TRUE(client.RecvStrLn(line, false));
  EXPECT_EQ(line, "220 hello");
}

TEST_F(Connected, LongTextWithoutLfComesInPiecesAtBreakCharacters) {
  // 1300 characters, no LF: words of 8 letters and a blank (blanks at
  // 9, 18, ... 1197), the blank at 1197 replaced by a letter and a ','
  // at 1199, so the last break character before the cap is neither a blank
  // nor at the cap itself.
  std::string text;
  while (text.size() < 1300) text += "abcdefgh ";
  text.resize(1300);
  // Index 1196 is the 1197th character. With that blank gone, the last blank before the cap is the
  // 1188th.
  text[1196] = 'x';
  text[1198] = ',';
  ASSERT_TRUE(WriteAll(peer, text));
  std::string got, piece;
  ASSERT_TRUE(Line(piece));
  // The cut comes right after the comma, which stays with the first piece. Breaking at blanks
  // alone would give 1188 characters.
  EXPECT_EQ(piece, text.substr(0, 1199));
  got = piece;
  // The rest follows once the line ends.
  ASSERT_TRUE(WriteAll(peer, "\r\n"));
  // The remaining 101 characters were held back until a line end came, since they are below the
  // cap.
  ASSERT_TRUE(Line(piece));
  got += piece;
  EXPECT_EQ(got, text);
}

TEST_F(Connected, TextWithoutBreakCharacterIsCutAtTheCap) {
  std::string text(3000, 'x');
  ASSERT_TRUE(WriteAll(peer, text + "\r\ntail\r\n"));
  std::string piece;
  size_t total = 0;
  while (total < text.size()) {
    ASSERT_TRUE(Line(piece));
    // 3000 characters come as 1200, 1200 and 600.
    ASSERT_EQ(piece.size(), std::min<size_t>(1200, text.size() - total));
    total += piece.size();
  }
  // The remainder of 600 characters ended by CR LF is a line of its own.
  ASSERT_TRUE(Line(piece));
  EXPECT_EQ(piece, "tail");
}

TEST_F(Connected, LinesUpToTheCapAreDeliveredWhole) {
  // Lines of 1199 and 1200 characters (no break character) with their line
  // end are no pieces; 1201 characters are cut at the cap.
  struct Case {
    // The 'd' case splits the CR from its LF: 1200 characters and a CR must wait for the LF
    // instead of being handed out as a piece.
    std::vector<std::string> sent;  // sent with a pause between the parts
    std::vector<std::string> lines;
  } cases[] = {
      {{std::string(1199, 'a') + "\r\n"}, {std::string(1199, 'a')}},
      {{std::string(1200, 'b') + "\r\n"}, {std::string(1200, 'b')}},
      {{std::string(1200, 'c') + "\n"}, {std::string(1200, 'c')}},
      {{std::string(1200, 'd') + "\r", "\n"}, {std::string(1200, 'd')}},
      {{std::string(1201, 'e') + "\r\n"}, {std::string(1200, 'e'), "e"}},
  };
  for (auto& c : cases) {
    for (auto& part : c.sent) {
      ASSERT_TRUE(WriteAll(peer, part));
      // Gives the part time to arrive on its own, so the next one does not join it.
      SleepMs(30);
      std::string early;
      // Comparing addresses finds the last part. Before it has been sent no line may be delivered.
      if (&part != &c.sent.back()) {
        EXPECT_FALSE(client.RecvStrLn(early, false));
      }
    }
    for (auto& want : c.lines) {
      std::string got;
      ASSERT_TRUE(Line(got));
      EXPECT_EQ(got.size(), want.size());
      // EXPECT_TRUE keeps 1200 characters out of the failure message.
      EXPECT_TRUE(got == want);
    }
    std::string extra;
    EXPECT_FALSE(client.RecvStrLn(extra, false)) << extra.size();
    EXPECT_EQ(client.fReadBuf, "");
  }
}

TEST_F(Connected, RecvStringAndBlockRead) {
  ASSERT_TRUE(WriteAll(peer, std::string(300, 'a')));
  ASSERT_TRUE(client.WaitForData(5000));  // one loopback segment: all 300 bytes
  std::string text;
  ASSERT_TRUE(client.RecvString(text, false));
  EXPECT_EQ(text.size(), 200u);  // at most 200 bytes a call
  // The peek shows the remaining 100 bytes and leaves them buffered for the block reads.
  ASSERT_TRUE(client.RecvString(text, true));
  EXPECT_EQ(text, std::string(100, 'a'));
  // The peeked bytes are delivered again, then block reads take the buffer.
  char buf[64];
  int32_t n = 0;
  // The buffer is served first: 64 bytes, then the 36 left over, then 0 without waiting for more.
  client.SockBlockRead(buf, sizeof buf, n);
  EXPECT_EQ(n, 64);
  client.SockBlockRead(buf, sizeof buf, n);
  EXPECT_EQ(n, 36);
  client.SockBlockRead(buf, sizeof buf, n);
  EXPECT_EQ(n, 0);
  EXPECT_TRUE(HasTrace('^', "SockBlockRead(BlockLen=64); ( end ), read=36 bytes"));
  // With nothing buffered and nothing on the socket the call fails at once.
  EXPECT_FALSE(client.RecvString(text, false));
}

TEST_F(Connected, SendsEveryByteToASlowReader) {
  // A small send buffer so the sender has to wait many times.
  int small = 16384;
  ::setsockopt(client.Socket(), SOL_SOCKET, SO_SNDBUF, &small, sizeof small);
  std::string reply;
  // Builds more than 1 MiB, far beyond the small send buffer.
  for (int i = 0; reply.size() < 1024 * 1024; ++i)
    reply += "line " + std::to_string(i) + " of a long reply\r\n";
  std::string received;
  std::thread reader([&] {
    char buf[4096];
    // The extra five bytes are the CR LF after the reply, the dot and its CR LF.
    while (received.size() < reply.size() + 5) {
      pollfd p{peer, POLLIN, 0};
      // The limit of 5 s lets the reader give up when the sender stops early, so the join below
      // cannot hang.
      if (::poll(&p, 1, 5000) <= 0) break;
      ssize_t r = ::recv(peer, buf, sizeof buf, 0);
      if (r <= 0) break;
      received.append(buf, size_t(r));
      // Keeps the reader behind the sender, so the send buffer fills up again and again.
      SleepMs(1);
    }
  });
  EXPECT_TRUE(client.SendLongStrLn(reply));
  EXPECT_TRUE(client.SendStrLn("."));
  // The reader must have ended before received is compared.
  reader.join();
  EXPECT_EQ(received.size(), reply.size() + 5);
  EXPECT_TRUE(received == reply + "\r\n.\r\n");
  EXPECT_TRUE(client.IsConnected());
}

TEST_F(Connected, APeerThatStopsReadingCountsAsGoneAfterTheLimit) {
  int small = 4096;
  ::setsockopt(client.Socket(), SOL_SOCKET, SO_SNDBUF, &small, sizeof small);
  ::setsockopt(peer, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
  // 200 ms in place of the usual limit keeps the test short.
  client.SetSendTimeLimit(200);
  // 4 MiB cannot fit into the two small buffers, and nobody reads, so the send gets stuck.
  std::string big(4 * 1024 * 1024, 'z');
  EXPECT_FALSE(client.SendLongStrLn(big));
  // The stalled send is reported as a timeout, and the connection is then treated as lost although
  // the peer never closed it.
  EXPECT_EQ(SockErrorNo(), 10060);
  EXPECT_FALSE(client.IsConnected());
}

TEST_F(Connected, SendStrLnCutsAt255AndTraces) {
  std::string text(300, 'q');
  EXPECT_TRUE(client.SendStrLn(text));
  EXPECT_TRUE(client.SendStr("no end"));
  // 255 characters, the CR LF of SendStrLn and the 6 of "no end", to which SendStr adds no line
  // end.
  EXPECT_EQ(nettest::ReadFor(peer, 255 + 2 + 6), std::string(255, 'q') + "\r\nno end");
  // The trace shows the text after the cut and without its line end.
  EXPECT_TRUE(HasTrace('>', std::string(255, 'q')));
  EXPECT_TRUE(HasTrace('>', "no end"));
}

TEST_F(Connected, ClosedPeerStaysGone) {
  ASSERT_TRUE(WriteAll(peer, "last\r\n"));
  ::close(peer);
  // Keeps TearDown from closing a descriptor number that may by then belong to something else.
  peer = -1;
  std::string line;
  // A line sent before the close is still delivered.
  ASSERT_TRUE(Line(line));
  EXPECT_EQ(line, "last");
  // The close may take a moment to arrive, so the state is asked for again after each wait.
  for (int i = 0; i < 50 && client.IsConnected(); ++i) client.WaitForData(100);
  EXPECT_FALSE(client.IsConnected());
  // Asked twice on purpose: once gone, the peer must stay gone.
  EXPECT_FALSE(client.IsConnected());
  EXPECT_FALSE(client.WaitForLine());  // returns at once, not after 60 s
  EXPECT_FALSE(client.RecvStrLn(line, false));
}

TEST_F(Connected, ResetPeerIsGoneAndSendsDoNotKillTheProcess) {
  ResetClose(peer);
  peer = -1;
  // A reset wakes the wait and counts as something to read, although no data came.
  EXPECT_TRUE(client.WaitForData(2000));
  EXPECT_FALSE(client.IsConnected());
  EXPECT_EQ(SockErrorNo(), 10054);
  // A send to the reset connection fails (no SIGPIPE).
  EXPECT_FALSE(client.SendStrLn("anyone?"));
  EXPECT_FALSE(client.IsConnected());
}

TEST_F(Connected, StaleErrorOfAnotherCallIsNoLostPeer) {
  // A failing socket call of the same thread on another socket.
  EXPECT_LT(SockSend(-1, "x", 1), 0);
  // The failed send leaves an error number for this thread, and the next line puts a
  // lost-connection code into errno as well. IsConnected must judge its own socket and ignore
  // both.
  EXPECT_NE(SockErrorNo(), 0);
  errno = ECONNRESET;
  EXPECT_TRUE(client.IsConnected());
}

TEST_F(Connected, WaitForDataWakesOnDataAndOnTheWakeEvent) {
  platform::WakeEvent wake;
  // The wait now watches two things, the socket and this event.
  client.SetWakeEvent(&wake);
  auto t0 = std::chrono::steady_clock::now();
  std::thread waker([&] {
    SleepMs(50);
    wake.Signal();
  });
  // False although it ended early: the event stopped the wait, but no data is there.
  EXPECT_FALSE(client.WaitForData(10000));
  waker.join();
  // Less than 5 s shows that the signal ended the wait and not the 10 s limit.
  EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(5));
  // A signal that is still set would end the next wait at once.
  wake.Clear();
  std::thread sender([&] {
    SleepMs(50);
    WriteAll(peer, "hi\r\n");
  });
  EXPECT_TRUE(client.WaitForData(10000));
  sender.join();
  std::string line;
  EXPECT_TRUE(client.RecvStrLn(line, false));
  EXPECT_EQ(line, "hi");
  // wake is a local of this test and is destroyed before TearDown uses the client again, so the
  // client has to let go of it.
  client.SetWakeEvent(nullptr);
}

TEST_F(Connected, DrainLinesDropsWhatIsPending) {
  ASSERT_TRUE(WriteAll(peer, "211-a\r\n211-b\r\n211 c\r\n"));
  // Lets all three lines arrive, so they count as pending when the draining starts.
  SleepMs(50);
  client.DrainLines();
  EXPECT_EQ(client.fReadBuf, "");
  // Sent after the draining, so it must be the first line the client sees.
  ASSERT_TRUE(WriteAll(peer, "fresh\r\n"));
  std::string line;
  ASSERT_TRUE(Line(line));
  EXPECT_EQ(line, "fresh");
}

TEST_F(Connected, DrainLinesWithNothingPendingWaitsFourQuietPolls) {
  // Nothing came first: four empty polls of 100 ms end it (a line pending
  // at the start would make it two).
  auto start = std::chrono::steady_clock::now();
  client.DrainLines();
  auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
  // Four polls of 100 ms make 400, and the 10 ms less allow for rounding.
  EXPECT_GE(ms.count(), 390);
}

TEST(TcpClient, ConnectFailures) {
  // A port nobody listens on: take a free one and close it again.
  uint16_t port;
  {
    // The listener closes at the end of this block, which leaves a port number that was free a
    // moment ago.
    PeerListener l;
    port = l.Port;
  }
  tTcpClient c;
  std::string error;
  EXPECT_FALSE(c.ConnectToServer("127.0.0.1", port, error));
  EXPECT_EQ(error, "Unable to connect (Connection refused)");
  EXPECT_EQ(SockErrorNo(), 10061);
  EXPECT_FALSE(c.IsConnected());
  // Disconnect after a failed connect is allowed, and the same object can then try again.
  c.Disconnect();
  EXPECT_FALSE(c.ConnectToServer("no-such-host.invalid", port, error));
  // rfind with position 0 tests the start of the text. The part in brackets comes from the
  // resolver and can differ between systems.
  EXPECT_EQ(error.rfind("Unable to get hostname (", 0), 0u) << error;
  EXPECT_EQ(error.back(), ')');
  c.Disconnect();
  EXPECT_EQ(c.Socket(), kNoSocket);
}

TEST(TcpServer, SetupAcceptAndPortInUse) {
  std::vector<std::pair<char, std::string>> trace;
  tTcpServer server;
  // Installed before SetupServer, whose first two trace lines are checked by position below.
  server.SetDebugProc([&](char l, const std::string& t) { trace.emplace_back(l, t); });
  server.SetBindAddress(nettest::Loopback());
  std::string error;
  // Port 0 lets the system pick a free port, so tests cannot collide. LocalPort tells which one it
  // was.
  ASSERT_TRUE(server.SetupServer(0, error)) << error;
  uint16_t port = server.LocalPort();
  ASSERT_NE(port, 0);
  EXPECT_EQ(trace.at(0), std::make_pair('!', std::string("> Sin_port = 0 / 0")));
  EXPECT_EQ(trace.at(1), std::make_pair('!', std::string("> Binded, ReturnCode = 0 / SockErrorNo = 0")));
  server.SetBlocking(false);

  // Nobody connects: the abort function ends the wait.
  int calls = 0;
  // The abort function is asked between tries. It returns true on its third call, which ends the
  // wait without a connection.
  EXPECT_FALSE(server.Accept([&] { return ++calls >= 3; }));
  EXPECT_EQ(calls, 3);

  // This returns before Accept is called, because the connection waits in the listener's queue.
  int fd = nettest::ConnectTo(port);
  ASSERT_GE(fd, 0);
  ASSERT_TRUE(server.Accept([] { return false; }));
  EXPECT_EQ(server.PeerAddressText(), "127.0.0.1");
  // The accepted socket is non-blocking: an empty read would block.
  char b;
  // After Accept, Socket() is the accepted connection and no longer the listening one.
  EXPECT_EQ(SockRecv(server.Socket(), &b, 1), -1);
  EXPECT_EQ(SockErrorNo(), 10035);
  // The session works on the accepted socket, so one class serves both ends of a connection.
  tTcpClient session(server.Socket());
  ASSERT_TRUE(WriteAll(fd, "GROUP x\r\n"));
  std::string line;
  for (int i = 0; i < 50 && !session.RecvStrLn(line, false); ++i) session.WaitForData(100);
  EXPECT_EQ(line, "GROUP x");
  EXPECT_TRUE(session.SendStrLn("211 0 0 0 x"));
  // 11 characters and the CR LF.
  EXPECT_EQ(nettest::ReadFor(fd, 13), "211 0 0 0 x\r\n");
  session.Disconnect();
  ::close(fd);

  // A second server on the same port.
  tTcpServer other;
  other.SetBindAddress(nettest::Loopback());
  EXPECT_FALSE(other.SetupServer(port, error));
  // The text carries just the return code. The cause has to be taken from SockErrorNo, as the
  // lines below do.
  EXPECT_EQ(error, "Unable to bind to socket, RC=-1");
  EXPECT_EQ(SockErrorNo(), 10048);
  EXPECT_EQ(SockErrorText(SockErrorNo()), "Address already in use");
}

TEST(TcpServer, AcceptWakesWhenAConnectionArrives) {
  tTcpServer server;
  server.SetBindAddress(nettest::Loopback());
  std::string error;
  ASSERT_TRUE(server.SetupServer(0, error)) << error;
  server.SetBlocking(false);
  // The port is copied into the lambda, so the thread does not touch the server object while
  // Accept runs.
  std::thread connector([port = server.LocalPort()] {
    // By now Accept is most likely waiting already, so the connection has to wake it.
    SleepMs(100);
    int fd = nettest::ConnectTo(port);
    SleepMs(100);
    if (fd >= 0) ::close(fd);
  });
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  // The deadline turns a missed connection into a failed check after 10 s instead of a hang.
  EXPECT_TRUE(server.Accept([&] { return std::chrono::steady_clock::now() > deadline; }));
  connector.join();
  server.Disconnect();
}

TEST(TcpClient, AddressTextsAndResolving) {
  EXPECT_EQ(tTcpClient::AddressToText(ParseDottedAddress("10.1.2.3")), "10.1.2.3");
  std::string result;
  EXPECT_FALSE(tTcpClient::ResolveHostOrAddress("no-such-host.invalid", result));
  // A failed lookup still fills in a text, the invalid address in dotted form.
  EXPECT_EQ(result, "255.255.255.255");
  // 999 does not fit into a byte, so this is no dotted address, and it is no known host either.
  EXPECT_FALSE(tTcpClient::ResolveHostOrAddress("999.1.1.1", result));
  EXPECT_TRUE(tTcpClient::ResolveHostOrAddress("localhost", result));
  EXPECT_EQ(result, "127.0.0.1");
}

}  // namespace
}  // namespace orv

namespace orv {
namespace {

TEST(TcpClient, TraceLinesGoToTheSystemLog) {
  test::TempDir dir;
  SetSystemLogName(dir.Dos("trace.log"));
  SetLogEnabled(true);
  {
    PeerListener listener;
    tTcpClient c;
    // This debug procedure passes trace lines to the system log, which must be switched on by
    // then.
    c.SetDebugProc(TcpLogDebugProc());
    std::string error;
    ASSERT_TRUE(c.ConnectToServer("127.0.0.1", listener.Port, error));
    // The inner block then destroys the client while logging is still on, so the "Destroy class"
    // line reaches the file.
    c.Disconnect();
  }
  SetLogEnabled(false);
  std::ifstream in(dir / "trace.log", std::ios::binary);
  // The extra brackets around the first iterator keep this from being read as a function
  // declaration.
  std::string log((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_NE(log.find("ConnectToServer, hostname=127.0.0.1"), std::string::npos) << log;
  // The LF in front ties the '0' to the start of a line. The log's creation line comes first, so a
  // traced line has an LF before it.
  EXPECT_NE(log.find("\n0 "), std::string::npos) << log;  // level '0' starts the line
  EXPECT_NE(log.find("Destroy class"), std::string::npos);
}

}  // namespace
}  // namespace orv

namespace orv {
namespace {

TEST(TcpServer, AcceptWithoutSetBlockingDoesNotHang) {
  tTcpServer server;
  server.SetBindAddress(nettest::Loopback());
  std::string error;
  // SetBlocking is left out on purpose: the server keeps the mode SetupServer gave it, and Accept
  // must still return when no one connects.
  ASSERT_TRUE(server.SetupServer(0, error)) << error;
  // One try, as the node's monitor link asks: returns at once without a
  // connection.
  EXPECT_FALSE(server.Accept([] { return true; }));
}

}  // namespace
}  // namespace orv
