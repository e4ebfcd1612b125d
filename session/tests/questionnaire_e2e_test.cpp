// The start questionnaire end to end: the demo board written by
// orvane-mkdemo, orvane-node on a free loopback port, and a scripted telnet
// caller who answers the questions.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "apps/node/tests/telnetpeer.h"
#include "testsupport/childproc.h"
#include "testsupport/tempdir.h"

using namespace orv;
using namespace orv::test;

namespace {

const std::string kNode = std::string(ORV_BINARY_DIR) + "/apps/node/orvane-node";
const std::string kMkdemo = std::string(ORV_BINARY_DIR) + "/tools/mkdemo/orvane-mkdemo";

// SetUp only writes the demo board into a temporary directory. Starting the node is a step of its
// own, so that a test can first add files to the board and pass options.
class StartQuestionnaire : public ::testing::Test {
protected:
    void SetUp() override {
        // The two programs are separate build targets; without them the tests are skipped and do
        // not fail.
        if (!std::filesystem::exists(kNode) || !std::filesystem::exists(kMkdemo))
            GTEST_SKIP() << "orvane-node or orvane-mkdemo not built";
        board = dir.path().string();
        ASSERT_EQ(RunToEnd({kMkdemo, board, "0"}, board, {}, board + "/mkdemo.out", 60000), 0)
            << ReadText(board + "/mkdemo.out");
    }

    void StartNode(std::vector<std::string> extra = {}) {
        const std::string portFile = board + "/port.txt";
        // Port 0 lets the system choose a free port, which the node then reports through the port
        // file.
        std::vector<std::string> argv{kNode, "--port", "0", "--port-file", portFile, "--nodes", "1-2",
                                      "--no-monitor", "--logon-timeout", "30"};
        argv.insert(argv.end(), extra.begin(), extra.end());
        ASSERT_TRUE(node.Start(argv, board, {}, board + "/node.out"));
        // Waits up to 10 s (400 * 25 ms). Until the file exists and holds a number the read fails,
        // and port goes back to 0 for the next try.
        for (int i = 0; i < 400 && port == 0; ++i) {
            std::ifstream in(portFile);
            if (!(in >> port)) port = 0;
            if (port == 0) std::this_thread::sleep_for(std::chrono::milliseconds(25));
        }
        ASSERT_NE(port, 0) << ReadText(board + "/node.out");
    }

    // Jane Roe has not answered the survey yet.
    void LogOn(TelnetPeer& c) {
        ASSERT_TRUE(c.Expect("Please enter your full name: "));
        c.Send("Jane Roe\r\n");
        ASSERT_TRUE(c.Expect("Password: "));
        c.Send("letmein\r\n");
    }

    // The status byte of node 1's who-is-online record (0xFF: none).
    int UseronStatus() {
        // Opened afresh on every call, because the node rewrites the file while the test runs. A
        // short file or a first byte of 0 means that nobody is entered.
        std::ifstream in(board + "/useron.bbs", std::ios::binary);
        std::vector<char> rec(214);
        if (!in.read(rec.data(), 214) || rec[0] == 0) return 0xFF;
        return uint8_t(rec[101]);
    }

    // The record is changed by another process, so the status is polled and not read once.
    bool WaitStatus(int status, int ms = 10000) {
        for (int i = 0; i < ms / 25; ++i) {
            if (UseronStatus() == status) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(25));
        }
        return false;
    }

    TempDir dir;
    std::string board;
    // Declared after dir and thus destroyed before it, so the board directory outlives the node's
    // process object.
    ChildProcess node;
    int port = 0;
};

}  // namespace

TEST_F(StartQuestionnaire, CallerAnswersTheDemoQuestionnaire) {
    StartNode();
    TelnetPeer c(port);
    LogOn(c);
    ASSERT_TRUE(c.Expect("Hello, Jane Roe"));
    ASSERT_TRUE(c.Expect("start questionnaire"));  // the display file
    ASSERT_TRUE(c.Expect("Where did you hear of this board? "));
    // 5 is the status while a questionnaire runs; it must still be there after the menu command
    // further down.
    EXPECT_EQ(UseronStatus(), 5);
    c.Send("a friend\r");
    ASSERT_TRUE(c.Expect("Do you run a board of your own (Y/N)? "));
    // The x is no valid answer and must be passed over; the y then counts and is echoed as a
    // capital.
    c.Send("x");
    c.Send("y");
    ASSERT_TRUE(c.Expect("Y\r\n"));
    ASSERT_TRUE(c.Expect("What is it called? "));
    c.Send("Night Owl\r");
    ASSERT_TRUE(c.Expect("How many stars would you give us (1-5)? "));
    c.Send("3");
    // One star for each point of the answer 3.
    ASSERT_TRUE(c.Expect("***"));
    ASSERT_TRUE(c.Expect("Thank you, your answers are kept."));
    ASSERT_TRUE(c.Expect("Orvane/OS2 version"));  // MENUCMD 8
    EXPECT_EQ(UseronStatus(), 5);
    const std::string asw = ReadText(board + "/welcome.asw");
    // Only the part before the closing line is compared exactly, since that line ends with the
    // time of the run.
    EXPECT_EQ(asw.substr(0, asw.find("***")), "Heard of us: a friend\r\nOwn board: Night Owl\r\nStars: 3\r\n");
    EXPECT_NE(asw.find("*** Jane Roe completed questionaire at "), std::string::npos);
    c.Send("\r");
    ASSERT_TRUE(c.Expect("Your choice: "));  // the main menu, after the questionnaire
    c.Send("G");
    EXPECT_TRUE(c.ExpectEof());
    // The connection closes before the record is sure to be cleared, so this waits.
    EXPECT_TRUE(WaitStatus(0xFF));  // the node's record is given up
    EXPECT_NE(ReadText(board + "/node1.log").find("Questionnaire welcome initiated:"), std::string::npos);

    // The survey is answered once: the next call goes straight on.
    TelnetPeer again(port);
    LogOn(again);
    ASSERT_TRUE(again.Expect("Hello, Jane Roe"));
    ASSERT_TRUE(again.Expect("Your choice: "));
    // Having reached the menu, the caller has received everything that precedes it, so the
    // question cannot still be on its way.
    EXPECT_EQ(again.All().find("Where did you hear"), std::string::npos);
}

TEST_F(StartQuestionnaire, LoopWithoutInputEndsWhenTheCallerHangsUp) {
    // Variable 1 stays 0 and the loop changes only variable 2, so the script never ends by itself
    // and never asks for a key; only the loss of the caller can stop it.
    std::ofstream(board + "/text/spin.q-a") << "ASSIGN 1 0\r\nWHILE 1 = 0 DO\r\nINC 2\r\nENDWHILE\r\n";
    StartNode({"--set", "StartQuestionnaire=spin"});
    {
        TelnetPeer c(port);
        LogOn(c);
        // Makes sure the script is running before the end of this block closes the connection.
        ASSERT_TRUE(WaitStatus(5));
    }
    EXPECT_TRUE(WaitStatus(0xFF));
    node.Signal(SIGTERM);
    // An exit code of 0 within the time given shows that no session is still caught in the loop.
    EXPECT_EQ(node.Wait(15000), 0);
}
