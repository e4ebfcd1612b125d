// Posters against the built news server killed with SIGKILL at random
// moments, round after round: every acknowledged post is stored once, no
// number is used twice and both base types take the next post.
#include <gtest/gtest.h>

#include "serverproc.h"
#include "testsupport/tempdir.h"

namespace orv::test {
namespace {

TEST(KilledServer, AcknowledgedPostsSurviveRandomKills) {
    TempDir tmp;
    std::string board = (tmp / "board").string();
    int port = PickFreePort();
    ASSERT_TRUE(MakeBoard(board, port)) << ReadText(board + ".mkdemo.txt");
    SetMaxConnections(board, 64);
    int rc = RunToEnd({PythonBinary(), std::string(ORV_SOURCE_DIR) + "/newsserver/tests/killstress.py",
                       QuellanBinary(), board, std::to_string(port), "20", "7"},
                      board, {}, board + ".stress.txt", 240000);
    EXPECT_EQ(rc, 0) << ReadText(board + ".stress.txt") << ReadText(board + "/stress.out");
}

}  // namespace
}  // namespace orv::test
