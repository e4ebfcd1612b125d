// The built news server killed at random moments while 16 clients post into
// a JAM and a *.bbs group: no acknowledged post is lost, none is stored
// twice, and both groups serve after every restart.
#include <gtest/gtest.h>

#include "serverproc.h"
#include "testsupport/tempdir.h"

namespace orv::test {
namespace {

TEST(KilledServer, PostersNeverLoseAnAcknowledgedPost) {
    TempDir tmp;
    std::string board = (tmp / "board").string();
    int port = PickFreePort();
    ASSERT_TRUE(MakeBoard(board, port)) << ReadText(board + ".mkdemo.txt");
    int rc = RunToEnd({"/usr/bin/env", "python3", std::string(ORV_SOURCE_DIR) + "/newsserver/tests/killedserver.py",
                       QuellanBinary(), board, std::to_string(port), "12"},
                      board, {}, board + ".killed.txt", 240000);
    EXPECT_EQ(rc, 0) << ReadText(board + ".killed.txt") << ReadText(board + "/quellan.log").substr(0, 20000);
}

}  // namespace
}  // namespace orv::test
