#include "comm/telnetcom.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "core/timer.h"

using namespace orv;

namespace {

using Bytes = std::vector<uint8_t>;

// Reads what the peer end receives within ms (stops early once `want` bytes
// are there).
Bytes ReadPeer(int fd, int ms, size_t want = SIZE_MAX) {
  Bytes got;
  auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (got.size() < want) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
    if (left.count() <= 0) break;
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, int(left.count())) <= 0) break;
    uint8_t buf[65536];
    ssize_t n = ::recv(fd, buf, sizeof buf, 0);
    if (n <= 0) break;
    got.insert(got.end(), buf, buf + n);
  }
  return got;
}

void SendPeer(int fd, const Bytes& b) {
  size_t sent = 0;
  while (sent < b.size()) {
    ssize_t n = ::send(fd, b.data() + sent, b.size() - sent, MSG_NOSIGNAL);
    if (n <= 0) return;
    sent += size_t(n);
  }
}

// A telnet line over a socket pair: the object holds one end, the test the
// other.
class TelnetLine : public ::testing::Test {
 protected:
  void SetUp() override {
    int sv[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, sv), 0);
    peer = sv[1];
    line.OpenExisting(sv[0]);
    ASSERT_TRUE(line.OpenOk());
    ASSERT_EQ(ReadPeer(peer, 5000, 9), (Bytes{255, 251, 1, 255, 251, 0, 255, 251, 3}));
  }
  void TearDown() override {
    line.Close();
    if (peer >= 0) ::close(peer);
  }
  // Reads count bytes from the line's input (bounded wait).
  Bytes ReadLine(size_t count) {
    Bytes got;
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (got.size() < count && std::chrono::steady_clock::now() < until) {
      if (!line.WaitCharAvailable(200)) continue;
      uint8_t buf[4096];
      int32_t n = 0;
      int32_t avail, a, b, c;
      line.GetBufferStatus(a, b, avail, c);
      line.ReadBlock(buf, std::min<int32_t>(avail, int32_t(std::min<size_t>(sizeof buf, count - got.size()))), n);
      got.insert(got.end(), buf, buf + n);
    }
    return got;
  }
  TelnetComObj line;
  int peer = -1;
};

}  // namespace

// The incoming filter over every split of each input into two receives:
// data and answers are the same wherever the split falls.
TEST(TelnetFilter, SplitAtEveryByte) {
  const struct {
    Bytes in;
    Bytes data;
    Bytes answers;
  } cases[] = {
      {{65, 255, 255, 66}, {65, 255, 66}, {}},
      {{255, 253, 1}, {}, {255, 251, 1}},
      {{255, 253, 24}, {}, {255, 252, 24}},
      {{255, 251, 31, 65}, {65}, {}},
      {{255, 252, 31, 255, 241, 67}, {67}, {}},
      // A repeated agreement gets no second answer; DONT gets WONT once, and
      // the option stays off.
      {{255, 253, 0, 255, 253, 0, 255, 254, 0, 255, 254, 0, 255, 253, 0},
       {},
       {255, 251, 0, 255, 252, 0, 255, 252, 0}},
      {{255, 254, 24}, {}, {}},
  };
  for (const auto& c : cases) {
    for (size_t split = 0; split <= c.in.size(); ++split) {
      TelnetFilter f;
      Bytes data(c.in.size()), answers;
      auto answer = [&](uint8_t cmd, uint8_t opt) {
        answers.insert(answers.end(), {255, cmd, opt});
      };
      int32_t n = f.Filter(c.in.data(), int32_t(split), data.data(), answer);
      n += f.Filter(c.in.data() + split, int32_t(c.in.size() - split), data.data() + n, answer);
      data.resize(size_t(n));
      EXPECT_EQ(data, c.data) << "split " << split;
      EXPECT_EQ(answers, c.answers) << "split " << split;
    }
  }
}

TEST_F(TelnetLine, FilterAndAnswersOverTheSocket) {
  SendPeer(peer, {65, 255, 255, 66, 255, 253, 1, 255, 253, 24, 255, 251, 31, 67});
  EXPECT_EQ(ReadLine(4), (Bytes{65, 255, 66, 67}));
  EXPECT_EQ(ReadPeer(peer, 3000, 6), (Bytes{255, 251, 1, 255, 252, 24}));
}

TEST_F(TelnetLine, OutputDoublesIacAndDrains) {
  int32_t written = 0;
  uint8_t out[] = {1, 255, 2};
  line.WriteBlock(out, 3, written);
  EXPECT_EQ(written, 3);
  EXPECT_EQ(ReadPeer(peer, 3000, 4), (Bytes{1, 255, 255, 2}));
  line.WaitOutputDrained(nullptr, 3000);
  int32_t inFree, outFree, inUsed, outUsed;
  line.GetBufferStatus(inFree, outFree, inUsed, outUsed);
  EXPECT_EQ(outUsed, 0);
  EXPECT_EQ(outFree, kLineBufferSize);
}

// A megabyte rich in 255 goes through intact both ways, sent in one block
// larger than the buffer and received in pieces the test does not choose.
TEST_F(TelnetLine, MegabyteRichInIacBothWays) {
  std::mt19937 rng(3);
  Bytes data(1 << 20);
  for (auto& b : data) b = (rng() % 3 == 0) ? 255 : uint8_t(rng());

  Bytes received;
  // Outgoing: the peer collects and un-doubles.
  std::thread collect([&] {
    Bytes raw;
    size_t doubled = 0;
    for (uint8_t b : data) doubled += b == 255 ? 2 : 1;
    raw = ReadPeer(peer, 20000, doubled);
    for (size_t i = 0; i < raw.size(); ++i) {
      received.push_back(raw[i]);
      if (raw[i] == 255) ++i;
    }
  });
  int32_t written = 0;
  line.WriteBlock(data.data(), int32_t(data.size()), written);
  EXPECT_EQ(written, int32_t(data.size()));
  collect.join();
  EXPECT_TRUE(received == data) << received.size();

  // Incoming: doubled by the peer, arriving in whatever pieces.
  Bytes wire;
  for (uint8_t b : data) {
    wire.push_back(b);
    if (b == 255) wire.push_back(255);
  }
  std::thread sender([&] { SendPeer(peer, wire); });
  Bytes got = ReadLine(data.size());
  sender.join();
  EXPECT_TRUE(got == data) << got.size();
}

TEST_F(TelnetLine, PeerCloseDropsCarrier) {
  SendPeer(peer, {'h', 'i'});
  ASSERT_EQ(ReadLine(1), (Bytes{'h'}));
  uint8_t lineStatus, modem;
  line.GetModemStatus(lineStatus, modem);
  EXPECT_EQ(modem, 0x88);
  EXPECT_EQ(line.GetBpsRate(), 115200);
  ::close(peer);
  peer = -1;
  for (int i = 0; i < 100 && line.Carrier(); ++i) DelayMs(50);
  EXPECT_FALSE(line.Carrier());
  line.GetModemStatus(lineStatus, modem);
  EXPECT_EQ(modem, 0x08);
  // The read returns at once with what was buffered.
  uint8_t buf[10];
  int32_t got = 0;
  line.ReadBlock(buf, 10, got);
  EXPECT_EQ(got, 1);
  EXPECT_EQ(buf[0], 'i');
  // Writing without a carrier puts what fits and returns.
  Bytes big(100000, 'x');
  int32_t written = 0;
  line.WriteBlock(big.data(), int32_t(big.size()), written);
  EXPECT_LE(written, kLineBufferSize);
}

TEST_F(TelnetLine, PeerThatNeverReadsCountsAsLost) {
  line.SetStallLimitMs(500);
  int sz = 4096;
  ::setsockopt(peer, SOL_SOCKET, SO_RCVBUF, &sz, sizeof sz);
  Bytes big(1 << 20, 'y');
  int32_t written = 0;
  line.WriteBlock(big.data(), int32_t(big.size()), written);  // ends once the line is lost
  EXPECT_LT(written, int32_t(big.size()));
  EXPECT_FALSE(line.Carrier());
}

TEST_F(TelnetLine, SetDtrOffClosesUnlessTheHandleIsKept) {
  line.KeepHandle = true;
  line.SetDtr(false);
  EXPECT_NE(line.GetHandle(), -1);
  line.KeepHandle = false;
  line.SetDtr(false);
  EXPECT_EQ(line.GetHandle(), -1);
  EXPECT_TRUE(ReadPeer(peer, 2000).empty());  // EOF
  EXPECT_FALSE(line.Running());
}

// A peer that acknowledges every command it gets (WILL with DO, WONT with
// DONT), as a naive client does: the exchange dies out at once.
TEST_F(TelnetLine, NegotiationNeverLoops) {
  size_t total = 0;
  auto until = std::chrono::steady_clock::now() + std::chrono::seconds(2);
  SendPeer(peer, {255, 253, 1, 255, 253, 0, 255, 253, 24, 255, 251, 31, 255, 254, 0});
  while (std::chrono::steady_clock::now() < until) {
    Bytes got = ReadPeer(peer, 200);
    total += got.size();
    for (size_t i = 0; i + 2 < got.size(); i += 3) {
      if (got[i] != 255) continue;
      uint8_t reply = got[i + 1] == 251 ? 253 : 254;
      SendPeer(peer, {255, reply, got[i + 2]});
    }
  }
  EXPECT_LE(total, 24u);
  EXPECT_TRUE(line.Carrier());
}

TEST_F(TelnetLine, PauseAndResumeKeepTheLine) {
  line.PauseCom(false);
  EXPECT_FALSE(line.Running());
  SendPeer(peer, {'a'});
  line.ResumeCom(false);
  EXPECT_TRUE(line.Running());
  EXPECT_EQ(ReadLine(1), (Bytes{'a'}));
}

// A storm of requests from a peer that never reads the answers: the
// answers waiting for the peer stay bounded, and data after the storm still
// arrives.
TEST_F(TelnetLine, NegotiationStormStaysBounded) {
  Bytes storm;
  for (int i = 0; i < 300000; ++i) storm.insert(storm.end(), {255, 253, 24});
  storm.push_back('x');
  std::thread sender([&] { SendPeer(peer, storm); });
  EXPECT_EQ(ReadLine(1), (Bytes{'x'}));
  sender.join();
  EXPECT_TRUE(line.Carrier());
  // What reaches the peer is what the socket held plus the bounded queue,
  // not an answer for each of the 300000 requests.
  Bytes answers = ReadPeer(peer, 2000);
  EXPECT_LT(answers.size(), 900000u);
  EXPECT_EQ(answers.size() % 3, 0u);
}
