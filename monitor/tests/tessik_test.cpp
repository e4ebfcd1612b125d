// Tessik end to end: the program runs under tmux against a fixture board and
// the test node (or a hostile peer), driven by keys, checked by its screen
// and the files it writes.
#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <mutex>
#include <array>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "core/monitorframe.h"
#include "monitor/dialogs.h"
#include "core/tcp.h"
#include "core/timer.h"
#include "testsupport/boardwriter.h"
#include "testsupport/tempdir.h"
#include "tmuxsession.h"

namespace orv {
namespace {

using test::TmuxSession;

const std::string kTessik = std::string(ORV_BINARY_DIR) + "/apps/tessik/tessik";
const std::string kTestNode = std::string(ORV_BINARY_DIR) + "/tools/testnode/testnode";

struct Board {
    test::TempDir dir;
    std::string sema;

    explicit Board(const std::string& password = "Tiger") {
        sema = dir.Str() + "sema/";
        std::filesystem::create_directories(sema);
        BoardWriter w(dir.path().string());
        w.Config().monitorPassword = password;
        w.Config().semaphoreDir = sema;
        w.Config().orvLogFileName = dir.Str() + "tessik.log";
        w.AddUseron({.node = 1, .name = "John Doe", .city = "Springfield", .status = 2, .noCalls = 42});
        w.AddUseron({.node = 3, .name = "Ann Other", .city = "Riverside", .status = 6, .noCalls = 65535});
        w.AddUseron({.node = 4, .name = "Sam Sleeper", .city = "Hilltop", .status = 200,
                     .statusText = "Napping", .noCalls = 7});
        w.SetSysInfo({.totalCalls = 1234, .lastCaller = "Jane Roe"});
        w.AddLastCall({.line = 1, .name = "Jane Roe"});
        w.AddLastCall({.line = 3, .name = "Ann Other"});
        std::string err;
        EXPECT_TRUE(w.Write(&err)) << err;
    }
    std::string Path(const std::string& name) const { return dir.Str() + name; }
    // Overwrites bytes of a file in place.
    void Patch(const std::string& name, std::size_t offset, const std::string& bytes) const {
        std::fstream f(Path(name), std::ios::in | std::ios::out | std::ios::binary);
        f.seekp(std::streamoff(offset));
        f.write(bytes.data(), std::streamsize(bytes.size()));
    }
    std::unique_ptr<TmuxSession> Start(std::map<std::string, std::string> env = {}) const {
        env["ORVANE"] = dir.Str();
        return std::make_unique<TmuxSession>(dir.path().string(), kTessik, env);
    }
};

// Logs in and waits for the node list.
void LogIn(TmuxSession& t) {
    ASSERT_TRUE(t.WaitFor(" Password ")) << t.Capture();
    t.Type("tiger");   // any case: the entry is upper-cased and so is the stored text
    t.Keys("Enter");
    ASSERT_TRUE(t.WaitFor("Nodes available")) << t.Capture();
}

void SetStartPort(TmuxSession& t, int port) {
    t.Keys("M-p");
    ASSERT_TRUE(t.WaitFor("TCP/IP start port: ")) << t.Capture();
    t.Type(std::to_string(port));
    t.Keys("Enter");
}

TEST(Tessik, WrongPasswordEndsTheProgramAfterOneAttempt) {
    Board b;
    auto t = b.Start();
    ASSERT_TRUE(t->WaitFor("Orvane/OS2 CLIENT MONITOR v0.07")) << t->Capture();
    ASSERT_TRUE(t->WaitFor(" Password ")) << t->Capture();
    t->Type("lion");
    t->Keys("Enter");
    EXPECT_EQ(t->WaitExit(), 0);
    EXPECT_EQ(t->Capture().find("Nodes available"), std::string::npos);
}

TEST(Tessik, MissingConfigurationEndsWithTheFileErrorCode) {
    test::TempDir empty;
    TmuxSession t(empty.path().string(), kTessik, {{"ORVANE", empty.Str()}, {"RA", empty.Str()}});
    EXPECT_EQ(t.WaitExit(), 255);
}

// No stored password asks nothing; an empty useron.bbs ends the list, and
// with it the program, at once.
TEST(Tessik, NoPasswordAndNoNodesEndsAtOnce) {
    Board b("");
    std::filesystem::resize_file(b.Path("useron.bbs"), 0);
    auto t = b.Start();
    EXPECT_EQ(t->WaitExit(), 0);
}

TEST(Tessik, NodeListStatisticsAndTheirRefresh) {
    Board b;
    auto t = b.Start();
    LogIn(*t);
    ASSERT_TRUE(t->WaitFor("Todays calls  : 2")) << t->Capture();
    const std::string screen = t->Capture();
    EXPECT_NE(screen.find(" Total "), std::string::npos);
    EXPECT_NE(screen.find("Total calls   : 1234"), std::string::npos);
    EXPECT_NE(screen.find("Last caller   : Jane Roe"), std::string::npos);
    EXPECT_NE(screen.find("ALT: T - Attach  M - Send message  D - Shut down  P - Specify port  S - Server"),
              std::string::npos);
    // Columns: node 5, name 29, location 18, calls 6, status 15 after a blank.
    auto line = [&](const std::string& name) { return t->LineWith(name); };
    EXPECT_NE(line("John Doe").find(" 1    John Doe                     Springfield       42    Read/Writing ms"),
              std::string::npos) << t->Capture();
    EXPECT_NE(line("(Inactive)").find(" 2    (Inactive)"), std::string::npos) << t->Capture();
    EXPECT_NE(line("Ann Other").find(" 3    Ann Other                    Riverside         65535 IRC"),
              std::string::npos) << t->Capture();
    EXPECT_NE(line("Sam Sleeper").find("7     Napping"), std::string::npos) << t->Capture();

    // The nodes and the statistics change; the list follows within seconds.
    b.Patch("useron.bbs", 0, std::string("\x08Max Mann", 9));
    b.Patch("sysinfo.bbs", 0, std::string("\xD3\x04\x00\x00", 4));   // 1235
    EXPECT_TRUE(t->WaitFor("Max Mann", 9000)) << t->Capture();
    EXPECT_TRUE(t->WaitFor("Total calls   : 1235", 9000)) << t->Capture();

    t->Keys("Escape");
    EXPECT_EQ(t->WaitExit(), 0);
}

TEST(Tessik, MessageAndForceDownFiles) {
    Board b;
    auto t = b.Start();
    LogIn(*t);
    // ALT-M on node 1: two lines, then ESC and Enter for yes.
    t->Keys("M-m");
    t->Type("Hello node");
    t->Keys("Enter");
    t->Type("Second line");
    // Longer than the statistics refresh: nothing but the typed text arrives.
    std::this_thread::sleep_for(std::chrono::milliseconds(3600));
    t->Keys("Escape");
    ASSERT_TRUE(t->WaitFor("Send this message (Y/n)?")) << t->Capture();
    t->Keys("Enter");
    ASSERT_TRUE(t->WaitFor("Nodes available")) << t->Capture();
    ASSERT_TRUE(test::WaitForFile(b.sema + "NODE1.RA"));
    const std::string one = "Hello node\r\nSecond line\r\n\r\n\x0B]258\x01\r\n";
    EXPECT_EQ(test::ReadFile(b.sema + "NODE1.RA"), one);
    // A second message is appended after the first.
    t->Keys("M-m");
    t->Type("Again");
    t->Keys("Escape");
    ASSERT_TRUE(t->WaitFor("Send this message (Y/n)?")) << t->Capture();
    t->Keys("y");
    ASSERT_TRUE(t->WaitFor("Nodes available")) << t->Capture();
    EXPECT_EQ(test::ReadFile(b.sema + "NODE1.RA"), one + "Again\r\n\r\n\x0B]258\x01\r\n");
    // Leaving the editor untouched asks nothing and writes nothing.
    t->Keys("Down");
    t->Keys("M-m");
    t->Keys("Escape");
    ASSERT_TRUE(t->WaitFor("Nodes available")) << t->Capture();
    EXPECT_FALSE(std::filesystem::exists(b.sema + "NODE2.RA"));

    // ALT-D on node 2 with the default errorlevel, then on node 3 with 10.
    t->Keys("M-d");
    ASSERT_TRUE(t->WaitFor("Errorlevel: ")) << t->Capture();
    t->Keys("Enter");
    ASSERT_TRUE(t->WaitFor("Force down command sent")) << t->Capture();
    ASSERT_TRUE(test::WaitForFile(b.sema + "RIVOZ2.0"));
    ASSERT_TRUE(t->WaitGone("Force down command sent")) << t->Capture();
    EXPECT_EQ(std::filesystem::file_size(b.sema + "RIVOZ2.0"), 0u);
    t->Keys("Down");
    t->Keys("M-d");
    ASSERT_TRUE(t->WaitFor("Errorlevel: ")) << t->Capture();
    t->Type("10");
    t->Keys("Enter");
    ASSERT_TRUE(test::WaitForFile(b.sema + "RIVOZ3.10"));
    ASSERT_TRUE(t->WaitGone("Force down command sent")) << t->Capture();
    // ESC creates nothing.
    t->Keys("Down");
    t->Keys("M-d");
    ASSERT_TRUE(t->WaitFor("Errorlevel: ")) << t->Capture();
    t->Keys("Escape");
    ASSERT_TRUE(t->WaitFor("Nodes available")) << t->Capture();
    EXPECT_FALSE(std::filesystem::exists(b.sema + "RIVOZ4.0"));

    // A semaphore directory that cannot be written is reported.
    std::filesystem::remove_all(b.sema);
    t->Keys("M-d");
    ASSERT_TRUE(t->WaitFor("Errorlevel: ")) << t->Capture();
    t->Keys("Enter");
    EXPECT_TRUE(t->WaitFor("Unable to write")) << t->Capture();
    t->Keys("Enter");
    t->Keys("Escape");
    EXPECT_EQ(t->WaitExit(), 0);
}

TEST(Tessik, AttachMirrorsTheNodeAndSendsKeys) {
    Board b;
    const std::string portFile = b.Path("node.port");
    const std::string keysFile = b.Path("node.keys");
    test::BackgroundProcess node({kTestNode, "--node", "3", "--port", "0", "--password", "NODEPW",
                                  "--lifetime", "60", "--port-file", portFile, "--keys-file", keysFile});
    ASSERT_TRUE(node.Started());
    ASSERT_TRUE(test::WaitForFile(portFile));
    const int port = std::stoi(test::ReadFile(portFile));

    auto t = b.Start();
    LogIn(*t);
    SetStartPort(*t, port - 3);
    t->Keys("Down");
    t->Keys("Down");
    t->Keys("M-t");
    ASSERT_TRUE(t->WaitFor("Password: ")) << t->Capture();
    t->Type("NODEPW");
    t->Keys("Enter");
    ASSERT_TRUE(t->WaitFor("Orvane test node 3")) << t->Capture();
    EXPECT_TRUE(t->WaitFor("Node 3 status line one")) << t->Capture();
    t->Type("hello");
    EXPECT_TRUE(t->WaitFor("Keys received: hello")) << t->Capture();
    t->Keys("F5");
    t->Keys("PageUp");   // an operator key: scan 73 as kind 7
    EXPECT_TRUE(t->WaitFor("Operator keys: 73")) << t->Capture();
    EXPECT_TRUE(t->WaitFor("Status page 5")) << t->Capture();
    // ESC goes to the node first, then the question; "n" keeps the session.
    t->Keys("Escape");
    ASSERT_TRUE(t->WaitFor("Terminate session? (Y/n)?")) << t->Capture();
    t->Keys("n");
    t->Type("!");
    EXPECT_TRUE(t->WaitFor("Keys received: hello.!")) << t->Capture();
    t->Keys("Escape");
    ASSERT_TRUE(t->WaitFor("Terminate session? (Y/n)?")) << t->Capture();
    t->Keys("Enter");
    ASSERT_TRUE(t->WaitFor("Nodes available")) << t->Capture();
    EXPECT_EQ(test::ReadFile(keysFile).substr(0, 7), "hello\x1b!");
    t->Keys("Escape");
    EXPECT_EQ(t->WaitExit(), 0);
}

TEST(Tessik, ShellKeyRunsTheCommandProcessorAndComesBack) {
    Board b;
    const std::string script = b.Path("comspec.sh");
    {
        std::ofstream out(script);
        out << "#!/bin/sh\necho \"$@\" > \"$MARK\"\n";
    }
    std::filesystem::permissions(script, std::filesystem::perms::owner_all);
    auto t = b.Start({{"COMSPEC", script}, {"MARK", b.Path("shell.ran")}});
    LogIn(*t);
    t->Keys("M-z");
    ASSERT_TRUE(test::WaitForFile(b.Path("shell.ran")));
    EXPECT_EQ(test::ReadFile(b.Path("shell.ran")), "\n");   // an empty command line
    EXPECT_TRUE(t->WaitFor("Nodes available")) << t->Capture();
    EXPECT_TRUE(t->WaitFor("John Doe")) << t->Capture();
    t->Keys("Escape");
    EXPECT_EQ(t->WaitExit(), 0);
}

// Without COMSPEC the user's shell runs, and the keys typed go to it.
TEST(Tessik, ShellKeyGivesTheTerminalToTheShell) {
    Board b;
    auto t = b.Start({{"COMSPEC", ""}, {"SHELL", "/bin/sh"}});
    LogIn(*t);
    t->Keys("M-j");
    ASSERT_TRUE(t->WaitFor("Type \"EXIT\" to return to Orvane/OS2 Manager.")) << t->Capture();
    t->Type("echo typed > shell.out");
    t->Keys("Enter");
    t->Type("exit");
    t->Keys("Enter");
    ASSERT_TRUE(test::WaitForFile(b.Path("shell.out")));
    EXPECT_EQ(test::ReadFile(b.Path("shell.out")), "typed\n");
    EXPECT_TRUE(t->WaitFor("Nodes available")) << t->Capture();
    EXPECT_TRUE(t->WaitFor("John Doe")) << t->Capture();
    t->Keys("Escape");
    EXPECT_EQ(t->WaitExit(), 0);
}

TEST(Tessik, ConnectionRefusedShowsTheErrorNotice) {
    Board b;
    auto t = b.Start();
    LogIn(*t);
    // Nothing listens on port 1 + node.
    SetStartPort(*t, 0);
    t->Keys("M-t");
    EXPECT_TRUE(t->WaitFor("Unable to contact node 1")) << t->Capture();
    // The notice waits for a key: the statistics refresh does not end it.
    std::this_thread::sleep_for(std::chrono::milliseconds(3500));
    EXPECT_NE(t->Capture().find("Unable to contact node 1"), std::string::npos) << t->Capture();
    t->Keys("Enter");
    ASSERT_TRUE(t->WaitFor("Nodes available")) << t->Capture();
    t->Keys("Escape");
    EXPECT_EQ(t->WaitExit(), 0);
}

// A scripted node: it asks for the password, then sends the cursor (kind 3),
// a screen (1), a beep (4), a row (8) that shows only with the next kind 9,
// and records the frames the monitor sends. Attached twice; the second
// attach starts its byte totals afresh. ALT-S sets the server first.
TEST(Tessik, ScriptedNodeFramesKeysAndTwoAttaches) {
    Board b;
    tTcpServer server;
    server.SetBindAddress(ParseDottedAddress("127.0.0.1"));
    std::string err;
    ASSERT_TRUE(server.SetupServer(0, err)) << err;
    const int port = server.LocalPort();
    std::atomic<bool> done{false}, sendShow{false};
    std::mutex mu;
    std::vector<std::array<uint8_t, 2>> received;  // kind and argument 1 of every frame after the password
    auto frame = [&](uint8_t k, uint8_t a1, uint8_t a2, uint8_t a3) {
        MonitorFrameRecord f(k, a1, a2, a3);
        server.SendAll(f.data(), 4);
    };
    auto screen = [&](const std::string& text, uint16_t cells) {
        MonitorFrameRecord f = MakeScreenFrame(uint16_t(cells * 2));
        std::string p(reinterpret_cast<const char*>(f.data()), 4);
        for (int i = 0; i < cells; ++i) {
            p.push_back(i < int(text.size()) ? text[std::size_t(i)] : ' ');
            p.push_back('\x07');
        }
        server.SendAll(p.data(), p.size());
    };
    // Reads n bytes within the time limit.
    auto readBytes = [&](TimerRecord& limit, uint8_t* out, int n) {
        int got = 0;
        while (got < n && !done && !TimerExpired(limit)) {
            int32_t r = 0;
            if (server.WaitForData(20)) server.RecvBuf(out + got, n - got, r);
            if (r > 0) got += r;
            else if (r == 0 && !server.IsConnected()) return false;
        }
        return got == n;
    };
    std::thread peer([&] {
        TimerRecord limit;
        StartTimer(limit, SecsToTicks(60));
        for (int attach = 1; attach <= 2 && !done; ++attach) {
            while (!done && !TimerExpired(limit) && !server.Accept([&] { return done || TimerExpired(limit); })) {
            }
            if (done || TimerExpired(limit)) return;
            frame(mfPasswordRequest, 0, 0, 0);
            uint8_t h[4];
            bool loggedIn = false;
            while (readBytes(limit, h, 4)) {
                if (!loggedIn) {
                    if (h[0] != mfPassword) continue;
                    std::vector<uint8_t> pw(h[1]);
                    if (h[1] && !readBytes(limit, pw.data(), h[1])) break;
                    loggedIn = true;
                    if (attach == 1) {
                        frame(mfCursor, 5, 7, 0x1E);
                        screen("Fake node one", 2000);
                        frame(mfBeep, 0, 0, 0);
                        MonitorFrameRecord r = MakeRowFrame(160, 3);
                        std::string row(reinterpret_cast<const char*>(r.data()), 4);
                        for (char c : PadCut("Row by kind 8", 80)) row += std::string{c, '\x07'};
                        server.SendAll(row.data(), row.size());
                        std::thread([&] {
                            while (!sendShow && !done) DelayMs(10);
                            if (!done) frame(mfShowScreen, 0, 0, 0);
                        }).detach();
                    } else {
                        screen("Fake node two", 100);
                    }
                    continue;
                }
                if (h[0] == mfRefresh || h[0] == mfStatusPage) continue;
                std::lock_guard<std::mutex> g(mu);
                received.push_back({h[0], h[1]});
            }
            server.Disconnect();
        }
    });
    struct Stop {
        std::atomic<bool>& done;
        std::thread& peer;
        ~Stop() {
            done = true;
            peer.join();
        }
    } stop{done, peer};

    auto t = b.Start();
    LogIn(*t);
    SetStartPort(*t, port - 1);
    auto setServer = [&](const std::string& host) {
        t->Keys("M-s");
        ASSERT_TRUE(t->WaitFor("TCP/IP server: ")) << t->Capture();
        t->Keys("End");
        for (int i = 0; i < 30; ++i) t->Keys("BSpace");
        t->Type(host);
        t->Keys("Enter");
        ASSERT_TRUE(t->WaitGone("TCP/IP server: ")) << t->Capture();
    };
    setServer("no-such-host.invalid");
    t->Keys("M-t");
    ASSERT_TRUE(t->WaitFor("Unable to contact node 1")) << t->Capture();
    t->Keys("Enter");
    ASSERT_TRUE(t->WaitFor("Nodes available")) << t->Capture();
    setServer("127.0.0.1");

    t->Keys("M-t");
    ASSERT_TRUE(t->WaitFor("Password: ")) << t->Capture();
    t->Type("pw");
    t->Keys("Enter");
    ASSERT_TRUE(t->WaitFor("Fake node one")) << t->Capture();
    // The image is shown with the cursor of the kind-3 frame before it.
    EXPECT_EQ(t->Cursor(), (std::pair<int, int>{5, 7}));
    // A row frame changes the buffer only; kind 9 shows it.
    DelayMs(500);
    EXPECT_EQ(t->Capture().find("Row by kind 8"), std::string::npos) << t->Capture();
    sendShow = true;
    EXPECT_TRUE(t->WaitFor("Row by kind 8")) << t->Capture();
    // A cursor key goes out as 0 and its scan code (kind 2), F11 as an
    // operator key (kind 7); ALT-1 sends nothing and shows the statistics.
    t->Keys("Up");
    t->Keys("F11");
    t->Keys("M-1");
    EXPECT_TRUE(t->WaitFor("TxBytes: ")) << t->Capture();
    const std::vector<std::array<uint8_t, 2>> want = {{mfKey, 0}, {mfKey, 72}, {mfOperatorKey, 133}};
    for (int i = 0; i < 100; ++i) {
        {
            std::lock_guard<std::mutex> g(mu);
            if (received.size() >= want.size()) break;
        }
        DelayMs(50);
    }
    {
        std::lock_guard<std::mutex> g(mu);
        EXPECT_EQ(received, want);
    }
    t->Keys("Escape");
    ASSERT_TRUE(t->WaitFor("Terminate session? (Y/n)?")) << t->Capture();
    t->Keys("Enter");
    ASSERT_TRUE(t->WaitFor("Nodes available")) << t->Capture();

    // The second attach: its own link, its totals from 0 (the first one
    // received over 4000 bytes).
    t->Keys("M-t");
    ASSERT_TRUE(t->WaitFor("Password: ")) << t->Capture();
    t->Keys("Enter");
    ASSERT_TRUE(t->WaitFor("Fake node two")) << t->Capture();
    EXPECT_EQ(t->Capture().find("TxBytes: "), std::string::npos) << t->Capture();  // statistics off again
    t->Keys("M-1");
    ASSERT_TRUE(t->WaitFor("RxBytes: ")) << t->Capture();
    std::string line = t->LineWith("RxBytes: ");
    long rx = std::strtol(line.c_str() + line.find("RxBytes: ") + 9, nullptr, 10);
    EXPECT_GT(rx, 0) << line;
    EXPECT_LT(rx, 1000) << line;
    t->Keys("Escape");
    ASSERT_TRUE(t->WaitFor("Terminate session? (Y/n)?")) << t->Capture();
    t->Keys("Enter");
    ASSERT_TRUE(t->WaitFor("Nodes available")) << t->Capture();
    t->Keys("Escape");
    EXPECT_EQ(t->WaitExit(), 0);
}

// A peer that speaks the frame format badly: an oversized screen image, huge
// status lines, then a row update far longer than a row for a row outside
// the screen. Tessik keeps the cut image, ends the link at the bad row and
// goes back to its node list.
TEST(Tessik, HostilePeerCannotBreakTheMonitor) {
    Board b;
    tTcpServer server;
    server.SetBindAddress(ParseDottedAddress("127.0.0.1"));
    std::string err;
    ASSERT_TRUE(server.SetupServer(0, err)) << err;
    const int port = server.LocalPort();
    std::atomic<bool> done{false};
    std::thread peer([&] {
        TimerRecord limit;
        StartTimer(limit, SecsToTicks(30));
        while (!TimerExpired(limit) && !server.Accept([] { return true; })) {
        }
        if (TimerExpired(limit)) return;
        std::string big;
        MonitorFrameRecord f = MakeScreenFrame(65535);
        big.append(reinterpret_cast<const char*>(f.data()), 4);
        for (int i = 0; i < 65535; ++i) big.push_back(i % 2 == 0 ? 'H' : '\x07');
        MonitorFrameRecord s(mfStatusLines, 1, 255, 255);
        big.append(reinterpret_cast<const char*>(s.data()), 4);
        big.append(510, 'S');
        MonitorFrameRecord unknown(77, 200, 200, 200);
        big.append(reinterpret_cast<const char*>(unknown.data()), 4);
        server.SendAll(big.data(), big.size());
        DelayMs(1500);
        MonitorFrameRecord row = MakeRowFrame(65535, 200);
        std::string bad(reinterpret_cast<const char*>(row.data()), 4);
        bad.append(3000, '\xFF');
        server.SendAll(bad.data(), bad.size());
        while (!done && server.IsConnected()) DelayMs(20);
        server.Disconnect();
    });

    auto t = b.Start();
    LogIn(*t);
    SetStartPort(*t, port - 1);
    t->Keys("M-t");
    EXPECT_TRUE(t->WaitFor("HHHHHHHHHHHHHHHHHHHH")) << t->Capture();
    EXPECT_TRUE(t->WaitFor("Unable to contact node 1")) << t->Capture();
    t->Keys("Enter");
    EXPECT_TRUE(t->WaitFor("Nodes available")) << t->Capture();
    done = true;
    peer.join();
    t->Keys("Escape");
    EXPECT_EQ(t->WaitExit(), 0);
}

}  // namespace
}  // namespace orv
