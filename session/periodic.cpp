/*
 * Watches over a running call from inside its own writes and waits. PeriodicCheck looks at the
 * carrier on each call but does the rest at most about twice a second, and tells the session
 * through CallerOffLine that the call is over. Its steps write to the caller, and writing leads
 * back to PeriodicCheck, so timers and flags in SessionState are set before the text goes out.
 * UpdateTimeLeft is both the clock that counts minutes and the source of the seconds that decide
 * between a warning and the end.
 */
#include "session/periodic.h"

#include <string>

#include "boarddata/callstats.h"
#include "boarddata/config.h"
#include "boarddata/exitinfo.h"
#include "core/progstate.h"
#include "core/syslog.h"
#include "platform/clock.h"
#include "session/context.h"
#include "session/displayfile.h"
#include "session/endofcall.h"
#include "session/events.h"
#include "session/semaphores.h"
#include "session/termio.h"

namespace orv {

namespace {
constexpr int32_t kCheckTicks = 9;         // half a second of 55 ms ticks
constexpr int64_t kMessageLookMs = 3000;
}  // namespace

bool PeriodicCheck() {
    SessionContext& ctx = Session();
    SessionState& st = ctx.State;
    // Once the flag is set, later calls return here and do not run the ending of the call again.
    if (st.CallerOffLine) return false;
    bool offLine = false;
    if (ctx.Remote() && ctx.Line) offLine = !ctx.Line->Carrier();
    st.CallerOffLine = offLine;
    // A call from within the steps below gets the carrier's state and nothing more.
    if (st.PeriodicCheckBusy || offLine) return !offLine;
    if (!TimerExpired(st.CheckTimer)) return true;
    // Restarted before the steps, so output written by them does not start them over at once.
    StartTimer(st.CheckTimer, kCheckTicks);

    if (ctx.MonitorTick) ctx.MonitorTick();
    if (!CheckInactivity()) offLine = true;
    const int32_t left = UpdateTimeLeft();
    if (left > 0)
        TimeWarnings();
    else
        DailyLimitReached();

    st.PeriodicCheckBusy = true;
    // Picks up an end that the time steps noted in the session state rather than in their results.
    if (st.CallerOffLine) offLine = true;
    CheckExitSemaphore();
    const int64_t now = platform::MonotonicMs();
    if (now - st.LastMessageLookMs >= kMessageLookMs) {
        st.LastMessageLookMs = now;
        CheckOnlineMessages();
    }
    if (offLine) TerminateCall();
    st.PeriodicCheckBusy = false;
    st.CallerOffLine = offLine;
    return !offLine;
}

void ResetIdleTimer() {
    SessionState& st = Session().State;
    st.InactivityDeadlineMs = platform::MonotonicMs() + int64_t(st.InactivityLimit) * 1000;
}

bool CheckInactivity() {
    SessionContext& ctx = Session();
    SessionState& st = ctx.State;
    // A local session, a check switched off and a limit of 0 all count as active.
    if (!ctx.Remote() || !st.InactivityCheckOn || st.InactivityLimit == 0) return true;
    // Off while the texts are written, since writing may come back here; each way out below turns
    // it on again.
    st.InactivityCheckOn = false;
    const int64_t now = platform::MonotonicMs();
    // Limits of 30 seconds or less get no warning: with 20 seconds the deadline is under 30000 ms
    // away from the start, and it would appear at once.
    if (st.InactivityLimit > 30 && !st.InactivityWarned && st.InactivityDeadlineMs - now < 30000) {
        st.InactivityWarned = true;
        TermSetLineCount(1);
        TermNewLine();
        TermWrite("`A12:");
        TermNewLine();
        TermSetLineCount(1);
        TermWriteLn(TermLang(67) + "\x07\x07");
        TermUpdateLocalCursor();
    }
    if (now >= st.InactivityDeadlineMs) {
        TermSetLineCount(1);
        TermNewLine();
        TermNewLine();
        TermSetLineCount(1);
        TermWriteLn(TermLang(66));
        LogMsg('!', "Inactivity timeout");
        // Set before TerminateCall, so periodic checks made while the call ends return
        // immediately.
        st.CallerOffLine = true;
        TerminateCall();
        st.InactivityCheckOn = true;
        return false;
    }
    st.InactivityCheckOn = true;
    return true;
}

int32_t UpdateTimeLeft() {
    SessionContext& ctx = Session();
    SessionState& st = ctx.State;
    const int32_t timeLeft = TimeLeft();
    if (timeLeft == 0) return 0;
    const int64_t now = platform::MonotonicMs();
    int64_t toNext = st.NextMinuteAtMs - now;
    const int32_t secsToNext = toNext > 0 ? int32_t((toNext + 999) / 1000) : 0;
    // With 5 minutes left and 12300 ms to the next one, the seconds round up to 13 and the result
    // is 4 * 60 + 13 = 253.
    const int32_t result = (timeLeft - 1) * 60 + secsToNext;
    // Only ever set here: EventTimeReached is true just during the starting minute, and the flag
    // keeps that for later.
    if (EventTimeReached()) st.EventDue = true;
    if (!st.TimeFrozen && now >= st.NextMinuteAtMs) {
        const int32_t daily = st.Limits.DailyTime();
        // With unlimited time the used minutes are pinned to those withheld for the event, so the
        // remainder stands still. Otherwise, of 60 minutes with 12 used, this minute makes 13 and
        // leaves 47.
        if (daily == LimitsRecord::kUnlimited)
            SetMinutesUsedToday(st.EventMinutesWithheld);
        else
            SetMinutesUsedToday(MinutesUsedToday() + 1);
        SetTimeLeftWord(daily - MinutesUsedToday());
        // Starts from now, not from the missed mark, so a late check counts one minute however
        // long the gap was.
        st.NextMinuteAtMs = now + 60000;
        ctx.Console().ShowStatusBar(99);
        ++st.MinutesOnLine;
    }
    return result;
}

bool EventTimeReached() {
    const EventRecord ev = ExitinfoEvent(SessionRecord());
    if (NowHhMm() != ev.StartTime()) return false;
    defExitCode = ev.ErrorLevel();
    return true;
}

void TimeWarnings() {
    SessionState& st = Session().State;
    const int32_t secs = UpdateTimeLeft();
    // Each range warns once: 90 seconds falls in the second, 45 in the last. The flag is set
    // before the text is written.
    const bool last = secs < 60 && !st.TimeWarned60;
    const bool second = secs >= 60 && secs < 120 && !st.TimeWarned120;
    if (!last && !second) return;
    (last ? st.TimeWarned60 : st.TimeWarned120) = true;
    TermSetBackquoteCodes(true);
    TermNewLine();
    TermNewLine();
    TermWriteLn("`A12:" + TermLang(65) + " " + std::to_string(TimeLeft()) + " " + TermLang(40) + "!");
    TermPressEnter();
}

void DailyLimitReached() {
    SessionState& st = Session().State;
    if (!st.DailyLimitShown) {
        st.DailyLimitShown = true;
        TermNewLine();
        TermNewLine();
        TermNewLine();
        TermWriteLn("`A12:" + TermLang(64));
        LogMsg('!', "Daily timelimit exceeded");
    }
    TerminateCall();
}

void CheckExitSemaphore() {
    const auto level = TakeExitSemaphore(SemaphoreDirPath(), Session().Node);
    if (!level) return;
    defExitCode = uint8_t(*level);
    HaltCall();
}

void CheckOnlineMessages() {
    SessionContext& ctx = Session();
    SessionState& st = ctx.State;
    SysInfoRecord si = SessionRecord().SysInfo();
    // Copied back only after a good read, so a failed one leaves the session's record as it was.
    if (ReadSysInfo(si)) SessionRecord().SetSysInfo(si);
    if (!st.OnlineMessagesEnabled) return;
    const auto path = TakeNodeMessage(SemaphoreDirPath(), ctx.Node);
    if (!path) return;
    // Off until the file has been discarded, so a look made while DisplayFile writes cannot take
    // up a message in the middle of this one.
    st.OnlineMessagesEnabled = false;
    DisplayFile(*path, "");
    DiscardNodeMessage(*path);
    st.OnlineMessagesEnabled = true;
}

}  // namespace orv
