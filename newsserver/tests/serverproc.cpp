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

bool WaitForPort(int port, int ms) {
    auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (std::chrono::steady_clock::now() < until) {
        int s = ConnectLoopback(port);
        if (s >= 0) {
            ::close(s);
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

ChildProcess::~ChildProcess() {
    if (pid_ > 0 && status_ < 0) {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
    }
}

bool ChildProcess::Start(const std::vector<std::string>& argv, const std::string& cwd,
                         const std::vector<std::pair<std::string, std::string>>& env, const std::string& outputFile) {
    status_ = -1;
    pid_ = ::fork();
    if (pid_ < 0) return false;
    if (pid_ == 0) {
        if (!cwd.empty() && ::chdir(cwd.c_str()) != 0) ::_exit(126);
        int in = ::open("/dev/null", O_RDONLY);
        ::dup2(in, 0);
        int out = ::open(outputFile.empty() ? "/dev/null" : outputFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ::dup2(out, 1);
        ::dup2(out, 2);
        for (const auto& [k, v] : env) ::setenv(k.c_str(), v.c_str(), 1);
        std::vector<char*> args;
        for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        ::execv(args[0], args.data());
        ::_exit(127);
    }
    return true;
}

void ChildProcess::Signal(int sig) {
    if (pid_ > 0 && status_ < 0) ::kill(pid_, sig);
}

int ChildProcess::Wait(int ms) {
    if (pid_ <= 0) return -1;
    if (status_ >= 0) return status_;
    auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    for (;;) {
        int st = 0;
        pid_t r = ::waitpid(pid_, &st, WNOHANG);
        if (r == pid_) {
            status_ = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
            return status_;
        }
        if (std::chrono::steady_clock::now() >= until) return -1;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

int RunToEnd(const std::vector<std::string>& argv, const std::string& cwd,
             const std::vector<std::pair<std::string, std::string>>& env, const std::string& outputFile, int ms) {
    ChildProcess p;
    if (!p.Start(argv, cwd, env, outputFile)) return -1;
    return p.Wait(ms);
}

bool MakeBoard(const std::string& dir, int port) {
    return RunToEnd({MkDemoBinary(), dir, std::to_string(port)}, "", {}, dir + ".mkdemo.txt", 30000) == 0;
}

void SetMaxConnections(const std::string& dir, int maxConnections) {
    std::fstream f(dir + "/nwserver.orv", std::ios::in | std::ios::out | std::ios::binary);
    unsigned char b[4] = {static_cast<unsigned char>(maxConnections), static_cast<unsigned char>(maxConnections >> 8),
                          static_cast<unsigned char>(maxConnections >> 16), static_cast<unsigned char>(maxConnections >> 24)};
    f.seekp(0);
    f.write(reinterpret_cast<const char*>(b), 4);
}

void SetPort(const std::string& dir, int port) {
    std::fstream f(dir + "/nwserver.orv", std::ios::in | std::ios::out | std::ios::binary);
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
        std::size_t before = StartCount(board);
        if (!start()) return false;
        for (int waited = 0; waited < 15000; waited += 10) {
            if (StartCount(board) > before) return WaitForPort(port, 5000);
            if (ended()) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        if (!ended()) return false;
        port = PickFreePort();  // the port was taken: try another
    }
    return false;
}

std::string ReadText(const std::string& path) { return ReadFileString(path); }

}  // namespace orv::test
