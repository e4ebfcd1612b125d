// POST and GROUP under abuse, against the built news server on the demo
// board: posts that no group takes or that are too large write nothing, a
// group named twice gets one copy, spool files are private and those left by
// a killed server go at start-up, a full *.bbs text file is logged, and a
// server out of file handles answers GROUP with 503 and logs it once.
#include <gtest/gtest.h>

#include <signal.h>

#include <filesystem>
#include <fstream>

#include "serverproc.h"
#include "testsupport/tempdir.h"

namespace orv::test {
namespace {

namespace fs = std::filesystem;

std::string Script() { return std::string(ORV_SOURCE_DIR) + "/newsserver/tests/postabuse.py"; }

bool StartServer(ChildProcess& server, const std::string& board, int& port, std::vector<std::string> prefix = {}) {
    std::vector<std::string> argv = std::move(prefix);
    argv.push_back(QuellanBinary());
    argv.push_back("-NODNS");
    return StartListening(
        board, port,
        [&] { return server.Start(argv, board, {{"QUELLAN_BIND_ADDRESS", "127.0.0.1"}}, board + ".out.txt"); },
        [&] { return server.Wait(0) >= 0; });
}

TEST(PostAbuse, LargeRefusedAndRepeatedPostsStoreNothingExtra) {
    TempDir tmp;
    std::string board = (tmp / "board").string();
    int port = PickFreePort();
    ASSERT_TRUE(MakeBoard(board, port)) << ReadText(board + ".mkdemo.txt");
    // A spool file a killed server left behind, and a file that only looks alike.
    std::ofstream(board + "/left3f2a1b5c612345.$$$") << "\x01" "850-From: secret\r\nprivate text\r\n";
    std::ofstream(board + "/not a spool.$$$") << "kept";
    // The *.bbs text file at its limit (a sparse file of 65281 blocks).
    fs::resize_file(board + "/msgbase/msgtxt.bbs", 65281ull * 256);

    ChildProcess server;
    ASSERT_TRUE(StartServer(server, board, port)) << ReadText(board + ".out.txt");
    EXPECT_FALSE(fs::exists(board + "/left3f2a1b5c612345.$$$")) << "a left spool file survives the start";
    EXPECT_TRUE(fs::exists(board + "/not a spool.$$$"));
    EXPECT_NE(ReadText(board + "/quellan.log").find("Removed 1 spool file(s) left by an earlier run"),
              std::string::npos);

    int rc = RunToEnd({"/usr/bin/env", "python3", Script(), std::to_string(port), board, "limits"}, board, {},
                      board + ".abuse.txt", 120000);
    EXPECT_EQ(rc, 0) << ReadText(board + ".abuse.txt");
    server.Signal(SIGTERM);
    EXPECT_EQ(server.Wait(15000), 0) << ReadText(board + ".out.txt");
}

TEST(PostAbuse, OutOfFileHandlesGroupAnswers503AndLogsOnce) {
    if (!fs::exists("/usr/bin/prlimit")) GTEST_SKIP() << "prlimit is not installed";
    TempDir tmp;
    std::string board = (tmp / "board").string();
    int port = PickFreePort();
    ASSERT_TRUE(MakeBoard(board, port)) << ReadText(board + ".mkdemo.txt");
    ChildProcess server;
    ASSERT_TRUE(StartServer(server, board, port, {"/usr/bin/prlimit", "--nofile=64:64"}))
        << ReadText(board + ".out.txt");
    int rc = RunToEnd({"/usr/bin/env", "python3", Script(), std::to_string(port), board, "emfile",
                       std::to_string(server.Pid())},
                      board, {},
                      board + ".abuse.txt", 120000);
    EXPECT_EQ(rc, 0) << ReadText(board + ".abuse.txt") << ReadText(board + "/quellan.log");
    EXPECT_EQ(server.Wait(0), -1) << ReadText(board + ".out.txt");
    server.Signal(SIGTERM);
    EXPECT_EQ(server.Wait(15000), 0) << ReadText(board + ".out.txt");
}

}  // namespace
}  // namespace orv::test
