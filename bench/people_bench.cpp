// A node waiting on a caller in people-to-people functions: the processor
// time and the wake-ups of one node process while its caller sits at the
// main menu, in the line editor (an on-line message), in the page tune and
// in the operator chat (answered through the monitor link), for a number of
// seconds each, all four at once on the demo board.
//
//   orv_people_bench [SECONDS]      (default 10)
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "apps/node/tests/telnetpeer.h"
#include "core/monitorframe.h"
#include "core/monitorlink.h"
#include "testsupport/childproc.h"
#include "testsupport/ports.h"
#include "testsupport/tempdir.h"

namespace {

using namespace orv;
using namespace orv::test;

// Builds the demo board, starts a listener with four nodes and logs on four callers in turn, tying
// each to the child process that appeared with it. Three of them are then led into the editor, the
// page tune and the chat while the first stays at the menu. Usage snapshots before and after one
// shared sleep give the figures for all four. The order of the callers matters, because the later
// steps pick them by index and count on caller i being on node i + 1.
const std::string kNode = std::string(ORV_BINARY_DIR) + "/apps/node/orvane-node";
const std::string kMkDemo = std::string(ORV_BINARY_DIR) + "/tools/mkdemo/orvane-mkdemo";

// Lists the direct children of the main thread of parent from /proc. The list is empty when that
// file cannot be read.
std::vector<long> Children(pid_t parent) {
    std::vector<long> pids;
    std::ifstream in("/proc/" + std::to_string(parent) + "/task/" + std::to_string(parent) + "/children");
    long pid;
    while (in >> pid) pids.push_back(pid);
    return pids;
}

// Processor time (ns) and context switches of all threads of a process.
struct Usage {
    double cpuNs = 0;
    long switches = 0;
};

Usage ProcessUsage(long pid) {
    Usage u;
    const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
    // With the error code, a process that has gone gives an empty directory walk and zero usage
    // instead of an exception.
    std::error_code ec;
    for (const auto& t : std::filesystem::directory_iterator(tasks, ec)) {
        // The first number in schedstat is the time spent on a processor in nanoseconds, much
        // finer than the clock ticks in stat.
        std::ifstream sched(t.path() / "schedstat");
        double ns = 0;
        if (sched >> ns) u.cpuNs += ns;
        std::ifstream status(t.path() / "status");
        std::string line;
        // Both kinds of switch are added up. The match is tied to the start of the line, so the
        // voluntary name does not also match inside the nonvoluntary one.
        while (std::getline(status, line))
            if (line.rfind("voluntary_ctxt_switches:", 0) == 0 || line.rfind("nonvoluntary_ctxt_switches:", 0) == 0)
                u.switches += std::atol(line.c_str() + line.find(':') + 1);
    }
    return u;
}

// The node process of the caller logged on last: the newest child.
long NewestChild(pid_t listener, const std::vector<long>& known) {
    // Returns the first child that is not in known, polling for up to 5 seconds (200 times 25 ms),
    // or -1. This identifies a caller only while callers log on one at a time and each pid found
    // is added to known.
    for (int i = 0; i < 200; ++i) {
        for (long p : Children(listener)) {
            bool seen = false;
            for (long k : known) seen = seen || k == p;
            if (!seen) return p;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
    return -1;
}

// Waits for each prompt before sending its answer, and succeeds once the caller is at the main
// menu. The first prompt gets 20 seconds because the node may still be starting.
bool LogOn(TelnetPeer& c) {
    if (!c.Connected() || !c.Expect("name", 20000)) return false;
    c.Send("John Doe\r");
    if (!c.Expect("Password")) return false;
    c.Send("secret\r");
    return c.Expect("Your choice: ");
}

// Answers the page on `node` with C as the operator on the monitor link.
bool AnswerPage(int node, int monitorStart) {
    MonitorLinkObj link;
    if (!link.ConnectMonitorLink(node, "127.0.0.1", monitorStart)) return false;
    bool asked = false;
    link.FrameCallback = [&](uint8_t kind, const uint8_t*, int, int) {
        if (kind == mfPasswordRequest) asked = true;
    };
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // Ends when the password has been requested, the link drops or 10 seconds have passed; only
    // the first lets the answer go on.
    while (!asked && link.Connected && std::chrono::steady_clock::now() < until) {
        link.PollMonitorLink();
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    if (!asked) return false;
    link.SendPasswordFrame("DEMO");
    // Keeps the link polled for half a second so that the password is dealt with before the key
    // follows.
    for (int i = 0; i < 25; ++i) {
        link.PollMonitorLink();
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    link.SendKeyFrame('C');
    for (int i = 0; i < 25; ++i) {
        link.PollMonitorLink();
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // True means only that the password and the key were sent. The caller's own screen shows
    // whether the chat began, and main checks that.
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    const int seconds = argc > 1 ? std::atoi(argv[1]) : 10;
    TempDir dir;
    const std::string board = (dir / "board").string();
    if (RunToEnd({kMkDemo, board, "1119"}, "", {}, board + ".mkdemo.txt", 30000) != 0) {
        std::fprintf(stderr, "mkdemo failed\n");
        return 1;
    }
    std::ofstream(board + "/pagestat.ra", std::ios::binary) << "3";
    {
        // A tune longer than the measurement.
        std::fstream cfg(board + "/config.ra", std::ios::in | std::ios::out | std::ios::binary);
        // For 10 seconds this gives 60, stored as 3C 00; for 100 seconds it gives 330, stored as
        // 4A 01. Opening for both input and output keeps the rest of the file, and only these two
        // bytes are overwritten.
        const uint16_t tune = uint16_t(seconds * 3 + 30);
        cfg.seekp(1487);
        cfg.put(char(tune & 0xFF)).put(char(tune >> 8));
    }
    const int monitorStart = PickFreePort() - 1;
    ChildProcess node;
    if (!node.Start({kNode, "--port", "0", "--port-file", board + "/port.txt", "--nodes", "1-4", "--monitor-port",
                     std::to_string(monitorStart)},
                    board, {}, board + "/node.out")) {
        std::fprintf(stderr, "cannot start %s\n", kNode.c_str());
        return 1;
    }
    int port = 0;
    for (int i = 0; i < 400 && port == 0; ++i) {
        std::ifstream in(board + "/port.txt");
        if (!(in >> port)) port = 0;
        if (port == 0) std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
    // The peer lives on the heap, so references to it stay valid when a Caller is moved or the
    // vector grows.
    struct Caller {
        const char* where;
        std::unique_ptr<TelnetPeer> peer;
        long pid = -1;
    };
    std::vector<Caller> callers;
    std::vector<long> known;
    for (const char* where : {"main menu", "line editor", "page tune", "chat"}) {
        Caller c{where, std::make_unique<TelnetPeer>(port)};
        if (!LogOn(*c.peer)) {
            std::fprintf(stderr, "%s: no logon\n%s\n", where, c.peer->All().c_str());
            return 1;
        }
        // Must follow directly on the logon, while this caller's process is the only one not yet
        // in known.
        c.pid = NewestChild(node.Pid(), known);
        known.push_back(c.pid);
        callers.push_back(std::move(c));
    }
    // Node 2 writes a message to node 1 and stays in the editor.
    TelnetPeer& ed = *callers[1].peer;
    ed.Send("E");
    ed.Send("1\r");
    // From here ok gathers the results. After a failure the remaining waits are skipped, and the
    // check below ends the run.
    bool ok = ed.Expect("1  : ");
    // Node 3 pages and hears the tune.
    TelnetPeer& tune = *callers[2].peer;
    tune.Send("Y");
    ok = ok && tune.Expect("[---");
    tune.Send("Waiting for the tune\r");
    ok = ok && tune.Expect("Waiting for the tune");
    // Node 4 pages and the operator answers.
    TelnetPeer& chat = *callers[3].peer;
    chat.Send("Y");
    ok = ok && chat.Expect("[---");
    chat.Send("Let us chat\r");
    ok = ok && chat.Expect("Let us chat");
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    ok = ok && AnswerPage(4, monitorStart) && chat.Expect("broken in for a chat");
    if (!ok) {
        std::fprintf(stderr, "a caller did not reach his place\n");
        return 1;
    }
    // Leaves the screen output and the chat's start out of the measurement.
    std::this_thread::sleep_for(std::chrono::seconds(1));
    std::vector<Usage> before;
    // Stored in the order of callers, so before[i] belongs to callers[i].
    for (const Caller& c : callers) before.push_back(ProcessUsage(c.pid));
    const auto t0 = std::chrono::steady_clock::now();
    std::this_thread::sleep_for(std::chrono::seconds(seconds));
    const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    std::printf("one node process per caller, %.1f s each, all at once\n", elapsed);
    for (std::size_t i = 0; i < callers.size(); ++i) {
        const Usage after = ProcessUsage(callers[i].pid);
        // A difference of 5,000,000 ns is 0.005 s, or 0.050% of one core over 10 seconds.
        const double cpu = (after.cpuNs - before[i].cpuNs) / 1e9;
        std::printf("  %-12s CPU %.4f s = %.3f%% of one core, %.1f wake-ups a second\n", callers[i].where, cpu,
                    100.0 * cpu / elapsed, double(after.switches - before[i].switches) / elapsed);
    }
    node.Signal(SIGTERM);
    node.Wait(20000);
    return 0;
}
