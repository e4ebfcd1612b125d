/*
 * Two descriptors are joined by one thread that polls them together with a stop pipe, strips
 * telnet commands on the way to the plain side and doubles 255 on the way back. The constructor
 * starts the thread, which alone reads, writes and closes both descriptors. A read of zero, a
 * failed write or a byte from Cut ends the loop for both directions at once. Callers share only
 * the two traces, guarded by the mutex, and the atomic end flag that Join polls.
 */
#include "testsupport/line/telnetshim.h"

#include <errno.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>

namespace orv::test {

namespace {

// Loops until all n bytes are out, since a single send may take fewer; false means the far side is
// gone.
bool WriteAll(int fd, const uint8_t* p, size_t n) {
    while (n > 0) {
        // MSG_NOSIGNAL turns a closed peer into an error return instead of a SIGPIPE that would
        // end the process. A pipe or terminal fails with ENOTSOCK and gets a plain write.
        ssize_t w = send(fd, p, n, MSG_NOSIGNAL);
        if (w < 0 && errno == ENOTSOCK) w = write(fd, p, n);
        if (w < 0 && (errno == EINTR || errno == EAGAIN)) {
            if (errno == EAGAIN) {
                pollfd pf{fd, POLLOUT, 0};
                poll(&pf, 1, 100);
            }
            continue;
        }
        if (w <= 0) return false;
        p += w;
        n -= static_cast<size_t>(w);
    }
    return true;
}

}  // namespace

TelnetShim::TelnetShim(int telnetFd, int plainFd, bool keepTrace)
    : telnetFd_(telnetFd), plainFd_(plainFd), keepTrace_(keepTrace) {
    // The pipe must exist before the thread starts, because Pump polls its read end. poll skips a
    // negative descriptor, so -1 there just reports nothing.
    if (pipe(stopPipe_) != 0) stopPipe_[0] = stopPipe_[1] = -1;
    thread_ = std::thread([this] { Pump(); });
}

TelnetShim::~TelnetShim() {
    Cut();
    // Join before closing the pipe, so Pump never polls a descriptor number that has been closed
    // and reused.
    if (thread_.joinable()) thread_.join();
    if (stopPipe_[0] >= 0) close(stopPipe_[0]);
    if (stopPipe_[1] >= 0) close(stopPipe_[1]);
}

void TelnetShim::Cut() {
    if (stopPipe_[1] >= 0) {
        char c = 1;
        ssize_t r = write(stopPipe_[1], &c, 1);
        (void)r;
    }
}

bool TelnetShim::Join(int ms) {
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (!ended_) {
        if (std::chrono::steady_clock::now() >= end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

std::string TelnetShim::ToPlain() {
    std::lock_guard<std::mutex> lock(mu_);
    return toPlain_;
}

std::string TelnetShim::ToTelnet() {
    std::lock_guard<std::mutex> lock(mu_);
    return toTelnet_;
}

void TelnetShim::Pump() {
    // Telnet command state: 0 data, 1 after IAC, 2 option byte, 3 in a
    // subnegotiation, 4 IAC in a subnegotiation.
    int state = 0;
    std::vector<uint8_t> buf(65536), out;
    // Room for the worst case, a full buffer of 255 bytes that all double.
    out.reserve(2 * buf.size());
    for (;;) {
        pollfd pf[3] = {{telnetFd_, POLLIN, 0}, {plainFd_, POLLIN, 0}, {stopPipe_[0], POLLIN, 0}};
        int r = poll(pf, 3, 1000);
        if (r < 0 && errno == EINTR) continue;
        if (r < 0) break;
        if (pf[2].revents) break;
        if (pf[0].revents) {
            ssize_t n = read(telnetFd_, buf.data(), buf.size());
            if (n <= 0) break;
            out.clear();
            for (ssize_t i = 0; i < n; ++i) {
                uint8_t c = buf[static_cast<size_t>(i)];
                switch (state) {
                case 0:
                    if (c == 255) state = 1;
                    else out.push_back(c);
                    break;
                case 1:
                    if (c == 255) {
                        out.push_back(255);
                        state = 0;
                    } else if (c >= 251 && c <= 254) {
                        state = 2;
                    } else if (c == 250) {
                        state = 3;
                    } else {
                        state = 0;
                    }
                    break;
                case 2:
                    state = 0;
                    break;
                case 3:
                    if (c == 255) state = 4;
                    break;
                default:
                    // Only 255 240 ends a subnegotiation; 255 followed by another byte, 255
                    // included, stays inside it.
                    state = c == 240 ? 0 : 3;
                }
            }
            if (keepTrace_) {
                std::lock_guard<std::mutex> lock(mu_);
                toPlain_.append(out.begin(), out.end());
            }
            if (!out.empty() && !WriteAll(plainFd_, out.data(), out.size())) break;
        }
        if (pf[1].revents) {
            ssize_t n = read(plainFd_, buf.data(), buf.size());
            if (n <= 0) break;
            out.clear();
            for (ssize_t i = 0; i < n; ++i) {
                uint8_t c = buf[static_cast<size_t>(i)];
                out.push_back(c);
                if (c == 255) out.push_back(255);
            }
            if (keepTrace_) {
                std::lock_guard<std::mutex> lock(mu_);
                // The trace takes the bytes as read, before doubling, so it can be compared with
                // the plain data.
                toTelnet_.append(reinterpret_cast<const char*>(buf.data()), static_cast<size_t>(n));
            }
            if (!WriteAll(telnetFd_, out.data(), out.size())) break;
        }
    }
    close(telnetFd_);
    close(plainFd_);
    // Set after both closes, so a true result from Join means the descriptors are already closed.
    ended_ = true;
}

}  // namespace orv::test
