/*
 * Drives a program under test inside tmux, with each tmux call run as a shell command through
 * popen. The constructor derives a socket name and an exit-code file, then starts the session; the
 * other methods reach that server by the socket name. Input is followed by a short pause, while
 * the Wait methods poll the screen or the file up to a time limit. BackgroundProcess is separate:
 * it spawns a program directly, without a shell, and reaps it on destruction.
 */
#include "tmuxsession.h"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "testsupport/bytes.h"

namespace orv::test {

namespace {

// A quote inside is closed, escaped and reopened: it's becomes 'it'\''s'.
std::string Quote(const std::string& s) {
    std::string q = "'";
    for (char c : s) {
        if (c == '\'') q += "'\\''"; else q += c;
    }
    return q + "'";
}

std::string RunCapture(const std::string& cmd) {
    std::string out;
    if (FILE* p = popen(cmd.c_str(), "r")) {
        std::array<char, 4096> buf;
        std::size_t n;
        while ((n = fread(buf.data(), 1, buf.size(), p)) > 0) out.append(buf.data(), n);
        pclose(p);
    }
    return out;
}

void SleepMs(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

}  // namespace

TmuxSession::TmuxSession(const std::string& dir, const std::string& command,
                         const std::map<std::string, std::string>& env) {
    static std::atomic<int> counter{0};
    // The process id and the counter keep the servers of parallel test runs, and of several
    // sessions in one run, apart.
    socket_ = "orvtest-" + std::to_string(getpid()) + "-" + std::to_string(counter++);
    rcFile_ = dir + "/rc." + socket_;
    std::string envs = "TERM=xterm-256color LANG=C.UTF-8 ";
    for (const auto& [k, v] : env) envs += k + "=" + Quote(v) + " ";
    // The sleep holds the pane open after the program ends, so its last screen can still be
    // captured. The exit-code path is quoted here and again with the whole line, since two shells
    // parse it.
    const std::string inner = "env " + envs + command + "; echo $? > " + Quote(rcFile_) + "; sleep 30";
    Tmux("-f /dev/null new-session -d -x 80 -y 25 -s t -c " + Quote(dir) + " " + Quote(inner));
    Tmux("set-option -t t status off");
}

TmuxSession::~TmuxSession() { Tmux("kill-server"); }

std::string TmuxSession::Tmux(const std::string& args) const {
    // tmux runs the session's command with $SHELL (else the login shell),
    // which may be no POSIX shell (nologin, fish); the command line the
    // constructor builds needs one.
    return RunCapture("SHELL=/bin/sh tmux -L " + socket_ + " " + args + " 2>/dev/null");
}

void TmuxSession::Keys(const std::string& keys) {
    // Left unquoted, so that several keys can be given, separated by spaces.
    Tmux("send-keys -t t " + keys);
    SleepMs(150);
}

void TmuxSession::Type(const std::string& text) {
    Tmux("send-keys -t t -l " + Quote(text));
    SleepMs(150);
}

std::string TmuxSession::Capture() const { return Tmux("capture-pane -p -t t"); }

std::pair<int, int> TmuxSession::Cursor() const {
    std::string xy = Tmux("display-message -p -t t '#{cursor_x} #{cursor_y}'");
    int x = -1, y = -1;
    if (std::sscanf(xy.c_str(), "%d %d", &x, &y) != 2) return {-1, -1};
    // tmux counts from 0, so its 0 0 comes back as {1, 1}.
    return {x + 1, y + 1};
}

bool TmuxSession::WaitFor(const std::string& text, int timeoutMs) const {
    for (int waited = 0; waited <= timeoutMs; waited += 50) {
        if (Capture().find(text) != std::string::npos) return true;
        SleepMs(50);
    }
    return false;
}

bool TmuxSession::WaitGone(const std::string& text, int timeoutMs) const {
    for (int waited = 0; waited <= timeoutMs; waited += 50) {
        if (Capture().find(text) == std::string::npos) return true;
        SleepMs(50);
    }
    return false;
}

int TmuxSession::WaitExit(int timeoutMs) const {
    for (int waited = 0; waited <= timeoutMs; waited += 50) {
        std::ifstream in(rcFile_);
        int rc = -1;
        // The shell creates the file before echo fills it; an empty one fails the read and is
        // polled again.
        if (in >> rc) return rc;
        SleepMs(50);
    }
    return -1;
}

std::string TmuxSession::LineWith(const std::string& text) const {
    std::istringstream in(Capture());
    std::string line;
    while (std::getline(in, line))
        if (line.find(text) != std::string::npos) return line;
    return std::string();
}

BackgroundProcess::BackgroundProcess(const std::vector<std::string>& argv) {
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawn(&pid, args[0], nullptr, nullptr, args.data(), environ) == 0) pid_ = pid;
}

BackgroundProcess::~BackgroundProcess() {
    // Without this check a failed spawn would lead to kill(-1), which signals every process the
    // user may signal.
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    int status = 0;
    waitpid(pid_, &status, 0);
}

std::string ReadFile(const std::string& path) { return test::ReadFileString(path); }

bool WaitForFile(const std::string& path, int timeoutMs) {
    for (int waited = 0; waited <= timeoutMs; waited += 20) {
        if (std::filesystem::exists(path)) return true;
        SleepMs(20);
    }
    return false;
}

}  // namespace orv::test
