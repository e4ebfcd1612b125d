#include "comm/telnetrelay.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

#include "comm/telnetcom.h"

namespace orv {

namespace {

constexpr uint8_t kSe = 240;
constexpr uint8_t kSb = 250;
constexpr uint8_t kCr = 13;

// After the program has ended the relay still carries what it wrote; a
// caller that takes nothing for this long is given up.
constexpr int kFinishIdleMs = 5000;

void CloseFd(int& fd) {
  if (fd >= 0) ::close(fd);
  fd = -1;
}

// Sends the front of pending; false when the descriptor failed for good.
bool SendSome(int fd, std::string& pending) {
  const ssize_t w = ::send(fd, pending.data(), pending.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
  if (w > 0) {
    pending.erase(0, size_t(w));
    return true;
  }
  return w < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR);
}

enum class Got { Data, Nothing, Closed };

Got ReceiveSome(int fd, uint8_t* buffer, size_t size, size_t& n) {
  const ssize_t r = ::recv(fd, buffer, size, MSG_DONTWAIT);
  if (r > 0) {
    n = size_t(r);
    return Got::Data;
  }
  if (r < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) return Got::Nothing;
  return Got::Closed;
}

}  // namespace

void TelnetRelayDecoder::Decode(const uint8_t* in, size_t n, std::string& data, std::string& answers) {
  for (size_t i = 0; i < n; ++i) {
    const uint8_t b = in[i];
    switch (state_) {
      case State::Cr:
        if (b == 0) {  // CR NUL: the NUL only marks a bare carriage return
          state_ = State::Data;
          break;
        }
        [[fallthrough]];
      case State::Data:
        if (b == kIac) {
          state_ = State::Iac;
        } else {
          data.push_back(char(b));
          state_ = b == kCr ? State::Cr : State::Data;
        }
        break;
      case State::Iac:
        if (b == kIac) {
          data.push_back(char(kIac));
          state_ = State::Data;
        } else if (b >= kWill) {
          verb_ = b;
          state_ = State::Verb;
        } else if (b == kSb) {
          state_ = State::Sub;
        } else {
          state_ = State::Data;  // a two-byte command
        }
        break;
      case State::Verb: {
        // The line has settled the options before the program started;
        // a request for one it does not have is refused.
        const bool ours = b == kOptBinary || b == kOptEcho || b == kOptSuppressGoAhead;
        if (verb_ == kDo && !ours) answers += {char(kIac), char(kWont), char(b)};
        state_ = State::Data;
        break;
      }
      case State::Sub:
        if (b == kIac) state_ = State::SubIac;
        break;
      case State::SubIac:
        state_ = b == kSe ? State::Data : State::Sub;
        break;
    }
  }
}

void TelnetRelayEncode(const uint8_t* in, size_t n, std::string& out) {
  for (size_t i = 0; i < n; ++i) {
    out.push_back(char(in[i]));
    if (in[i] == kIac) out.push_back(char(kIac));
  }
}

TelnetRelay::~TelnetRelay() { Finish(); }

bool TelnetRelay::Open() {
  int pair[2];
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) return false;
  if (::pipe2(wake_, O_CLOEXEC | O_NONBLOCK) != 0) {
    ::close(pair[0]);
    ::close(pair[1]);
    return false;
  }
  ourEnd_ = pair[0];
  programEnd_ = pair[1];
  return true;
}

bool TelnetRelay::Start() {
  if (ourEnd_ < 0 || thread_.joinable()) return false;
  try {
    thread_ = std::thread([this] { Run(); });
  } catch (const std::system_error&) {
    return false;
  }
  return true;
}

void TelnetRelay::Finish() {
  // The program's end closes first, so the thread sees the end of its data
  // once the program (and anything it left running) has let go of it.
  CloseFd(programEnd_);
  finishing_ = true;
  if (wake_[1] >= 0) {
    const char b = 1;
    [[maybe_unused]] ssize_t w = ::write(wake_[1], &b, 1);
  }
  if (thread_.joinable()) thread_.join();
  CloseFd(ourEnd_);
  CloseFd(wake_[0]);
  CloseFd(wake_[1]);
}

void TelnetRelay::Run() {
  TelnetRelayDecoder decoder;
  std::string toCaller, toProgram;
  uint8_t buffer[4096];
  bool programOpen = true;  // the program's side can still be read and written
  for (;;) {
    const bool finishing = finishing_;
    if (!programOpen && toCaller.empty()) break;
    if (dropped_) break;
    pollfd fds[3] = {};
    fds[0].fd = socket_;
    if (programOpen && toProgram.empty()) fds[0].events |= POLLIN;
    if (!toCaller.empty()) fds[0].events |= POLLOUT;
    fds[1].fd = programOpen ? ourEnd_ : -1;
    if (toCaller.empty()) fds[1].events |= POLLIN;
    if (!toProgram.empty()) fds[1].events |= POLLOUT;
    // A side with nothing to wait for is left out, so that a hang-up it
    // reports cannot spin the loop while the other side is slow.
    if (fds[0].events == 0) fds[0].fd = -1;
    if (fds[1].events == 0) fds[1].fd = -1;
    fds[2].fd = finishing ? -1 : wake_[0];
    fds[2].events = POLLIN;
    const int ready = ::poll(fds, 3, finishing ? kFinishIdleMs : -1);
    if (ready < 0) {
      if (errno == EINTR) continue;
      break;
    }
    if (ready == 0) break;  // finishing, and nothing moved for a while
    if (fds[2].revents) continue;  // woken to finish: poll again with the bound

    // Caller to program.
    if (fds[0].revents & (POLLIN | POLLHUP | POLLERR)) {
      if (fds[0].events & POLLIN) {
        size_t n = 0;
        const Got got = ReceiveSome(socket_, buffer, sizeof buffer, n);
        if (got == Got::Data) {
          decoder.Decode(buffer, n, toProgram, toCaller);
        } else if (got == Got::Closed) {
          dropped_ = true;
        }
      } else if (fds[0].revents & POLLERR) {
        dropped_ = true;
      }
    }
    if (!toCaller.empty() && (fds[0].revents & POLLOUT) && !SendSome(socket_, toCaller)) dropped_ = true;
    if (dropped_) break;

    // Program to caller.
    if (programOpen && (fds[1].revents & (POLLIN | POLLHUP | POLLERR)) && (fds[1].events & POLLIN)) {
      size_t n = 0;
      const Got got = ReceiveSome(ourEnd_, buffer, sizeof buffer, n);
      if (got == Got::Data)
        TelnetRelayEncode(buffer, n, toCaller);
      else if (got == Got::Closed)
        programOpen = false;
    }
    if (programOpen && !toProgram.empty() && (fds[1].revents & (POLLOUT | POLLERR | POLLHUP)) &&
        !SendSome(ourEnd_, toProgram))
      programOpen = false;
    if (!programOpen) toProgram.clear();
  }
  // A caller that dropped: the program's line ends, so it stops too.
  if (dropped_) ::shutdown(ourEnd_, SHUT_RDWR);
}

}  // namespace orv
