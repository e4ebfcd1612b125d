#include "newsserver/newslink.h"

#include <algorithm>

#include "newsserver/nstext.h"
#include "platform/clock.h"
#include "platform/sockets.h"

namespace orv {

namespace {
constexpr int64_t kSendWaitMs = 60000;  // a client that takes nothing for a minute is gone
constexpr std::size_t kFlushAt = 64 * 1024;
}  // namespace

bool SocketLink::LineWaiting() { return client_.fReadBuf.find('\n') != std::string::npos; }

bool SocketLink::DropWaitingEmptyLine() {
    const std::string& buf = client_.fReadBuf;
    std::size_t nl = buf.find('\n');
    if (nl == std::string::npos || !(nl == 0 || (nl == 1 && buf[0] == '\r'))) return false;
    std::string dropped;
    return client_.RecvStrLn(dropped, false);
}

LinkRead SocketLink::ReadLine(std::string& line, int64_t timeoutMs) {
    // A command that has arrived already is taken at once. With replies
    // queued, no read is tried before they are sent: a client that waits
    // for them sends nothing before, so that read would find nothing.
    if ((out_.empty() || LineWaiting()) && client_.RecvStrLn(line, false)) return LinkRead::Line;
    // Replies go out before the server waits for the next command.
    if (!IsConnected() || !Flush()) return LinkRead::Closed;
    int64_t deadline = platform::MonotonicMs() + std::max<int64_t>(timeoutMs, 0);
    for (bool first = true;; first = false) {
        int64_t left = deadline - platform::MonotonicMs();
        if (left <= 0) return LinkRead::Timeout;
        int ms = static_cast<int>(std::min<int64_t>(left, 1 << 30));
        // Once the line reader has found that the bytes held cannot make a
        // line yet (1200 characters and a CR wait for their LF), only new
        // bytes help: the wait is for the socket alone, so such a client
        // cannot keep the server busy.
        if (first) client_.WaitForData(ms); else platform::SockWaitReadable(fd_, ms);
        if (client_.RecvStrLn(line, false)) return LinkRead::Line;
        if (!client_.Alive()) return LinkRead::Closed;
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

TcpDebugProc NewsTraceProc(std::function<void(char, std::string_view)> log) {
    return [log = std::move(log)](char level, const std::string& text) {
        // Every "AUTHINFO PASS" in the text (a line, or the buffer holding
        // several) loses what follows it on its line.
        std::string shown;
        std::string upper = NsUpperStr(text);
        std::size_t pos = 0;
        for (;;) {
            std::size_t at = upper.find("AUTHINFO", pos);
            if (at == std::string::npos) break;
            std::size_t p = at + 8;
            while (p < upper.size() && IsWordDelim(upper[p])) ++p;
            if (upper.compare(p, 4, "PASS") != 0 || p == at + 8) {
                shown.append(text, pos, at + 8 - pos);
                pos = at + 8;
                continue;
            }
            p += 4;
            shown.append(text, pos, p - pos);
            std::size_t end = text.find_first_of("\r\n", p);
            if (end == std::string::npos) end = text.size();
            if (end > p) shown += " *****";
            pos = end;
        }
        shown.append(text, pos, std::string::npos);
        log(level, SafeText(shown));
    };
}

}  // namespace orv
