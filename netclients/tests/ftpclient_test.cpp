/*
 * Tests the FTP client against scripted servers and a fuller one, all run as Python child
 * processes on the local address. FakeServer starts the script in one mode and points the system
 * log into its own temporary directory, so a test can compare the fetched file, the commands the
 * server received and what the client logged. The tests follow the client's order of calls:
 * FtpConnect, FtpGetFile, then FtpDone. Failure modes are judged by the log text and by the
 * absence of a local file.
 */
#include "netclients/ftpclient.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "core/syslog.h"
#include "testsupport/bytes.h"
#include "testsupport/childproc.h"
#include "testsupport/ports.h"
#include "testsupport/tempdir.h"

namespace orv {
namespace {

using test::ChildProcess;
using test::TempDir;

// Bytes that a text-mode transfer or file write would damage: each value 0 to 255 eight times,
// then 100 runs of CR, LF and 0x1a in mixed order. That makes 2048 + 500 = 2548 bytes.
std::vector<uint8_t> Payload() {
    std::vector<uint8_t> p;
    for (int r = 0; r < 8; ++r)
        for (int i = 0; i < 256; ++i) p.push_back(uint8_t(i));
    for (int r = 0; r < 100; ++r)
        for (uint8_t c : {13, 10, 10, 13, 0x1a}) p.push_back(c);
    return p;
}

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> r;
    std::size_t at = 0;
    while (at < text.size()) {
        std::size_t nl = text.find('\n', at);
        // Without a further line feed the length is larger than the rest, and substr stops at the
        // end of the text. "A\nB\n" gives two lines, with no empty third one.
        r.push_back(text.substr(at, nl - at));
        if (nl == std::string::npos) break;
        at = nl + 1;
    }
    return r;
}

// A scripted server in one mode, the client's log in the directory.
struct FakeServer {
    TempDir dir;
    ChildProcess proc;
    int port = test::PickFreePort();
    std::string path;
    explicit FakeServer(const std::string& mode) {
        // The log is set up before the client is used, so that everything it writes lands in this
        // directory and Log() can read it.
        SetSystemLogName(dir.Dos("orvane.log"));
        SetLogEnabled(true);
        EXPECT_TRUE(proc.Start({test::PythonBinary(), std::string(ORV_SOURCE_DIR) + "/netclients/tests/fakeftp.py",
                                std::to_string(port), mode, dir.Dos("commands.txt")},
                               dir.Str(), {}, dir.Dos("server.txt")));
        // The server takes one connection only: it says when it listens.
        for (int i = 0; i < 1500 && !std::filesystem::exists(dir / "commands.txt.ready"); ++i) tTcpClient::Delay(10);
        // The upper-case scheme and the explicit port make each connection go through the URL
        // parsing as well.
        path = "FTP://127.0.0.1:" + std::to_string(port) + "/pub/files/DATA.BIN";
        std::filesystem::create_directories(dir / "in");
    }
    // The body runs before the members are destroyed, so the client lets go of its connection and
    // the log is switched off while the process and the directory still exist.
    ~FakeServer() {
        FtpDone();
        SetLogEnabled(false);
    }
    std::vector<std::string> Commands() {
        // Waits for the server process to end before reading its command list. The test calls
        // FtpDone first, so that the server is not left with an open connection.
        proc.Wait(5000);
        return Lines(test::ReadText(dir.Dos("commands.txt")));
    }
    std::string Log() { return test::ReadText(dir.Dos("orvane.log")); }
};

// The scheme is matched in any case, and a URL without a path gives no host. A port that is out of
// range or not a number falls back to 21. Local names may hold no separator, colon or line break;
// a line break would also split an FTP command line in two.
TEST(FtpClient, UrlParts) {
    EXPECT_EQ(FtpUrlHost("ftp://ftp.example.org/pub/files/A.ZIP"), "ftp.example.org");
    EXPECT_EQ(FtpUrlDir("FTP://ftp.example.org/pub/files/A.ZIP"), "/pub/files/");
    EXPECT_EQ(FtpUrlFile("Ftp://ftp.example.org/pub/files/A.ZIP"), "A.ZIP");
    EXPECT_EQ(FtpUrlHost("FTP://hostonly"), "");
    EXPECT_EQ(FtpHostName("h.org:2121"), "h.org");
    EXPECT_EQ(FtpHostPort("h.org:2121"), 2121);
    EXPECT_EQ(FtpHostPort("h.org"), 21);
    EXPECT_EQ(FtpHostPort("h.org:99999"), 21);
    EXPECT_EQ(FtpHostPort("h.org:x1"), 21);
    for (const char* bad : {"", ".", "..", "a/b", "a\\b", "c:x", "a\rb", "a\nRETR x"})
        EXPECT_FALSE(FtpSafeLocalName(bad)) << bad;
    EXPECT_TRUE(FtpSafeLocalName("GAME.ZIP"));
}

TEST(FtpClient, FetchesInBinaryThroughTheControlAddress) {
    FakeServer s("normal");
    ASSERT_TRUE(FtpConnect(s.path, "", ""));
    ASSERT_TRUE(FtpGetFile(s.path, (s.dir / "in").string()));
    EXPECT_EQ(test::ReadFileBytes((s.dir / "in" / "DATA.BIN").string()), Payload());
    FtpDone();
    auto cmds = s.Commands();
    // Stops the test here when commands are missing, since the lines below index up to cmds[5].
    ASSERT_GE(cmds.size(), 6u);
    EXPECT_EQ(cmds[0], "USER anonymous");
    EXPECT_EQ(cmds[1], "PASS guest@orvane.invalid");
    EXPECT_EQ(cmds[2], "CWD /pub/files/");
    EXPECT_EQ(cmds[3], "TYPE I");
    // Only the 15 characters up to the address are compared: the two numbers that follow encode
    // the data port, which varies from run to run.
    EXPECT_EQ(cmds[4].substr(0, 15), "PORT 127,0,0,1,");
    EXPECT_EQ(cmds[5], "RETR DATA.BIN");
    std::string log = s.Log();
    EXPECT_NE(log.find("Transferring DATA.BIN from 127.0.0.1:"), std::string::npos) << log;
    EXPECT_NE(log.find("Transfer of DATA.BIN completed (" + std::to_string(Payload().size()) + " bytes)"),
              std::string::npos) << log;
    EXPECT_EQ(log.find("guest@"), std::string::npos) << "the password reached the log";
}

TEST(FtpClient, RefusalsAndBrokenTransfersLeaveNoFile) {
    struct Case {
        const char* mode;
        bool logon;
        const char* logText;
    } cases[] = {
        {"badpass", false, "Unable to logon to FTP://"},
        {"retr550", true, "ErrorStr = RETR refused (550)"},
        {"stall", true, "ErrorStr = Accept() call failed"},
        {"nofinal", true, "ErrorStr = Transfer not confirmed"},
    };
    // Each case needs its own server, as one server takes a single connection, and a fresh log, so
    // that a text found there belongs to this mode. The logon field says whether FtpConnect should
    // succeed; where it does, the failure must come from FtpGetFile.
    for (const Case& c : cases) {
        FakeServer s(c.mode);
        bool logged = FtpConnect(s.path, "user", "secret");
        EXPECT_EQ(logged, c.logon) << c.mode;
        if (logged) {
            EXPECT_FALSE(FtpGetFile(s.path, (s.dir / "in").string())) << c.mode;
        }
        FtpDone();
        EXPECT_FALSE(std::filesystem::exists(s.dir / "in" / "DATA.BIN")) << c.mode;
        std::string log = s.Log();
        EXPECT_NE(log.find(c.logText), std::string::npos) << c.mode << "\n" << log;
        EXPECT_EQ(log.find("secret"), std::string::npos) << c.mode;
    }
}

TEST(FtpClient, ForeignDataPeerIsRefusedAndFailedCwdDoesNotStop) {
    // In both modes the fetch must still succeed and deliver the payload byte for byte.
    for (const char* mode : {"wrongpeer", "cwd550"}) {
        FakeServer s(mode);
        ASSERT_TRUE(FtpConnect(s.path, "", ""));
        ASSERT_TRUE(FtpGetFile(s.path, (s.dir / "in").string())) << mode;
        EXPECT_EQ(test::ReadFileBytes((s.dir / "in" / "DATA.BIN").string()), Payload()) << mode;
    }
}

TEST(FtpClient, RealServerAnonymousAndAccount) {
    TempDir dir;
    std::filesystem::create_directories(dir / "root" / "pub");
    test::WriteFileBytes((dir / "root" / "pub" / "BIN.DAT").string(), Payload());
    std::filesystem::create_directories(dir / "in");
    int port = test::PickFreePort();
    ChildProcess server;
    ASSERT_TRUE(server.Start({test::PythonBinary(), std::string(ORV_SOURCE_DIR) + "/netclients/tests/ftpserver.py",
                              std::to_string(port), (dir / "root").string(), "fred", "pw123"},
                             dir.Str(), {}, dir.Dos("server.txt")));
    ASSERT_TRUE(test::WaitForPort(port, 15000)) << test::ReadText(dir.Dos("server.txt"));
    std::string path = "ftp://127.0.0.1:" + std::to_string(port) + "/pub/BIN.DAT";
    for (auto [user, pass] : {std::pair{"", ""}, std::pair{"fred", "pw123"}}) {
        // Removes the file of the first round, so the second logon cannot pass on a leftover copy.
        std::filesystem::remove(dir / "in" / "BIN.DAT");
        ASSERT_TRUE(FtpConnect(path, user, pass)) << user;
        ASSERT_TRUE(FtpGetFile(path, (dir / "in").string())) << user;
        FtpDone();
        EXPECT_EQ(test::ReadFileBytes((dir / "in" / "BIN.DAT").string()), Payload()) << user;
    }
    EXPECT_FALSE(FtpConnect(path, "fred", "wrong"));
    FtpDone();
}

}  // namespace
}  // namespace orv
