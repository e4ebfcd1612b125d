/*
 * Runs an outside program in the middle of a call and brings the session back afterwards. Door
 * files and exitinfo.bbs are written, the line is paused or closed, the program runs, and the line
 * is restored in the reverse order. The session record is then read back, and the time left is
 * worked out from whether the program changed that record. An absent exitinfo.bbs ends the call,
 * except after the operator's shell.
 */
#include "session/external.h"

#include <cstdlib>
#include <string>
#include <vector>

#include "boarddata/config.h"
#include "boarddata/datafile.h"
#include "boarddata/exitinfo.h"
#include "boarddata/useron.h"
#include "core/strings.h"
#include "core/syslog.h"
#include "platform/clock.h"
#include "platform/process.h"
#include "session/context.h"
#include "session/nodefiles.h"
#include "session/doorcommand.h"
#include "session/endofcall.h"
#include "session/periodic.h"
#include "session/termio.h"
#include "session/timelimits.h"

namespace orv {

namespace {

// An unset and an empty COMSPEC both fall back to /bin/sh.
std::string Comspec() {
    const char* v = std::getenv("COMSPEC");
    return (v && *v) ? std::string(v) : std::string("/bin/sh");
}


}  // namespace

void RunExternal(std::string_view command, bool operatorShell, bool showNotice, int32_t& exitCode) {
    SessionContext& ctx = Session();
    SessionState& st = ctx.State;
    ExitinfoRecord& ex = SessionRecord();
    exitCode = 0;
    // Searched in the raw text because the notice is shown before the command is built into
    // arguments.
    const bool noNotice = UpperStrAscii(command).find("*V") != std::string::npos;
    const bool notice = ctx.NodeSession && !operatorShell && showNotice && !noNotice;
    if (notice) {
        TermClearScreen();
        TermWrite("`A14:" + TermLang(473));
        TermNewLine();
    }
    TermFlush();
    if (!operatorShell) LogMsg('>', "OS shell : " + TermExpandCodes(command));

    const UserRecord user = CurrentUser();
    DoorCodeValues values;
    values.fileAreaDir = ctx.FileAreaDir;
    values.msgArea = ctx.MsgArea;
    values.rate = ex.BaudRate();
    values.comspec = Comspec();
    values.firstName = FirstNameOf(user.Name());
    values.lastName = LastNameOf(user.Name());
    values.ansi = TermAnsi();
    values.node = ctx.Node;
    values.port = ctx.Remote() ? ctx.Modem.port : 1;
    values.userRecord = ex.UserNumber();
    values.minutesLeft = TimeLeft();
    // The handle must exist before the command is built, since *W puts its number into an
    // argument.
    values.lineHandle = ctx.Line ? ctx.Line->OpenChildLine() : -1;
    // The child line is ended on every way out, the descriptor with it.
    struct ChildLineEnd {
        CallLine* line;
        ~ChildLineEnd() {
            if (line) line->EndChildLine();
        }
    } childLineEnd{ctx.Line};
    const DoorCommand cmd = BuildDoorCommand(
        command, values, [](const std::string& s) { return TermExpandCodes(s); });
    const bool telnet = ctx.Line && ctx.Line->IsTelnet();
    // A telnet line is never closed for the program, whatever codes the command holds.
    const bool closePort = !cmd.keepPortOpen && !telnet;

    if (!operatorShell) {
        // A rate from *O goes into the door files too, so they agree with what *B put on the
        // command line.
        uint32_t rate = cmd.rateOverride >= 0 ? uint32_t(cmd.rateOverride) : ex.BaudRate();
        if (rate == 11520) rate = 115200;
        const DoorSession ds = SessionDoorValues();
        WriteDorinfo(ex, ds, rate, cmd.useHandle, cmd.plainRate);
        WriteDoorSys(ex, ds, rate);
        if (!cmd.templateFile.empty())
            CreateTemplateFile(cmd.templateFile, [](const std::string& s) { return TermExpandCodes(s); });
        WriteOwnUseron(3, cmd.hasStatusText ? cmd.statusText : st.UseronStatusText);
    }
    const std::string tagList = DataFilePaths()[DataFile::TagList];
    if (!cmd.keepTagList && datafile::Size(tagList) == 0) datafile::Remove(tagList);

    // Taken before the run so that *! can put both figures back, even over values the program
    // wrote.
    const int32_t usedBefore = MinutesUsedToday();
    const int32_t leftBefore = TimeLeft();
    const bool handOver = ctx.Remote() && ctx.Line && !cmd.holdPort && !operatorShell && closePort;
    if (handOver) ctx.Line->Close();
    if (ctx.Line) ctx.Line->Pause();

    WriteExitinfo(ex);
    const std::string exitinfoName = ExitinfoFileName();
    // The bytes and the time stamp are both remembered: the stamp shows a rewrite with equal
    // content, and the bytes show a change made too soon for the stamp to differ.
    std::vector<uint8_t> written(ex.raw.begin(), ex.raw.end());
    const int64_t writtenStamp = datafile::MTime(exitinfoName);
    const int64_t startMs = platform::MonotonicMs();
    const int startSecInMinute = platform::NowLocal().Sec;
    st.InactivityCheckOn = false;

    const std::string cwd = platform::CurrentDirectory();
    if (!cmd.argv.empty()) {
        const std::string& program = cmd.argv[0];
        // The program inherits the line's descriptor only with *H or *W; otherwise -1 is passed.
        const int inheritFd = (cmd.holdPort || cmd.keepPortOpen) && ctx.Line ? values.lineHandle : -1;
        if (inheritFd >= 0) ctx.Line->StartChildLine();
        int rc;
        if (IsBatchFile(program)) {
            // A batch file is run by the command interpreter: with /bin/sh, the command run.sh 5
            // becomes /bin/sh run.sh 5.
            std::vector<std::string> argv{values.comspec};
            argv.insert(argv.end(), cmd.argv.begin(), cmd.argv.end());
            rc = ctx.Programs().Run(values.comspec, argv, inheritFd);
        } else {
            rc = ctx.Programs().Run(program, cmd.argv, inheritFd);
        }
        if (rc < 0) LogMsg('!', "Unable to execute " + program);
        // A failed start is reported as 0, so the caller cannot tell it from a program that ended
        // with 0; the log entry shows it.
        exitCode = rc < 0 ? 0 : rc;
    }
    if (!cwd.empty()) platform::ChangeDirectory(cwd);

    // The order mirrors the handover: the child's side ends, the line is reopened if it was
    // closed, and then it resumes.
    if (ctx.Line) ctx.Line->EndChildLine();
    if (handOver) ctx.Line->Reopen();
    if (ctx.Line) ctx.Line->Resume();
    ResetIdleTimer();
    if (!cmd.holdPort) {
        TermFlush();
        ctx.Proc().Sleep(500);
    }
    // The timer restarts before the inactivity check is switched on again, or the time spent in
    // the program and the pause would count as idle.
    ResetIdleTimer();
    st.InactivityCheckOn = true;

    if (!operatorShell && !datafile::Exists(exitinfoName)) {
        LogMsg('!', GlobalConfigRecord().ExitinfoInCurrentDir()
                        ? "Unable to open EXITINFO.BBS, terminating call"
                        : "Unable to open EXITINFO.BBS, terminating call (not ml)");
        TerminateCall();
        // TerminateCall returns at once when it is already running, so this return is needed to
        // keep the rest from being carried out.
        return;
    }
    std::vector<uint8_t> now;
    const bool whole = datafile::ReadAll(exitinfoName, now) && now.size() == ex.size();
    if (whole) ReadExitinfo(ex);  // a short file would wipe the caller's record: kept as it was
    const bool rewritten = whole && (datafile::MTime(exitinfoName) != writtenStamp || now != written);
    const uint16_t level = CurrentUser().Security();
    // A changed record carries the program's own time figures, so the elapsed minutes are not
    // charged on top of them.
    if (rewritten) {
        ApplyLimits(level, false);
        ChangeTime(0, true);
        RestartMinuteCount();
    } else {
        // Minutes begun since exitinfo.bbs was written, the first one free.
        const int64_t elapsedSecs = (platform::MonotonicMs() - startMs) / 1000;
        // Started at second 50 and run for 75 seconds: 125 / 60 is 2, less the free one, so 1
        // minute is charged. After only 15 seconds the sum is 65 and nothing is charged.
        int32_t minutes = int32_t((startSecInMinute + elapsedSecs) / 60) - 1;
        if (minutes < 0) minutes = 0;
        ChangeTime(-minutes, true);
        ApplyLimits(level, false);
        RestartMinuteCount();
        ChangeTime(0, false);
    }

    datafile::Remove(exitinfoName);
    // The file is already removed, so this changes only the record in memory.
    if (cmd.clearWantsChat) ex.SetBool(1317, false);
    if (cmd.restoreTime) {
        // Done after both branches above, so it overrides a charge for elapsed time as well as a
        // change by the program.
        SetMinutesUsedToday(usedBefore);
        SetTimeLeftWord(leftBefore);
        RestartMinuteCount();
    }
    ChangeTime(0, false);
    WriteOwnUseron(0, "");

    if (notice) TermClearScreen();
    ctx.Console().ShowStatusBar(99);
    if (operatorShell) TermStuffKey(255);
}

}  // namespace orv
