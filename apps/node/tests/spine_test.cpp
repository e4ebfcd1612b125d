// A call under the session engine, end to end: orvane-node on a free
// loopback port, scripted telnet callers, the node monitor's files.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>
#include <vector>

#include "telnetpeer.h"
#include "testsupport/boardwriter.h"
#include "testsupport/bytes.h"
#include "testsupport/childproc.h"
#include "testsupport/pyterender.h"
#include "testsupport/tempdir.h"

using namespace orv;
using namespace orv::test;

namespace {

// The path is fixed at build time from ORV_BINARY_DIR, so the node program must already be built
// there when the tests run.
const std::string kNode = std::string(ORV_BINARY_DIR) + "/apps/node/orvane-node";

// Each test gets a new fixture, so a fresh directory, node and port. The order is fixed:
// WriteBoard, then StartNode, then callers on the port it found. node is declared after dir and so
// is destroyed before it.
class SpineCall : public ::testing::Test {
protected:
    void SetUp() override { board = dir.path().string(); }

    void WriteBoard(const std::string& logonAsc, const std::string& logonAns) {
        BoardWriter w(board);
        auto& cfg = w.Config();
        cfg.systemName = "Spine Board";
        cfg.msgBaseDir = board + "/";
        cfg.systemDir = board + "/";
        cfg.textFileDir = board + "/text/";
        // Log() depends on this pattern: for node 1 the file it reads is node1.log.
        cfg.logFileName = "node*N.log";
        w.AddUser({.name = "Ann Ansi", .password = "secret", .security = 10, .attr1 = 0x08});  // ANSI
        w.AddUser({.name = "Pat Plain", .password = "secret", .security = 10});
        std::string err;
        ASSERT_TRUE(w.Write(&err)) << err;
        // The record is 80 zero bytes except for two. Byte 0 holds the same 10 as the security of
        // both users above.
        std::string limits(80, '\0');
        limits[0] = 10;
        limits[2] = 60;
        std::ofstream(board + "/limits.ra", std::ios::binary) << limits;
        // An ofstream creates a file but not its directory, so this must come before the two logon
        // screens.
        std::filesystem::create_directories(board + "/text");
        std::ofstream(board + "/text/logon.asc", std::ios::binary) << logonAsc;
        std::ofstream(board + "/text/logon.ans", std::ios::binary) << logonAns;
    }

    // Port 0 lets the system pick a free port, which the node writes to the port file. The file is
    // polled up to 400 times, 25 ms apart, so for about 10 seconds.
    void StartNode() {
        const std::string portFile = board + "/port.txt";
        ASSERT_TRUE(node.Start({kNode, "--port", "0", "--port-file", portFile, "--nodes", "1-4", "--no-monitor"},
                               board, {}, board + "/node.out"));
        for (int i = 0; i < 400 && port == 0; ++i) {
            std::ifstream in(portFile);
            // A file that is missing or still empty fails the read, and port stays 0 to keep the
            // loop going.
            if (!(in >> port)) port = 0;
            if (port == 0) std::this_thread::sleep_for(std::chrono::milliseconds(25));
        }
        ASSERT_NE(port, 0);
    }

    // The six stars are the echo of the six letters of "secret". They show that the password
    // arrived, not that the call goes on.
    void LogOn(TelnetPeer& c, const std::string& name) {
        ASSERT_TRUE(c.Expect("name: "));
        c.Send(name + "\r\n");
        ASSERT_TRUE(c.Expect("Password: "));
        c.Send("secret\r\n");
        ASSERT_TRUE(c.Expect("******"));
    }

    // Polls every 25 ms, so 10000 ms gives 400 checks. A file that never existed counts as gone,
    // so create it before calling this.
    bool WaitGone(const std::string& file, int ms = 10000) {
        for (int i = 0; i < ms / 25; ++i) {
            if (!std::filesystem::exists(board + "/" + file)) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(25));
        }
        return false;
    }

    std::string Log() { return ReadFileString(board + "/node1.log"); }

    TempDir dir;
    std::string board;
    ChildProcess node;
    int port = 0;
};

TEST_F(SpineCall, EachCallerGetsHisVariantOfTheLogonScreen) {
    const std::string ans = "\x1b[1;33mAnsi logon\x1b[0m\r\n";
    WriteBoard("Plain logon\r\n", ans);
    StartNode();
    {
        // The block closes the first caller's connection before the second one dials in.
        TelnetPeer c(port);
        LogOn(c, "Ann Ansi");
        ASSERT_TRUE(c.Expect("Ansi logon"));
        // Only after the end of the connection does All() hold the whole call, which the check for
        // absent text below relies on.
        ASSERT_TRUE(c.ExpectEof());
        // The file's bytes follow the default-colour codes unchanged.
        EXPECT_NE(c.All().find(ans), std::string::npos);
        EXPECT_EQ(c.All().find("Plain logon"), std::string::npos);
        // As an ANSI terminal shows it: the text in bright yellow.
        if (testsupport::PyteAvailable()) {
            // Skips the 6 stars, so only what followed the password is rendered, up to the closing
            // text.
            const std::string shown = c.All().substr(c.All().find("******") + 6);
            const auto screen = testsupport::RenderAnsi(shown.substr(0, shown.find("\r\nThank you")));
            ASSERT_TRUE(screen.ok) << screen.error;
            int row = 0;
            for (int r = 1; r <= 25 && row == 0; ++r)
                if (screen.Row(r).find("Ansi logon") != std::string::npos) row = r;
            ASSERT_NE(row, 0);
            // find counts from 0 and Cell from 1: text at the left edge is found at 0 and sits in
            // column 1.
            const int col = int(screen.Row(row).find("Ansi logon")) + 1;
            // pyte names colour 33 "brown"; together with bold it is the bright yellow of the
            // screen file.
            EXPECT_EQ(screen.Cell(col, row).fg, "brown");
            EXPECT_TRUE(screen.Cell(col, row).bold);
        }
    }
    TelnetPeer p(port);
    LogOn(p, "Pat Plain");
    ASSERT_TRUE(p.Expect("Plain logon\r\n"));
    ASSERT_TRUE(p.ExpectEof());
    EXPECT_EQ(p.All().find("Ansi logon"), std::string::npos);
    EXPECT_EQ(p.All().find('\x1b'), std::string::npos);
}

// The literal is split after \x01 because the "a" and "f" of "after" are hex digits and would be
// read as part of the escape.
TEST_F(SpineCall, MonitorFilesReachTheWaitingCaller) {
    // The logon screen waits for Enter (^A), so the checks run meanwhile.
    WriteBoard("Waiting screen\x01" "after enter\r\n", "");
    StartNode();
    TelnetPeer c(port);
    LogOn(c, "Pat Plain");
    ASSERT_TRUE(c.Expect("Waiting screen"));
    // The temporary stream closes at the end of the statement, so the text is on disk before the
    // wait begins.
    std::ofstream(board + "/NODE1.RA") << "\r\nA message from the sysop\r\n";
    ASSERT_TRUE(c.Expect("A message from the sysop"));
    EXPECT_TRUE(WaitGone("NODE1.RA"));
    // Made before node 1's own file, so it is already there while node 1 acts; it must survive, as
    // its name carries a 3 and not a 1.
    std::ofstream(board + "/RIVOZ3.1");
    std::ofstream(board + "/RIVOZ1.7");
    ASSERT_TRUE(c.ExpectEof());
    EXPECT_TRUE(WaitGone("RIVOZ1.7"));
    EXPECT_TRUE(std::filesystem::exists(board + "/RIVOZ3.1"));
    // The caller never pressed Enter, so the text behind the ^A must not have been sent.
    EXPECT_EQ(c.All().find("after enter"), std::string::npos);
    const std::string log = Log();
    EXPECT_NE(log.find("Pat Plain logged off node 1"), std::string::npos) << log;
    // The call's statistics were written at its end.
    EXPECT_TRUE(std::filesystem::exists(board + "/lastcall.bbs"));
}

TEST_F(SpineCall, AMissingLimitsFileEndsTheCallWithTheFileErrorReport) {
    WriteBoard("Plain logon\r\n", "");
    // WriteBoard creates this file, so it is removed after that call and before the node starts.
    std::filesystem::remove(board + "/limits.ra");
    StartNode();
    TelnetPeer c(port);
    ASSERT_TRUE(c.Expect("name: "));
    c.Send("Pat Plain\r\n");
    ASSERT_TRUE(c.Expect("Password: "));
    c.Send("secret\r\n");
    ASSERT_TRUE(c.ExpectEof());  // the node ends before anything of the call is shown
    EXPECT_EQ(c.All().find("Plain logon"), std::string::npos);
    // What was sent before the end reached the caller before the line closed.
    EXPECT_NE(c.All().find("Password: ******"), std::string::npos);
    const std::string log = Log();
    EXPECT_NE(log.find("Unable to open file"), std::string::npos) << log;
    EXPECT_NE(log.find("limits.ra"), std::string::npos) << log;
    EXPECT_NE(log.find("Terminated Orvane/OS2"), std::string::npos) << log;
}

}  // namespace
