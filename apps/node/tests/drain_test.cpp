// What waits for the caller when the node program ends under the call (a
// file error through the exit chain): sent before the line closes.
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <unistd.h>

#include <string>
#include <thread>

#include "apps/node/terminalline.h"
#include "comm/telnetcom.h"
#include "platform/threads.h"
#include "terminal/output.h"
#include "terminal/outputstate.h"

namespace orv::node {
namespace {

TEST(ExitDrain, QueuedOutputAndTheTerminalBufferReachASlowCallerBeforeTheLineCloses) {
    int fds[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
    int small = 4096;
    ::setsockopt(fds[0], SOL_SOCKET, SO_SNDBUF, &small, sizeof small);
    ::setsockopt(fds[1], SOL_SOCKET, SO_RCVBUF, &small, sizeof small);

    TelnetComObj com;
    com.OpenExisting(fds[0]);
    ASSERT_FALSE(com.OpenFailed);
    std::string data;
    for (int i = 0; data.size() < 24000; ++i) data += "line " + std::to_string(i) + " of the screen\r\n";
    int32_t written = 0;
    com.WriteBlock(data.data(), int32_t(data.size()), written);
    ASSERT_EQ(written, int32_t(data.size()));
    // The output layer holds a last piece that was never flushed.
    ResetOutputState();
    ComOutputLine line(&com);
    Out().Line = &line;
    Out().RemoteBuffer = "the last words";

    // The caller reads slowly: most of it is still queued when the end comes.
    std::string got;
    std::thread caller([&] {
        platform::SleepMs(300);
        char buf[1024];
        for (;;) {
            ssize_t n = ::recv(fds[1], buf, sizeof buf, 0);
            if (n <= 0) break;
            got.append(buf, std::size_t(n));
            platform::SleepMs(1);
        }
    });
    DrainOutput(&com, 10000, true);
    EXPECT_TRUE(Out().RemoteBuffer.empty());
    com.Close();
    caller.join();
    ::close(fds[1]);
    ResetOutputState();

    // After the telnet announcement: every byte, in order.
    const std::string want = data + "the last words";
    ASSERT_EQ(got.size(), 9 + want.size());
    EXPECT_TRUE(got.substr(9) == want);
}

}  // namespace
}  // namespace orv::node
