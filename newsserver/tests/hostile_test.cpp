// The built news server against hostile clients (garbage lines, binary
// bytes, huge lines, odd ranges, malformed posts, connections dropped
// mid-command, several at once): it stays up, answers the next well-formed
// command, keeps every accepted post and ends cleanly on SIGTERM.
#include <gtest/gtest.h>

#include <signal.h>

#include "serverproc.h"
#include "testsupport/tempdir.h"

namespace orv::test {
namespace {

TEST(HostileClients, ServerStaysUpAndKeepsEveryPost) {
    TempDir tmp;
    std::string board = (tmp / "board").string();
    int port = PickFreePort();
    ASSERT_TRUE(MakeBoard(board, port)) << ReadText(board + ".mkdemo.txt");
    ChildProcess server;
    ASSERT_TRUE(StartListening(
        board, port,
        [&] {
            return server.Start({QuellanBinary(), "-NODNS"}, board, {{"QUELLAN_BIND_ADDRESS", "127.0.0.1"}},
                                board + ".out.txt");
        },
        [&] { return server.Wait(0) >= 0; }))
        << ReadText(board + ".out.txt");

    int rc = RunToEnd({"/usr/bin/env", "python3", std::string(ORV_SOURCE_DIR) + "/newsserver/tests/hostile.py",
                       std::to_string(port), board},
                      board, {}, board + ".hostile.txt", 120000);
    EXPECT_EQ(rc, 0) << ReadText(board + ".hostile.txt");
    EXPECT_EQ(server.Wait(0), -1) << "the server ended under hostile input\n" << ReadText(board + ".out.txt");
    server.Signal(SIGTERM);
    EXPECT_EQ(server.Wait(15000), 0) << ReadText(board + ".out.txt");
}

}  // namespace
}  // namespace orv::test
