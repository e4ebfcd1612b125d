// lrzsz (sz rz sx rx sb rb) as the far end of a line in tests and the
// benchmark: the peer runs in a directory of its own with its standard input
// and output on one end of a socket pair, its standard error in a log file,
// and a watchdog that stops it by pid.
#pragma once

#include <sys/types.h>

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace orv::test {

// The path of an lrzsz program ("" when it is not installed).
std::string LrzszProgram(const std::string& name);
// True when all six programs are installed.
bool LrzszInstalled();

class LrzszPeer {
public:
    LrzszPeer() = default;
    ~LrzszPeer();  // stops a peer that still runs
    LrzszPeer(const LrzszPeer&) = delete;
    LrzszPeer& operator=(const LrzszPeer&) = delete;

    // Starts argv (argv[0] a program name such as "sz") in dir. The watchdog
    // stops the peer after watchdogMs. LineFd() is then our end of its line.
    bool Start(const std::vector<std::string>& argv, const std::string& dir, const std::string& logFile,
               int watchdogMs);
    // Our end of the peer's standard input and output (owned; TakeLineFd
    // hands it over).
    int LineFd() const { return lineFd_; }
    int TakeLineFd();
    // The exit status (128 + signal when killed); -1 when still running after ms.
    int Wait(int ms);
    void Kill();
    pid_t Pid() const { return pid_; }
    bool WatchdogFired() const { return fired_; }

private:
    pid_t pid_ = -1;
    int lineFd_ = -1;
    int status_ = -1;
    std::atomic<bool> done_{false};
    std::atomic<bool> fired_{false};
    std::thread watchdog_;
    std::mutex mu_;
};

}  // namespace orv::test
