/*
 * Wraps the Linux IPv4 socket calls and reports their errors as numbers of the 10000 range. The
 * Sys calls leave their outcome in a per-thread variable, 0 after success, which LastSocketError
 * reads, so it must be asked before the next call on the same thread. Waits can be cut short by a
 * WakeEvent whose descriptor is passed as wakeFd. The name lookups and WakeEvent leave the
 * recorded error alone.
 */
#include "platform/sockets.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace orv::platform {

namespace {

thread_local int tLastSocketError = 0;

struct ErrnoMap {
  int Errno;
  int SockError;
};

// Linux errno -> 10000 + the BSD number of the same condition.
constexpr ErrnoMap kErrnoTable[] = {
    {EPERM, 10001},           {ESRCH, 10003},           {EINTR, 10004},
    {ENXIO, 10006},           {EBADF, 10009},           {EACCES, 10013},
    {EFAULT, 10014},          {EINVAL, 10022},          {EMFILE, 10024},
    {ENFILE, 10024},          {EPIPE, 10032},           {EAGAIN, 10035},
    {EWOULDBLOCK, 10035},     {EINPROGRESS, 10036},     {EALREADY, 10037},
    {ENOTSOCK, 10038},        {EDESTADDRREQ, 10039},    {EMSGSIZE, 10040},
    {EPROTOTYPE, 10041},      {ENOPROTOOPT, 10042},     {EPROTONOSUPPORT, 10043},
    {ESOCKTNOSUPPORT, 10044}, {EOPNOTSUPP, 10045},      {EPFNOSUPPORT, 10046},
    {EAFNOSUPPORT, 10047},    {EADDRINUSE, 10048},      {EADDRNOTAVAIL, 10049},
    {ENETDOWN, 10050},        {ENETUNREACH, 10051},     {ENETRESET, 10052},
    {ECONNABORTED, 10053},    {ECONNRESET, 10054},      {ENOBUFS, 10055},
    {ENOMEM, 10055},          {EISCONN, 10056},         {ENOTCONN, 10057},
    {ESHUTDOWN, 10058},       {ETOOMANYREFS, 10059},    {ETIMEDOUT, 10060},
    {ECONNREFUSED, 10061},    {ELOOP, 10062},           {ENAMETOOLONG, 10063},
    {EHOSTDOWN, 10064},       {EHOSTUNREACH, 10065},    {ENOTEMPTY, 10066},
};

// Records the outcome of one call: 0 on success, the translated errno on
// failure.
template <typename T>
T Outcome(T result) {
  // errno must still be that of the failed call, so nothing that could change it may come between
  // the call and this.
  tLastSocketError = result < 0 ? TranslateSocketErrno(errno) : 0;
  return result;
}

// Port and Address are copied unchanged, so the record must already hold them in network byte
// order; HostToNet16 converts a port.
sockaddr_in ToSockaddr(const SockAddrRecord& a) {
  sockaddr_in sa{};
  sa.sin_family = static_cast<sa_family_t>(a.Family);
  sa.sin_port = a.Port;
  sa.sin_addr.s_addr = a.Address;
  return sa;
}

void FromSockaddr(const sockaddr_in& sa, SockAddrRecord& a) {
  a = SockAddrRecord{};
  a.Family = static_cast<int16_t>(sa.sin_family);
  a.Port = sa.sin_port;
  a.Address = sa.sin_addr.s_addr;
}

// Waits for s or wakeFd and returns 1 when s is ready, 0 on time-out or wake-up, -1 on failure.
// When both are ready, the socket wins. A negative ms waits without limit.
int WaitFor(int s, short events, int ms, int wakeFd) {
  pollfd fds[2] = {{s, events, 0}, {wakeFd, POLLIN, 0}};
  // Without a wake descriptor poll is given the first entry alone.
  nfds_t n = wakeFd >= 0 ? 2 : 1;
  for (;;) {
    int r = ::poll(fds, n, ms);
    if (r < 0 && errno == EINTR) continue;  // a signal is no reason to stop
    if (r < 0) return Outcome(-1);
    tLastSocketError = 0;
    if (r == 0) return 0;
    // Also true for an error or hang-up on s, which poll reports unasked; the caller learns the
    // reason from its next call on the socket.
    if (fds[0].revents != 0) return 1;
    // The wake event is left signalled. Until its owner clears it, further waits with it return 0
    // at once unless the socket is ready.
    return 0;  // woken
  }
}

}  // namespace

int LastSocketError() { return tLastSocketError; }
void SetLastSocketError(int error) { tLastSocketError = error; }

int TranslateSocketErrno(int err) {
  if (err == 0) return 0;
  // The first match wins. EAGAIN and EWOULDBLOCK are the same number on Linux, so listing both
  // does no harm.
  for (const auto& m : kErrnoTable)
    if (m.Errno == err) return m.SockError;
  return kSockEOther;
}

int SysSocket(int family, int type, int protocol) {
  // Just the module's own constants for IPv4 and stream are translated; other values go to the
  // system as given.
  int domain = family == kAfInet ? AF_INET : family;
  int t = type == kSockStream ? SOCK_STREAM : type;
  return Outcome(::socket(domain, t | SOCK_CLOEXEC, protocol));
}

int SysBind(int s, const SockAddrRecord& addr) {
  sockaddr_in sa = ToSockaddr(addr);
  return Outcome(::bind(s, reinterpret_cast<sockaddr*>(&sa), sizeof sa));
}

int SysListen(int s, int backlog) { return Outcome(::listen(s, backlog)); }

int SysAccept(int s, SockAddrRecord* addr) {
  sockaddr_in sa{};
  socklen_t len = sizeof sa;
  int r;
  do {
    // accept4 does not pass on the listener's blocking mode: the new socket is non-blocking even
    // when the listener blocks.
    r = ::accept4(s, reinterpret_cast<sockaddr*>(&sa), &len, SOCK_NONBLOCK | SOCK_CLOEXEC);
  } while (r < 0 && errno == EINTR);
  Outcome(r);
  // addr stays as it was when the accept fails.
  if (r >= 0 && addr) FromSockaddr(sa, *addr);
  return r;
}

int SysConnect(int s, const SockAddrRecord& addr) {
  sockaddr_in sa = ToSockaddr(addr);
  int r = ::connect(s, reinterpret_cast<sockaddr*>(&sa), sizeof sa);
  // A second connect here would fail with EALREADY, since the first attempt is still running. On a
  // non-blocking socket the usual result is -1 with 10036 instead; the caller then waits with
  // SysWaitWritable and asks SysConnectOutcome.
  if (r < 0 && errno == EINTR) {
    // The connection goes on in the background: wait for its outcome.
    pollfd p{s, POLLOUT, 0};
    while (::poll(&p, 1, -1) < 0 && errno == EINTR) {
    }
    int err = 0;
    socklen_t len = sizeof err;
    ::getsockopt(s, SOL_SOCKET, SO_ERROR, &err, &len);
    tLastSocketError = TranslateSocketErrno(err);
    return err == 0 ? 0 : -1;
  }
  return Outcome(r);
}

// Tells how a connect that went on in the background ended. Reading SO_ERROR also clears it, so a
// failure is reported once and a second call can return 0.
int SysConnectOutcome(int s) {
  int err = 0;
  socklen_t len = sizeof err;
  if (::getsockopt(s, SOL_SOCKET, SO_ERROR, &err, &len) != 0) return Outcome(-1);
  tLastSocketError = TranslateSocketErrno(err);
  return err == 0 ? 0 : -1;
}

int SysShutdown(int s, int how) {
  // 0 ends receiving, 1 ends sending, and any other value ends both.
  int h = how == 0 ? SHUT_RD : how == 1 ? SHUT_WR : SHUT_RDWR;
  return Outcome(::shutdown(s, h));
}

int SysClose(int s) {
  // close() is not retried on EINTR: on Linux the descriptor is gone anyway.
  return Outcome(::close(s));
}

// Returns 0 when the peer has closed its sending side, which counts as success and records error
// 0. With peek the bytes stay queued for the next read.
long SysRecv(int s, void* buf, size_t len, bool peek) {
  ssize_t r;
  do {
    r = ::recv(s, buf, len, peek ? MSG_PEEK : 0);
  } while (r < 0 && errno == EINTR);
  return Outcome(static_cast<long>(r));
}

long SysSend(int s, const void* buf, size_t len) {
  ssize_t r;
  do {
    // MSG_NOSIGNAL makes a send to a closed connection fail with EPIPE, reported as 10032, instead
    // of raising SIGPIPE. The count may be less than len.
    r = ::send(s, buf, len, MSG_NOSIGNAL);
  } while (r < 0 && errno == EINTR);
  return Outcome(static_cast<long>(r));
}

// Looks at one byte without taking it or waiting: 1 means data is there, 0 that the peer has
// closed, and -1 with 10035 that nothing has come yet.
long SysPeekNoWait(int s) {
  char c;
  ssize_t r;
  do {
    r = ::recv(s, &c, 1, MSG_PEEK | MSG_DONTWAIT);
  } while (r < 0 && errno == EINTR);
  return Outcome(static_cast<long>(r));
}

int SysSetOption(int s, SockOption option, bool on) {
  int value = on ? 1 : 0;
  int level = SOL_SOCKET, name = SO_KEEPALIVE;
  switch (option) {
    case SockOption::KeepAlive: name = SO_KEEPALIVE; break;
    case SockOption::ReuseAddr: name = SO_REUSEADDR; break;
    case SockOption::NoDelay: level = IPPROTO_TCP; name = TCP_NODELAY; break;
  }
  return Outcome(::setsockopt(s, level, name, &value, sizeof value));
}

int SysSetBlocking(int s, bool blocking) {
  int arg = blocking ? 0 : 1;
  return Outcome(::ioctl(s, FIONBIO, &arg));
}

int SysGetSockName(int s, SockAddrRecord& addr) {
  // Cleared first, so a failed call leaves an empty record and not old data.
  addr = SockAddrRecord{};
  sockaddr_in sa{};
  socklen_t len = sizeof sa;
  int r = Outcome(::getsockname(s, reinterpret_cast<sockaddr*>(&sa), &len));
  if (r == 0) FromSockaddr(sa, addr);
  return r;
}

int SysWaitReadable(int s, int ms, int wakeFd) { return WaitFor(s, POLLIN, ms, wakeFd); }
int SysWaitWritable(int s, int ms, int wakeFd) { return WaitFor(s, POLLOUT, ms, wakeFd); }
bool SysReadable(int s) { return WaitFor(s, POLLIN, 0, -1) > 0; }

// Gives the first IPv4 address, in network byte order, and leaves address unchanged on failure.
// The call can block while the resolver waits for an answer.
bool LookupIPv4(const std::string& name, uint32_t& address) {
  addrinfo hints{};
  hints.ai_family = AF_INET;
  // Without a socket type getaddrinfo would list each address once per type.
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* res = nullptr;
  if (name.empty() || ::getaddrinfo(name.c_str(), nullptr, &hints, &res) != 0 || !res)
    return false;
  bool found = false;
  for (addrinfo* p = res; p; p = p->ai_next) {
    if (p->ai_family == AF_INET && p->ai_addr) {
      address = reinterpret_cast<const sockaddr_in*>(p->ai_addr)->sin_addr.s_addr;
      found = true;
      break;
    }
  }
  ::freeaddrinfo(res);
  return found;
}

bool ReverseLookupIPv4(uint32_t address, std::string& name) {
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  sa.sin_addr.s_addr = address;
  char host[NI_MAXHOST] = {};
  // NI_NAMEREQD makes an address without a name fail; otherwise its dotted number would come back
  // as if it were the name.
  if (::getnameinfo(reinterpret_cast<sockaddr*>(&sa), sizeof sa, host, sizeof host, nullptr, 0,
                    NI_NAMEREQD) != 0)
    return false;
  name = host;
  return !name.empty();
}

bool ParseIPv4(const std::string& text, uint32_t& address) {
  in_addr a{};
  // inet_aton also takes short forms: "127.1" is read as 127.0.0.1.
  if (text.empty() || ::inet_aton(text.c_str(), &a) == 0) return false;
  address = a.s_addr;
  return true;
}

std::string HostName() {
  // Zeroed and one byte longer than the size passed, so the text ends in a null even when the name
  // was cut.
  char buf[256] = {};
  if (::gethostname(buf, sizeof buf - 1) != 0) return {};
  return std::string(buf, ::strnlen(buf, sizeof buf));
}

uint16_t HostToNet16(uint16_t v) { return htons(v); }
uint16_t NetToHost16(uint16_t v) { return ntohs(v); }

// If eventfd fails, fd_ is negative: Signal and Clear then do nothing and IsSignalled stays false.
WakeEvent::WakeEvent() : fd_(::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)) {}

WakeEvent::~WakeEvent() {
  if (fd_ >= 0) ::close(fd_);
}

void WakeEvent::Signal() {
  if (fd_ < 0) return;
  // Signals add up in the counter, so several of them before a Clear count as one wake-up.
  uint64_t one = 1;
  // A full counter is still signalled: the result does not matter.
  [[maybe_unused]] ssize_t r = ::write(fd_, &one, sizeof one);
}

void WakeEvent::Clear() {
  if (fd_ < 0) return;
  // Reading returns the whole count and sets it to 0. The descriptor is non-blocking, so clearing
  // an event that is not signalled returns at once.
  uint64_t v;
  [[maybe_unused]] ssize_t r = ::read(fd_, &v, sizeof v);
}

bool WakeEvent::IsSignalled() const {
  if (fd_ < 0) return false;
  pollfd p{fd_, POLLIN, 0};
  // poll looks without reading, so the event stays signalled for other waiters.
  return ::poll(&p, 1, 0) > 0;
}

}  // namespace orv::platform
