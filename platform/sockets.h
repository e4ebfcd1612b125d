// Thin socket layer over the Linux BSD socket calls.
//
// Every call here leaves its outcome in a thread-local "last socket error"
// that is kept in the OS/2 TCP/IP numbering (10000 + the classic BSD number:
// would-block 10035, address in use 10048, refused 10061; 0 after a call that
// succeeded). It is separate from errno, so a failed file call in between
// never looks like a socket error. Sends never raise SIGPIPE. Readiness is
// tested with poll(), so descriptors above 1024 are fine.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace orv::platform {

// The address and option types live in a namespace of their own so that
// argument-dependent lookup of a call with them finds no platform function:
// core/sockets.h has wrappers of the same names.
namespace sockdata {

// The 16-byte IPv4 socket address: family 2, port and address in network
// byte order, 8 zero bytes (the same layout as sockaddr_in).
struct SockAddrRecord {
  int16_t Family = 0;
  uint16_t Port = 0;     // network byte order
  uint32_t Address = 0;  // network byte order
  uint8_t Zero[8] = {};
};
static_assert(sizeof(SockAddrRecord) == 16, "IPv4 socket address is 16 bytes");

// Socket options by meaning (translated to the Linux constants inside).
enum class SockOption { KeepAlive, ReuseAddr, NoDelay };

}  // namespace sockdata

using sockdata::SockAddrRecord;
using sockdata::SockOption;

inline constexpr int kAfInet = 2;
inline constexpr int kSockStream = 1;
inline constexpr int kIpProtoTcp = 6;

// Socket error numbers in the OS/2 TCP/IP numbering.
inline constexpr int kSockEWouldBlock = 10035;
inline constexpr int kSockEInProgress = 10036;
inline constexpr int kSockEBadf = 10009;
inline constexpr int kSockEInval = 10022;
inline constexpr int kSockEPipe = 10032;
inline constexpr int kSockEAddrInUse = 10048;
inline constexpr int kSockEConnReset = 10054;
inline constexpr int kSockENotConn = 10057;
inline constexpr int kSockETimedOut = 10060;
inline constexpr int kSockEConnRefused = 10061;
inline constexpr int kSockEOther = 10100;  // any errno without a BSD number

// The calling thread's last socket error (0 when the last call succeeded).
int LastSocketError();
void SetLastSocketError(int error);
// errno -> OS/2 socket error number (one table). 0 stays 0.
int TranslateSocketErrno(int err);

// The socket calls. Each returns the system's result (-1 on failure) and
// sets the thread's last socket error.
int SysSocket(int family, int type, int protocol);
int SysBind(int s, const SockAddrRecord& addr);
int SysListen(int s, int backlog);
// Accepts one connection; the new socket is non-blocking and close-on-exec.
// addr (may be null) receives the peer's address.
int SysAccept(int s, SockAddrRecord* addr);
int SysConnect(int s, const SockAddrRecord& addr);
// Outcome of a non-blocking connect once the socket is writable (SO_ERROR):
// 0 connected, -1 failed with the reason as the last socket error.
int SysConnectOutcome(int s);
int SysShutdown(int s, int how);  // how 2 = both directions
int SysClose(int s);
// recv/send of at most len bytes; send always uses MSG_NOSIGNAL.
// peek = MSG_PEEK; the socket's blocking mode decides whether they wait.
long SysRecv(int s, void* buf, size_t len, bool peek = false);
long SysSend(int s, const void* buf, size_t len);
// Non-blocking peek of one byte (MSG_PEEK | MSG_DONTWAIT), whatever the
// socket's mode: >0 data waiting, 0 peer closed, -1 error (would-block too).
long SysPeekNoWait(int s);
int SysSetOption(int s, SockOption option, bool on);
int SysSetBlocking(int s, bool blocking);
int SysGetSockName(int s, SockAddrRecord& addr);

// Readiness with poll(). ms < 0 waits without bound, 0 tests at once.
// wakeFd (when >= 0) is polled too: when it becomes readable the wait ends
// early. Result: 1 ready (or hung up / error on the socket), 0 time-out or
// woken, -1 failure.
int SysWaitReadable(int s, int ms, int wakeFd = -1);
int SysWaitWritable(int s, int ms, int wakeFd = -1);
// Zero-time-out readability test.
bool SysReadable(int s);

// The same calls under their socket-layer names.
inline int SockSocket(int family, int type, int protocol) { return SysSocket(family, type, protocol); }
inline int SockBind(int s, const SockAddrRecord& addr) { return SysBind(s, addr); }
inline int SockListen(int s, int backlog) { return SysListen(s, backlog); }
inline int SockAccept(int s, SockAddrRecord* addr) { return SysAccept(s, addr); }
inline int SockConnect(int s, const SockAddrRecord& addr) { return SysConnect(s, addr); }
inline int SockShutdown(int s, int how) { return SysShutdown(s, how); }
inline int SockClose(int s) { return SysClose(s); }
inline long SockRecv(int s, void* buf, size_t len, bool peek = false) { return SysRecv(s, buf, len, peek); }
inline long SockSend(int s, const void* buf, size_t len) { return SysSend(s, buf, len); }
inline long SockPeekNoWait(int s) { return SysPeekNoWait(s); }
inline int SockSetOption(int s, SockOption option, bool on) { return SysSetOption(s, option, on); }
inline int SockSetBlocking(int s, bool blocking) { return SysSetBlocking(s, blocking); }
inline int SockGetSockName(int s, SockAddrRecord& addr) { return SysGetSockName(s, addr); }
inline int SockWaitReadable(int s, int ms, int wakeFd = -1) { return SysWaitReadable(s, ms, wakeFd); }
inline int SockWaitWritable(int s, int ms, int wakeFd = -1) { return SysWaitWritable(s, ms, wakeFd); }
inline bool SockReadable(int s) { return SysReadable(s); }

// Name lookups (thread-safe; getaddrinfo/getnameinfo).
// Forward: the first IPv4 address of name, network order; false when unknown.
bool LookupIPv4(const std::string& name, uint32_t& address);
// Reverse: the host's name; false when there is none.
bool ReverseLookupIPv4(uint32_t address, std::string& name);
// Dotted address (inet_addr forms: a.b.c.d, a.b.c, a.b, a, octal, hex);
// false when the text is no address.
bool ParseIPv4(const std::string& text, uint32_t& address);
// gethostname; empty when there is none.
std::string HostName();

uint16_t HostToNet16(uint16_t v);
uint16_t NetToHost16(uint16_t v);

// An event descriptor that ends SockWait* calls of any thread at once when
// signalled (for stop flags). It stays signalled until Clear.
class WakeEvent {
 public:
  WakeEvent();
  ~WakeEvent();
  WakeEvent(const WakeEvent&) = delete;
  WakeEvent& operator=(const WakeEvent&) = delete;
  void Signal();
  void Clear();
  bool IsSignalled() const;
  int Fd() const { return fd_; }

 private:
  int fd_ = -1;
};

}  // namespace orv::platform
