// Transfer protocols over one loopback TCP connection: our telnet line at one
// end, the telnet shim and lrzsz at the other. For Zmodem, Ymodem and
// Xmodem/1K: our sender to lrzsz's receiver, lrzsz's sender to our receiver,
// and lrzsz to lrzsz over the same line (both ways, our end then bridged to
// a second lrzsz). Prints MB/s, the ratio ours / lrzsz and the processor time
// of both ends.
//
//     build/bench/transfer-bench [megabytes [protocols]]   (default 100 ZY1)
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "comm/comobj.h"
#include "comm/portfront.h"
#include "protocols/xmodem.h"
#include "protocols/ymodem.h"
#include "protocols/zmodem.h"
#include "testsupport/line/lrzsz.h"
#include "testsupport/line/telnetshim.h"
#include "testsupport/tempdir.h"

using namespace orv;
using namespace orv::test;
namespace fs = std::filesystem;

namespace {

// Sends one random file through each chosen protocol four times: our code and then lrzsz outwards,
// our code and then lrzsz inwards, so that each of our runs has a baseline in the same direction.
// Every run gets a new loopback connection, with lrzsz behind the telnet shim at the far end and
// the session's comm port at ours. That port is then driven by a protocol object or pumped by two
// threads to a second lrzsz. The port and its settings are shared by the whole process, so runs
// must follow one another. A run counts as good only if both ends report success and the received
// file matches.
double Now() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// User and system time of this process with all its threads. The lrzsz processes are not in it;
// RunOne counts them separately.
double ProcessCpu() {
    rusage ru{};
    getrusage(RUSAGE_SELF, &ru);
    return double(ru.ru_utime.tv_sec + ru.ru_stime.tv_sec) + double(ru.ru_utime.tv_usec + ru.ru_stime.tv_usec) / 1e6;
}

// A loopback TCP connection: {our end, far end}.
bool TcpPair(int& ours, int& far) {
    int ls = socket(AF_INET, SOCK_STREAM, 0);
    // The port is left at 0 so that the system picks a free one, and getsockname then tells which.
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (bind(ls, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || listen(ls, 1) != 0) return false;
    socklen_t len = sizeof a;
    getsockname(ls, reinterpret_cast<sockaddr*>(&a), &len);
    far = socket(AF_INET, SOCK_STREAM, 0);
    // The system completes the connection from the listen queue, so connect returns before accept
    // is called and one thread can do both.
    if (connect(far, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) return false;
    ours = accept(ls, nullptr, nullptr);
    close(ls);
    int one = 1;
    // Protocol replies are often a few bytes long; without this they could be held back to be
    // joined with later data.
    setsockopt(ours, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    setsockopt(far, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    return ours >= 0;
}

// The defaults stand for a failed run, so RunOne can return early at any setup step.
struct Result {
    double secs = 0;
    double ourCpu = 0;
    double peerCpu = 0;
    bool ok = false;
};

// The far end: lrzsz behind the shim. Its processor time is read when it
// has ended.
struct FarEnd {
    LrzszPeer peer;
    std::unique_ptr<TelnetShim> shim;
};

// Compares in blocks of 1 MiB, so large files are not held in memory. With padded set, b may go on
// with 0x1A bytes after a has ended: if a has 5 bytes and b has 8, the first 5 are compared and
// the other 3 must be 0x1A.
bool SameFile(const fs::path& a, const fs::path& b, bool padded) {
    std::ifstream fa(a, std::ios::binary), fb(b, std::ios::binary);
    std::vector<char> ba(1 << 20), bb(1 << 20);
    for (;;) {
        fa.read(ba.data(), std::streamsize(ba.size()));
        fb.read(bb.data(), std::streamsize(bb.size()));
        auto na = fa.gcount(), nb = fb.gcount();
        // A source that ends exactly on a block boundary is noticed only here, one round later, so
        // padding that fills a further block is checked in this branch.
        if (na == 0) {
            if (!padded) return nb == 0;
            for (std::streamsize i = 0; i < nb; ++i)
                if (bb[size_t(i)] != 0x1A) return false;
            if (nb == 0 || fb.eof()) return true;
            continue;
        }
        if (nb < na || std::memcmp(ba.data(), bb.data(), size_t(na)) != 0) return false;
        if (nb > na) {
            for (std::streamsize i = na; i < nb; ++i)
                if (bb[size_t(i)] != 0x1A) return false;
        }
    }
}

// Any letter other than Z or Y gives Xmodem, which main calls 1. The object is handed SessionPort,
// so RunOne opens the port first.
std::unique_ptr<ProtocolObj> Make(char letter) {
    std::unique_ptr<ProtocolObj> p;
    if (letter == 'Z') {
        auto z = std::make_unique<ZmodemObj>(SessionPort, kOptLargeBuffers);
        z->SetManagement(true, false, 6);
        p = std::move(z);
    } else if (letter == 'Y') {
        p = std::make_unique<YmodemObj>(SessionPort, true, false, 0);
    } else {
        p = std::make_unique<XmodemObj>(SessionPort, true, false, 0);
    }
    p->SetHandshakeWait(455, 3);
    // The cast gives null for an object not derived from XmodemObj, and the acknowledge wait is
    // then left alone.
    if (auto* x = dynamic_cast<XmodemObj*>(p.get())) x->SetAckWait(182);
    return p;
}

// Runs one transfer. ourSide: 'S' our sender, 'R' our receiver, 'B' a second
// lrzsz bridged onto our telnet line.
Result RunOne(char letter, char ourSide, const std::vector<std::string>& farArgv,
              const std::vector<std::string>& nearArgv, const fs::path& farDir, const fs::path& nearDir,
              const fs::path& source, const std::string& log) {
    Result r;
    int ours = -1, far = -1;
    if (!TcpPair(ours, far)) return r;
    FarEnd fe;
    if (!fe.peer.Start(farArgv, farDir.string(), log, 3600 * 1000)) return r;
    fe.shim = std::make_unique<TelnetShim>(far, fe.peer.TakeLineFd());
    // Starts from default values so that nothing carries over from the run before. The socket has
    // to be entered here before OpenComm is called.
    CommSession() = CommSessionValues{};
    CommSession().Telnet = true;
    CommSession().InheritedHandle = ours;
    OpenComm(false, 0);
    // A lost carrier alone does not abort: bytes that have already arrived are still worked
    // through, so a peer that hangs up right after its last block does no harm.
    SessionPort->SetAbortFunc([] {
        ComObj* c = SessionComObj();
        return c == nullptr || (!c->Carrier() && !c->CharAvailable());
    });
    double cpu0 = ProcessCpu();
    double t0 = Now();
    LrzszPeer nearPeer;
    std::atomic<bool> stop{false};
    std::vector<std::thread> bridge;
    if (ourSide == 'B') {
        // lrzsz at our end: its line is pumped to and from the telnet line.
        nearPeer.Start(nearArgv, nearDir.string(), log, 3600 * 1000);
        int fd = nearPeer.TakeLineFd();
        ComObj* com = SessionComObj();
        // One thread for each direction. Both use stop by reference, so they have to be joined
        // before this function returns.
        bridge.emplace_back([fd, com, &stop] {
            std::vector<uint8_t> buf(65536);
            while (!stop) {
                ssize_t n = read(fd, buf.data(), buf.size());
                if (n <= 0) break;
                int32_t w = 0;
                com->WriteBlock(buf.data(), int32_t(n), w);
            }
        });
        bridge.emplace_back([fd, com, &stop] {
            std::vector<uint8_t> buf(65536);
            while (!stop) {
                // The short wait lets the thread notice stop. The carrier is looked at only when
                // nothing is waiting, so remaining data is passed on first.
                if (!com->WaitCharAvailable(100)) {
                    if (!com->Carrier()) break;
                    continue;
                }
                int32_t a, b, used, d;
                com->GetBufferStatus(a, b, used, d);
                int32_t got = 0;
                // Asks for what is waiting, but at least 1 byte and at most the buffer: 0 becomes
                // 1, 300 stays 300 and 100000 becomes 65536.
                com->ReadBlock(buf.data(), std::min<int32_t>(std::max(used, 1), int32_t(buf.size())), got);
                if (got > 0 && write(fd, buf.data(), size_t(got)) != got) break;
            }
        });
        int st = nearPeer.Wait(3600 * 1000);
        r.ok = st == 0;
        stop = true;
        close(fd);
    } else {
        auto p = Make(letter);
        if (ourSide == 'S') {
            bool given = false;
            std::string name = source.string();
            // Offers a batch of one file: the first call gives the name, the second returns false
            // and so ends the batch.
            p->SetNextFileFunc([&](ProtocolObj&, std::string& n) {
                if (given) return false;
                given = true;
                n = name;
                return true;
            });
            int32_t rc = p->Transmit();
            r.ok = rc == 0;
        } else {
            p->SetDestDir(nearDir.string());
            // Xmodem does not transmit a file name, so the receiver needs one; main looks for the
            // result under the same name.
            if (letter == '1') p->SetReceiveFileName("OUT.BIN");
            int32_t rc = p->Receive();
            r.ok = rc == 0 || rc == kStEndOfFile;
        }
    }
    // The far end must have finished before the clock is read, so the time includes its last
    // writes to disk.
    int farStatus = fe.peer.Wait(120000);
    r.secs = Now() - t0;
    // Taken before the port is closed and the threads are joined, which keeps the teardown out of
    // the figure.
    double ourCpu = ProcessCpu() - cpu0;
    CloseComm();
    for (auto& t : bridge) t.join();
    fe.shim.reset();
    r.ourCpu = ourCpu;
    r.ok = r.ok && farStatus == 0;
    // The peers' own processor time.
    rusage ru{};
    // The system reports a running total for all children that have ended and been waited for, so
    // the last total is kept between runs. If it was 1.5 s after one run and is 4.0 s after the
    // next, the second used 2.5 s. In a bridged run this covers both lrzsz processes.
    getrusage(RUSAGE_CHILDREN, &ru);
    static double lastChildren = 0;
    double children = double(ru.ru_utime.tv_sec + ru.ru_stime.tv_sec) + double(ru.ru_utime.tv_usec + ru.ru_stime.tv_usec) / 1e6;
    r.peerCpu = children - lastChildren;
    lastChildren = children;
    return r;
}

}  // namespace

int main(int argc, char** argv) {
    if (!LrzszInstalled()) {
        std::fprintf(stderr, "transfer-bench: lrzsz (sz rz sx rx sb rb) is not installed\n");
        return 1;
    }
    long mb = argc > 1 ? std::atol(argv[1]) : 100;
    TempDir work;
    fs::path srcDir = work.MakeDir("src");
    fs::path source = srcDir / "random.bin";
    {
        std::ofstream f(source, std::ios::binary);
        // The fixed seed produces the same bytes every time, so results of separate runs can be
        // compared.
        std::mt19937_64 rng(42);
        std::vector<uint64_t> block(1 << 17);
        for (long i = 0; i < mb * 8; ++i) {
            for (auto& v : block) v = rng();
            f.write(reinterpret_cast<const char*>(block.data()), std::streamsize(block.size() * 8));
        }
    }
    double bytes = double(mb) * 1048576.0;
    std::string log = (work / "peers.log").string();
    std::printf("transfer-bench: %ld MB random file, one loopback TCP connection, telnet line at our end\n", mb);
    std::printf("%-10s %-22s %9s %9s %9s %9s %s\n", "protocol", "direction", "MB/s", "ratio", "our cpu", "peer cpu", "file");
    // The send and recv command lines serve either end: the far one in every run, and the near one
    // when lrzsz is also the baseline there. Xmodem is marked padded because it fills its last
    // block and transmits no length.
    struct Proto { char letter; const char* name; std::vector<std::string> send, recv; bool padded; };
    const Proto protos[] = {
        {'Z', "Zmodem", {"sz", "-q", "random.bin"}, {"rz", "-q", "-y"}, false},
        {'Y', "Ymodem", {"sb", "-q", "random.bin"}, {"rb", "-q", "-y"}, false},
        {'1', "Xmodem/1K", {"sx", "-q", "-k", "random.bin"}, {"rx", "-q", "-c", "random.bin"}, true},
    };
    int failures = 0;
    std::string only = argc > 2 ? argv[2] : "ZY1";
    for (const Proto& pr : protos) {
        if (only.find(pr.letter) == std::string::npos) continue;
        auto run = [&](const char* what, char side, const std::vector<std::string>& farArgv,
                       const std::vector<std::string>& nearArgv, bool farSends) {
            fs::path far = work.MakeDir(std::string("far") + pr.letter + side + what[0]);
            fs::path near = work.MakeDir(std::string("near") + pr.letter + side + what[0]);
            // The file is copied only to the sending side, so a file found on the other side must
            // have come over the line.
            fs::copy_file(source, (farSends ? far : near) / "random.bin");
            Result r = RunOne(pr.letter, side, farArgv, nearArgv, far, near, near / "random.bin", log);
            // Our receiver's file is looked for in capitals, or as OUT.BIN for Xmodem; lrzsz keeps
            // the lower-case name.
            fs::path got = farSends ? (side == 'R' ? near / (pr.letter == '1' ? "OUT.BIN" : "RANDOM.BIN")
                                                   : near / "random.bin")
                                    : far / "random.bin";
            bool same = r.ok && SameFile(source, got, pr.padded);
            if (!same) ++failures;
            // The two lrzsz runs of a protocol share directory names, such as farZBl for Zmodem,
            // so the second needs the first one's files gone.
            fs::remove_all(far);
            fs::remove_all(near);
            return std::make_pair(r, same);
        };
        auto [oursSend, okA] = run("send", 'S', pr.recv, {}, false);
        auto [baseSend, okB] = run("lrzsz", 'B', pr.recv, pr.send, false);
        auto [oursRecv, okC] = run("recv", 'R', pr.send, {}, true);
        auto [baseRecv, okD] = run("lrzsz", 'B', pr.send, pr.recv, true);
        auto line = [&](const char* dir, const Result& r, const Result* base, bool ok) {
            double rate = bytes / r.secs / 1048576.0;
            char ratio[16] = "";
            // Above 1 means ours was faster: 2.0 s for lrzsz against 1.6 s for ours prints 1.25.
            // Baseline rows leave the column empty.
            if (base) std::snprintf(ratio, sizeof ratio, "%.2f", base->secs / r.secs);
            std::printf("%-10s %-22s %9.1f %9s %8.2fs %8.2fs %s\n", pr.name, dir, rate, ratio, r.ourCpu, r.peerCpu,
                        ok ? "whole" : "DAMAGED OR FAILED");
        };
        line("ours -> lrzsz", oursSend, &baseSend, okA);
        line("lrzsz -> lrzsz (out)", baseSend, nullptr, okB);
        line("lrzsz -> ours", oursRecv, &baseRecv, okC);
        line("lrzsz -> lrzsz (in)", baseRecv, nullptr, okD);
        std::fflush(stdout);
    }
    // A damaged or failed transfer gives 2, which sets it apart from the 1 for a missing lrzsz.
    return failures == 0 ? 0 : 2;
}
