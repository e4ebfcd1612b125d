// The call driver: plays the node program for in-process tests of the
// session engine and of everything built on it (questionnaires, menus,
// people to people, the operator console, message and file areas).
//
// One CallDriver is one call on one node. It owns
//   - a board directory (temporary) written by BoardWriter and loaded into
//     the program's global configuration, with the system log in it;
//   - a fake clock (testsupport/fakeclock.h), installed for the driver's
//     lifetime; waits of the session advance it;
//   - the terminal's recording line (testsupport/recordingline.h) with the
//     standard input object over it: every byte the caller receives, the
//     carrier, and the caller's keys with pauses before them; once the
//     script runs dry the caller hangs up, so a test never waits for ever;
//     beside it the line's session side (CallLineRecorder): DTR changes,
//     purges, close/reopen/pause/resume around child programs;
//   - the terminal output and input with the session's hooks installed
//     (terminal/outputstate.h): the periodic checks run in every write and
//     key wait;
//   - a recording program runner (RecordingRunner): each child program's
//     path, argument vector and inherited descriptor, with an action of
//     the test's choosing (rewrite exitinfo.bbs, delete it, run for real);
//   - a recording operator console (tones, status-bar pages, local keys);
//   - the end of the process turned into an exception: the session's exit
//     becomes CallEnded{code}, which Run() catches and returns.
//
// Usage:
//     orv::test::CallDriver call;                 // node 1
//     call.Board().AddUser({.name = "John Doe", .security = 20});
//     call.Limits({{20, 60}});                    // limits.ra: level 20, 60 minutes
//     call.Start({.user = 0, .rate = 38400});     // session record, StartCall
//     call.Line().Keys("Y\r");
//     call.Line().KeysAfter(90'000, "\r");        // 90 s of silence first
//     int code = call.Run([] { /* code under test */ });
//     EXPECT_EQ(code, 0);                         // kStillOnLine if it returned
//     EXPECT_THAT(call.Output(), HasSubstr("..."));
//     EXPECT_TRUE(call.LogHas('!', "Inactivity timeout"));
//
// The session context is process-wide (one call per node process), so one
// test uses one CallDriver at a time; its destructor puts the context back.
// Link it with orvane_tests_link(orv_NAME orv_calldriver) in the folder's
// CMakeLists.txt.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/language.h"
#include "session/context.h"
#include "terminal/line.h"
#include "testsupport/recordingline.h"
#include "testsupport/boardwriter.h"
#include "testsupport/fakeclock.h"
#include "testsupport/tempdir.h"

namespace orv::test {

// The session ended the process with this exit code.
struct CallEnded {
    int code = 0;
};

// Run() returns this when the code under test returned normally.
inline constexpr int kStillOnLine = -1;

// The line's own side for the session engine (CallLine): carrier, DTR,
// purges, the hand-over to a child program. It sits on the terminal's
// recording line, which holds the bytes and the caller's keys.
class CallLineRecorder final : public CallLine {
public:
    explicit CallLineRecorder(testsupport::RecordingLine& line) : line_(line) {}
    bool telnet = true;
    int handle = 7;                // what *W gives (no real descriptor)
    std::vector<bool> dtr;         // each SetDtr, in order
    int purgedOutput = 0, purgedInput = 0, drained = 0;
    int closed = 0, reopened = 0, paused = 0, resumed = 0;
    // DTR off drops the carrier, as closing a telnet line does.
    bool dtrOffHangsUp = true;

    bool Carrier() override { return line_.Carrier(); }
    void SetDtr(bool on) override;
    void PurgeOutput() override { ++purgedOutput; }
    void PurgeInput() override { ++purgedInput; }
    void WaitOutputDrained() override { ++drained; }
    void SendRaw(std::string_view bytes) override { line_.SendBlock(bytes); }
    void Close() override { ++closed; }
    void Reopen() override { ++reopened; }
    void Pause() override { ++paused; }
    void Resume() override { ++resumed; }
    int Handle() override { return handle; }
    bool IsTelnet() override { return telnet; }

private:
    testsupport::RecordingLine& line_;
};

// One child program the session ran.
struct ProgramCall {
    std::string program;
    std::vector<std::string> argv;
    int inheritFd = -1;
    std::string cwd;
};

class RecordingRunner final : public ProgramRunner {
public:
    std::vector<ProgramCall> calls;
    // What a run does; the default returns 0 at once. `realPrograms` runs
    // them through the system runner instead (after recording).
    std::function<int(const ProgramCall&)> action;
    bool realPrograms = false;

    int Run(const std::string& program, const std::vector<std::string>& argv, int inheritFd) override;
};

class RecordingConsole final : public OperatorConsole {
public:
    std::vector<std::pair<int, int>> tones;   // (hz, ms)
    std::vector<int> statusPages;             // each ShowStatusBar
    int bells = 0;
    std::deque<uint8_t> localKeys;            // keys of the local keyboard

    void ShowStatusBar(int page) override { statusPages.push_back(page); }
    bool LocalKeyWaiting() override { return !localKeys.empty(); }
    uint8_t ReadLocalKey() override;
    void Tone(int hz, int ms) override;
    void Bell() override { ++bells; }
};

class ThrowingProcess final : public CallProcess {
public:
    explicit ThrowingProcess(FakeClock& clock) : clock_(clock) {}
    [[noreturn]] void Exit(int code) override { throw CallEnded{code}; }
    void Sleep(int ms) override {
        sleptMs += ms;
        clock_.AdvanceMs(ms);
    }
    int64_t sleptMs = 0;

private:
    FakeClock& clock_;
};

// A language whose string n is "{n}", so every text of the session can be
// checked without a language file. Key prompts 1 and 2 are Y "Yes" and
// N "No"; other key prompts have the key character '?', no keys and the
// text "{kn}".
class MarkerLanguage final : public LanguageObj {
public:
    std::string GetString(uint16_t n) const override { return "{" + std::to_string(n) + "}"; }
    char GetKeyChar(uint16_t n) const override { return n == 1 ? 'Y' : n == 2 ? 'N' : '?'; }
    std::string GetKeys(uint16_t n) const override { return n == 1 ? "Y" : n == 2 ? "N" : ""; }
    std::string GetKeyText(uint16_t n) const override {
        return n == 1 ? "Yes" : n == 2 ? "No" : "{k" + std::to_string(n) + "}";
    }
};

// What Start() puts into the session record.
struct CallSetup {
    int user = 0;                 // users.bbs record of the caller (-1: none)
    uint16_t rate = 38400;        // speed word; 0 = local session
    int32_t timeLeft = 60;        // minutes, until limits apply
    int32_t inactivitySecs = 0;   // 0 = no inactivity limit
    bool ansi = false, avatar = false, rip = false;
    bool withLine = true;         // a remote session gets the recording line
    uint16_t dailyLimit = 32767;  // the limits record's daily minutes (ApplyLimits replaces it)
    bool markerLanguage = true;   // install MarkerLanguage
};

class CallDriver {
public:
    explicit CallDriver(int node = 1);
    ~CallDriver();
    CallDriver(const CallDriver&) = delete;
    CallDriver& operator=(const CallDriver&) = delete;

    TempDir& Dir() { return dir_; }
    std::string BoardDir() const { return dir_.Str(); }
    BoardWriter& Board() { return board_; }
    FakeClock& Clock() { return clock_; }
    // The caller's line: bytes received, carrier, the key script
    // (Line().Keys("y\r"), Line().KeysAfter(90'000, "\r")).
    testsupport::RecordingLine& Line() { return line_; }
    CallLineRecorder& CallSide() { return callLine_; }
    RecordingRunner& Runner() { return runner_; }
    RecordingConsole& Operator() { return console_; }
    ThrowingProcess& Process() { return process_; }
    int Node() const { return node_; }

    // limits.ra: (level, daily minutes) records with no download limits;
    // Limits(bytes) writes the file as given.
    void Limits(const std::vector<std::pair<uint16_t, uint16_t>>& levels);
    void LimitsBytes(const std::vector<uint8_t>& bytes);
    // events.ra: (start time "HH:MM", errorlevel, last-run date) records.
    struct EventSpec {
        std::string start;
        uint8_t errorLevel = 0;
        std::string lastRun{};
    };
    void Events(const std::vector<EventSpec>& events);
    // A file in the board directory (text or display file).
    void WriteFile(std::string_view relName, std::string_view content);
    std::string ReadFile(std::string_view relName) const;
    bool FileExists(std::string_view relName) const;

    // Writes the board, loads the configuration, fills the session record
    // from the user's record and starts the call.
    void Start(const CallSetup& setup = {});

    // Runs `body` as the node would run the call; returns the exit code when
    // the session ended the process, else kStillOnLine.
    int Run(const std::function<void()>& body);

    // What the caller received so far (the remote buffer is flushed first).
    const std::string& Output();
    // The system log's lines, each the level character and the text after
    // the time stamp ("! Inactivity timeout"); the log's creation line is
    // left out.
    std::vector<std::string> LogLines() const;
    bool LogHas(char level, std::string_view text) const;

private:
    int node_;
    TempDir dir_;
    FakeClock clock_;
    BoardWriter board_;
    testsupport::RecordingLine line_;
    LineInput input_;
    CallLineRecorder callLine_;
    RecordingRunner runner_;
    RecordingConsole console_;
    ThrowingProcess process_;
    std::string savedCwd_;
};

}  // namespace orv::test
