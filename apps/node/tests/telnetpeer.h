// A scripted telnet caller for the node program's tests: connects to
// 127.0.0.1, collects what the node sends (telnet commands kept as they
// come), sends keys, and waits for expected text with bounded waits.
#pragma once

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <string>

#include "testsupport/ports.h"

namespace orv::test {

class TelnetPeer {
 public:
  explicit TelnetPeer(int port) : fd_(ConnectLoopback(port)) {}
  ~TelnetPeer() { Close(); }
  TelnetPeer(const TelnetPeer&) = delete;
  TelnetPeer& operator=(const TelnetPeer&) = delete;

  bool Connected() const { return fd_ >= 0; }
  void Close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }
  void Send(const std::string& s) {
    if (fd_ >= 0) (void)::send(fd_, s.data(), s.size(), MSG_NOSIGNAL);
  }
  // Reads until `text` has arrived (true) or ms ran out or the node closed.
  bool Expect(const std::string& text, int ms = 15000) {
    auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (got_.find(text, seen_) == std::string::npos) {
      if (!ReadSome(until)) return false;
    }
    seen_ = got_.find(text, seen_) + text.size();
    return true;
  }
  // Reads until the node closes the connection (true) within ms.
  bool ExpectEof(int ms = 15000) {
    auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (!eof_)
      if (!ReadSome(until) && !eof_) return false;
    return true;
  }
  const std::string& All() const { return got_; }

 private:
  bool ReadSome(std::chrono::steady_clock::time_point until) {
    if (fd_ < 0 || eof_) return false;
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
    if (left.count() <= 0) return false;
    pollfd p{fd_, POLLIN, 0};
    if (::poll(&p, 1, int(left.count())) <= 0) return false;
    char buf[4096];
    ssize_t n = ::recv(fd_, buf, sizeof buf, 0);
    if (n <= 0) {
      eof_ = true;
      return false;
    }
    got_.append(buf, size_t(n));
    return true;
  }
  int fd_ = -1;
  bool eof_ = false;
  std::string got_;
  size_t seen_ = 0;
};

// Logs a caller (any peer with Connected, Expect and Send) on to the
// board's first menu: true once "Your choice: " has come.
template <class Peer>
bool LogOnToMenu(Peer& c, const std::string& name, const std::string& password) {
  if (!c.Connected() || !c.Expect("name")) return false;
  c.Send(name + "\r");
  if (!c.Expect("Password")) return false;
  c.Send(password + "\r");
  return c.Expect("Your choice: ");
}

}  // namespace orv::test
