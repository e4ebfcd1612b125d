// The operator console end to end: a telnet caller on the demo board, the
// operator attached with the node monitor under tmux; status pages, minutes,
// the keyboard lock, the paging window, the chat and the hang-up reach the
// live call; and on the local console the operator's shell.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <thread>
#include <vector>

#include "monitor/tests/tmuxsession.h"
#include "monitorednode.h"
#include "telnetpeer.h"
#include "testsupport/childproc.h"
#include "testsupport/ports.h"
#include "testsupport/tempdir.h"

using namespace orv::test;

namespace {

const std::string kNode = std::string(ORV_BINARY_DIR) + "/apps/node/orvane-node";
const std::string kMkDemo = std::string(ORV_BINARY_DIR) + "/tools/mkdemo/orvane-mkdemo";
const std::string kMenu = "Your choice: ";

// The demo board in dir, or "" when it could not be written (the writer's
// output is then in board.mkdemo.txt). With `hold`, the start questionnaire
// "hold" shows "Holding" and waits for keys.
std::string DemoBoardIn(const TempDir& dir, bool hold = false) {
    const std::string board = (dir / "board").string();
    if (RunToEnd({kMkDemo, board, "1119"}, "", {}, board + ".mkdemo.txt", 30000) != 0) return {};
    if (hold) {
        std::filesystem::create_directories(board + "/text");
        std::ofstream(board + "/text/hold.q-a") << "DISPLAY \"Holding|\"\r\n:top\r\nGETCHOICE ABC 1\r\nGOTO top\r\n";
    }
    return board;
}

}  // namespace

TEST(NodeConsole, OperatorSteersALiveCallThroughTheMonitor) {
    if (!std::filesystem::exists("/usr/bin/tmux")) GTEST_SKIP() << "no tmux";
    TempDir dir;
    const std::string board = DemoBoardIn(dir);
    ASSERT_FALSE(board.empty()) << ReadText((dir / "board.mkdemo.txt").string());
    std::ofstream(board + "/pagestat.ra", std::ios::binary) << "3";
    // No event cuts the caller's time, so the operator's minutes show as given.
    std::filesystem::remove(board + "/events.ra");
    const int monitorStart = PickFreePort() - 1;  // node 1 listens on start + 1
    ChildProcess node;
    int port = 0;
    ASSERT_TRUE(StartMonitoredNode(node, board, monitorStart, {}, port, "1-1"));

    TelnetPeer caller(port);
    ASSERT_TRUE(caller.Expect("name")) << caller.All();
    caller.Send("John Doe\r");
    ASSERT_TRUE(caller.Expect("Password")) << caller.All();
    caller.Send("secret\r");
    ASSERT_TRUE(caller.Expect(kMenu)) << caller.All();

    // The monitor asks for the board's keyboard password at its start.
    TmuxSession t(board, kTessikBinary, {{"ORVANE", board + "/"}});
    ASSERT_TRUE(AttachTessik(t, monitorStart, "SYSOP", "DEMO", "John Doe"));
    ASSERT_TRUE(t.WaitFor("Your choice:", 15000)) << t.Capture();

    // Page 1 first, then the help page and page 8 from the node's settings.
    ASSERT_TRUE(t.WaitFor("John Doe of ")) << t.Capture();
    t.Keys("F9");
    EXPECT_TRUE(t.WaitFor("ALT: (C)hat (D)Snoop (H)angup")) << t.Capture();
    t.Keys("F8");
    EXPECT_TRUE(t.WaitFor("Orvane demo board: the operator keys")) << t.Capture();
    t.Keys("F1");
    EXPECT_TRUE(t.WaitFor("(F9)=Help")) << t.Capture();

    // ALT-N is locked: a wrong password changes nothing, the right one with
    // Y removes the lock (the next-on mark shows on page 1), and the next
    // ALT-N needs no box.
    t.Keys("M-n");
    ASSERT_TRUE(t.WaitFor("Password")) << t.Capture();
    t.Type("WRONG");
    t.Keys("Enter");
    EXPECT_TRUE(t.WaitGone("Password")) << t.Capture();
    EXPECT_EQ(t.LineWith("(F9)=Help").find("(SN)"), std::string::npos) << t.Capture();
    t.Keys("M-n");
    ASSERT_TRUE(t.WaitFor("Password")) << t.Capture();
    t.Type("SySoP");
    EXPECT_TRUE(t.WaitFor("\u2022\u2022\u2022\u2022\u2022")) << t.Capture();  // bullets only
    EXPECT_EQ(t.Capture().find("SySoP"), std::string::npos) << t.Capture();
    t.Keys("Enter");
    ASSERT_TRUE(t.WaitFor("Remove password lock (y,N)?")) << t.Capture();
    t.Type("Y");
    EXPECT_TRUE(t.WaitFor("(SN)")) << t.Capture();
    t.Keys("M-n");
    EXPECT_TRUE(t.WaitGone("(SN)")) << t.Capture();
    EXPECT_EQ(t.Capture().find("Password"), std::string::npos);

    // ALT-O: the paging window in the mirror; Down and Enter turn paging off.
    t.Keys("M-o");
    ASSERT_TRUE(t.WaitFor("Paging options")) << t.Capture();
    t.Keys("Down");
    t.Keys("Enter");
    EXPECT_TRUE(t.WaitGone("Paging options")) << t.Capture();
    EXPECT_TRUE(t.WaitFor("(PAGE OFF)")) << t.Capture();
    EXPECT_EQ(ReadText(board + "/pagestat.ra"), "2");

    // ALT-C: the chat; the operator's Esc ends it (the monitor then asks
    // whether to end the attach: no).
    t.Keys("M-c");
    ASSERT_TRUE(caller.Expect("The sysop has broken in for a chat")) << caller.All();
    t.Type("Hello John");
    EXPECT_TRUE(caller.Expect("Hello John")) << caller.All();
    t.Keys("Escape");
    EXPECT_TRUE(caller.Expect("The chat is over")) << caller.All();
    ASSERT_TRUE(t.WaitFor("Terminate session? (Y/n)?")) << t.Capture();
    t.Type("n");
    ASSERT_TRUE(t.WaitGone("Terminate session? (Y/n)?")) << t.Capture();

    // ALT-H ends the call.
    t.Keys("M-h");
    EXPECT_TRUE(caller.ExpectEof()) << caller.All();
    t.Keys("Escape");
    if (t.WaitFor("Terminate session? (Y/n)?", 3000)) t.Keys("Enter");
    EXPECT_TRUE(t.WaitFor("Nodes available")) << t.Capture();
    t.Keys("Escape");
    EXPECT_EQ(t.WaitExit(), 0);
    node.Signal(SIGTERM);
    EXPECT_EQ(node.Wait(15000), 0) << ReadText(board + "/node.out");
    const std::string log = ReadText(board + "/node1.log");
    EXPECT_NE(log.find("User off-line"), std::string::npos) << log;
    EXPECT_EQ(log.find("SySoP"), std::string::npos) << log;
}

TEST(NodeConsole, LocalOperatorOpensTheShellAndComesBack) {
    if (!std::filesystem::exists("/usr/bin/tmux")) GTEST_SKIP() << "no tmux";
    TempDir dir;
    const std::string board = DemoBoardIn(dir, true);
    ASSERT_FALSE(board.empty()) << ReadText((dir / "board.mkdemo.txt").string());
    const std::string pidFile = board + "/local.pid";
    TmuxSession t(board,
                  "sh -c 'echo $$ > " + pidFile + "; exec " + kNode +
                      " --local --node 3 --no-monitor --set StartQuestionnaire=hold'",
                  {{"COMSPEC", "/bin/sh"}, {"PS1", "shell> "}});
    // The node ends with the test, by its pid.
    struct Stop {
        std::string file;
        ~Stop() {
            const std::string pid = ReadText(file);
            if (!pid.empty()) ::kill(pid_t(std::stol(pid)), SIGTERM);
        }
    } stop{pidFile};
    ASSERT_TRUE(t.WaitFor("Holding", 15000)) << t.Capture();
    t.Keys("M-j");
    // The demo board's keyboard password first.
    ASSERT_TRUE(t.WaitFor("Password")) << t.Capture();
    t.Type("SYSOP");
    t.Keys("Enter");
    ASSERT_TRUE(t.WaitFor("Remove password lock (y,N)?")) << t.Capture();
    t.Keys("Enter");
    ASSERT_TRUE(t.WaitFor("Type \"EXIT\" to return to Orvane/OS2")) << t.Capture();
    EXPECT_NE(t.Capture().find("Type \"EXIT\" to return to Orvane/OS2"), std::string::npos);
    EXPECT_EQ(t.Capture().rfind("Type \"EXIT\"", 0), 0u) << t.Capture();  // row 1
    t.Type("echo shell-ran-$((6*7))");
    t.Keys("Enter");
    ASSERT_TRUE(t.WaitFor("shell-ran-42")) << t.Capture();
    t.Type("exit");
    t.Keys("Enter");
    EXPECT_TRUE(t.WaitGone("shell-ran-42")) << t.Capture();
    EXPECT_TRUE(t.WaitFor("Holding")) << t.Capture();
    const std::string pid = ReadText(pidFile);
    ASSERT_FALSE(pid.empty());
    ::kill(pid_t(std::stol(pid)), SIGTERM);
    EXPECT_EQ(t.WaitExit(15000), 0);
}

namespace {

// The pid a test wrapper wrote, 0 when none.
pid_t PidFrom(const std::string& file) {
    const std::string pid = ReadText(file);
    return pid.empty() ? 0 : pid_t(std::stol(pid));
}

// Alive and not a zombie waiting for a parent that is gone too.
bool Running(pid_t pid) {
    const std::string stat = ReadText("/proc/" + std::to_string(pid) + "/stat");
    const auto close = stat.rfind(')');
    return close != std::string::npos && close + 2 < stat.size() && stat[close + 2] != 'Z';
}

bool EndsWithin(pid_t pid, int ms) {
    for (int waited = 0; waited < ms; waited += 100) {
        if (!Running(pid)) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return !Running(pid);
}

// Ends a program the test started through tmux, whatever the test did.
struct KillAtEnd {
    std::string pidFile;
    ~KillAtEnd() {
        if (pid_t pid = PidFrom(pidFile); pid > 0 && Running(pid)) ::kill(pid, SIGKILL);
    }
};

}  // namespace

// The operator's terminal is the local call's line: when its window closes,
// the call ends as a lost carrier does, with the shell's SIGHUP passed on
// and without any signal (the node in a session of its own, which only
// finds its terminal hung up); an ended call's acknowledgement is not
// waited for.
TEST(NodeConsole, LocalCallEndsWhenItsTerminalGoes) {
    if (!std::filesystem::exists("/usr/bin/tmux")) GTEST_SKIP() << "no tmux";
    TempDir dir;
    const std::string board = DemoBoardIn(dir, true);
    ASSERT_FALSE(board.empty()) << ReadText((dir / "board.mkdemo.txt").string());
    const std::string logFile = board + "/node3.log";
    // Node 3's who-is-online record (the demo keeps callers on other nodes).
    auto node3 = [&] { return ReadText(board + "/useron.bbs").substr(2 * 214, 214); };
    struct Case {
        const char* name;
        const char* wrapper;   // runs the rest of the command line
        const char* settings;
        std::vector<std::pair<const char*, const char*>> steps;   // shown, then keys typed
        const char* shown;     // on the screen when the terminal goes
        bool lost;             // the call was still on
    } cases[] = {
        {"hang-up signal", "sh -c", "StartQuestionnaire=hold", {}, "Holding", true},
        {"no signal", "setsid -w sh -c", "StartQuestionnaire=hold", {}, "Holding", true},
        {"end acknowledged", "setsid -w sh -c", "AcknowledgeEnd=yes --set StartQuestionnaire=",
         {{"Your choice:", "G"}}, "SYSOP: Press (CR)", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string pidFile = board + "/local.pid";
        std::filesystem::remove(pidFile);
        KillAtEnd guard{pidFile};
        const std::size_t logBefore = ReadText(logFile).size();
        pid_t pid = 0;
        {
            TmuxSession t(board, std::string(c.wrapper) + " 'echo $$ > " + pidFile + "; exec " + kNode +
                                     " --local --node 3 --no-monitor --set " + c.settings + "'");
            for (const auto& [shown, keys] : c.steps) {
                ASSERT_TRUE(t.WaitFor(shown, 15000)) << t.Capture();
                if (std::string(keys) == "\r") t.Keys("Enter");
                else t.Type(keys);
            }
            ASSERT_TRUE(t.WaitFor(c.shown, 15000)) << t.Capture();
            pid = PidFrom(pidFile);
            ASSERT_GT(pid, 0);
            EXPECT_NE(node3().find("Sysop Person"), std::string::npos);
        }  // the tmux server goes, and with it the terminal
        ASSERT_TRUE(EndsWithin(pid, 15000)) << "the node still runs";
        const std::string log = ReadText(logFile).substr(logBefore);
        EXPECT_EQ(log.find("Local terminal lost") != std::string::npos, c.lost) << log;
        EXPECT_NE(log.find("User off-line"), std::string::npos) << log;
        EXPECT_NE(log.find("Sysop Person logged off node 3"), std::string::npos) << log;
        EXPECT_EQ(node3().find("Sysop Person"), std::string::npos);
    }
}

// A stop request reaches a local call whose operator has a box open: the
// box ends as Esc would and the call ends with its records.
TEST(NodeConsole, StopEndsALocalCallWaitingInAnOperatorBox) {
    if (!std::filesystem::exists("/usr/bin/tmux")) GTEST_SKIP() << "no tmux";
    TempDir dir;
    const std::string board = DemoBoardIn(dir);
    ASSERT_FALSE(board.empty()) << ReadText((dir / "board.mkdemo.txt").string());
    const std::string pidFile = board + "/local.pid";
    KillAtEnd guard{pidFile};
    TmuxSession t(board, "sh -c 'echo $$ > " + pidFile + "; exec " + kNode +
                             " --local --node 3 --no-monitor --set StartQuestionnaire='");
    ASSERT_TRUE(t.WaitFor("Your choice:", 15000)) << t.Capture();
    t.Keys("M-j");   // the keyboard password's box
    ASSERT_TRUE(t.WaitFor("Password")) << t.Capture();
    const pid_t pid = PidFrom(pidFile);
    ASSERT_GT(pid, 0);
    ::kill(pid, SIGTERM);
    EXPECT_EQ(t.WaitExit(15000), 0) << t.Capture();
    const std::string log = ReadText(board + "/node3.log");
    EXPECT_NE(log.find("Sysop Person logged off node 3"), std::string::npos) << log;
}

// A telnet node has no use for the terminal it was started from: when that
// goes away without a signal, the call goes on and ends when the caller
// leaves.
TEST(NodeConsole, TelnetCallGoesOnWhenTheNodesTerminalGoes) {
    if (!std::filesystem::exists("/usr/bin/tmux")) GTEST_SKIP() << "no tmux";
    TempDir dir;
    const std::string board = DemoBoardIn(dir);
    ASSERT_FALSE(board.empty()) << ReadText((dir / "board.mkdemo.txt").string());
    const std::string pidFile = board + "/listener.pid";
    const std::string portFile = board + "/listener.port";
    KillAtEnd guard{pidFile};
    std::unique_ptr<TelnetPeer> caller;
    {
        TmuxSession t(board, "setsid -w sh -c 'echo $$ > " + pidFile + "; exec " + kNode +
                                 " --port 0 --nodes 1-1 --no-monitor --port-file " + portFile + "'");
        ASSERT_TRUE(WaitForFile(portFile, 15000));
        caller = std::make_unique<TelnetPeer>(std::stoi(ReadText(portFile)));
        ASSERT_TRUE(LogOnToMenu(*caller, "John Doe", "secret")) << caller->All();
    }
    const pid_t listener = PidFrom(pidFile);
    ASSERT_GT(listener, 0);
    caller->Send("W");
    EXPECT_TRUE(caller->Expect("Press [Enter]")) << caller->All();
    caller->Send("\r");
    EXPECT_TRUE(caller->Expect(kMenu)) << caller->All();
    caller->Send("G");
    caller->Send("Y");
    EXPECT_TRUE(caller->ExpectEof(20000)) << caller->All();
    ::kill(listener, SIGTERM);
    EXPECT_TRUE(EndsWithin(listener, 15000));
    const std::string log = ReadText(board + "/node1.log");
    EXPECT_NE(log.find("John Doe logged off node 1"), std::string::npos) << log;
}
