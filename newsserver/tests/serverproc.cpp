/*
 * Prepares a demo board on disk and brings the news server up on it for end-to-end tests. The
 * board must exist first, because the setters patch nwserver.orv in place and StartListening
 * writes the port there before each start. Readiness is read from quellan.log by counting start
 * lines, followed by a wait for the port itself.
 */
#include "serverproc.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <fstream>
#include <sstream>
#include <thread>

#include "testsupport/bytes.h"

namespace orv::test {

std::string QuellanBinary() { return std::string(ORV_BINARY_DIR) + "/apps/quellan/quellan"; }
std::string MkDemoBinary() { return std::string(ORV_BINARY_DIR) + "/tools/mkdemo/orvane-mkdemo"; }

bool MakeBoard(const std::string& dir, int port) {
    return RunToEnd({MkDemoBinary(), dir, std::to_string(port)}, "", {}, dir + ".mkdemo.txt", 30000) == 0;
}

void SetMaxConnections(const std::string& dir, int maxConnections) {
    // Opening with in and out together keeps the rest of the file; it neither truncates nor
    // creates it.
    std::fstream f(dir + "/nwserver.orv", std::ios::in | std::ios::out | std::ios::binary);
    unsigned char b[4] = {static_cast<unsigned char>(maxConnections), static_cast<unsigned char>(maxConnections >> 8),
                          static_cast<unsigned char>(maxConnections >> 16), static_cast<unsigned char>(maxConnections >> 24)};
    f.seekp(0);
    f.write(reinterpret_cast<const char*>(b), 4);
}

void SetPort(const std::string& dir, int port) {
    std::fstream f(dir + "/nwserver.orv", std::ios::in | std::ios::out | std::ios::binary);
    // Low byte first, right after the four-byte connection limit: port 1119 (0x045F) is stored as
    // 5F 04 00 00.
    unsigned char b[4] = {static_cast<unsigned char>(port), static_cast<unsigned char>(port >> 8), 0, 0};
    f.seekp(4);
    f.write(reinterpret_cast<const char*>(b), 4);
}

std::size_t StartCount(const std::string& board) {
    std::string log = ReadText(board + "/quellan.log");
    std::size_t n = 0;
    for (std::size_t at = log.find("QUELLAN 0.07 firing up"); at != std::string::npos;
         at = log.find("QUELLAN 0.07 firing up", at + 1))
        ++n;
    return n;
}

bool StartListening(const std::string& board, int& port, const std::function<bool()>& start,
                    const std::function<bool()>& ended) {
    for (int attempt = 0; attempt < 8; ++attempt) {
        SetPort(board, port);
        // Counted before the start, so lines of earlier runs don't pass for this one: with 2
        // there, only a third means ready.
        std::size_t before = StartCount(board);
        if (!start()) return false;
        for (int waited = 0; waited < 15000; waited += 10) {
            if (StartCount(board) > before) return WaitForPort(port, 5000);
            if (ended()) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        // A server still running without a new start line is a failure; only one that ended gets
        // another port.
        if (!ended()) return false;
        port = PickFreePort();  // the port was taken: try another
    }
    return false;
}

}  // namespace orv::test
