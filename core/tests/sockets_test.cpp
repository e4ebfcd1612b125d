// The socket layer's error texts, numbers and lookups.
#include "core/sockets.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <thread>

namespace orv {
namespace {

// A number is 10000 plus a BSD errno value, so 10035 has a text while the bare 35 gives an empty
// string, as do 0 and the gaps 10002 and 10067.
TEST(SockErrorText, TextsByNumber) {
  struct {
    int number;
    const char* text;
  } cases[] = {
      {10001, "Not owner"},
      {10002, ""},
      {10035, "Operation would block"},
      {10047, "Address family not supported by protocol family"},
      {10048, "Address already in use"},
      {10049, "Can't assign requested address"},
      {10059, "Too many references: can't splice"},
      {10061, "Connection refused"},
      {10066, "Directory not empty"},
      {10067, ""},
      {10100, "OS/2 Error"},
      {0, ""},
      {35, ""},
  };
  for (auto& c : cases) EXPECT_EQ(SockErrorText(c.number), c.text) << c.number;
  // Every BSD number from 1 to 66 that has a text, plus 10100: 43 in all.
  int count = 0;
  for (int n = 10000; n <= 10100; ++n) count += !SockErrorText(n).empty();
  EXPECT_EQ(count, 43);
}

TEST(SockErrorNo, TranslatedFromErrnoAndKeptPerThread) {
  struct {
    int err, number;
  } cases[] = {{EAGAIN, 10035}, {EWOULDBLOCK, 10035}, {EADDRINUSE, 10048},
               {ECONNREFUSED, 10061}, {ECONNRESET, 10054}, {EPIPE, 10032},
               {EBADF, 10009}, {EINPROGRESS, 10036}, {ENOTSOCK, 10038},
               {ETIMEDOUT, 10060}, {EHOSTUNREACH, 10065}, {ENOENT, 10100}, {0, 0}};
  // EAGAIN and EWOULDBLOCK must both give 10035. ENOENT has no socket number of its own and falls
  // to the catch-all 10100, while 0 stays 0.
  for (auto& c : cases) EXPECT_EQ(platform::TranslateSocketErrno(c.err), c.number) << c.err;

  // Closing -1 fails with EBADF, and the 10009 it leaves behind is what the next checks read.
  EXPECT_LT(SockClose(-1), 0);
  EXPECT_EQ(SockErrorNo(), 10009);
  // Another thread has its own number, and errno is a different thing.
  int other = -1;
  // The join comes before other is read. Starting it at -1 shows that the thread really stored the
  // 0.
  std::thread([&] { other = SockErrorNo(); }).join();
  EXPECT_EQ(other, 0);
  errno = EADDRINUSE;
  EXPECT_EQ(SockErrorNo(), 10009);
  // A call that succeeds clears it.
  int s = SockSocket(platform::kAfInet, platform::kSockStream, 0);
  ASSERT_GE(s, 0);
  EXPECT_EQ(SockErrorNo(), 0);
  // Non-blocking mode keeps the receive below from waiting.
  EXPECT_EQ(SockSetBlocking(s, false), 0);
  char b;
  EXPECT_EQ(SockRecv(s, &b, 1), -1);
  EXPECT_EQ(SockErrorNo(), 10057);  // not connected
  SockClose(s);
}

TEST(SockLookups, Markers) {
  uint32_t a = ParseDottedAddress("10.1.2.3");
  uint8_t bytes[4];
  // Copying the bytes out shows their order in memory: network order puts the 10 first on a host
  // of either byte order.
  std::memcpy(bytes, &a, 4);
  EXPECT_EQ(bytes[0], 10);
  EXPECT_EQ(bytes[1], 1);
  EXPECT_EQ(bytes[2], 2);
  EXPECT_EQ(bytes[3], 3);
  EXPECT_EQ(ParseDottedAddress("not an address"), kInvalidAddress);
  EXPECT_EQ(ParseDottedAddress(""), kInvalidAddress);
  // The .invalid domain is reserved and does not resolve.
  EXPECT_EQ(LookupHostAddress("no-such-host.invalid"), kInvalidAddress);
  EXPECT_EQ(LookupHostAddress("localhost"), ParseDottedAddress("127.0.0.1"));
  // 192.0.2.0/24 is reserved for documentation and has no reverse name.
  EXPECT_EQ(SockHostNameByAddr(ParseDottedAddress("192.0.2.77")), "Hostname not found");
  std::string host = GetLocalHostName();
  EXPECT_FALSE(host.empty());
  EXPECT_EQ(host.find('\0'), std::string::npos);
  // 119 is 0x0077. With its bytes swapped it is 0x7700, or 30464, which holds on a little-endian
  // host.
  EXPECT_EQ(HostToNetShort(119), 30464);
}

}  // namespace
}  // namespace orv
