// A 1 MB display file with inline codes to a telnet caller over loopback:
// orvane-node shows it as the logon screen of a board written here; the
// caller logs on and times the screen from its first byte to its last.
//
//   build/bench/orv_display_bench [runs]
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "testsupport/boardwriter.h"
#include "testsupport/childproc.h"
#include "testsupport/tempdir.h"

using namespace orv;
using Clock = std::chrono::steady_clock;

namespace {

const std::string kNode = std::string(ORV_BINARY_DIR) + "/apps/node/orvane-node";

// About 1 MB of screen text with ANSI colour sequences, ^K macros (node
// number, time left) and ^F macros (the caller's name), ending in a marker.
std::string BigScreen() {
    std::string s;
    int n = 0;
    while (s.size() < 1000000) {
        s += "\x1b[1;3" + std::to_string(n % 8) + "mLine " + std::to_string(n) +
             " of the big screen, node \x0bW, \x0bO minutes left, caller \x06" "A: "
             "the quick brown fox jumps over the lazy dog \xB0\xB1\xB2\xDB\x1b[0m\r\n";
        ++n;
    }
    return s + "END-OF-SCREEN";
}

int Connect(int port) {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(uint16_t(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// Reads into `got` until `text` appears (true) or 30 s pass.
bool ReadUntil(int fd, std::string& got, const std::string& text, std::size_t from,
               Clock::time_point* firstByte = nullptr) {
    const auto until = Clock::now() + std::chrono::seconds(30);
    char buf[65536];
    // Only what arrived since the last look is searched (with the overlap
    // the text may straddle), so a long screen costs the reader no more.
    std::size_t scan = from;
    while (got.find(text, scan) == std::string::npos) {
        if (got.size() >= text.size()) scan = std::max(scan, got.size() - text.size() + 1);
        pollfd p{fd, POLLIN, 0};
        const int left = int(std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now()).count());
        if (left <= 0 || ::poll(&p, 1, left) <= 0) return false;
        const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
        if (n <= 0) return false;
        if (firstByte && got.size() == from) *firstByte = Clock::now();
        got.append(buf, std::size_t(n));
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    const int runs = argc > 1 ? std::atoi(argv[1]) : 5;
    test::TempDir dir;
    const std::string board = dir.path().string();
    BoardWriter w(board);
    w.Config().systemDir = board + "/";
    w.Config().msgBaseDir = board + "/";
    w.Config().textFileDir = board + "/text/";
    w.AddUser({.name = "Bench Caller", .password = "secret", .security = 10, .screenLength = 0});
    std::string err;
    if (!w.Write(&err)) {
        std::fprintf(stderr, "board: %s\n", err.c_str());
        return 1;
    }
    std::filesystem::create_directories(board + "/text");
    const std::string screen = BigScreen();
    std::ofstream(board + "/text/logon.asc", std::ios::binary) << screen;

    test::ChildProcess node;
    const std::string portFile = board + "/port.txt";
    if (!node.Start({kNode, "--port", "0", "--port-file", portFile, "--nodes", "1-4", "--no-monitor"}, board, {},
                    board + "/node.out")) {
        std::fprintf(stderr, "cannot start %s\n", kNode.c_str());
        return 1;
    }
    int port = 0;
    for (int i = 0; i < 400 && port == 0; ++i) {
        std::ifstream in(portFile);
        if (!(in >> port)) port = 0;
        if (port == 0) std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
    std::vector<double> rates;
    for (int r = 0; r < runs; ++r) {
        const int fd = Connect(port);
        std::string got;
        if (fd < 0 || !ReadUntil(fd, got, "name: ", 0)) return 1;
        ::send(fd, "Bench Caller\r\n", 14, MSG_NOSIGNAL);
        if (!ReadUntil(fd, got, "Password: ", 0)) return 1;
        ::send(fd, "secret\r\n", 8, MSG_NOSIGNAL);
        if (!ReadUntil(fd, got, "******", 0)) return 1;
        const std::size_t start = got.size();
        Clock::time_point first{};
        if (!ReadUntil(fd, got, "END-OF-SCREEN", start, &first)) {
            std::fprintf(stderr, "the screen did not arrive\n");
            return 1;
        }
        const auto last = Clock::now();
        const double secs = std::chrono::duration<double>(last - first).count();
        const double mb = double(got.size() - start) / 1e6;
        rates.push_back(mb / secs);
        std::printf("run %d: %.2f MB in %.1f ms: %.1f MB/s\n", r + 1, mb, secs * 1000, mb / secs);
        ::close(fd);
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
    }
    std::sort(rates.begin(), rates.end());
    std::printf("display file to a telnet caller: median %.1f MB/s, best %.1f MB/s (%d runs)\n",
                rates[rates.size() / 2], rates.back(), runs);
    node.Signal(15);
    return 0;
}
