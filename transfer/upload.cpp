/*
 * Takes uploads from a caller or from the console into a file area, a message's attachment
 * directory or a message text. UploadMenu settles the target and turns bad ones away, then hands
 * over to UploadFiles for a protocol transfer or to LocalUpload for a copy by mask. Both leave
 * their results in the shared ReceivedFiles list, with the files waiting in the node's staging
 * directory unless it is a message text. LogUpload then walks that list to check, move, describe,
 * count and log. The list outlives a call, so it is cleared before a transfer and again after it.
 */
#include "transfer/upload.h"

#include <filesystem>
#include <vector>

#include "boarddata/access.h"
#include "boarddata/config.h"
#include "boarddata/exitinfo.h"
#include "boarddata/lookups.h"
#include "core/filehelpers.h"
#include "core/strings.h"
#include "core/syslog.h"
#include "platform/clock.h"
#include "platform/dirsearch.h"
#include "platform/files.h"
#include "platform/paths.h"
#include "protocols/receivedname.h"
#include "session/context.h"
#include "session/nodefiles.h"
#include "session/periodic.h"
#include "session/termio.h"
#include "session/timelimits.h"
#include "session/usersettings.h"
#include "terminal/inputfield.h"
#include "terminal/outputstate.h"
#include "terminal/sessionio.h"
#include "transfer/downloadchecks.h"
#include "transfer/extprotocol.h"
#include "transfer/frontend.h"
#include "transfer/callerkeys.h"
#include "transfer/protocolchoice.h"
#include "transfer/transferhooks.h"
#include "transfer/uploadchecks.h"
#include "transfer/uploadstage.h"
#include "transfer/xferlang.h"

namespace orv {

namespace {

namespace fs = std::filesystem;

std::string Num(int64_t n) { return std::to_string(n); }


std::string StagingDir() { return UploadStagingDir(Session().Node); }

bool DirExists(std::string_view dir) {
    std::error_code ec;
    return fs::is_directory(platform::HostPath(NoBackslash(dir)), ec);
}

// Free kilobytes of the drive that holds `dir`; false (and the caller told)
// when below the configured minimum.
bool EnoughFreeSpace(std::string_view dir) {
    const int64_t bytes = platform::DiskFreeHost(platform::HostPath(NoBackslash(dir)));
    // An unknown amount of free space, reported as negative, counts as 0 KB and so fails any
    // minimum above zero.
    const int64_t kb = bytes < 0 ? 0 : bytes / 1024;
    TermClearScreen();
    TermWriteLn("`A14:" + XferText(176) + FormatThousands(kb) + " " + XferText(177));
    if (kb < int64_t(GlobalConfigRecord().MinUploadSpaceKb())) {
        TermWrite("`A12:" + XferText(179));
        TermPressEnter();
        return false;
    }
    return true;
}

bool IsXmodemKey(char key) {
    const char k = UpCaseChar(key);
    return k == 'X' || k == '1' || k == 'Q';
}

// Receives into the staging directory (a message text: the node's own
// msgtmp) with the chosen protocol.
void Receive(const ProtocolRecord& proto, const UploadTarget& target, bool internal, const std::string& stage) {
    // The totals the protocol run reports are dropped here. LogUpload counts again, because files
    // may still be refused after they arrive.
    int32_t kb = 0, files = 0;
    if (internal) {
        RunInternalProtocol(proto, target.messageText, stage, kb, files, false, false);
    } else {
        RunExternalProtocol(proto, false, false, stage, kb, files);
    }
}

}  // namespace

// The setting serves only as a switch: any value above zero gives back the full elapsed minutes.
// Seconds are cut off, so 125 seconds give 2 minutes and 59 give nothing.
void GrantUploadTime(int64_t startMonoMs) {
    if (GlobalConfigRecord().UploadTimeBack() <= 0) return;
    const int64_t elapsed = (platform::MonotonicMs() - startMonoMs) / 1000;
    if (elapsed < 60) return;
    const int32_t minutes = int32_t(elapsed / 60);
    TermWriteLn("`A12:" + XferText(187) + " " + Num(minutes) + " " + XferText(40));
    LogMsg('>', "Granted an extra " + Num(minutes) +
                    (elapsed < 120 ? " minute for uploading" : " minutes for uploading"));
    ChangeTime(minutes, false);
}

// Adds to the two totals without resetting them, so the caller must set them to zero first. On
// return ReceivedFiles holds only the files that were accepted.
void LogUpload(std::string_view protocolName, const UploadTarget& target, int32_t& files, int32_t& kbytes) {
    std::vector<ReceivedFileRecord> taken;
    const std::string stage = StagingDir();
    bool shown = false;
    TransferAreaHooks& hooks = GetTransferAreaHooks();
    for (const ReceivedFileRecord& r : ReceivedFiles()) {
        if (r.Name.empty()) continue;
        if (!target.messageText) {
            // A message's attachment is no file of an area: only the names
            // the board refuses are checked, not the areas' duplicates.
            const bool refused = target.attach ? SearchCtlFile("badfiles.ctl", TrimStr(r.Name), true)
                                               : !CheckBadFiles(r.Name);
            if (refused && target.attach) {
                TermWrite(XferText(189));
                TermPressEnter();
            }
            if (refused) {
                LogMsg('!', "Upload refused: " + r.Name);
                // The path comes back empty for a name that cannot be used as one, and then
                // nothing is erased.
                if (auto p = ReceivedFilePath(stage, r.Name)) EraseFile(*p);
                continue;
            }
            // The name checks come before this move, so a refused file never appears in the target
            // directory. A continue inside the switch goes on to the next file of the loop.
            switch (MoveStagedUpload(stage, r.Name, target.dir)) {
                case StageMove::kMoved:
                    break;
                case StageMove::kExists:
                    TermWrite(XferText(188));
                    TermPressEnter();
                    LogMsg('!', "Upload refused, a file of that name exists: " + r.Name);
                    continue;
                default:
                    LogMsg('!', "Unable to move the upload " + r.Name + " into " + UpperStr(target.dir));
                    continue;
            }
            // The hook needs the file to be in the area's directory already, so it runs after the
            // move and a refusal has to erase the file again. With no hook set the file simply
            // stays.
            if (!target.attach && hooks.EnterUploadDescription &&
                !hooks.EnterUploadDescription(r.Name, r.Size, target.area.AreaNum(), shown)) {
                // Refused at the description: the file just moved in goes.
                if (auto p = ReceivedFilePath(target.dir, r.Name)) EraseFile(*p);
                continue;
            }
        }
        ++files;
        // Each file is rounded down by itself: 1500 bytes add 1, and two files of 1000 bytes add
        // 0.
        kbytes += r.Size / 1024;
        LogMsg('>', "Upload [" + std::string(protocolName) + "] " + r.Name + ", " + Num(r.Cps) + " CPS");
        LogMsg('>', "(" + Num(r.Size) + " bytes, " + Num(r.Size / 1024) + "k)");
        taken.push_back(r);
    }
    // The accepted files are gathered apart because the loop walks the shared list itself.
    // Replacing it before the scan keeps refused files away from the scanner.
    ReceivedFiles() = taken;
    if (!target.messageText && !target.attach) ScanUpload(target.area);
}

// False means that no transfer was started, and the menu then shows no result. True can still come
// with zero files, when nothing arrived or everything was refused.
bool UploadFiles(const UploadTarget& target, int32_t& files, int32_t& kbytes) {
    files = 0;
    kbytes = 0;
    const OfferedProtocols offered = SessionProtocols();
    ProtocolRecord proto;
    if (AskTransferProtocol(631, offered, proto, false, true) != ProtocolAnswer::Start) return false;
    // A protocol counts as internal when its key is among those offered for this session; any
    // other is run as an external program.
    const bool internal = offered.keys.find(UpCaseChar(proto.Key())) != std::string::npos;
    if (target.messageText && !internal) {
        TermClearScreen();
        TermWrite("`A14:" + XferText(212));
        TermPressEnter();
        return false;
    }
    // A message text has no target directory, so the current directory's drive is measured
    // instead.
    if (!EnoughFreeSpace(target.messageText ? std::string_view(".") : std::string_view(target.dir))) return false;

    // Xmodem carries no name: the caller gives it, cleaned like any other.
    std::string xname;
    if (internal && IsXmodemKey(proto.Key()) && !target.messageText) {
        TermWrite("`A3:" + XferText(121));
        InputString(xname, 64, 64, AllPrintable(), false, false, false, false);
        TermNewLine();
        const auto clean = SanitizeReceivedName(TrimStr(xname));
        // A name with nothing usable in it ends the upload before anything is received.
        if (!clean) return false;
        xname = *clean;
    }
    TermWriteLn("`A11:" + XferText(178) + proto.Name());
    TermWriteLn("`A15:" + XferText(180));
    TermFlush();
    // The clock starts after the prompts, so time spent choosing a protocol or typing a name is
    // not given back. It is read again after LogUpload, so checks, descriptions and scanning do
    // count.
    const int64_t start = platform::MonotonicMs();

    const std::string stage = StagingDir();
    if (!target.messageText && !PrepareStagingDir(stage)) {
        LogMsg('!', "Unable to prepare the upload directory " + UpperStr(stage));
        return false;
    }
    // The list is shared, and entries left from an earlier transfer would be handled as files of
    // this one.
    ReceivedFiles().clear();
    Transfer().Direction = 1;
    Transfer().ReceiveName = xname;
    Receive(proto, target, internal, stage);
    // The name belongs to this one transfer; left set, it would still be there for the next.
    Transfer().ReceiveName.clear();
    LogUpload(proto.Name(), target, files, kbytes);
    // Clears out what is still staged, such as files the protocol wrote but did not list.
    if (!target.messageText) PrepareStagingDir(stage);
    if (files > 0) GrantUploadTime(start);
    return true;
}

// Copies through the staging directory instead of straight into the target, so that local files
// pass the same checks, move and log lines as received ones.
bool LocalUpload(const UploadTarget& target, int32_t& files, int32_t& kbytes) {
    files = 0;
    kbytes = 0;
    if (!EnoughFreeSpace(target.dir)) return false;
    TermWriteLn("`A15:" + XferText(490));
    TermWriteLn("`A3:" + XferText(120));
    TermWrite("`A3:" + XferText(121));
    std::string mask;
    InputString(mask, 80, 80, AllPrintable(), false, false, false, false);
    TermNewLine();
    mask = TrimStr(mask);
    if (mask.empty()) return false;
    const std::string stage = StagingDir();
    if (!PrepareStagingDir(stage)) return false;
    ReceivedFiles().clear();
    platform::DirSearch search;
    for (bool more = search.First(mask, platform::kAttrReadOnly | platform::kAttrArchive); more;
         more = search.Next()) {
        const platform::DirEntry& e = search.Entry();
        const auto clean = SanitizeReceivedName(e.name);
        if (!clean) continue;
        if (auto existing = ReceivedFilePath(target.dir, *clean); existing && fs::exists(*existing)) {
            TermWriteLn(*clean + ": " + XferText(491));
            // The later move takes only free names, so a replacement works only if the old file is
            // gone by then. Without a yes the file is skipped.
            if (!XferAskYesNo(476)) continue;
            EraseFile(*existing);
        }
        if (CheckDuplicateFile(*clean)) {
            TermWriteLn(*clean + ": " + XferText(183));
            continue;
        }
        const std::string from = DirPart(mask) + e.name;
        if (!CopyFileBlocks(from, stage + *clean, true, false)) {
            TermWriteLn(XferText(123) + *clean);
            continue;
        }
        std::error_code ec;
        const auto size = fs::file_size(platform::HostPath(stage + *clean), ec);
        // The last field is the transfer rate; a local copy has none, which is why its log line
        // says 0 CPS.
        if (ReceivedFiles().size() < kMaxReceivedFiles) ReceivedFiles().push_back({*clean, ec ? 0 : int32_t(size), 0});
        TermWriteLn(*clean + XferText(122));
    }
    LogUpload("Local", target, files, kbytes);
    PrepareStagingDir(stage);
    return true;
}

// The checks run from the session to the target: line rate, area, access, then directory. Each
// refusal puts the user's status back before it returns, and nothing has been received by then.
void UploadMenu(std::string_view menuData, const UploadRequest& request) {
    SessionContext& ctx = Session();
    const UseronStatusScope status(1);
    auto restore = [&] { status.Restore(); };
    const ConfigRecord& cfg = GlobalConfigRecord();
    if (ctx.Remote() && int32_t(SessionRecord().BaudRate()) < int32_t(cfg.MinTransferRate())) {
        TermWrite("`A12:" + XferText(192));
        TermPressEnter();
        restore();
        return;
    }
    UploadTarget target;
    target.attach = request.attach;
    target.messageText = request.messageText;
    const std::string first = ExtractWord(std::string(menuData), 1, WordDelims);
    int32_t areaNo = first.empty() ? 0 : int32_t(StrToNum(first));
    // No area in the menu data, or one of zero or below, means the caller's current file area.
    if (areaNo <= 0) areaNo = CurrentUser().FileArea();
    ReadFileAreaRecord(target.area, uint32_t(areaNo), true);
    // The redirection is followed one step only, and an unreadable target leaves the first area in
    // place. When area 5 names area 2, the access check and the directory below are those of area
    // 2.
    if (target.area.UploadArea() != 0) {
        FileAreaRecord redirected;
        if (ReadFileAreaRecord(redirected, target.area.UploadArea(), true) && redirected.AreaNum() != 0)
            target.area = redirected;
    }
    // Attachments and message texts do not land in the area, so its access rules are not applied
    // to them.
    if (!request.attach && !request.messageText) {
        const UserRecord user = CurrentUser();
        AccessSubject who{user, 0};
        if (target.area.AreaNum() == 0 || !CheckFileAreaAccess(who, target.area, false, false, true, false, 0)) {
            TermWrite("`A12:" + XferText(482));
            TermPressEnter();
            restore();
            return;
        }
    }
    if (!request.messageText) {
        target.dir = request.attach ? AddDirSeparator(request.attachDir) : target.area.Path();
        if (target.dir.empty() || !DirExists(target.dir)) {
            LogMsg('!', "Upload path (" + UpperStr(target.dir) + ") does not exist!");
            restore();
            return;
        }
        if (IsProtectedUploadDir(target.dir)) {
            LogMsg('!', "Upload directory is the same as the system directory.");
            LogMsg('!', "This can be a major security hazard, upload aborted!");
            restore();
            return;
        }
    }
    // The console always copies locally. A remote caller is offered that choice only when
    // attaching files under the configured sysop's name.
    bool local = !ctx.Remote();
    if (request.attach && ctx.Remote() && SameText(TrimStr(CurrentUser().Name()), TrimStr(cfg.SysopName())))
        local = XferAskYesNo(119);
    int32_t files = 0, kbytes = 0;
    const bool ok = local ? LocalUpload(target, files, kbytes) : UploadFiles(target, files, kbytes);
    // Done before the result is looked at, so the shared list is empty on the failed path too.
    ReceivedFiles().clear();
    if (!ok) {
        restore();
        return;
    }
    ChangeTime(0, false);
    if (!request.attach && !request.messageText) {
        if (ctx.Line) {
            // Drops bytes still waiting in either direction after the transfer, so that they
            // cannot answer the prompt below or garble the result.
            ctx.Line->PurgeInput();
            ctx.Line->PurgeOutput();
        }
        TermResetCodeState();
        TermWrite("`X1:`E:");
        if (files > 1) TermWrite("`A12:" + Num(files) + " " + XferText(184));
        else if (files == 1) TermWrite("`A12:" + Num(files) + " " + XferText(185));
        else TermWrite("`A12:" + XferText(186));
        TermPressEnter();
    }
    restore();
}

}  // namespace orv
