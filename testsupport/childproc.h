// Runs a program of the build or a peer (a newsreader, a server, a Python
// script) as a child process for end-to-end tests: in its own directory,
// with its own environment additions, standard input from /dev/null and its
// standard output and error in a file; bounded waits only. A child still
// running when its object goes is killed.
#pragma once

#include <sys/types.h>

#include <string>
#include <utility>
#include <vector>

namespace orv::test {

// True once a TCP connection to 127.0.0.1:port succeeds (waits up to ms).
bool WaitForPort(int port, int ms);

class ChildProcess {
public:
    ChildProcess() = default;
    ~ChildProcess();  // kills a child that still runs
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    // argv[0] is a path (no search of PATH; use /usr/bin/env for peers).
    bool Start(const std::vector<std::string>& argv, const std::string& cwd,
               const std::vector<std::pair<std::string, std::string>>& env, const std::string& outputFile);
    void Signal(int sig);
    // The exit code (128 + signal when killed); -1 when it is still running after ms.
    int Wait(int ms);
    pid_t Pid() const { return pid_; }

private:
    pid_t pid_ = -1;
    int status_ = -1;
};

// Runs a program to its end (at most ms); its exit code, -1 on time-out.
int RunToEnd(const std::vector<std::string>& argv, const std::string& cwd,
             const std::vector<std::pair<std::string, std::string>>& env, const std::string& outputFile, int ms);

// The Python interpreter for test scripts and peers: the system's own
// (/usr/bin/python3), which has the Debian-packaged modules the tests use
// (pyte, pyftpdlib, nntplib), else the first python3 on PATH.
std::string PythonBinary();

// The whole text of a file ("" when it cannot be read).
std::string ReadText(const std::string& path);

}  // namespace orv::test
