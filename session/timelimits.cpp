/*
 * Works out how long the caller may stay from the limits of his security level. Time left is the
 * daily time less the minutes used today, so the functions here change the used minutes first and
 * then derive the time-left word from them; changing one alone would let the two drift apart.
 * ApplyLimits picks the record and ends with the cut before an event, and ChangeSecurity runs it
 * again for a new level. A caller with unlimited daily time bypasses the time-left word.
 */
#include "session/timelimits.h"

#include <memory>
#include <string>
#include <vector>

#include "boarddata/config.h"
#include "boarddata/exitinfo.h"
#include "boarddata/users.h"
#include "core/datetime.h"
#include "core/fileretry.h"
#include "core/progstate.h"
#include "core/screen.h"
#include "core/strings.h"
#include "platform/clock.h"
#include "session/context.h"
#include "session/displayfile.h"
#include "session/endofcall.h"
#include "session/events.h"
#include "session/limits.h"
#include "session/periodic.h"
#include "session/termio.h"

namespace orv {

namespace {

// "Warning!": the operator may give the caller a fresh day.
bool AskOperatorReset() {
    std::unique_ptr<SaveArrayType> saved;
    SaveScreen(saved);
    const ConfigRecord& cfg = GlobalConfigRecord();
    const uint8_t box = cfg.LocalBoxColour();
    LocalBox(20, 10, 60, 14, uint8_t(box & 0x0F), uint8_t(box >> 4), "Warning!");
    LocalWrite(22, 11, box, "User will have no time left.");
    LocalWrite(22, 13, box, "Reset user's time (Y,n)?");
    OperatorConsole& op = Session().Console();
    char answer = 0;
    while (answer != 'Y' && answer != 'N') {
        while (!op.LocalKeyWaiting()) {
            // The key is tested again so that one arriving just as the caller drops is still read.
            // With none waiting the answer stays 0, which counts as no.
            if (Session().State.CallerOffLine && !op.LocalKeyWaiting()) break;
            Session().Proc().Sleep(10);
        }
        if (!op.LocalKeyWaiting()) break;
        uint8_t k = op.ReadLocalKey();
        // Enter takes the default, the capital Y in the prompt.
        if (k == 13) k = 'Y';
        answer = UpCaseChar(char(k));
    }
    RestoreScreen(saved);
    return answer == 'Y';
}

}  // namespace

void RestartMinuteCount() {
    ResetDayClock();
    Session().State.NextMinuteAtMs = platform::MonotonicMs() + 60000;
}

void ApplyLimits(uint16_t level, bool askReset) {
    SessionState& st = Session().State;
    const std::string name = DataFilePaths()[DataFile::Limits];
    std::vector<LimitsRecord> records;
    int32_t error = 0;
    if (!ReadLimitsFile(name, records, &error)) ReportFileError("Unable to open file", name, error);
    st.Limits = SelectLimits(records, level);
    // With a daily time of 60 and 60 used, 0 is left and the operator is asked. A reset must come
    // before the time-left word is set below, which then gives the full day.
    if (askReset && int32_t(st.Limits.DailyTime()) - MinutesUsedToday() < 1 && AskOperatorReset())
        SetMinutesUsedToday(0);
    st.Limits.CapWords();
    const int32_t daily = st.Limits.DailyTime();
    if (daily != LimitsRecord::kUnlimited) SetTimeLeftWord(daily - MinutesUsedToday());
    st.KbDownloadLimit = st.Limits.DownloadLimitFor(Session().Speed());
    // Moves no minutes: it derives the time left again and runs the periodic checks. For an
    // unlimited caller it just sets the used minutes and returns before the checks.
    ChangeTime(0, true);
    ApplyEventLimit();
}

void SetTimeLeft(int32_t minutes) {
    SessionState& st = Session().State;
    const int32_t daily = st.Limits.DailyTime();
    if (daily == LimitsRecord::kUnlimited) {
        SetMinutesUsedToday(0);
        return;
    }
    // With a daily time of 60 and 3 minutes asked for, 57 count as used and 3 remain. Unlike
    // ChangeTime, this runs no periodic check.
    SetMinutesUsedToday(daily - minutes);
    SetTimeLeftWord(daily - MinutesUsedToday());
    Session().Console().ShowStatusBar(99);
}

void ChangeTime(int32_t minutes, bool doCheck) {
    SessionState& st = Session().State;
    const int32_t daily = st.Limits.DailyTime();
    if (daily == LimitsRecord::kUnlimited) {
        SetMinutesUsedToday(st.EventMinutesWithheld);
        return;
    }
    // Giving time lowers the used minutes: with 60 a day and 20 used, +10 leaves 10 used and 50 to
    // go.
    SetMinutesUsedToday(MinutesUsedToday() - minutes);
    SetTimeLeftWord(daily - MinutesUsedToday());
    if (doCheck) PeriodicCheck();
}

void ApplyEventLimit() {
    SessionContext& ctx = Session();
    SessionState& st = ctx.State;
    const std::string start = UpperStrAscii(TrimStr(ExitinfoEvent(SessionRecord()).StartTime()));
    if (start.empty() || start == "NONE" || st.MinutesToEvent < 0 || TimeLeft() <= st.MinutesToEvent)
        return;
    const int32_t oldLeft = TimeLeft();
    const int32_t daily = st.Limits.DailyTime();
    // With 60 a day, 10 used and an event in 20 minutes, the used minutes rise to 40, the time
    // left falls from 50 to 20, and 30 are noted as withheld. oldLeft has to be read before this
    // line.
    SetMinutesUsedToday(daily - st.MinutesToEvent);
    SetTimeLeftWord(daily - MinutesUsedToday());
    if (ctx.Console().StatusPage() != 10) ctx.Console().ShowStatusBar(ctx.Console().StatusPage());
    st.EventMinutesWithheld = oldLeft - TimeLeft();
    RestartMinuteCount();
}

void ChangeSecurity() {
    std::unique_ptr<SaveArrayType> saved;
    SaveScreen(saved);
    const bool wasLocal = TermLocalOnly();
    // Keeps the dialog off the caller's side; the former setting is put back at the end.
    TermSetLocalOnly(true);
    OperatorConsole& op = Session().Console();
    UserRecord u = CurrentUser();
    const uint8_t box = GlobalConfigRecord().LocalBoxColour();
    int32_t level = -1;
    while (level < 0) {
        LocalBox(25, 10, 55, 14, uint8_t(box & 0x0F), uint8_t(box >> 4), "Security");
        std::string text = std::to_string(u.Security());
        LocalWrite(27, 12, box, text);
        // Up to 5 digits from the local keyboard, Enter ends.
        std::string typed;
        bool done = false;
        while (!done) {
            if (!op.LocalKeyWaiting()) {
                if (Session().State.CallerOffLine) break;
                Session().Proc().Sleep(10);
                continue;
            }
            const uint8_t k = op.ReadLocalKey();
            if (k == 13) done = true;
            else if (k == 8 && !typed.empty()) typed.pop_back();
            else if (k >= '0' && k <= '9' && typed.size() < 5) typed += char(k);
            LocalWrite(27, 12, box, LeftJustify(typed, 5));
        }
        // The caller has gone: level is still -1, so nothing is changed or saved.
        if (!done) break;
        if (typed.empty()) continue;
        const long v = std::stol(typed);
        // Five digits allow up to 99999, but the level must fit in 16 bits and 65535 is not
        // accepted either. A refused number rings the bell and starts the entry again.
        if (v > 65534) {
            op.Bell();
            continue;
        }
        level = int32_t(v);
    }
    if (level >= 0) {
        u.SetSecurity(uint16_t(level));
        SetCurrentUser(u);
        ApplyLimits(uint16_t(level), true);
        // Saves the current user rather than u, so changes made to it during ApplyLimits are
        // stored as well.
        WriteUserRecord(CurrentUser(), SessionRecord().UserNumber());
    }
    RestoreScreen(saved);
    TermSetLocalOnly(wasLocal);
    op.ShowStatusBar(1);
}

void LockoutUser() {
    UserRecord u = CurrentUser();
    u.SetSecurity(0);
    SetCurrentUser(u);
    SetTimeLeft(3);
    TermSetPagePausing(false);
    // The fixed texts and TerminateCall below are for a board without a LOCKOUT file; once one has
    // been shown, the function returns.
    if (DisplayFile("LOCKOUT", "") != kDisplayNotFound) return;
    TermNewLine();
    TermNewLine();
    TermWriteLn(TermLang(74));
    TermWriteLn(TermLang(75));
    TermNewLine();
    // Has to be set before TerminateCall, which ends the call.
    defExitCode = 0;
    TerminateCall();
}

}  // namespace orv
