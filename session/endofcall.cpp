/*
 * Ends a call in a fixed order: the caller's record is saved, the line is dropped, the log-off
 * bookkeeping is done and the process exits with defExitCode. TerminateCall and HaltCall both go
 * through FinishSession, which may change defExitCode for a due event, so the exit has to come
 * after it. Flags in the session state keep TerminateCall and FinishSession from running twice.
 * The modem string sender is also used for the hang-up, and the timed read gives up when the
 * carrier goes.
 */
#include "session/endofcall.h"

#include <cstdlib>
#include <memory>
#include <string>

#include "boarddata/callstats.h"
#include "boarddata/config.h"
#include "boarddata/exitinfo.h"
#include "boarddata/useron.h"
#include "boarddata/users.h"
#include "core/progstate.h"
#include "core/screen.h"
#include "core/syslog.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "platform/paths.h"
#include "session/context.h"
#include "session/events.h"
#include "session/termio.h"
#include "session/timelimits.h"

namespace orv {

namespace {

// The guest's settings put back from the record taken at logon: the fields
// a guest may change during a call.
void RestoreGuestFields(UserRecord& u, const UserRecord& login) {
    struct Field {
        std::size_t off, len;
    };
    // Each pair is a byte offset and a length within the user record. Bytes outside these ranges
    // keep what the call left in them, so a newly changeable guest field needs an entry here.
    static constexpr Field kFields[] = {{302, 81}, {434, 1}, {435, 1}, {436, 4}, {440, 4}, {444, 4},
                                        {450, 2},  {487, 400}, {915, 1}, {916, 1}, {917, 36},
                                        {953, 2},  {955, 2}, {957, 1}, {958, 2}, {961, 1}, {966, 2},
                                        {968, 1},  {969, 16}};
    for (const Field& f : kFields) u.SetBytes(f.off, login.data() + f.off, f.len);
}

// The text attribute packs the background into the high four bits and the foreground into the low
// four: background 1 and foreground 15 give 31. The box is drawn first so that it does not cover
// the text.
void Box(int x1, int y1, int x2, int y2, int col, int row, std::string_view text) {
    const ConfigRecord& cfg = GlobalConfigRecord();
    LocalBox(x1, y1, x2, y2, cfg.LocalWindowFore(), cfg.LocalWindowBack(), "");
    LocalWrite(col, row, uint8_t((cfg.LocalWindowBack() << 4) | (cfg.LocalWindowFore() & 0x0F)), text);
}

// The line is dropped: DTR toggled until carrier goes, at most 4 seconds.
void DropLine(CallLine& line, CallProcess& proc) {
    // The limit is fixed before the first waits, so their time of up to 300 ms counts towards the
    // four seconds.
    const int64_t end = platform::MonotonicMs() + 4000;
    line.SetDtr(false);
    if (line.Carrier()) proc.Sleep(100);
    line.SetDtr(true);
    for (int i = 0; i < 2 && line.Carrier(); ++i) proc.Sleep(100);
    while (platform::MonotonicMs() < end && line.Carrier()) {
        line.SetDtr(false);
        proc.Sleep(1);
        line.SetDtr(true);
        proc.Sleep(1);
    }
    // Carrier has outlasted the limit: one slower pulse of 50 ms each way is tried before giving
    // up.
    if (line.Carrier()) {
        line.SetDtr(true);
        proc.Sleep(50);
        line.SetDtr(false);
        proc.Sleep(50);
    }
    // DTR ends low on every path, whether or not the carrier went.
    line.SetDtr(false);
}

}  // namespace

void TerminateCall() {
    SessionContext& ctx = Session();
    SessionState& st = ctx.State;
    if (st.TerminateRunning) return;
    // Set before any other work because the steps below can lead back here, for instance through
    // the cleanup hook or a carrier check. It is not cleared again in this function.
    st.TerminateRunning = true;
    st.CallerOffLine = true;
    // The carrier is tested before the node drops the line itself, so this entry is written only
    // when the carrier was already gone.
    if (ctx.Remote() && ctx.Line && !ctx.Line->Carrier()) LogMsg('>', "Lost carrier");
    LogMsg('!', "User off-line");
    if (ctx.CleanupHook) ctx.CleanupHook();

    // The record is copied after the cleanup hook has run, so changes the hook makes to the
    // current user are part of what is saved.
    UserRecord u = CurrentUser();
    if (u.Guest()) {
        RestoreGuestFields(u, ctx.LoginCopy);
        // FinishSession fetches the current user again and writes it a second time; without this
        // step it would bring back the guest's changed settings.
        SetCurrentUser(u);
    }
    // Saved before the operator prompt and the hang-up, which can take minutes, so the record does
    // not depend on their ending.
    WriteCurrentUser(ctx.NodeSession, u, SessionRecord().UserNumber());

    Box(30, 12, 50, 16, 33, 14, "Terminating call");
    TermFlush();
    if (ctx.Line) ctx.Line->WaitOutputDrained();

    if (ctx.AcknowledgeEnd) {
        Box(30, 12, 50, 16, 32, 14, "SYSOP: Press (CR)");
        TermSetLocalOnly(true);
        OperatorConsole& op = ctx.Console();
        const int64_t end = platform::MonotonicMs() + 120000;
        bool pressed = false;
        // An operator who can no longer answer (his terminal gone) is not
        // waited for.
        while (!pressed && platform::MonotonicMs() < end && !op.OperatorGone()) {
            // Keys are read after each tone and the queue is emptied each time, with only code 13
            // counting. The two-minute limit is tested once per round of four tones, so the wait
            // can run slightly over it.
            for (auto [hz, ms] : {std::pair{800, 150}, {600, 100}, {800, 150}, {600, 100}}) {
                op.Tone(hz, ms);
                while (op.LocalKeyWaiting())
                    if (op.ReadLocalKey() == 13) pressed = true;
                if (pressed) break;
            }
        }
        TermSetLocalOnly(false);
    }

    if (ctx.Remote() && ctx.Line) {
        DropLine(*ctx.Line, ctx.Proc());
        if (ctx.Modem.sendHangup) SendModemCommand(ctx.Modem.hangupString);
    }
    FinishSession();
    ctx.Proc().Exit(defExitCode);
}

// Does nothing outside a node session or once FinishDone is set. ExitWithErrorlevel sets that flag
// beforehand to skip all of this, including the removal of exitinfo.bbs.
void FinishSession() {
    SessionContext& ctx = Session();
    SessionState& st = ctx.State;
    if (!ctx.NodeSession || st.FinishDone) return;
    st.FinishDone = true;
    ExitinfoRecord& ex = SessionRecord();
    EventRecord ev = ExitinfoEvent(ex);
    // An event can also fall due here, when the call ends in the very minute it starts. EventDue
    // is only raised, so a flag set earlier stays.
    if (!ev.Disabled() && NowHhMm() == ev.StartTime()) st.EventDue = true;

    const auto now = platform::NowLocal();
    CallEndInfo info;
    info.sessionActive = ctx.CallerLoggedIn;
    info.nodeNumber = ctx.Node;
    info.rate = ex.BaudRate();
    // Whole minutes only: a call of 119 seconds counts as 1.
    info.minutesThisCall = int((platform::MonotonicMs() - ctx.LogonMonoMs) / 60000);
    info.logonTime = ex.LogonTime();
    info.logoffTime = NowHhMm();
    info.todayMmDdYy = TodayMmDdYy();
    info.currentHour = now.Hour;
    SysInfoRecord si = ex.SysInfo();
    TimeLogRecord tl = ex.TimeLog();
    UpdateLastCall(info, CurrentUser(), si, tl);
    // Both records were taken out as copies, so they must be put back for the session record to
    // show the update.
    ex.SetSysInfo(si);
    ex.SetTimeLog(tl);

    if (st.EventDue && st.EventNumber != 0 && !ev.Disabled()) {
        // A fixed exit code is kept, and then events.ra is not marked either, so the event stays
        // pending there. Otherwise today's date in the file keeps FindPendingEvent from choosing
        // it again today.
        if (!st.ExitCodeFixed) defExitCode = ev.ErrorLevel();
        TermWriteLn(std::string("\xFE ") + "Executing event; exiting at errorlevel " +
                    std::to_string(int(defExitCode)));
        ev.SetLastRunDate(TodayMmDdYy());
        SetExitinfoEvent(ex, ev);
        if (!st.ExitCodeFixed) WriteEventRecord(DataFilePaths()[DataFile::Events], st.EventNumber, ev);
    }

    if (ctx.CallerLoggedIn) {
        UserRecord u = CurrentUser();
        ClearUseron(ctx.Node, u.Name());
        if (ctx.UserRecordValid) {
            u.SetPStr(425, 8, ctx.LogonDate);
            u.SetPStr(419, 5, ex.LogonTime());
            // Stored before the time functions run, because the final write takes the current user
            // anew and would otherwise lose the logon date and time.
            SetCurrentUser(u);
            // Minutes withheld for an event are taken off again: 45 used with 10 withheld leaves
            // 35. A result below -32000 is stored as 0, while smaller negative values stay.
            int32_t used = MinutesUsedToday() - st.EventMinutesWithheld;
            if (used < -32000) used = 0;
            SetMinutesUsedToday(used);
            ChangeTime(0, false);
            WriteCurrentUser(true, CurrentUser(), ex.UserNumber());
        }
    }
    platform::DeleteHostFile(platform::HostPath("exitinfo.bbs"));
    TermFlush();
}

// Unlike TerminateCall, this path neither hangs up the line nor puts back a guest's settings.
void HaltCall() {
    FinishSession();
    TermFlush();
    Session().Proc().Exit(defExitCode);
    std::abort();  // Exit does not return
}

// Example: ~ATH| waits 250 ms, sends A, T and H with the delay after each, then CR LF. A small v
// is a control character and cannot be sent as text; a capital V can. Input already waiting is
// discarded first, and without a line nothing happens.
void SendModemCommand(std::string_view text) {
    SessionContext& ctx = Session();
    if (!ctx.Line) return;
    CallLine& line = *ctx.Line;
    CallProcess& proc = ctx.Proc();
    line.PurgeInput();
    for (char c : text) {
        switch (c) {
            case '^': line.SetDtr(true); break;
            case 'v': line.SetDtr(false); break;
            case '~': proc.Sleep(250); break;
            case '|':
                line.SendRaw("\r\n");
                proc.Sleep(ctx.Modem.charDelayMs);
                break;
            default:
                line.SendRaw(std::string_view(&c, 1));
                proc.Sleep(ctx.Modem.charDelayMs);
                break;
        }
    }
}

// The buffer must hold start + count characters; no terminator is added. A count of 0 succeeds at
// once. On failure the characters that did arrive stay in the buffer.
bool ReadCommString(char* buffer, int32_t start, int32_t count, int32_t seconds) {
    SessionContext& ctx = Session();
    const int64_t deadline = platform::MonotonicMs() + int64_t(seconds) * 1000;
    int32_t index = start;
    while (count > 0 && platform::MonotonicMs() <= deadline) {
        while (!TermKeyWaiting() && platform::MonotonicMs() <= deadline) {
            // Tested only while no key is waiting, so characters received before the carrier went
            // are still delivered.
            if (ctx.State.CallerOffLine || (ctx.Remote() && ctx.Line && !ctx.Line->Carrier())) return false;
            TermIdle();
        }
        if (!TermKeyWaiting()) break;
        buffer[index++] = char(TermReadKeyNoWait());
        --count;
    }
    return count == 0;
}

}  // namespace orv
