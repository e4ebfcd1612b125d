// The line connection of one NNTP client.
//
// Reading waits for readiness with a bound, never by polling with sleeps;
// lines end at LF with a trailing CR removed, and a CR that follows the LF
// is dropped (LF CR line ends). Replies are gathered in an
// output buffer and sent whole (every byte, waiting for the socket to take
// them), so a multi-line reply costs few system calls.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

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
    explicit SocketLink(int socket) : fd_(socket) {}
    LinkRead ReadLine(std::string& line, int64_t timeoutMs) override;
    bool LineWaiting() override;
    bool DropWaitingEmptyLine() override;
    void Write(std::string_view text) override;
    bool Flush() override;
    bool IsConnected() override { return connected_; }

    // A line longer than this without LF is delivered in pieces.
    static constexpr std::size_t kMaxLine = 1 << 20;

private:
    bool TakeLine(std::string& line);
    int fd_;
    bool connected_ = true;
    std::string in_;
    std::size_t inPos_ = 0;
    std::string out_;
};

}  // namespace orv
