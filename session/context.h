// The context of one call: what the node program supplies when a call
// starts, the state the session engine keeps while it runs, and the seams
// through which it reaches the line, child programs, the operator and the
// end of the process.
//
// A node process serves one call at a time, so there is one context per
// process (Session()). The node program (or a test's call driver) fills it
// and calls StartCall(); everything in SessionState goes back to its start
// value there. The caller's session record itself is the program's global
// ExitinfoRecord.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "boarddata/useron.h"
#include "boarddata/users.h"
#include "core/timer.h"
#include "session/limits.h"

namespace orv {

struct ExitinfoRecord;

// The caller's line as the session engine drives it beyond the terminal
// output: carrier, DTR, purges, raw sends, and handing the line to a child
// program. The node program adapts its communication object to this; a
// session without one (local) has no line.
class CallLine {
public:
    virtual ~CallLine() = default;
    virtual bool Carrier() = 0;
    virtual void SetDtr(bool on) = 0;
    virtual void PurgeOutput() = 0;     // drop what waits to be sent
    virtual void PurgeInput() = 0;      // drop what was received and not read
    virtual void WaitOutputDrained() = 0;
    virtual void SendRaw(std::string_view bytes) = 0;
    // Around a child program: closed (and reopened) unless the line stays
    // with the child; paused and resumed in every case.
    virtual void Close() = 0;
    virtual void Reopen() = 0;
    virtual void Pause() = 0;
    virtual void Resume() = 0;
    virtual int Handle() = 0;           // socket or device descriptor
    virtual bool IsTelnet() = 0;
    // The line handed to a child program: the descriptor it is given (the
    // line's own by default; a telnet line gives the end of a relay that
    // speaks telnet to the caller), started with the line paused, ended
    // after the program (then the descriptor is no longer valid).
    virtual int OpenChildLine() { return Handle(); }
    virtual void StartChildLine() {}
    virtual void EndChildLine() {}
};

// Runs child programs. `inheritFd` is the one descriptor the child keeps
// besides its standard streams (-1: none). The result is the exit code, or
// -1 when the program could not be started.
class ProgramRunner {
public:
    virtual ~ProgramRunner() = default;
    virtual int Run(const std::string& program, const std::vector<std::string>& argv, int inheritFd) = 0;
};
// The real runner (argument vectors, no shell; every other descriptor of the
// node is closed in the child).
ProgramRunner& SystemProgramRunner();

// Ends the process with an exit code after the exit procedures; a test
// replaces it with one that unwinds to the driver.
class CallProcess {
public:
    virtual ~CallProcess() = default;
    [[noreturn]] virtual void Exit(int code) = 0;
    // Sleeps ms milliseconds (the waits of the line drop, the modem strings
    // and the hand-back after a door); a test moves its fake clock instead.
    virtual void Sleep(int ms) = 0;
};
CallProcess& SystemCallProcess();

// The operator's side of the node: status bar, operator keys on the local
// keyboard, the speaker. It does nothing until the operator console plugs
// in its own; the local keys come from the keyboard layer.
class OperatorConsole {
public:
    virtual ~OperatorConsole() = default;
    // Shows page `page` of the status bar (99: redraw the current one).
    virtual void ShowStatusBar(int page) {}
    virtual int StatusPage() const { return 1; }
    virtual bool LocalKeyWaiting();
    virtual uint8_t ReadLocalKey();
    // True once no operator can answer any more (a node without a terminal
    // whose monitor link has dropped): a wait for operator keys then ends
    // as ESC would, so a caller is never held by a vanished operator.
    virtual bool OperatorGone() { return false; }
    // Sounds a tone; the call takes the tone's duration in any case.
    virtual void Tone(int hz, int ms);
    // The operator's bell (a refused entry in a local dialog).
    virtual void Bell();
};

// The modem settings of the node.
struct ModemSettings {
    int port = 0;               // port number (*P); 1 is given in a local session
    int charDelayMs = 0;        // pause after each character of a modem string
    std::string hangupString{};
    bool sendHangup = false;
};

// State the session engine keeps during a call; StartCall resets all of it.
struct SessionState {
    // Periodic checks.
    bool CallerOffLine = false;
    bool PeriodicCheckBusy = false;
    TimerRecord CheckTimer{};
    bool InactivityCheckOn = true;
    int32_t InactivityLimit = 0;        // seconds; 0 = none
    int64_t InactivityDeadlineMs = 0;   // monotonic
    bool InactivityWarned = false;
    int64_t LastMessageLookMs = 0;      // monotonic
    bool OnlineMessagesEnabled = true;
    int64_t NextMinuteAtMs = 0;         // monotonic
    int32_t MinutesOnLine = 0;
    bool TimeFrozen = false;
    bool EventDue = false;
    bool TimeWarned120 = false, TimeWarned60 = false, DailyLimitShown = false;
    // Time limits.
    LimitsRecord Limits{};
    int32_t KbDownloadLimit = 0;
    int32_t EventMinutesWithheld = 0;
    int32_t MinutesToEvent = -1;
    // End of call.
    bool TerminateRunning = false;
    bool FinishDone = false;
    bool ExitCodeFixed = false;
    int EventNumber = 0;
    // Who-is-online status text and status of this node.
    std::string UseronStatusText{};
    uint8_t UseronStatus = 0;
};

struct SessionContext {
    // Supplied by the node program.
    int Node = 1;
    bool NodeSession = true;          // a caller's session of a board node
    bool CallerLoggedIn = false;      // a caller's record is in the session record
    bool UserRecordValid = false;     // it may be saved at log-off
    bool AcknowledgeEnd = false;      // the operator confirms the end of a call
    ModemSettings Modem{};
    std::string FileAreaDir{};        // directory of the current file area
    int32_t MsgArea = 0;              // current message area number
    UserRecord LoginCopy{};           // the caller's record as it was at logon (guests)
    int64_t LogonMonoMs = 0;
    std::string LogonDate{};          // MM-DD-YY of the logon
    // The node tick of the monitor link, run by the periodic checks.
    std::function<void()> MonitorTick{};

    CallLine* Line = nullptr;         // nullptr: local session
    ProgramRunner* Runner = nullptr;  // nullptr: SystemProgramRunner()
    CallProcess* Process = nullptr;   // nullptr: SystemCallProcess()
    OperatorConsole* Operator = nullptr;  // nullptr: one that does nothing
    // Called when the call ends while an internet client runs.
    std::function<void()> CleanupHook{};

    SessionState State{};

    // The services, with their defaults.
    ProgramRunner& Programs();
    CallProcess& Proc();
    OperatorConsole& Console();

    // The connection speed word of the session record (0: local).
    uint16_t Speed() const;
    bool Remote() const { return Speed() != 0; }
};

SessionContext& Session();
ExitinfoRecord& SessionRecord();

// The start of a call, after the node program has filled the session
// record and the context: resets SessionState, sets the inactivity limit,
// expires the check timer, starts the minute count and the idle timer.
void StartCall(int32_t inactivitySecs);

// The caller's user record in the session record, and changing it there.
UserRecord CurrentUser();
void SetCurrentUser(const UserRecord& u);

// The minutes used today in the session's user record (signed, as the
// record's word is read by the time arithmetic).
int32_t MinutesUsedToday();
void SetMinutesUsedToday(int32_t v);

// The time left in this call (session record), at most 65535.
int32_t TimeLeft();
void SetTimeLeftWord(int32_t v);

// HH:MM of now, and today as MM-DD-YY.
std::string NowHhMm();
std::string TodayMmDdYy();

}  // namespace orv
