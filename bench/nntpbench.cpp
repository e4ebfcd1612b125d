// nntp-bench [--clients K] [--messages N] [--articles A] [--idle I] [--keep DIR]
//
// Builds a board with one JAM group of N messages (default 10,000), starts
// the built news server on it (127.0.0.1, a free port) and measures:
//   - K concurrent clients (default 32) doing GROUP, XOVER of the whole group
//     and ARTICLE of A articles each (default: every article): articles/s,
//     XOVER time and the p50/p99 latency of ARTICLE;
//   - I idle connections (default 1,000): the server's CPU use while they
//     wait and its memory per connection.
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
    bool Line(std::string& out) {
        for (;;) {
            auto nl = buf_.find('\n', pos_);
            if (nl != std::string::npos) {
                out.assign(buf_, pos_, nl - pos_);
                if (!out.empty() && out.back() == '\r') out.pop_back();
                pos_ = nl + 1;
                if (pos_ > 1 << 20) { buf_.erase(0, pos_); pos_ = 0; }
                return true;
            }
            char tmp[65536];
            long n = ::recv(s_, tmp, sizeof tmp, 0);
            if (n <= 0) return false;
            buf_.append(tmp, static_cast<std::size_t>(n));
        }
    }
    bool Send(const std::string& text) { return ::send(s_, text.data(), text.size(), MSG_NOSIGNAL) == long(text.size()); }
    // Reads a multi-line block up to ".", returns the number of lines.
    long Block() {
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
        base->WriteKludge("\x01" "CHRS: IBMPC 2");
        for (int l = 0; l < 12; ++l)
            base->WriteTextLine("Line " + std::to_string(l) + " of a typical message body, K\x94ln caf\x82 and so on.");
        orv::AddOriginLine(area, *base);
        if (orv::SaveMessage(*base) != 0) return false;
    }
    orv::CloseMsgBase(base);
    std::filesystem::current_path(old);
    return true;
}

double CpuSeconds(pid_t pid) {
    std::ifstream f("/proc/" + std::to_string(pid) + "/stat");
    std::string s((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    auto p = s.rfind(')');
    std::istringstream in(s.substr(p + 2));
    std::string field;
    long utime = 0, stime = 0;
    for (int i = 3; i <= 15; ++i) {
        in >> field;
        if (i == 14) utime = std::stol(field);
        if (i == 15) stime = std::stol(field);
    }
    return double(utime + stime) / double(sysconf(_SC_CLK_TCK));
}

long RssKb(pid_t pid) {
    std::ifstream f("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(f, line))
        if (line.rfind("VmRSS:", 0) == 0) return std::atol(line.c_str() + 6);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    int clients = 32, messages = 10000, articles = -1, idle = 1000;
    std::string keep;
    for (int i = 1; i + 1 < argc; i += 2) {
        std::string k = argv[i];
        if (k == "--clients") clients = std::atoi(argv[i + 1]);
        else if (k == "--messages") messages = std::atoi(argv[i + 1]);
        else if (k == "--articles") articles = std::atoi(argv[i + 1]);
        else if (k == "--idle") idle = std::atoi(argv[i + 1]);
        else if (k == "--keep") keep = argv[i + 1];
    }
    if (articles < 0) articles = messages;
    rlimit rl{};
    getrlimit(RLIMIT_NOFILE, &rl);
    rl.rlim_cur = rl.rlim_max;
    setrlimit(RLIMIT_NOFILE, &rl);
    ::signal(SIGPIPE, SIG_IGN);

    std::string dir = keep.empty() ? (std::filesystem::temp_directory_path() / ("nntp-bench-" + std::to_string(getpid()))).string() : keep;
    std::filesystem::create_directories(dir);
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
        std::fstream f(dir + "/nwserver.orv", std::ios::in | std::ios::out | std::ios::binary);
        int32_t maxConn = 5000;
        f.seekp(0);
        f.write(reinterpret_cast<const char*>(&maxConn), 4);
    }
    std::printf("board with %d messages built in %.1f s (%s)\n", messages,
                std::chrono::duration<double>(Clock::now() - t0).count(), dir.c_str());

    std::fflush(stdout);
    pid_t pid = fork();
    if (pid == 0) {
        if (chdir(dir.c_str()) != 0) _exit(126);
        setenv("QUELLAN_BIND_ADDRESS", "127.0.0.1", 1);
        freopen("/dev/null", "r", stdin);
        freopen((dir + "/quellan.out").c_str(), "w", stdout);
        std::string bin = std::string(ORV_BINARY_DIR) + "/apps/quellan/quellan";
        execl(bin.c_str(), bin.c_str(), "-NODNS", static_cast<char*>(nullptr));
        _exit(127);
    }
    for (int i = 0; i < 500; ++i) {
        int s = Connect(port);
        if (s >= 0) { ::close(s); break; }
        usleep(10000);
    }
    usleep(200000);

    // --- K clients: GROUP, XOVER 1-, ARTICLE of every article -----------------
    std::mutex mu;
    std::vector<double> latencies, xovers;
    std::atomic<long> articleCount{0}, failures{0};
    auto start = Clock::now();
    std::vector<std::thread> ts;
    for (int c = 0; c < clients; ++c) {
        ts.emplace_back([&, c] {
            int s = Connect(port);
            if (s < 0) { ++failures; return; }
            Conn conn(s);
            std::string l;
            conn.Line(l);
            conn.Send("GROUP demo.general\r\n");
            conn.Line(l);
            auto x0 = Clock::now();
            conn.Send("XOVER 1-\r\n");
            conn.Line(l);
            long lines = conn.Block();
            double xt = std::chrono::duration<double, std::milli>(Clock::now() - x0).count();
            if (lines != messages + 3) ++failures;
            std::vector<double> mine;
            mine.reserve(static_cast<std::size_t>(articles));
            for (int i = 0; i < articles; ++i) {
                int n = 4 + (i + c * 97) % messages;
                auto a0 = Clock::now();
                conn.Send("ARTICLE " + std::to_string(n) + "\r\n");
                if (!conn.Line(l) || l.compare(0, 4, "220 ") != 0) { ++failures; break; }
                if (conn.Block() < 0) { ++failures; break; }
                mine.push_back(std::chrono::duration<double, std::milli>(Clock::now() - a0).count());
            }
            auto q0 = Clock::now();
            conn.Send("QUIT\r\n");
            conn.Line(l);
            double qt = std::chrono::duration<double, std::milli>(Clock::now() - q0).count();
            double at = std::chrono::duration<double, std::milli>(q0 - x0).count() - xt;
            if (c == 0) std::printf("client 0: XOVER %.1f ms, articles %.1f ms, QUIT %.1f ms\n", xt, at, qt);
            articleCount += static_cast<long>(mine.size());
            std::lock_guard<std::mutex> lock(mu);
            latencies.insert(latencies.end(), mine.begin(), mine.end());
            xovers.push_back(xt);
        });
    }
    for (auto& t : ts) t.join();
    double secs = std::chrono::duration<double>(Clock::now() - start).count();
    std::sort(latencies.begin(), latencies.end());
    std::sort(xovers.begin(), xovers.end());
    auto pct = [](const std::vector<double>& v, double p) { return v.empty() ? 0.0 : v[std::min(v.size() - 1, std::size_t(p * double(v.size())))]; };
    std::printf("%d clients: %ld articles in %.2f s = %.0f articles/s; ARTICLE latency p50 %.2f ms, p99 %.2f ms; failures %ld\n",
                clients, articleCount.load(), secs, double(articleCount) / secs, pct(latencies, 0.5), pct(latencies, 0.99),
                failures.load());
    std::printf("XOVER of %d lines under load: min %.1f ms, median %.1f ms, max %.1f ms\n", messages + 3,
                xovers.empty() ? 0 : xovers.front(), pct(xovers, 0.5), xovers.empty() ? 0 : xovers.back());
    {
        int s = Connect(port);
        Conn conn(s);
        std::string l;
        conn.Line(l);
        conn.Send("GROUP demo.general\r\n");
        conn.Line(l);
        double best = 1e9;
        for (int i = 0; i < 5; ++i) {
            auto x0 = Clock::now();
            conn.Send("XOVER 1-\r\n");
            conn.Line(l);
            conn.Block();
            best = std::min(best, std::chrono::duration<double, std::milli>(Clock::now() - x0).count());
        }
        std::printf("XOVER of %d lines alone: best of 5 %.1f ms\n", messages + 3, best);
        conn.Send("QUIT\r\n");
        conn.Line(l);
    }

    // --- idle connections --------------------------------------------------------
    usleep(300000);
    long rssBefore = RssKb(pid);
    std::vector<std::unique_ptr<Conn>> idles;
    for (int i = 0; i < idle; ++i) {
        int s = Connect(port);
        if (s < 0) break;
        idles.push_back(std::make_unique<Conn>(s));
        std::string l;
        idles.back()->Line(l);
    }
    usleep(500000);
    long rssAfter = RssKb(pid);
    double cpu0 = CpuSeconds(pid);
    auto i0 = Clock::now();
    sleep(10);
    double cpuIdle = CpuSeconds(pid) - cpu0;
    double wall = std::chrono::duration<double>(Clock::now() - i0).count();
    std::printf("%zu idle connections: server CPU %.3f%% of one core over %.0f s; memory %+ld KB = %.1f KB per connection\n",
                idles.size(), 100.0 * cpuIdle / wall, wall, rssAfter - rssBefore,
                idles.empty() ? 0.0 : double(rssAfter - rssBefore) / double(idles.size()));
    idles.clear();

    kill(pid, SIGTERM);
    int st = 0;
    waitpid(pid, &st, 0);
    if (keep.empty()) std::filesystem::remove_all(dir);
    return failures ? 1 : 0;
}
