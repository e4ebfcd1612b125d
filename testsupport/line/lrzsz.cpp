/*
 * Runs an external transfer program as a child process whose standard input and output are one end
 * of a socket pair, while the other end stays here as the line. Start also launches a watchdog
 * thread that kills the child when its time is up. Wait collects the exit status and thereby stops
 * the watchdog, and the destructor ends whatever is still running.
 */
#include "testsupport/line/lrzsz.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>

extern char** environ;

namespace orv::test {

std::string LrzszProgram(const std::string& name) {
    for (const char* dir : {"/usr/bin/", "/usr/local/bin/", "/bin/"}) {
        std::string p = std::string(dir) + name;
        if (access(p.c_str(), X_OK) == 0) return p;
    }
    return std::string();
}

bool LrzszInstalled() {
    for (const char* n : {"sz", "rz", "sx", "rx", "sb", "rb"})
        if (LrzszProgram(n).empty()) return false;
    return true;
}

// The thread must be joined before the members it uses go away. Setting done_ lets its loop end at
// the next 20 ms check, even if Wait timed out.
LrzszPeer::~LrzszPeer() {
    Kill();
    Wait(5000);
    done_ = true;
    if (watchdog_.joinable()) watchdog_.join();
    if (lineFd_ >= 0) close(lineFd_);
}

bool LrzszPeer::Start(const std::vector<std::string>& argv, const std::string& dir, const std::string& logFile,
                      int watchdogMs) {
    int sv[2];
    // Close-on-exec keeps the original descriptors out of the child; the copies made on 0 and 1
    // below do not carry the flag.
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv) != 0) return false;
    std::string prog = LrzszProgram(argv.at(0));
    // A program outside the searched directories is used as given, so argv[0] may be a full path.
    if (prog.empty()) prog = argv[0];
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_adddup2(&fa, sv[1], 0);
    posix_spawn_file_actions_adddup2(&fa, sv[1], 1);
    posix_spawn_file_actions_addopen(&fa, 2, logFile.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    // File actions run in the order they were added, so a relative log path is resolved before the
    // directory changes.
    posix_spawn_file_actions_addchdir_np(&fa, dir.c_str());
    std::vector<char*> args;
    args.push_back(const_cast<char*>(prog.c_str()));
    for (size_t i = 1; i < argv.size(); ++i) args.push_back(const_cast<char*>(argv[i].c_str()));
    args.push_back(nullptr);
    pid_t pid = -1;
    int rc = posix_spawn(&pid, prog.c_str(), &fa, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&fa);
    // The child must hold the only copy of its end, otherwise the line would not show end-of-file
    // when it exits.
    close(sv[1]);
    if (rc != 0) {
        close(sv[0]);
        return false;
    }
    pid_ = pid;
    lineFd_ = sv[0];
    watchdog_ = std::thread([this, watchdogMs] {
        auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(watchdogMs);
        while (!done_ && std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        if (!done_) {
            fired_ = true;
            Kill();
        }
    });
    return true;
}

// Hands the descriptor over to the caller, who must close it; a second call gives -1.
int LrzszPeer::TakeLineFd() {
    int fd = lineFd_;
    lineFd_ = -1;
    return fd;
}

// Returns the exit code, or 128 plus the signal number, so a child ended by SIGKILL (9) gives 137.
// The result is -1 if the child is still running after ms milliseconds. Once the child is
// collected, later calls return the stored status.
int LrzszPeer::Wait(int ms) {
    std::lock_guard<std::mutex> lock(mu_);
    if (pid_ < 0) return status_;
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    for (;;) {
        int st = 0;
        pid_t r = waitpid(pid_, &st, WNOHANG);
        if (r == pid_) {
            status_ = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
            // The system may reuse the number of a collected process, so it is forgotten here and
            // a later Kill does nothing.
            pid_ = -1;
            done_ = true;
            return status_;
        }
        if (r < 0 || std::chrono::steady_clock::now() >= end) return -1;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

// Gives the child 100 ms to end by itself before forcing it. It does not collect the child; that
// is left to Wait.
void LrzszPeer::Kill() {
    pid_t p = pid_;
    if (p > 0) {
        kill(p, SIGTERM);
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        kill(p, SIGKILL);
    }
}

}  // namespace orv::test
