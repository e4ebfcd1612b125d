// Runs a program in a detached tmux session of 80 x 25 on a private tmux
// server, sends it keys and reads its screen.
#pragma once

#include <map>
#include <string>
#include <utility>
#include <vector>

namespace orv::test {

class TmuxSession {
public:
    // Starts `command` (a shell command line) in `dir` with the extra
    // environment variables; its exit code is written to `<dir>/rc.<name>`.
    TmuxSession(const std::string& dir, const std::string& command,
                const std::map<std::string, std::string>& env = {});
    ~TmuxSession();
    TmuxSession(const TmuxSession&) = delete;
    TmuxSession& operator=(const TmuxSession&) = delete;

    // Keys in tmux's notation (Enter, Escape, M-t, Down, ...).
    void Keys(const std::string& keys);
    // Literal text.
    void Type(const std::string& text);
    // The visible screen, 25 lines.
    std::string Capture() const;
    // Waits (bounded) until the screen holds `text`; true when it does.
    bool WaitFor(const std::string& text, int timeoutMs = 8000) const;
    // Waits (bounded) until the screen no longer holds `text`.
    bool WaitGone(const std::string& text, int timeoutMs = 8000) const;
    // Waits until the program ended; its exit code, or -1 on time-out.
    int WaitExit(int timeoutMs = 8000) const;
    // The screen line (1-based) that holds `text`, or "".
    std::string LineWith(const std::string& text) const;
    // The terminal cursor, 1-based column and row.
    std::pair<int, int> Cursor() const;

private:
    std::string Tmux(const std::string& args) const;
    std::string socket_;
    std::string rcFile_;
};

// A program started in the background for the length of a test: ended
// (SIGTERM, then waited for) when the object goes.
class BackgroundProcess {
public:
    explicit BackgroundProcess(const std::vector<std::string>& argv);
    ~BackgroundProcess();
    BackgroundProcess(const BackgroundProcess&) = delete;
    BackgroundProcess& operator=(const BackgroundProcess&) = delete;
    bool Started() const { return pid_ > 0; }

private:
    int pid_ = -1;
};

std::string ReadFile(const std::string& path);
bool WaitForFile(const std::string& path, int timeoutMs = 5000);

}  // namespace orv::test
