#include "comm/telnetrelay.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>

namespace orv {
namespace {

std::string B(std::initializer_list<int> bytes) {
  std::string s;
  for (int b : bytes) s.push_back(char(b));
  return s;
}

struct DecodeCase {
  const char* what;
  std::string wire;
  std::string data;
  std::string answers;
};

// Every case decoded whole, in two parts split at every byte, and one byte
// at a time: the result must not depend on where the reads split.
TEST(TelnetRelayDecoder, SameResultWhereverTheReadsSplit) {
  const std::string wont5 = B({255, 252, 5});
  const std::vector<DecodeCase> cases = {
      {"plain data", "abc\x01\x7F", "abc\x01\x7F", ""},
      {"IAC IAC is one 255", B({'a', 255, 255, 'b', 255, 255, 255, 255}), B({'a', 255, 'b', 255, 255}), ""},
      {"CR NUL is CR, CR LF and a lone CR stay", B({13, 0, 'x', 13, 10, 13, 13, 0, 0}), B({13, 'x', 13, 10, 13, 13, 0}), ""},
      {"verbs taken out, a DO of an unknown option refused",
       B({'a', 255, 253, 5, 255, 253, 1, 255, 251, 24, 255, 254, 0, 255, 252, 3, 'b'}), "ab", wont5},
      {"two-byte commands taken out", B({'a', 255, 241, 255, 244, 'b', 255, 249}), "ab", ""},
      {"subnegotiation taken out, with IAC IAC and a CR NUL inside",
       B({'a', 255, 250, 31, 0, 80, 255, 255, 13, 0, 255, 240, 'b'}), "ab", ""},
      {"CR before a command keeps its NUL rule apart", B({13, 255, 241, 0, 13, 255, 255}), B({13, 0, 13, 255}), ""},
  };
  for (const DecodeCase& c : cases) {
    const auto* in = reinterpret_cast<const uint8_t*>(c.wire.data());
    for (size_t split = 0; split <= c.wire.size(); ++split) {
      TelnetRelayDecoder d;
      std::string data, answers;
      d.Decode(in, split, data, answers);
      d.Decode(in + split, c.wire.size() - split, data, answers);
      EXPECT_EQ(data, c.data) << c.what << ", split at " << split;
      EXPECT_EQ(answers, c.answers) << c.what << ", split at " << split;
    }
    TelnetRelayDecoder d;
    std::string data, answers;
    for (size_t i = 0; i < c.wire.size(); ++i) d.Decode(in + i, 1, data, answers);
    EXPECT_EQ(data, c.data) << c.what << ", byte by byte";
  }
}

TEST(TelnetRelayEncode, DoublesEvery255AndNothingElse) {
  const std::string in = B({255, 13, 0, 255, 255, 'a', 0});
  std::string out;
  TelnetRelayEncode(reinterpret_cast<const uint8_t*>(in.data()), in.size(), out);
  EXPECT_EQ(out, B({255, 255, 13, 0, 255, 255, 255, 255, 'a', 0}));
}

// Reads from fd until want bytes came or the peer closed (bounded).
std::string ReadFor(int fd, size_t want) {
  std::string got;
  char buf[4096];
  while (got.size() < want) {
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, 10000) <= 0) break;
    const ssize_t r = ::read(fd, buf, sizeof buf);
    if (r <= 0) break;
    got.append(buf, size_t(r));
  }
  return got;
}

void WriteAll(int fd, const std::string& s) {
  size_t done = 0;
  while (done < s.size()) {
    const ssize_t w = ::write(fd, s.data() + done, s.size() - done);
    ASSERT_GT(w, 0);
    done += size_t(w);
  }
}

class TelnetRelayLine : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, line_), 0); }
  void TearDown() override {
    for (int fd : line_)
      if (fd >= 0) ::close(fd);
  }
  // line_[0] stands for the node's socket, line_[1] for the caller.
  int line_[2] = {-1, -1};
};

TEST_F(TelnetRelayLine, CarriesBothWaysAndDeliversWhatTheProgramLeft) {
  TelnetRelay relay(line_[0]);
  ASSERT_TRUE(relay.Open());
  ASSERT_TRUE(relay.Start());
  const int program = ::dup(relay.ProgramEnd());  // the child's copy

  // A block bigger than the socket buffers, every byte value, both ways.
  std::string block;
  for (int i = 0; i < 300000; ++i) block.push_back(char((i * 7) & 0xFF));
  std::string doubled;
  TelnetRelayEncode(reinterpret_cast<const uint8_t*>(block.data()), block.size(), doubled);

  std::string atProgram;
  std::thread reader([&] { atProgram = ReadFor(program, block.size()); });
  WriteAll(line_[1], doubled);  // the caller sends 255 doubled
  reader.join();
  EXPECT_TRUE(atProgram == block);

  // The program writes and exits before the caller has read a byte.
  std::string atCaller;
  std::thread callerReads([&] { atCaller = ReadFor(line_[1], doubled.size()); });
  WriteAll(program, block);
  ::close(program);
  relay.Finish();
  callerReads.join();
  EXPECT_TRUE(atCaller == doubled) << atCaller.size() << " of " << doubled.size();
  EXPECT_FALSE(relay.CallerDropped());
  EXPECT_EQ(relay.ProgramEnd(), -1);
}

TEST_F(TelnetRelayLine, CallerDroppingEndsTheProgramsLine) {
  TelnetRelay relay(line_[0]);
  ASSERT_TRUE(relay.Open());
  ASSERT_TRUE(relay.Start());
  const int program = ::dup(relay.ProgramEnd());
  ::close(line_[1]);
  line_[1] = -1;
  // The program sees the end of its input.
  pollfd p{program, POLLIN, 0};
  ASSERT_EQ(::poll(&p, 1, 10000), 1);
  char c;
  EXPECT_EQ(::read(program, &c, 1), 0);
  EXPECT_TRUE(relay.CallerDropped());
  ::close(program);
  relay.Finish();
}

}  // namespace
}  // namespace orv
