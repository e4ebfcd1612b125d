/*
 * Holds the one context of the process and the defaults behind its replaceable services: an
 * accessor returns the plugged-in object, or a shared static one when its pointer is null. The
 * user, the minutes used and the time left are not stored here; their functions read and write the
 * global session record. StartCall renews just the state and the logon stamps, so settings and
 * service pointers carry over to the next call.
 */
#include "session/context.h"

#include "boarddata/exitinfo.h"
#include "core/keyboard.h"
#include "core/screen.h"
#include "core/strings.h"
#include "platform/childprogram.h"
#include "platform/clock.h"
#include "platform/exitproc.h"
#include "platform/threads.h"

namespace orv {

namespace {

class SystemRunner final : public ProgramRunner {
public:
    int Run(const std::string& program, const std::vector<std::string>& argv, int inheritFd) override {
        return platform::RunProgramKeeping(program, argv, inheritFd);
    }
};

class SystemProcess final : public CallProcess {
public:
    [[noreturn]] void Exit(int code) override { platform::ProgramExit(code); }
    void Sleep(int ms) override { platform::SleepMs(ms); }
};

OperatorConsole& QuietConsole() {
    static OperatorConsole console;
    return console;
}

}  // namespace

ProgramRunner& SystemProgramRunner() {
    static SystemRunner runner;
    return runner;
}

CallProcess& SystemCallProcess() {
    static SystemProcess process;
    return process;
}

bool OperatorConsole::LocalKeyWaiting() { return KeyPressedHooked(); }
uint8_t OperatorConsole::ReadLocalKey() { return ReadKeyHooked(); }
void OperatorConsole::Tone(int hz, int ms) { platform::SleepMs(ms); }
void OperatorConsole::Bell() { LocalBeep(); }

ProgramRunner& SessionContext::Programs() { return Runner ? *Runner : SystemProgramRunner(); }
CallProcess& SessionContext::Proc() { return Process ? *Process : SystemCallProcess(); }
OperatorConsole& SessionContext::Console() { return Operator ? *Operator : QuietConsole(); }
uint16_t SessionContext::Speed() const { return GlobalExitinfoRecord().BaudRate(); }

SessionContext& Session() {
    static SessionContext ctx;
    return ctx;
}

ExitinfoRecord& SessionRecord() { return GlobalExitinfoRecord(); }

void StartCall(int32_t inactivitySecs) {
    SessionContext& s = Session();
    // The reset comes first because the limit and the deadlines set below live in State and would
    // be wiped by it.
    s.State = SessionState{};
    s.State.InactivityLimit = inactivitySecs < 0 ? 0 : inactivitySecs;
    const int64_t now = platform::MonotonicMs();
    s.State.CheckTimer = TimerRecord{};  // expired
    s.State.NextMinuteAtMs = now + 60000;
    // Widened before multiplying, since a large limit in milliseconds does not fit 32 bits. A
    // limit of 0 gives a deadline that has already come, so the limit must be tested before the
    // deadline.
    s.State.InactivityDeadlineMs = now + int64_t(s.State.InactivityLimit) * 1000;
    s.State.LastMessageLookMs = now;
    s.LogonMonoMs = now;
    s.LogonDate = TodayMmDdYy();
}

// Returns a copy: a change to it reaches the session record only through SetCurrentUser.
UserRecord CurrentUser() { return SessionRecord().User(); }
void SetCurrentUser(const UserRecord& u) { SessionRecord().SetUser(u); }

int32_t MinutesUsedToday() { return SessionRecord().GetI16(ExitinfoRecord::kUserOffset + 480); }
// Saturates instead of wrapping: 40000 is stored as 32767, where a bare cast would give -25536.
void SetMinutesUsedToday(int32_t v) {
    if (v > 32767) v = 32767;
    if (v < -32768) v = -32768;
    SessionRecord().SetI16(ExitinfoRecord::kUserOffset + 480, int16_t(v));
}

int32_t TimeLeft() { return SessionRecord().MinutesLeft(); }
// Clamped to the unsigned word: without it -1 would turn into 65535 minutes, and 70000 into 4464.
void SetTimeLeftWord(int32_t v) {
    if (v < 0) v = 0;
    if (v > 65535) v = 65535;
    SessionRecord().SetMinutesLeft(uint16_t(v));
}

std::string NowHhMm() {
    const auto t = platform::NowLocal();
    return LeadingZero(t.Hour, 2) + ":" + LeadingZero(t.Min, 2);
}

std::string TodayMmDdYy() {
    const auto t = platform::NowLocal();
    return LeadingZero(t.Month, 2) + "-" + LeadingZero(t.Day, 2) + "-" + LeadingZero(t.Year % 100, 2);
}

}  // namespace orv
