// nntp-bench [--clients K] [--messages N] [--seconds S] [--idle I] [--keep DIR] [--peer]
// nntp-bench --host H --port P --group G [--pid PID] [--clients K] [--seconds S] [--only article|xover]
//
// The first form builds a board with one JAM group of N messages (default
// 10,000), starts the built news server on it (127.0.0.1, a free port) and
// loads it; with --peer it then starts Debian's jamnntpd on the very same
// .jhr/.jdt/.jdx files and runs the same load against it, and prints the
// ratios. The second form loads any NNTP server (PID: the server's process,
// for its CPU time from /proc).
//
// The load, in two clean phases of S seconds each (default 10), K clients
// (default 32), one thread and one connection per client:
//   - ARTICLE only: each client GROUP once, then ARTICLE round the group
//     from its own offset: articles/s, server CPU-ms per article, p50/p99;
//   - XOVER only: each client repeating XOVER of the whole group: lines/s per
//     connection, server CPU-us per line, XOVER time median/p99;
// then XOVER of the whole group on one connection alone (best of 5) and,
// for the own server, I idle connections (default 1,000): the server's CPU
// while they wait and its memory per connection.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "boarddata/areas.h"
#include "boarddata/config.h"
#include "boarddata/msgbase.h"
#include "boarddata/msgpost.h"
#include "demoboard.h"
#include "testsupport/ports.h"

using Clock = std::chrono::steady_clock;

namespace {

// Measures a news server from the client side, with blocking sockets and a thread per client. Main
// either loads a server that is already running or builds a board, forks a server on it and loads
// that; both ways go through RunLoad, which calls RunPhase for each kind of request and condenses
// the results into a few figures. Server CPU time and memory come from /proc, so they need the
// process number of a live local process. The optional second server is started only after the
// first has ended, on the same message files.
int Connect(int port) {
    int s = orv::test::ConnectLoopback(port);
    if (s < 0) return -1;
    int one = 1;
    ::setsockopt(s, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    return s;
}

// A blocking line reader over a socket.
class Conn {
public:
    explicit Conn(int s) : s_(s) {}
    ~Conn() { if (s_ >= 0) ::close(s_); }
    // Returns the next line without its line end, from the buffer if a whole one is there,
    // otherwise after further reads. Text behind the line stays buffered for the next call.
    bool Line(std::string& out) {
        for (;;) {
            auto nl = buf_.find('\n', pos_);
            if (nl != std::string::npos) {
                out.assign(buf_, pos_, nl - pos_);
                if (!out.empty() && out.back() == '\r') out.pop_back();
                pos_ = nl + 1;
                // Consumed text is dropped only once it exceeds 1 MB (1,048,576 bytes); erasing
                // after each line would move the remaining text again and again.
                if (pos_ > 1 << 20) { buf_.erase(0, pos_); pos_ = 0; }
                return true;
            }
            char tmp[65536];
            long n = ::recv(s_, tmp, sizeof tmp, 0);
            // 0 is a closed connection, a negative value an error or an expired receive timeout.
            // An unfinished line is not handed out.
            if (n <= 0) return false;
            // Quick ACKs: a server that sends a reply in several pieces is not
            // held up by the client's delayed acknowledgement.
            int one = 1;
            ::setsockopt(s_, IPPROTO_TCP, TCP_QUICKACK, &one, sizeof one);
            buf_.append(tmp, static_cast<std::size_t>(n));
        }
    }
    // True only if the socket took the whole text in one call.
    bool Send(const std::string& text) { return ::send(s_, text.data(), text.size(), MSG_NOSIGNAL) == long(text.size()); }
    // Reads a multi-line block up to ".", returns the number of lines.
    long Block() {
        // A block cut off before its final dot gives -1, which callers can tell from an empty
        // block, 0. Lines that begin with a doubled dot are counted as they come.
        std::string l;
        long n = 0;
        while (Line(l)) {
            if (l == ".") return n;
            ++n;
        }
        return -1;
    }

private:
    int s_;
    std::string buf_;
    std::size_t pos_ = 0;
};

// Stores the messages in the area of record 1. The configuration calls take no directory, so the
// process moves into the board's directory for the work and back afterwards.
bool FillGroup(const std::string& dir, int messages) {
    auto old = std::filesystem::current_path();
    std::filesystem::current_path(dir);
    orv::ReadConfigFiles();
    orv::InitFileNames();
    orv::MessageAreaRecord area;
    orv::ReadMessageAreaRecord(area, 1, false);
    orv::MsgBasePtr base;
    if (!orv::OpenOrCreateMsgBase(base, orv::GetMsgBaseId(area))) return false;
    orv::NetAddressRecord addr = orv::GlobalConfigRecord().Aka(0);
    for (int i = 0; i < messages; ++i) {
        base->SetMailType(orv::kMailTypeEcho);
        base->NewMsg();
        base->SetLocal(true);
        base->SetOrig(addr);
        base->SetFrom(i % 2 ? "John Doe" : "Jane Roe");
        base->SetTo("All");
        base->SetSubject("Benchmark message number " + std::to_string(i) + " with some words");
        base->SetDate("03-01-24");
        base->SetTime("10:00");
        base->WriteKludge(orv::MakeMsgIdLine(addr));
        // The literal is split because C is a hex digit: written as one, the escape would swallow
        // it and yield the byte 0x1C instead of 0x01 followed by CHRS.
        base->WriteKludge("\x01" "CHRS: IBMPC 2");
        // Twelve body lines per message. The bytes 0x94 and 0x82 are o-umlaut and e-acute in the
        // IBM PC character set, so the text is not plain ASCII.
        for (int l = 0; l < 12; ++l)
            base->WriteTextLine("Line " + std::to_string(l) + " of a typical message body, K\x94ln caf\x82 and so on.");
        orv::AddOriginLine(area, *base);
        if (orv::SaveMessage(*base) != 0) return false;
    }
    orv::CloseMsgBase(base);
    std::filesystem::current_path(old);
    return true;
}

// User plus system time of a process. It must still exist, or at least not have been reaped yet,
// when this is called.
double CpuSeconds(pid_t pid) {
    std::ifstream f("/proc/" + std::to_string(pid) + "/stat");
    std::string s((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    // The second field is the command name in parentheses and may itself hold blanks or
    // parentheses, so counting starts behind the last one, at field 3.
    auto p = s.rfind(')');
    std::istringstream in(s.substr(p + 2));
    std::string field;
    long utime = 0, stime = 0;
    for (int i = 3; i <= 15; ++i) {
        in >> field;
        if (i == 14) utime = std::stol(field);
        if (i == 15) stime = std::stol(field);
    }
    // Both fields count clock ticks: 250 + 50 ticks at 100 per second are 3.0 s.
    return double(utime + stime) / double(sysconf(_SC_CLK_TCK));
}

// Resident memory in KB. atol skips the blanks behind the six characters of the label and stops at
// the unit; without such a line the result is 0.
long RssKb(pid_t pid) {
    std::ifstream f("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(f, line))
        if (line.rfind("VmRSS:", 0) == 0) return std::atol(line.c_str() + 6);
    return 0;
}

// With no process number, pid stays -1 and the CPU figures of a run come out as 0.
struct Target {
    std::string host = "127.0.0.1";
    int port = 0;
    std::string group = "demo.general";
    pid_t pid = -1;
};

// items counts articles in one kind of phase and overview lines in the other, where xovers counts
// the finished requests. The latencies are sorted by the time RunPhase returns.
struct PhaseResult {
    double seconds = 0, cpu = 0;
    long items = 0, failures = 0;
    std::vector<double> latencies;  // ms per ARTICLE or per XOVER
    long xovers = 0;
};

int ConnectTo(const Target& t) {
    if (t.host == "127.0.0.1" || t.host == "localhost") return Connect(t.port);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(uint16_t(t.port));
    // Hosts other than the two local spellings must be dotted IPv4 addresses; a host name is not
    // looked up and gives -1.
    if (inet_pton(AF_INET, t.host.c_str(), &a.sin_addr) != 1) return -1;
    int s = ::socket(AF_INET, SOCK_STREAM, 0);
    if (s < 0) return -1;
    if (::connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        ::close(s);
        return -1;
    }
    int one = 1;
    ::setsockopt(s, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    return s;
}

// Reads the reply to GROUP: "211 10000 1 10000 demo.general" gives first = 1 and last = 10000. An
// empty group is refused, so the span that callers divide by is at least 1.
bool ParseGroup(const std::string& l, long& first, long& last) {
    if (l.compare(0, 4, "211 ") != 0) return false;
    std::istringstream in(l.substr(4));
    long count = 0;
    in >> count >> first >> last;
    return bool(in) && last >= first && last > 0;
}

// One phase: K clients for `seconds`, each doing `xover` ? XOVER first-last
// : ARTICLE round the group.
PhaseResult RunPhase(const Target& t, int clients, double seconds, bool xover) {
    PhaseResult r;
    std::mutex mu;
    std::atomic<long> items{0}, failures{0}, xcount{0};
    std::atomic<int> ready{0};
    std::atomic<bool> go{false};
    std::vector<std::thread> ts;
    double cpu0 = 0;
    Clock::time_point start;
    // The clients connect one after the other (a server with a short listen
    // queue would leave some of a burst hanging), each greeted before the
    // next; the load starts when all have selected the group.
    std::vector<std::unique_ptr<Conn>> conns;
    for (int c = 0; c < clients; ++c) {
        int s = ConnectTo(t);
        // The empty slot keeps the index of each connection equal to its client number; the
        // client's thread then counts the failure.
        if (s < 0) { conns.push_back(nullptr); continue; }
        // After 60 s of silence a read fails, so a server that hangs shows up as failures and does
        // not block the run.
        timeval tv{60, 0};
        ::setsockopt(s, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
        conns.push_back(std::make_unique<Conn>(s));
        std::string l;
        if (!conns.back()->Line(l)) conns.back().reset();
    }
    for (int c = 0; c < clients; ++c) {
        ts.emplace_back([&, c] {
            // A client that cannot take part still raises ready, because the main thread waits
            // until the count reaches the number of clients.
            if (!conns[std::size_t(c)]) { ++failures; ++ready; return; }
            Conn& conn = *conns[std::size_t(c)];
            std::string l;
            long first = 0, last = 0;
            bool ok = conn.Send("GROUP " + t.group + "\r\n") && conn.Line(l) && ParseGroup(l, first, last);
            ++ready;
            if (!ok) { ++failures; return; }
            while (!go) std::this_thread::yield();
            std::vector<double> mine;
            long span = last - first + 1;
            // Spreads the starting points so that the clients do not ask for the same articles in
            // step. In a group of 10,000, client 1 starts at offset 977 and client 11 at 10,747 %
            // 10,000 = 747.
            long i = (c * 977) % span;
            auto end = start + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
            // The time is checked only between requests, so one under way at the deadline is still
            // finished and counted.
            while (Clock::now() < end) {
                auto a0 = Clock::now();
                if (xover) {
                    conn.Send("XOVER " + std::to_string(first) + "-" + std::to_string(last) + "\r\n");
                    if (!conn.Line(l) || l.compare(0, 4, "224 ") != 0) { ++failures; break; }
                    long n = conn.Block();
                    if (n < 0) { ++failures; break; }
                    items += n;
                    ++xcount;
                } else {
                    conn.Send("ARTICLE " + std::to_string(first + i) + "\r\n");
                    // Moves on before the reply is judged, so a missing article is not asked for
                    // again until the next round of the group.
                    i = (i + 1) % span;
                    if (!conn.Line(l)) { ++failures; break; }
                    // 220 brings the article as a block. 423 and 430 report that there is no such
                    // article: they count neither as an item nor as a failure, though their time
                    // enters the latencies.
                    if (l.compare(0, 4, "220 ") == 0) {
                        if (conn.Block() < 0) { ++failures; break; }
                        ++items;
                    } else if (l.compare(0, 4, "430 ") != 0 && l.compare(0, 4, "423 ") != 0) {
                        ++failures;
                        break;
                    }
                }
                mine.push_back(std::chrono::duration<double, std::milli>(Clock::now() - a0).count());
            }
            conn.Send("QUIT\r\n");
            conn.Line(l);
            // Each thread collects its times privately and merges them once at the end, so the
            // lock is not taken during the load.
            std::lock_guard<std::mutex> lock(mu);
            r.latencies.insert(r.latencies.end(), mine.begin(), mine.end());
        });
    }
    while (ready < clients) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    // Taken once the clients have connected and selected the group, which leaves the cost of the
    // setup out of the phase.
    cpu0 = t.pid > 0 ? CpuSeconds(t.pid) : 0;
    // Must be set before go: the threads read start only after they have seen go, and that atomic
    // store is what makes the plain variable visible to them.
    start = Clock::now();
    go = true;
    for (auto& th : ts) th.join();
    // The real span up to the last thread's end, which may exceed the requested seconds; the rates
    // are worked out from this one.
    r.seconds = std::chrono::duration<double>(Clock::now() - start).count();
    r.cpu = t.pid > 0 ? CpuSeconds(t.pid) - cpu0 : 0;
    r.items = items;
    r.failures = failures;
    r.xovers = xcount;
    std::sort(r.latencies.begin(), r.latencies.end());
    return r;
}

// Expects sorted values. For 200 values and p = 0.99 it picks index 198; the clamp keeps p = 1 on
// the last element.
double Pct(const std::vector<double>& v, double p) {
    return v.empty() ? 0.0 : v[std::min(v.size() - 1, std::size_t(p * double(v.size())))];
}

struct LoadFigures {
    double articlesPerSec = 0, cpuMsPerArticle = 0, xoverLinesPerSecPerConn = 0, cpuUsPerLine = 0, xoverAloneMs = 0,
           xoverMedianMs = 0;
};

// "article" or "xover" runs that phase alone (for profiling); empty: both.
std::string gOnly;

LoadFigures RunLoad(const std::string& name, const Target& t, int clients, double seconds) {
    LoadFigures f;
    if (gOnly != "xover") {
    PhaseResult a = RunPhase(t, clients, seconds, false);
    f.articlesPerSec = double(a.items) / a.seconds;
    f.cpuMsPerArticle = a.items ? 1000.0 * a.cpu / double(a.items) : 0;
    std::printf("%s ARTICLE only, %d clients: %ld articles in %.1f s = %.0f articles/s; server CPU %.3f ms per article; "
                "latency p50 %.2f ms, p99 %.2f ms; failures %ld\n",
                name.c_str(), clients, a.items, a.seconds, f.articlesPerSec, f.cpuMsPerArticle, Pct(a.latencies, 0.5),
                Pct(a.latencies, 0.99), a.failures);
    }
    if (gOnly == "article") return f;
    PhaseResult x = RunPhase(t, clients, seconds, true);
    // Divided by the number of clients asked for, including those that failed: 3,200,000 lines in
    // 10 s from 32 clients are 10,000 per connection.
    f.xoverLinesPerSecPerConn = double(x.items) / x.seconds / double(clients);
    f.cpuUsPerLine = x.items ? 1e6 * x.cpu / double(x.items) : 0;
    f.xoverMedianMs = Pct(x.latencies, 0.5);
    std::printf("%s XOVER only, %d clients: %ld lines in %ld XOVERs in %.1f s = %.0f lines/s per connection; server CPU "
                "%.2f us per line; XOVER time median %.1f ms, p99 %.1f ms; failures %ld\n",
                name.c_str(), clients, x.items, x.xovers, x.seconds, f.xoverLinesPerSecPerConn, f.cpuUsPerLine,
                f.xoverMedianMs, Pct(x.latencies, 0.99), x.failures);
    {
        int s = ConnectTo(t);
        Conn conn(s);
        std::string l;
        long first = 0, last = 0;
        // The server's greeting has to be read first, or it would be taken for the reply to GROUP.
        conn.Line(l);
        conn.Send("GROUP " + t.group + "\r\n");
        conn.Line(l);
        ParseGroup(l, first, last);
        double best = 1e9;
        long lines = 0;
        for (int i = 0; i < 5; ++i) {
            auto x0 = Clock::now();
            conn.Send("XOVER " + std::to_string(first) + "-" + std::to_string(last) + "\r\n");
            conn.Line(l);
            lines = conn.Block();
            best = std::min(best, std::chrono::duration<double, std::milli>(Clock::now() - x0).count());
        }
        f.xoverAloneMs = best;
        std::printf("%s XOVER of %ld lines alone: best of 5 %.1f ms\n", name.c_str(), lines, best);
        conn.Send("QUIT\r\n");
        conn.Line(l);
    }
    std::fflush(stdout);
    return f;
}

// Tries up to 500 times with 10 ms between, about 5 s in all. Each successful probe is a real
// connection to the server, closed at once.
bool WaitPort(int port) {
    for (int i = 0; i < 500; ++i) {
        int s = Connect(port);
        if (s >= 0) {
            ::close(s);
            return true;
        }
        usleep(10000);
    }
    return false;
}

}  // namespace

int main(int argc, char** argv) {
    int clients = 32, messages = 10000, idle = 1000;
    double seconds = 10;
    bool peer = false;
    std::string keep;
    Target ext;
    for (int i = 1; i < argc; ++i) {
        std::string k = argv[i];
        std::string v = i + 1 < argc ? argv[i + 1] : "";
        // The one option without a value, so it must skip the extra step at the end of the loop
        // that passes over a value.
        if (k == "--peer") { peer = true; continue; }
        if (k == "--clients") clients = std::atoi(v.c_str());
        else if (k == "--messages") messages = std::atoi(v.c_str());
        else if (k == "--seconds") seconds = std::atof(v.c_str());
        else if (k == "--idle") idle = std::atoi(v.c_str());
        else if (k == "--keep") keep = v;
        else if (k == "--host") ext.host = v;
        else if (k == "--port") ext.port = std::atoi(v.c_str());
        else if (k == "--group") ext.group = v;
        else if (k == "--pid") ext.pid = std::atoi(v.c_str());
        else if (k == "--only") gOnly = v;
        else { std::fprintf(stderr, "unknown option %s\n", k.c_str()); return 2; }
        ++i;
    }
    // Raised to the hard limit because each idle connection holds a descriptor here and another in
    // the server, which inherits the limit through fork and exec.
    rlimit rl{};
    getrlimit(RLIMIT_NOFILE, &rl);
    rl.rlim_cur = rl.rlim_max;
    setrlimit(RLIMIT_NOFILE, &rl);
    ::signal(SIGPIPE, SIG_IGN);

    if (ext.port > 0) {
        LoadFigures f = RunLoad(ext.host + ":" + std::to_string(ext.port), ext, clients, seconds);
        return f.articlesPerSec > 0 ? 0 : 1;
    }

    std::string dir = keep.empty() ? (std::filesystem::temp_directory_path() / ("nntp-bench-" + std::to_string(getpid()))).string() : keep;
    std::filesystem::create_directories(dir);
    // Chosen before the board is written, as the port is part of what WriteDemoBoard is given.
    int port = orv::test::PickFreePort();
    std::string error;
    auto t0 = Clock::now();
    if (!orv::WriteDemoBoard(dir, port, &error)) {
        std::fprintf(stderr, "board: %s\n", error.c_str());
        return 1;
    }
    if (!FillGroup(dir, messages)) {
        std::fprintf(stderr, "cannot fill the group\n");
        return 1;
    }
    {
        // Opened for reading and writing, the existing file is not truncated: only its first four
        // bytes change. This has to happen before the server starts.
        std::fstream f(dir + "/nwserver.orv", std::ios::in | std::ios::out | std::ios::binary);
        int32_t maxConn = 5000;
        f.seekp(0);
        f.write(reinterpret_cast<const char*>(&maxConn), 4);
    }
    std::printf("board with %d messages built in %.1f s (%s)\n", messages,
                std::chrono::duration<double>(Clock::now() - t0).count(), dir.c_str());

    // fork copies unwritten output too; without the flush the child's freopen would write it a
    // second time.
    std::fflush(stdout);
    pid_t pid = fork();
    if (pid == 0) {
        if (chdir(dir.c_str()) != 0) _exit(126);
        setenv("QUELLAN_BIND_ADDRESS", "127.0.0.1", 1);
        freopen("/dev/null", "r", stdin);
        freopen((dir + "/quellan.out").c_str(), "w", stdout);
        std::string bin = std::string(ORV_BINARY_DIR) + "/apps/quellan/quellan";
        execl(bin.c_str(), bin.c_str(), "-NODNS", static_cast<char*>(nullptr));
        // Reached only if execl failed. _exit leaves the parent's exit handlers and copied buffers
        // alone.
        _exit(127);
    }
    WaitPort(port);
    usleep(200000);
    Target own{"127.0.0.1", port, "demo.general", pid};
    LoadFigures q = RunLoad("quellan", own, clients, seconds);

    // --- idle connections --------------------------------------------------------
    usleep(300000);
    long rssBefore = RssKb(pid);
    std::vector<std::unique_ptr<Conn>> idles;
    for (int i = 0; i < idle; ++i) {
        int s = Connect(port);
        if (s < 0) break;
        idles.push_back(std::make_unique<Conn>(s));
        std::string l;
        // Waiting for the greeting makes sure the server has really taken up the connection before
        // its memory is measured.
        idles.back()->Line(l);
    }
    if (idle > 0) {
        usleep(500000);
        long rssAfter = RssKb(pid);
        double cpu0 = CpuSeconds(pid);
        auto i0 = Clock::now();
        sleep(10);
        // 0.05 s of CPU time over a wait of 10 s would print as 0.500% of one core.
        double cpuIdle = CpuSeconds(pid) - cpu0;
        double wall = std::chrono::duration<double>(Clock::now() - i0).count();
        std::printf("%zu idle connections: server CPU %.3f%% of one core over %.0f s; memory %+ld KB = %.1f KB per connection\n",
                    idles.size(), 100.0 * cpuIdle / wall, wall, rssAfter - rssBefore,
                    idles.empty() ? 0.0 : double(rssAfter - rssBefore) / double(idles.size()));
    }
    idles.clear();
    kill(pid, SIGTERM);
    int st = 0;
    // Waits for the server's end, so it no longer has the message files open when the peer starts
    // on them.
    waitpid(pid, &st, 0);

    // --- the peer on the same base ---------------------------------------------
    const char* jamnntpd = "/usr/sbin/jamnntpd";
    // Without the program at this path the comparison is skipped and the run still ends normally.
    if (peer && access(jamnntpd, X_OK) == 0) {
        int pport = orv::test::PickFreePort();
        std::ofstream(dir + "/jamnntpd.groups") << "demo.general A 2:280/100 " << dir << "/jam/general\n";
        std::ofstream(dir + "/jamnntpd.allow") << "127.0.0.1 A A\n";
        std::ofstream(dir + "/jamnntpd.users") << "";
        std::fflush(stdout);
        pid_t jp = fork();
        if (jp == 0) {
            if (chdir(dir.c_str()) != 0) _exit(126);
            freopen("/dev/null", "r", stdin);
            freopen((dir + "/jamnntpd.out").c_str(), "w", stdout);
            // Eight more than the clients: 32 of them give 40.
            std::string p = std::to_string(pport), m = std::to_string(clients + 8);
            execl(jamnntpd, jamnntpd, "-p", p.c_str(), "-m", m.c_str(), "-g", "jamnntpd.groups", "-a", "jamnntpd.allow",
                  "-u", "jamnntpd.users", "-x", "/etc/jamnntpd.xlat", "-l", "jamnntpd.log", "-noecholog",
                  static_cast<char*>(nullptr));
            _exit(127);
        }
        WaitPort(pport);
        usleep(200000);
        Target other{"127.0.0.1", pport, "demo.general", jp};
        LoadFigures j = RunLoad("jamnntpd", other, clients, seconds);
        kill(jp, SIGTERM);
        waitpid(jp, &st, 0);
        // Above 1 favours the first server for the rates, below 1 for the CPU costs. Articles per
        // CPU-second is the cost ratio turned round: 0.2 ms against 0.4 ms gives 2.00x there and
        // 0.50x for CPU per article.
        std::printf("quellan / jamnntpd: articles/s %.2fx, articles per CPU-second %.2fx (CPU per article %.2fx), "
                    "XOVER lines/s per connection %.1fx, CPU per XOVER line %.2fx\n",
                    q.articlesPerSec / j.articlesPerSec, j.cpuMsPerArticle / q.cpuMsPerArticle,
                    q.cpuMsPerArticle / j.cpuMsPerArticle, q.xoverLinesPerSecPerConn / j.xoverLinesPerSecPerConn,
                    q.cpuUsPerLine / j.cpuUsPerLine);
    }
    // A directory named with --keep stays, with the board and the servers' output in it.
    if (keep.empty()) std::filesystem::remove_all(dir);
    return 0;
}
