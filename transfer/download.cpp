/*
 * Takes a caller from tagged files to files sent or copied. DownloadMenu runs the stages in order:
 * entry checks, tagging through hooks, passwords, limits, then DownloadFiles for a remote caller
 * or LocalDownload at the console. The stages share the session's tag list, whose handle may be
 * null, and DownloadPaths, where CopyToTempPath notes which files now lie in the transfer
 * directory. Tags are read from 0 but paths are numbered from 1, so ReadTag's n goes with path n +
 * 1. CreditUploader does the bookkeeping for one file sent.
 */
#include "transfer/download.h"

#include <algorithm>
#include <vector>

#include "boarddata/access.h"
#include "boarddata/areas.h"
#include "boarddata/config.h"
#include "boarddata/exitinfo.h"
#include "boarddata/filedb.h"
#include "boarddata/lookups.h"
#include "boarddata/users.h"
#include "core/datetime.h"
#include "core/fileobj.h"
#include "core/filehelpers.h"
#include "core/strings.h"
#include "core/syslog.h"
#include "netclients/ftpclient.h"
#include "session/context.h"
#include "session/displayfile.h"
#include "session/infoscreens.h"
#include "session/nodefiles.h"
#include "session/periodic.h"
#include "session/termio.h"
#include "session/usersettings.h"
#include "terminal/inputfield.h"
#include "terminal/outputstate.h"
#include "transfer/downloadchecks.h"
#include "transfer/extprotocol.h"
#include "transfer/frontend.h"
#include "transfer/callerkeys.h"
#include "transfer/protocolchoice.h"
#include "transfer/transferhooks.h"
#include "transfer/xferlang.h"

namespace orv {

namespace {

std::string Num(int64_t n) { return std::to_string(n); }

bool OffLine() { return XferCallerGone(); }

std::string TagFileName(const TagRecord& tag) { return GetLongFileName(tag.Name(), tag.RecordNo(), tag.Area()); }

// The directory tag n (1-based) is sent from: its download path, else its
// area's path; "" when the area is gone.
std::string TagDir(int32_t n, const TagRecord& tag) {
    std::string dir = DownloadPaths().Get(n);
    if (!dir.empty()) return AddDirSeparator(dir);
    FileAreaRecord area;
    // The number is compared as well as the read result, so a record of another area is never
    // taken for the tag's own.
    if (!ReadFileAreaRecord(area, tag.Area(), true) || area.AreaNum() != tag.Area()) return std::string();
    return area.Path();
}

int32_t LineSpeed() { return int32_t(SessionRecord().BaudRate()); }

DownloadFigures CallerFigures() {
    // A snapshot of the session's user record and limits. Files credited later don't change it, so
    // it has to be taken anew for each check.
    const UserRecord u = CurrentUser();
    const SessionState& st = Session().State;
    DownloadFigures f;
    f.uploads = u.Uploads();
    f.downloads = u.Downloads();
    f.uploadKb = u.UploadsKb();
    f.downloadKb = u.DownloadsKb();
    f.todayKb = u.TodayKb();
    f.minutesLeft = TimeLeft();
    f.dailyLimit = st.KbDownloadLimit;
    f.fileRatio = st.Limits.RatioFiles();
    f.kbRatio = st.Limits.RatioKb();
    return f;
}

// Removes tag n (0-based), the same way whatever its name holds.
void RemoveTag(int32_t n) { DeleteTag(TagListHandle(), n); }

// The log-off countdown after a transfer: 'S' keeps the caller on line,
// '!' logs him off at once, otherwise he is logged off at 0.
void LogoffCountdown() {
    SessionContext& ctx = Session();
    TermFlush();
    ctx.Proc().Sleep(2000);
    TermWriteLn("`A15:" + XferText(209));
    // Other keys only cut the current step short and the count goes on. Reaching 0 and '!' both
    // fall through to LogoffUser; 'S' and a lost caller return before it.
    for (int i = 10; i >= 1; --i) {
        TermWrite("`X1:" + RightJustify(Num(i), 2) + "\x07");
        TermFlush();
        const char k = ReadKeyTimeout('\0', 18);
        if (OffLine()) return;
        if (k == '!') break;
        if (UpCaseChar(k) == 'S') {
            TermNewLine();
            return;
        }
    }
    TermNewLine();
    LogoffUser(false);
}

// A file the caller is sent also counts for the uploader: the database's
// record, and the uploader's credit.
void CreditDatabaseRecord(const TagRecord& tag) {
    // Only a file that came from an area's database has a record to count; others end here, with
    // no uploader credit either.
    if (tag.Area() == 0 || tag.RecordNo() <= 0) return;
    FdbEditObj db;
    db.Init(tag.Area(), false);
    // Tag record numbers start at 1 and the database reads from 0, so number 1 is record 0 and a
    // number equal to RecordCount is still valid.
    if (db.GetError() != 0 || tag.RecordNo() > db.RecordCount()) return;
    db.Read(tag.RecordNo() - 1);
    // A database rebuilt since the file was tagged may hold another file
    // at that number: only the tagged file's own record is counted.
    if (!SameText(TrimStr(db.GetShortName()), TrimStr(tag.Name()))) return;
    FilesHdrRecord hdr = db.Header();
    hdr.SetLastDownload(int32_t(CurrentPackedTime()));
    // The count stays at 65535 instead of wrapping to 0 in its 16-bit field.
    hdr.SetTimesDownloaded(uint16_t(std::min<int32_t>(hdr.TimesDownloaded() + 1, 65535)));
    db.WriteHdrRecord(tag.RecordNo() - 1, hdr);

    const uint8_t factor = GlobalConfigRecord().UploaderCreditFactor();
    if (factor == 0) return;
    // A factor of 0 gives nothing, 255 gives the file's own cost, and other values are the amount
    // itself: 10 credits 10, whatever the file costs.
    const int32_t credit = factor == 255 ? int32_t(hdr.Cost()) : int32_t(factor);
    const std::string uploader = TrimStr(hdr.Uploader());
    // A negative result means no such user, for example one deleted since the upload; the download
    // count written above stays.
    const int32_t n = SearchUser(uploader);
    if (n < 0) return;
    LogMsg('>', "Credited uploader (" + uploader + ") with " + Num(credit) + " credit(s)");
    if (n == int32_t(SessionRecord().UserNumber())) {
        // The caller's own upload: his record is the one in the session.
        UserRecord u = CurrentUser();
        u.SetI32(440, u.Credit() + credit);
        SetCurrentUser(u);
        return;
    }
    UserRecord u;
    if (!ReadUserRecord(u, n)) return;
    u.SetI32(440, u.Credit() + credit);
    WriteUserRecord(u, n);
}

}  // namespace

std::string DescriptionListName() {
    return AddDirSeparator(FileDbDirPath()) + "FILE_ID." + Num(Session().Node);
}

void CreditUploader(const TagRecord& tag) {
    UserRecord u = CurrentUser();
    // Whole kilobytes, rounded down for each file as in TotalTags: 1500 bytes count as 1 and 1000
    // bytes as 0.
    const int32_t kb = tag.Size() / 1024;
    u.SetI32(464, u.Downloads() + 1);
    u.SetI32(472, u.DownloadsKb() + kb);
    // The day's kilobytes are counted only for callers who have a daily limit.
    if (Session().State.KbDownloadLimit != kNoDailyLimit) u.SetI32(476, u.TodayKb() + kb);
    u.SetI32(440, u.Credit() - tag.Cost());
    // Must be stored before CreditDatabaseRecord, which reads the session's record afresh when the
    // caller is the uploader. With a cost of 5 and a factor of 255 he pays 5 and gets 5 back; in
    // the other order this older copy would overwrite the credit.
    SetCurrentUser(u);
    CreditDatabaseRecord(tag);
}

bool AnyTagSent() {
    auto& list = TagListHandle();
    if (!list) return false;
    for (int32_t n = 0; n < TagCount(*list); ++n) {
        TagRecord tag;
        // A speed word above 0 is what marks a tag as sent, here and in RemoveSentTags.
        if (ReadTag(*list, tag, n) && tag.SpeedWord() > 0) return true;
    }
    return false;
}

void RemoveSentTags() {
    auto& list = TagListHandle();
    // A removal shifts the later tags and may leave no list, so the scan starts again from the
    // first tag each time. It repeats only if the count really fell; a deletion that fails ends
    // the loop instead of repeating forever.
    for (bool again = true; again && list;) {
        again = false;
        for (int32_t n = 0; n < TagCount(*list); ++n) {
            TagRecord tag;
            if (ReadTag(*list, tag, n) && tag.SpeedWord() > 0) {
                const int32_t before = TagCount(*list);
                RemoveTag(n);
                again = list && TagCount(*list) < before;
                break;
            }
        }
    }
}

void CheckFilePassword() {
    auto& list = TagListHandle();
    if (!list) return;
    // Tags are only noted here and removed after the loop, so n and count stay right while the
    // questions are asked.
    std::vector<int32_t> wrong;
    bool first = true;
    const int32_t count = TagCount(*list);
    for (int32_t n = 0; n < count; ++n) {
        TagRecord tag;
        if (!ReadTag(*list, tag, n) || TrimStr(tag.Password()).empty()) continue;
        if (first) {
            TermNewLine();
            TermWriteLn("`A12:" + XferText(616));
            TermNewLine();
            first = false;
        }
        const std::string name = TagFileName(tag);
        TermWrite("`A3: " + name);
        TermWrite("`X16:" + XferText(60));
        std::string typed;
        InputString(typed, 15, 15, AllPrintable(), false, true, false, false);
        TermWrite("`X1:`E:");
        if (OffLine()) return;
        if (FilePasswordMatches(typed, tag.Password())) {
            TermWriteLn(name + XferText(218));
            // The right answer clears the password in the stored tag, so a later pass doesn't ask
            // for this file again.
            tag.SetPassword("");
            WriteTag(*list, tag, n);
        } else {
            TermWriteLn(name + XferText(217));
            // What was typed is never logged.
            LogMsg('!', "Incorrect password for " + name);
            if (wrong.size() < 100) wrong.push_back(n);
        }
    }
    // From the last to the first, so the numbers still hold.
    for (auto it = wrong.rbegin(); it != wrong.rend(); ++it) RemoveTag(*it);
}

bool CheckDownloadLimits() {
    auto& list = TagListHandle();
    if (!list) return true;
    const TagTotals totals = TotalTags(*list, LineSpeed());
    const DownloadFigures f = CallerFigures();
    // Each ratio and time refusal first tries a display file of the board's; the built-in text and
    // its Enter prompt come only when that file isn't found. The daily limit has only the built-in
    // text.
    switch (JudgeDownloadLimits(f, totals)) {
        case LimitRefusal::kNone:
            return true;
        case LimitRefusal::kDailyLimit:
            TermWrite("`A15:" + XferText(196) + " " + Num(f.dailyLimit) + " " + XferText(197));
            TermPressEnter();
            return false;
        case LimitRefusal::kFileRatio:
            if (DisplayFile("ratio", "") == kDisplayNotFound) {
                TermWrite("`A15:" + XferText(196) + " " + Num(f.fileRatio) + ":1" + " " + XferText(198));
                TermPressEnter();
            }
            return false;
        case LimitRefusal::kKbRatio:
            if (DisplayFile("ratiok", "") == kDisplayNotFound) {
                TermWrite("`A15:" + XferText(196) + " " + Num(f.kbRatio) + ":1" + " " + XferText(198));
                TermPressEnter();
            }
            return false;
        case LimitRefusal::kTime:
            if (DisplayFile("XFERTIME", "") == kDisplayNotFound) {
                TermWrite("`A15:" + XferText(196) + " " + XferText(195));
                TermPressEnter();
            }
            return false;
    }
    return false;
}

bool WriteDescriptionList() {
    TermWriteLn("`A10:" + XferText(638));
    auto& list = TagListHandle();
    FileObj out(DescriptionListName());
    out.Mode = kModeReadWriteDenyNone;
    if (!out.Create(1)) {
        out.TakeError();
        return false;
    }
    // Without a tag list the file is still made, only empty, and that counts as success.
    const int32_t count = list ? TagCount(*list) : 0;
    for (int32_t n = 0; n < count; ++n) {
        TagRecord tag;
        if (!ReadTag(*list, tag, n)) continue;
        FileAreaRecord area;
        if (!ReadFileAreaRecord(area, tag.Area(), true) || area.AreaNum() != tag.Area()) continue;
        std::vector<std::string> lines;
        // A tag without a database record is listed by name alone.
        if (tag.RecordNo() > 0) {
            FdbFileObj db;
            db.Init(tag.Area(), false);
            db.Read(tag.RecordNo() - 1);
            db.LoadDescription(db.GetDescOffset());
            while (!db.EndOfDescription() && lines.size() < 200) lines.push_back(db.GetDescLine(63));
        }
        // The name is padded to 15 and further lines are indented by 15, so descriptions line up.
        // With 63 characters of text a line is 78 wide when the name fits its column.
        out.WriteLn(LeftJustify(TagFileName(tag), 15) + (lines.empty() ? std::string() : lines[0]));
        for (std::size_t i = 1; i < lines.size(); ++i) out.WriteLn(std::string(15, ' ') + lines[i]);
    }
    // Asked once after all the writes, so an error in them makes the whole list count as not made.
    const bool ok = out.TakeError() == 0;
    out.Close();
    return ok;
}

void CopyToTempPath() {
    auto& list = TagListHandle();
    if (!list) return;
    const std::string temp = TrimStr(GlobalConfigRecord().TransferDir());
    if (temp.empty()) return;
    const std::string tempDir = AddDirSeparator(temp);
    StringArrayObj& paths = DownloadPaths();
    bool first = true;
    const int32_t count = TagCount(*list);
    for (int32_t n = 1; n <= count; ++n) {
        TagRecord tag;
        // Only tags marked for copying are handled. A path is set only after its copy succeeded;
        // after a failure the entry stays as it was and the batch goes on with the next tag.
        if (!ReadTag(*list, tag, n - 1) || !tag.TempCopy()) continue;
        FileAreaRecord area;
        if (!ReadFileAreaRecord(area, tag.Area(), true) || area.AreaNum() != tag.Area()) continue;
        FileAreaExtRecord ext;
        ReadFileAreaExtRecord(ext, tag.Area(), true);
        if (first) {
            TermWriteLn("`A12:" + XferText(626));
            TermFlush();
            first = false;
        }
        const std::string name = TagFileName(tag);
        std::string from = paths.Get(n);
        // The tag's own download path comes first, then the area's FTP location, then its ordinary
        // path.
        if (from.empty()) from = IsFtpPath(ext.FtpLocation()) ? ext.FtpLocation() : area.Path();
        if (IsFtpPath(from)) {
            std::string url = from;
            // The last backslash is turned into a slash and one is added if the end lacks it, so
            // both "pub\" and "pub" become "pub/" before the name is joined on.
            if (auto p = url.rfind('\\'); p != std::string::npos) url[p] = '/';
            if (!url.empty() && url.back() != '/') url += '/';
            url += name;
            if (FtpConnect(url, TrimStr(ext.FtpLogin()), ext.FtpPassword()) && FtpGetFile(url, tempDir))
                paths.Put(n, tempDir);
            // Reached after a failed connection or fetch too, so each attempt is closed before the
            // next tag starts its own.
            FtpDone();
            continue;
        }
        const std::string source = AddDirSeparator(from) + name;
        const std::string dest = tempDir + name;
        if (!CopyFileBlocks(source, dest, true, false)) {
            LogMsg('!', "Unable to copy file to temporary cd-rom filepath!");
            LogMsg('!', "Source: " + source + ", Dest: " + dest);
            continue;
        }
        paths.Put(n, tempDir);
    }
}

bool DownloadFiles(int32_t& files, int32_t& kbytes) {
    files = 0;
    kbytes = 0;
    const ConfigRecord& cfg = GlobalConfigRecord();
    bool withList = false;
    const uint8_t option = cfg.GetU8(5742);
    // Option 0 writes the list without asking, 2 asks first, other values leave it out. withList
    // stays false when the file can't be made, so the protocol isn't told to send it.
    if (option == 0 || (option == 2 && XferAskYesNo(617))) withList = WriteDescriptionList();

    const OfferedProtocols offered = SessionProtocols();
    ProtocolRecord proto;
    const ProtocolAnswer answer = AskTransferProtocol(199, offered, proto, true, false);
    // Nothing has been sent yet and both counts are 0; false makes DownloadMenu skip its result
    // message.
    if (answer == ProtocolAnswer::Gone || answer == ProtocolAnswer::Back) return false;
    const bool logoff = answer == ProtocolAnswer::StartAndLogOff;

    // Done only after the caller has chosen to start, so going back costs no long copy. It must
    // come before the protocol runs, which needs the paths it sets.
    CopyToTempPath();
    auto& list = TagListHandle();
    const int32_t speed = LineSpeed();
    // TotalTags leaves out free and uncounted files, while the loop below counts every readable
    // tag. With two files of 2048k, one of them free, the screen shows 2 files and 4096k, but the
    // time for 2048k.
    const TagTotals paid = list ? TotalTags(*list, speed) : TagTotals{};
    int32_t allFiles = 0, allKb = 0;
    for (int32_t n = 0; list && n < TagCount(*list); ++n) {
        TagRecord tag;
        if (!ReadTag(*list, tag, n)) continue;
        ++allFiles;
        allKb += tag.Size() / 1024;
    }
    TermClearScreen();
    TermWriteLn("`A14:" + XferText(200) + Num(allFiles));
    TermWriteLn("`A03:" + XferText(201) + Num(allKb) + "k");
    TermWriteLn("`A03:" + XferText(202) + Num(EstimateTransferTime(int64_t(paid.kbytes) * 1024, speed)) + " " +
                XferText(203) + " " + Num(FixBaudRate(speed)) + " " + XferText(204));
    TermWriteLn("`A03:" + XferText(178) + proto.Name());
    TermWriteLn("`A15:" + XferText(205));
    TermFlush();

    Transfer().Direction = 0;
    // A key among the offered built-in letters runs the built-in driver; any other choice is an
    // external program. Both report through files and kbytes.
    if (offered.keys.find(UpCaseChar(proto.Key())) != std::string::npos)
        RunInternalProtocol(proto, false, "", kbytes, files, true, withList);
    else
        RunExternalProtocol(proto, true, withList, "", kbytes, files);
    if (logoff && !OffLine()) LogoffCountdown();
    // True means the transfer was run, not that anything arrived; files tells that.
    return true;
}

bool LocalDownload(int32_t& files) {
    files = 0;
    TermWriteLn("`A15:" + XferText(494));
    TermWrite("`A10:" + XferText(129));
    std::string dest;
    InputString(dest, 70, 70, AllPrintable(), false, false, false, false);
    TermNewLine();
    dest = TrimStr(dest);
    if (dest.empty()) return false;
    CopyToTempPath();
    auto& list = TagListHandle();
    // n moves on only past a file that failed. After a success the tag is removed and the next one
    // takes its number.
    for (int32_t n = 1; list && n <= TagCount(*list);) {
        TagRecord tag;
        if (!ReadTag(*list, tag, n - 1)) break;
        const std::string name = TagFileName(tag);
        const std::string dir = TagDir(n, tag);
        const bool copied = !dir.empty() && CopyFileBlocks(dir + name, AddDirSeparator(dest) + name, true, false);
        if (tag.TempCopy() && !DownloadPaths().Get(n).empty()) EraseFile(AddDirSeparator(DownloadPaths().Get(n)) + name);
        if (!copied) {
            TermWriteLn("`X1:`A12:" + XferText(495) + " `A15:" + name);
            ++n;
            continue;
        }
        ++files;
        CreditUploader(tag);
        LogMsg('>', "Download [Local]: " + name);
        const int32_t before = TagCount(*list);
        RemoveTag(n - 1);
        // If the removal didn't shorten the list, n would point at the same tag and the file would
        // be copied and credited without end.
        if (!list || TagCount(*list) >= before) break;
    }
    return true;
}

bool LocalDownload() {
    int32_t files = 0;
    return LocalDownload(files);
}

void DownloadMenu(std::string_view menuData, const DownloadRequest& request) {
    SessionContext& ctx = Session();
    const UseronStatusScope status(1);
    auto restore = [&] { status.Restore(); };
    const ConfigRecord& cfg = GlobalConfigRecord();

    if (!InTimeWindow(cfg.DownloadStart(), cfg.DownloadEnd(), true)) {
        TermWrite("`A12:" + XferText(219) + " " + cfg.DownloadStart() + " - " + cfg.DownloadEnd());
        TermPressEnter();
        restore();
        return;
    }
    // The local console has no line, so the minimum speed is asked only of remote callers.
    if (ctx.Remote() && LineSpeed() < int32_t(cfg.MinTransferRate())) {
        TermWrite("`A12:" + XferText(192));
        TermPressEnter();
        restore();
        return;
    }

    // Paths go by tag number, so those of an earlier batch must go before new tags are added, or
    // they would apply to the wrong files.
    DownloadPaths().Clear();
    TransferAreaHooks& hooks = GetTransferAreaHooks();
    if (request.useAttachList) {
        const std::string list = request.attachList.empty() ? TrimStr(menuData) : request.attachList;
        // The hooks may be unset; each is tested, and without them only files tagged earlier are
        // left to send.
        if (hooks.TagFilesFromList) hooks.TagFilesFromList(list, request.free);
        if (hooks.ShowTaggedFiles) hooks.ShowTaggedFiles(false);
    }
    if (request.interactive && hooks.EditTaggedFiles) {
        // The menu data's first word is the area, and 0, a negative number or no word takes the
        // caller's current one. "12 /FG" opens area 12 with groupOnly set.
        const std::string first = ExtractWord(std::string(menuData), 1, WordDelims);
        int32_t area = first.empty() ? 0 : int32_t(StrToNum(first));
        if (area <= 0) area = CurrentUser().FileArea();
        const bool groupOnly = PosNoCase("/FG", menuData) > 0;
        hooks.EditTaggedFiles(area, groupOnly, request.searchAllAreas, request.pathMode, false);
    }
    if (OffLine()) return;

    CheckFilePassword();
    auto& list = TagListHandle();
    if (OffLine()) return;
    // Tested after the passwords, since wrong answers may have emptied the list. The limits follow
    // for the same reason: files just untagged must not count against the caller.
    if (!list || TagCount(*list) == 0) {
        TermWrite("`A14:" + XferText(211));
        TermPressEnter();
        restore();
        return;
    }
    if (!CheckDownloadLimits()) {
        restore();
        return;
    }
    int32_t files = 0, kbytes = 0;
    const bool ok = ctx.Remote() ? DownloadFiles(files, kbytes) : LocalDownload(files);
    if (!ok || OffLine()) {
        restore();
        return;
    }
    TermFlush();
    ctx.Proc().Sleep(1000);
    TermDiscardOutput();
    TermNewLine();
    if (files > 1) TermWrite("`A12:" + Num(files) + " " + XferText(206));
    else if (files == 1) TermWrite("`A12:" + Num(files) + " " + XferText(207));
    else TermWrite("`A12:" + XferText(208));
    TermPressEnter();
    restore();
}

}  // namespace orv
