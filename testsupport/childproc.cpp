/*
 * Starts programs with fork and execv and polls for their end, or for an open port, against a
 * deadline. A negative status_ means the child has not been reaped yet; once Wait has stored a
 * status, Signal and the destructor leave the pid alone, because the system may have given it to
 * another process.
 */
#include "testsupport/childproc.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <thread>

#include "testsupport/bytes.h"
#include "testsupport/ports.h"

namespace orv::test {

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
    // The kill is followed by a waitpid so that no zombie is left behind.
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
        // The child leaves with _exit, so exit handlers and stdio buffers copied from the parent
        // do not run or flush twice. Start still returns true; 126 (directory) or 127 (exec) shows
        // up in Wait.
        if (!cwd.empty() && ::chdir(cwd.c_str()) != 0) ::_exit(126);
        int in = ::open("/dev/null", O_RDONLY);
        ::dup2(in, 0);
        // Opened after the chdir, so a relative outputFile lands in cwd.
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
            // An exit code of 3 stays 3; a child ended by SIGKILL (9) gives 137.
            status_ = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
            return status_;
        }
        // Checked after the poll, so even ms = 0 looks once. The child keeps running after -1, and
        // Wait may be called again.
        if (std::chrono::steady_clock::now() >= until) return -1;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

int RunToEnd(const std::vector<std::string>& argv, const std::string& cwd,
             const std::vector<std::pair<std::string, std::string>>& env, const std::string& outputFile, int ms) {
    ChildProcess p;
    if (!p.Start(argv, cwd, env, outputFile)) return -1;
    // On a time-out the destructor of p kills the child.
    return p.Wait(ms);
}

std::string PythonBinary() {
    if (::access("/usr/bin/python3", X_OK) == 0) return "/usr/bin/python3";
    const char* path = ::getenv("PATH");
    std::string dirs = path ? path : "";
    std::size_t at = 0;
    // The <= lets an empty last entry count as the current directory: "/opt/bin:" tries
    // /opt/bin/python3, then ./python3.
    while (at <= dirs.size()) {
        std::size_t colon = dirs.find(':', at);
        std::string dir = dirs.substr(at, colon == std::string::npos ? std::string::npos : colon - at);
        std::string candidate = (dir.empty() ? std::string(".") : dir) + "/python3";
        if (::access(candidate.c_str(), X_OK) == 0) return candidate;
        if (colon == std::string::npos) break;
        at = colon + 1;
    }
    return "python3";
}

std::string ReadText(const std::string& path) { return ReadFileString(path); }

}  // namespace orv::test
