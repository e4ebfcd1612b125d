// A burst of clients connecting at the same moment: with a session table of
// 5000, 4000 simultaneous connects are all greeted (none is left hanging in
// an overflowing listen queue).
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <string>
#include <vector>

#include "serverproc.h"
#include "testsupport/tempdir.h"

namespace orv::test {
namespace {

// Stays below the session table of 5000, so that no client is turned away for want of a slot.
constexpr int kClients = 4000;

TEST(ConnectionBurst, FourThousandSimultaneousConnectsAreAllGreeted) {
    // The clients' descriptors (the server raises its own limit the same way).
    rlimit rl{};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &rl), 0);
    // With 4000 clients this raises a soft limit below 4200 to the hard limit, provided the hard
    // limit is at least 8400.
    if (rl.rlim_cur < rlim_t(kClients + 200) && rl.rlim_max >= rlim_t(2 * kClients + 400)) {
        rl.rlim_cur = rl.rlim_max;
        ::setrlimit(RLIMIT_NOFILE, &rl);
    }
    ::getrlimit(RLIMIT_NOFILE, &rl);
    // The limit is read again above, so this tests what is really in force. A machine that allows
    // too few descriptors skips the test and does not fail it.
    if (rl.rlim_cur < rlim_t(2 * kClients + 400)) GTEST_SKIP() << "descriptor limit " << rl.rlim_cur << " too low";

    TempDir tmp;
    std::string board = (tmp / "board").string();
    int port = PickFreePort();
    ASSERT_TRUE(MakeBoard(board, port)) << ReadText(board + ".mkdemo.txt");
    SetMaxConnections(board, 5000);
    ChildProcess server;
    // The first function starts the server and the second tells whether it has ended: Wait(0) is
    // negative while the process runs.
    ASSERT_TRUE(StartListening(
        board, port,
        [&] {
            return server.Start({QuellanBinary(), "-NODNS"}, board, {{"QUELLAN_BIND_ADDRESS", "127.0.0.1"}},
                                board + ".out.txt");
        },
        [&] { return server.Wait(0) >= 0; }))
        << ReadText(board + ".out.txt");

    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(uint16_t(port));
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    std::vector<pollfd> fds;
    fds.reserve(kClients);
    auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < kClients; ++i) {
        // Non-blocking sockets let the loop start all connects without waiting for any handshake,
        // which is what makes the burst.
        int s = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        ASSERT_GE(s, 0) << "socket " << i << ": " << std::strerror(errno);
        int rc = ::connect(s, reinterpret_cast<const sockaddr*>(&to), sizeof to);
        // EINPROGRESS is the usual result here: the handshake goes on in the background.
        ASSERT_TRUE(rc == 0 || errno == EINPROGRESS) << "connect " << i << ": " << std::strerror(errno);
        fds.push_back(pollfd{s, POLLIN, 0});
    }
    // Shares its index with fds, so finished entries are marked and never erased.
    std::vector<std::string> got(kClients);
    int greeted = 0, closed = 0;
    auto deadline = start + std::chrono::seconds(60);
    while (greeted + closed < kClients && std::chrono::steady_clock::now() < deadline) {
        // Wakes at least every 500 ms, so the deadline is checked even when no client gets an
        // answer.
        int n = ::poll(fds.data(), fds.size(), 500);
        if (n <= 0) continue;
        for (int i = 0; i < kClients; ++i) {
            if (fds[std::size_t(i)].fd < 0 || !(fds[std::size_t(i)].revents & (POLLIN | POLLHUP | POLLERR))) continue;
            char buf[512];
            ssize_t r = ::recv(fds[std::size_t(i)].fd, buf, sizeof buf, 0);
            if (r > 0) got[std::size_t(i)].append(buf, std::size_t(r));
            bool line = got[std::size_t(i)].find('\n') != std::string::npos;
            // A greeting may arrive in pieces, so a client is finished at its first line end, at
            // end of stream or on a real error. EAGAIN just means nothing to read yet.
            if (line || r == 0 || (r < 0 && errno != EAGAIN)) {
                // Any first line other than a 200 counts as closed, a refusal included.
                if (line && got[std::size_t(i)].rfind("200 ", 0) == 0) ++greeted; else ++closed;
                ::close(fds[std::size_t(i)].fd);
                // poll skips negative descriptors, and the closing loop below does too.
                fds[std::size_t(i)].fd = -1;
            }
        }
    }
    double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    for (auto& f : fds)
        if (f.fd >= 0) ::close(f.fd);
    EXPECT_EQ(greeted, kClients) << closed << " closed without a greeting, "
                                 << kClients - greeted - closed << " never answered (" << secs << " s)";
    RecordProperty("burst_seconds", std::to_string(secs));
    std::printf("%d connects greeted in %.2f s\n", greeted, secs);

    // The server must have survived the burst, and must then end with status 0 on SIGTERM.
    EXPECT_EQ(server.Wait(0), -1) << ReadText(board + ".out.txt");
    server.Signal(SIGTERM);
    EXPECT_EQ(server.Wait(30000), 0) << ReadText(board + ".out.txt");
}

}  // namespace
}  // namespace orv::test
