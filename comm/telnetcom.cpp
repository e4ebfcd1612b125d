#include "comm/telnetcom.h"

#include "core/sockets.h"
#include "platform/sockets.h"

namespace orv {

TelnetComObj::TelnetComObj() = default;

TelnetComObj::~TelnetComObj() {
  // The destructor only releases the object: the threads end, the socket is
  // left to Close.
  StopThreads();
}

void TelnetComObj::OpenExisting(int32_t handle) {
  socket_ = handle;
  SockInit();
  platform::SysSetBlocking(handle, false);
  OpenFailed = !StartThreads();
  // WILL ECHO and WILL BINARY first, then WILL SUPPRESS-GO-AHEAD so that
  // telnet clients go to character mode (menu keys arrive without Enter).
  static constexpr uint8_t kAnnounce[] = {kIac, kWill, kOptEcho, kIac, kWill, kOptBinary,
                                          kIac, kWill, kOptSuppressGoAhead};
  // Sent straight on the socket, ahead of anything the writer sends.
  int32_t sent = 0;
  for (int tries = 0; sent < int32_t(sizeof kAnnounce) && tries < 50; ++tries) {
    long w = platform::SysSend(handle, kAnnounce + sent, sizeof kAnnounce - size_t(sent));
    if (w > 0) {
      sent += int32_t(w);
    } else if (platform::LastSocketError() == platform::kSockEWouldBlock) {
      platform::SysWaitWritable(handle, 100);
    } else {
      break;
    }
  }
}

bool TelnetComObj::Open(uint8_t port) { return StartThreads(); }

void TelnetComObj::SetDtr(bool on) {
  if (!on) Close();
}

void TelnetComObj::Close() {
  if (KeepHandle || socket_ == -1) return;
  StopThreads();
  int s = socket_.exchange(-1);
  platform::SysShutdown(s, 2);
  platform::SysClose(s);
}

int32_t TelnetComObj::LineRead(uint8_t* buffer, int32_t n) {
  long got = platform::SysRecv(socket_, buffer, size_t(n));
  if (got > 0) return int32_t(got);
  if (got < 0 && platform::LastSocketError() == platform::kSockEWouldBlock) return 0;
  return -1;  // closed by the peer, or failed
}

int32_t TelnetComObj::LineWrite(const uint8_t* buffer, int32_t n) {
  long w = platform::SysSend(socket_, buffer, size_t(n));
  if (w >= 0) return int32_t(w);
  return platform::LastSocketError() == platform::kSockEWouldBlock ? 0 : -1;
}

void TelnetComObj::TakeInput(const uint8_t* data, int32_t n, FifoBufferObj& in) {
  uint8_t answers[3 * 1024];
  int32_t answerLen = 0;
  int32_t count = filter_.Filter(data, n, filtered_, [&](uint8_t command, uint8_t option) {
    answers[answerLen++] = kIac;
    answers[answerLen++] = command;
    answers[answerLen++] = option;
  });
  in.Put(filtered_, count);
  if (answerLen > 0) QueueControl(answers, answerLen);
}

}  // namespace orv
