// The line connection of one NNTP client.
//
// Lines are read through the TCP client's RecvStrLn: they end at LF with a
// trailing CR removed, a CR that follows the LF is dropped (LF CR line
// ends), and a text without LF is handed out in pieces of at most 1200
// characters cut after a break character. Reading waits for readiness with
// a bound, never by polling with sleeps. Replies are gathered in an output
// buffer and sent whole (every byte, waiting for the socket to take them),
// so a multi-line reply costs few system calls.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "core/tcp.h"

namespace orv {

enum class LinkRead { Line, Timeout, Closed };

class NewsLink {
public:
    virtual ~NewsLink() = default;
    // Waits up to timeoutMs for a whole line.
    virtual LinkRead ReadLine(std::string& line, int64_t timeoutMs) = 0;
    // True when a whole line has already arrived (no wait).
    virtual bool LineWaiting() = 0;
    // Takes the next waiting line when it has already arrived and is empty.
    virtual bool DropWaitingEmptyLine() = 0;
    // Queues text (a line is sent as text + CR LF by WriteLine).
    virtual void Write(std::string_view text) = 0;
    void WriteLine(std::string_view line) {
        Write(line);
        Write("\r\n");
    }
    // Sends everything queued; false when the peer is gone.
    virtual bool Flush() = 0;
    virtual bool IsConnected() = 0;
};

// A link over an accepted, non-blocking socket. It does not own the socket:
// the session table's slot does, and closes it once.
class SocketLink final : public NewsLink {
public:
    explicit SocketLink(int socket) : fd_(socket), client_(socket) {}
    LinkRead ReadLine(std::string& line, int64_t timeoutMs) override;
    bool LineWaiting() override;
    bool DropWaitingEmptyLine() override;
    void Write(std::string_view text) override;
    bool Flush() override;
    bool IsConnected() override { return connected_ && client_.Alive(); }

    // The TCP client's trace lines (received lines and block reads) go to
    // `proc`; none by default.
    void SetTrace(TcpDebugProc proc) { client_.SetDebugProc(std::move(proc)); }

private:
    int fd_;
    tTcpClient client_;
    bool connected_ = true;  // false once a send failed
    std::string out_;
};

// A trace procedure for a news session that writes to `log` with the text
// after an AUTHINFO PASS hidden and control characters made harmless.
TcpDebugProc NewsTraceProc(std::function<void(char, std::string_view)> log);

}  // namespace orv
