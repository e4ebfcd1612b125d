// A loopback peer for the socket tests: plain blocking POSIX sockets on
// 127.0.0.1 that write, split, delay, read slowly and reset on demand.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <thread>

#include "testsupport/ports.h"

namespace orv::nettest {

inline uint32_t Loopback() { return htonl(INADDR_LOOPBACK); }

// A listening socket on 127.0.0.1 with a port the system picks.
struct PeerListener {
  int Fd = -1;
  uint16_t Port = 0;
  PeerListener() {
    Fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_addr.s_addr = Loopback();
    ::bind(Fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa);
    ::listen(Fd, 16);
    socklen_t len = sizeof sa;
    ::getsockname(Fd, reinterpret_cast<sockaddr*>(&sa), &len);
    Port = ntohs(sa.sin_port);
  }
  ~PeerListener() {
    if (Fd >= 0) ::close(Fd);
  }
  // Waits up to 5 s for a connection; -1 when none came.
  int AcceptOne() {
    pollfd p{Fd, POLLIN, 0};
    if (::poll(&p, 1, 5000) <= 0) return -1;
    return ::accept4(Fd, nullptr, nullptr, SOCK_CLOEXEC);
  }
};

// A blocking connection to 127.0.0.1:port; -1 on failure.
inline int ConnectTo(uint16_t port) { return test::ConnectLoopback(port); }

inline bool WriteAll(int fd, const std::string& s) {
  size_t off = 0;
  while (off < s.size()) {
    ssize_t r = ::send(fd, s.data() + off, s.size() - off, MSG_NOSIGNAL);
    if (r <= 0) return false;
    off += size_t(r);
  }
  return true;
}

// Reads until `want` bytes arrived, the peer closed, or `ms` passed without
// any byte.
inline std::string ReadFor(int fd, size_t want, int ms = 5000) {
  std::string out;
  char buf[65536];
  while (out.size() < want) {
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, ms) <= 0) break;
    ssize_t r = ::recv(fd, buf, sizeof buf, 0);
    if (r <= 0) break;
    out.append(buf, size_t(r));
  }
  return out;
}

// Closes with a reset instead of an orderly close.
inline void ResetClose(int fd) {
  linger l{1, 0};
  ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &l, sizeof l);
  ::close(fd);
}

inline void SleepMs(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

}  // namespace orv::nettest
