#include "newsserver/newslink.h"

#include <algorithm>

#include "platform/clock.h"
#include "platform/sockets.h"

namespace orv {

namespace {
constexpr int64_t kSendWaitMs = 60000;  // a client that takes nothing for a minute is gone
constexpr std::size_t kFlushAt = 64 * 1024;
}  // namespace

bool SocketLink::TakeLine(std::string& line) {
    std::size_t nl = in_.find('\n', inPos_);
    if (nl == std::string::npos) {
        if (in_.size() - inPos_ < kMaxLine) return false;
        line.assign(in_, inPos_, kMaxLine);
        inPos_ += kMaxLine;
    } else {
        std::size_t end = nl;
        if (end > inPos_ && in_[end - 1] == '\r') --end;
        line.assign(in_, inPos_, end - inPos_);
        inPos_ = nl + 1;
        // A CR right after the LF goes too, so LF CR line ends work.
        if (inPos_ < in_.size() && in_[inPos_] == '\r') ++inPos_;
    }
    if (inPos_ == in_.size()) {
        in_.clear();
        inPos_ = 0;
    } else if (inPos_ > 65536) {
        in_.erase(0, inPos_);
        inPos_ = 0;
    }
    return true;
}

bool SocketLink::LineWaiting() { return in_.find('\n', inPos_) != std::string::npos; }

bool SocketLink::DropWaitingEmptyLine() {
    std::size_t nl = in_.find('\n', inPos_);
    if (nl == std::string::npos) return false;
    if (!(nl == inPos_ || (nl == inPos_ + 1 && in_[inPos_] == '\r'))) return false;
    std::string dropped;
    return TakeLine(dropped);
}

LinkRead SocketLink::ReadLine(std::string& line, int64_t timeoutMs) {
    if (TakeLine(line)) return LinkRead::Line;
    if (!connected_) return LinkRead::Closed;
    // Replies go out before the server waits for the next command.
    if (!Flush()) return LinkRead::Closed;
    int64_t deadline = platform::MonotonicMs() + std::max<int64_t>(timeoutMs, 0);
    char buf[16384];
    for (;;) {
        long n = platform::SockRecv(fd_, buf, sizeof buf);
        if (n > 0) {
            in_.append(buf, static_cast<std::size_t>(n));
            if (TakeLine(line)) return LinkRead::Line;
            continue;
        }
        if (n == 0) {
            connected_ = false;
            return LinkRead::Closed;
        }
        int err = platform::LastSocketError();
        if (err != platform::kSockEWouldBlock && err != 0) {
            connected_ = false;
            return LinkRead::Closed;
        }
        int64_t left = deadline - platform::MonotonicMs();
        if (left <= 0) return LinkRead::Timeout;
        int w = platform::SockWaitReadable(fd_, static_cast<int>(std::min<int64_t>(left, 1 << 30)));
        if (w < 0) {
            connected_ = false;
            return LinkRead::Closed;
        }
        if (w == 0 && platform::MonotonicMs() >= deadline) return LinkRead::Timeout;
    }
}

void SocketLink::Write(std::string_view text) {
    if (!connected_) return;
    out_.append(text);
    if (out_.size() >= kFlushAt) Flush();
}

bool SocketLink::Flush() {
    std::size_t pos = 0;
    while (connected_ && pos < out_.size()) {
        long n = platform::SockSend(fd_, out_.data() + pos, out_.size() - pos);
        if (n > 0) {
            pos += static_cast<std::size_t>(n);
            continue;
        }
        int err = platform::LastSocketError();
        if (n < 0 && err == platform::kSockEWouldBlock) {
            if (platform::SockWaitWritable(fd_, static_cast<int>(kSendWaitMs)) == 1) continue;
        }
        connected_ = false;
    }
    out_.clear();
    return connected_;
}

}  // namespace orv
