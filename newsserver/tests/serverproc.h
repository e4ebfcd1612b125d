// Runs the built news server (or another program of the build) as a child
// process for end-to-end tests: in its own directory, with its own
// environment additions, standard input from /dev/null and its standard
// output in a file; bounded waits only.
#pragma once

#include <sys/types.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "testsupport/ports.h"  // PickFreePort, ConnectLoopback

namespace orv::test {

std::string QuellanBinary();
std::string MkDemoBinary();

// True once a TCP connection to 127.0.0.1:port succeeds (waits up to ms).
bool WaitForPort(int port, int ms);

class ChildProcess {
public:
    ChildProcess() = default;
    ~ChildProcess();  // kills a child that still runs
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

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

// Writes a demo board into dir for a server on `port`.
bool MakeBoard(const std::string& dir, int port);
// Sets the maximum connections / the port in nwserver.orv of a board.
void SetMaxConnections(const std::string& dir, int maxConnections);
void SetPort(const std::string& dir, int port);

// How often the board's system log says the server has started.
std::size_t StartCount(const std::string& board);

// Starts the news server on the board and waits until it listens on `port`
// (its own log says so). A port that another program took in the meantime is
// replaced by a fresh one (written to nwserver.orv and to `port`).
// `start` starts the server and `ended` tells whether it has stopped.
bool StartListening(const std::string& board, int& port, const std::function<bool()>& start,
                    const std::function<bool()>& ended);

std::string ReadText(const std::string& path);

}  // namespace orv::test
