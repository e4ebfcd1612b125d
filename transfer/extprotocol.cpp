/*
 * Runs a transfer as a separate program and talks to it through two files: a control file written
 * before the run and a log read after it. RunExternalProtocol keeps the order: write the control
 * file, erase the old log, run the command, read the new log, erase both. In a download the tag
 * list supplies the paths for the control file and then loses the entries the log confirms. In an
 * upload the words of the log are resolved to real paths and checked before they join
 * ReceivedFiles().
 */
#include "transfer/extprotocol.h"

#include <filesystem>

#include "boarddata/areas.h"
#include "boarddata/exitinfo.h"
#include "boarddata/taglist.h"
#include "core/fileobj.h"
#include "core/filehelpers.h"
#include "core/strings.h"
#include "core/syslog.h"
#include "platform/fileerrors.h"
#include "platform/files.h"
#include "platform/paths.h"
#include "protocols/receivedname.h"
#include "session/context.h"
#include "session/doorcommand.h"
#include "session/external.h"
#include "session/periodic.h"
#include "session/termio.h"
#include "terminal/sessionio.h"
#include "transfer/download.h"
#include "transfer/frontend.h"

namespace orv {

namespace {

namespace fs = std::filesystem;

std::string Num(int64_t n) { return std::to_string(n); }

// A line on the operator's screen only.
void ConsoleLine(std::string_view text) {
    // The earlier setting is put back, not simply switched off, so a caller already writing
    // locally stays in that mode.
    const bool was = TermLocalOnly();
    TermSetLocalOnly(true);
    TermWriteLn(text);
    TermSetLocalOnly(was);
}

std::string ReplaceAll(std::string s, char what, std::string_view with) {
    // The search goes on behind the inserted text, so a replacement that holds the character
    // itself cannot loop: '@' in "a@b" replaced by "x@y" gives "ax@yb".
    for (std::size_t p = s.find(what); p != std::string::npos; p = s.find(what, p + with.size()))
        s.replace(p, 1, with);
    return s;
}

std::string CanonicalOrEmpty(const std::string& hostPath) {
    std::error_code ec;
    // The weak form also resolves a path whose last parts do not exist yet; a real error comes
    // back as "", which callers must test for.
    fs::path p = fs::weakly_canonical(hostPath, ec);
    return ec ? std::string() : p.string();
}

// The absolute Linux path of a board directory, with a trailing '/': what
// the program is told, so its log names files the same way.
std::string HostDir(std::string_view dir) {
    std::string h = platform::HostPath(NoBackslash(dir));
    if (std::string c = CanonicalOrEmpty(h); !c.empty()) h = c;
    if (h.empty() || h.back() != '/') h += '/';
    return h;
}

int32_t FindTagByName(const std::string& name) {
    auto& list = TagListHandle();
    if (!list) return -1;
    const std::string want = NormalizeTagName(name);
    for (int32_t n = 0; n < TagCount(*list); ++n) {
        TagRecord tag;
        if (!ReadTag(*list, tag, n)) continue;
        // The control file gives the program the long name while the tag stores its own, so either
        // spelling in the log finds the tag.
        if (NormalizeTagName(tag.Name()) == want ||
            NormalizeTagName(GetLongFileName(tag.Name(), tag.RecordNo(), tag.Area())) == want)
            return n;
    }
    return -1;
}

// One file the program says it received: it must lie directly inside the
// directory the program was told to receive into; it is listed under its
// clean name part (moved to that name when it differs).
void TakeReceivedFile(const std::string& word, std::string_view uploadDir) {
    // For an existing directory this drops the '/' that HostDir adds, which the comparison with
    // parent_path() below depends on.
    const std::string dir = CanonicalOrEmpty(HostDir(uploadDir));
    // A name without a directory is one in the upload directory.
    std::string path = platform::HostPath(word);
    std::error_code ec;
    if (!path.empty() && path[0] != '/' && !fs::exists(path, ec)) path = HostDir(uploadDir) + path;
    const std::string canon = CanonicalOrEmpty(path);
    const fs::path cp(canon);
    // Both sides have ".." and symbolic links resolved before they are compared. With "/up" as the
    // directory, "/up/../etc/x" becomes "/etc/x" and is refused, and so is "/up/sub/x", whose
    // parent is "/up/sub".
    if (dir.empty() || canon.empty() || cp.parent_path().string() != dir) {
        LogMsg('!', "Protocol log names a file outside the upload directory: " + word);
        return;
    }
    const auto clean = SanitizeReceivedName(cp.filename().string());
    // Directories and names that do not exist are refused here as well, since only a regular file
    // passes.
    if (!clean || !fs::is_regular_file(fs::symlink_status(canon, ec))) {
        LogMsg('!', "Protocol log names a file that cannot be taken: " + word);
        return;
    }
    const std::string target = dir + "/" + *clean;
    if (target != canon && platform::MoveHostFile(canon, target) != platform::kFileOk) {
        LogMsg('!', "Unable to move " + word + " to the upload directory");
        return;
    }
    auto& received = ReceivedFiles();
    // Past the limit a file stays on disk under its clean name but is not listed.
    if (received.size() >= kMaxReceivedFiles) return;
    const auto size = fs::file_size(target, ec);
    // A size that cannot be read is listed as 0, and the speed is 0 because none is taken from the
    // log.
    received.push_back({*clean, ec ? 0 : int32_t(size), 0});
}

}  // namespace

std::string ExternalProtocolCommand(const ProtocolRecord& protocol, bool download, std::string_view uploadDir) {
    const std::string command = download ? protocol.DownloadCmd() : protocol.UploadCmd();
    // Word by word, so the directory stays one argument.
    std::string line;
    bool done = false;
    // Splitting comes before the replacement, so a blank in the directory cannot cut it in two: rz
    // # with "/my up/" gives "rz" "/my up/".
    for (std::string word : SplitCommandWords(command)) {
        if (!done) {
            if (auto p = word.find('#'); p != std::string::npos) {
                word.replace(p, 1, download ? std::string() : HostDir(uploadDir));
                // A later '#' stays as it is, in this word and in those that follow.
                done = true;
            }
        }
        if (!line.empty()) line += ' ';
        line += "\"" + word + "\"";
    }
    return line;
}

void WriteProtocolControl(const ProtocolRecord& protocol, bool download, bool addFileId, std::string_view uploadDir) {
    const std::string name = TrimStr(protocol.ControlFile());
    if (name.empty()) return;
    FileObj f(name);
    f.Mode = kModeReadWriteDenyNone;
    if (!f.Create(1)) {
        f.TakeError();
        return;
    }
    SessionContext& ctx = Session();
    if (protocol.ControlHeader()) {
        f.WriteLn("Port " + Num(ctx.Remote() ? ctx.Modem.port : 1));
        f.WriteLn("Baud " + Num(FixBaudRate(int32_t(SessionRecord().BaudRate()))));
        f.WriteLn("Log " + protocol.LogFile());
        f.WriteLn("Time " + Num(TimeLeft()));
    }
    if (download) {
        auto& list = TagListHandle();
        // DownloadPaths() counts from 1 and ReadTag from 0, hence n for the one and n - 1 for the
        // other.
        for (int32_t n = 1; list && n <= TagCount(*list); ++n) {
            TagRecord tag;
            if (!ReadTag(*list, tag, n - 1)) continue;
            std::string dir = DownloadPaths().Get(n);
            // A path noted for this tag wins over the path of its area; the area record is read
            // only when there is none.
            if (dir.empty()) {
                FileAreaRecord area;
                // The record must carry the number asked for, or the file would be looked for in
                // another area's directory.
                if (!ReadFileAreaRecord(area, tag.Area(), true) || area.AreaNum() != tag.Area()) continue;
                dir = area.Path();
            }
            const std::string file = AddDirSeparator(dir) + GetLongFileName(tag.Name(), tag.RecordNo(), tag.Area());
            // A missing file gets no line, so the program is not told to send it.
            if (!FileExist(file)) continue;
            f.WriteLn(ReplaceAll(protocol.DownloadCtlLine(), '@', platform::HostPath(file)));
        }
        if (addFileId) f.WriteLn(ReplaceAll(protocol.DownloadCtlLine(), '@', platform::HostPath(DescriptionListName())));
    } else {
        f.WriteLn(ReplaceAll(protocol.UploadCtlLine(), '@', HostDir(uploadDir)));
    }
    f.TakeError();
    f.Close();
}

void EraseProtocolLog(const ProtocolRecord& protocol) {
    if (!TrimStr(protocol.LogFile()).empty()) EraseFile(TrimStr(protocol.LogFile()));
}

void EraseControlFile(const ProtocolRecord& protocol) {
    if (!TrimStr(protocol.ControlFile()).empty()) EraseFile(TrimStr(protocol.ControlFile()));
}

// Adds to kbytes and files without clearing them, so the caller sets them to 0 first; only the
// download branch changes them.
void ProcessProtocolLog(const ProtocolRecord& protocol, bool download, std::string_view uploadDir,
                        int32_t& kbytes, int32_t& files) {
    FileObj log(TrimStr(protocol.LogFile()));
    log.Mode = kModeReadDenyNone;
    // Without a log nothing is credited, untagged or listed, even if files did go through.
    if (TrimStr(protocol.LogFile()).empty() || !log.Open(1)) {
        log.TakeError();
        ConsoleLine("\xFE Unable to open protocol logfile, userinfo is not being updated.");
        LogMsg('!', "Unable to open logfile, protocol: \"" + protocol.Name() + "\"");
        return;
    }
    const std::string upKey = protocol.UploadKeyword();
    const std::string downKey = protocol.DownloadKeyword();
    const int32_t wordNo = protocol.FileNameWord();
    const CharSet blanks{std::string_view(" \t")};
    while (!log.Eof() && log.TakeError() == 0) {
        std::string line;
        log.ReadLn(line);
        const std::string word = wordNo > 0 ? ExtractWord(line, wordNo, blanks) : std::string();
        if (word.empty()) continue;
        if (!download) {
            // The keyword may stand anywhere in the line, with its case as given. The test for an
            // empty keyword is needed because find() would match "" in every line.
            if (!upKey.empty() && line.find(upKey) != std::string::npos) TakeReceivedFile(word, uploadDir);
            continue;
        }
        if (downKey.empty() || line.find(downKey) == std::string::npos) continue;
        const std::string name = FileNamePart(word);
        // Of two tags with the same name the first is found and deleted below, so a second log
        // line for that name reaches the other one.
        const int32_t n = FindTagByName(name);
        if (n < 0) continue;
        TagRecord tag;
        if (!ReadTag(*TagListHandle(), tag, n)) continue;
        LogMsg('>', "Download [" + protocol.Name() + "]: " + UpperStr(name));
        ++files;
        // Each file is rounded down by itself: 1535 bytes add 1 and 1000 bytes add 0.
        kbytes += tag.Size() / 1024;
        // The credit works on the copy read above and comes before the tag is deleted.
        CreditUploader(tag);
        DeleteTag(TagListHandle(), n);
    }
    log.Close();
}

void RunExternalProtocol(const ProtocolRecord& protocol, bool download, bool addFileId, std::string_view uploadDir,
                         int32_t& kbytes, int32_t& files) {
    kbytes = 0;
    files = 0;
    WriteProtocolControl(protocol, download, addFileId, uploadDir);
    // The old log must go before the run; if the program then wrote none, the lines of an earlier
    // transfer would be processed again.
    EraseProtocolLog(protocol);
    const uint8_t a = protocol.Availability();
    // 0 never runs, 2 runs only in an error-correcting session, and other values run. The control
    // file is already written by now, so it is removed here, and both counts stay 0.
    if (a == 0 || (a == 2 && !SessionRecord().ErrorCorrecting())) {
        EraseControlFile(protocol);
        return;
    }
    ConsoleLine("\xFE Executing external protocol: \"" + protocol.Name() + "\"");
    ConsoleLine("");
    SessionState& st = Session().State;
    const bool checksWere = st.InactivityCheckOn;
    st.InactivityCheckOn = false;
    int32_t rc = 0;
    // The value returned in rc is not looked at; the log alone decides which files count.
    RunExternal(ExternalProtocolCommand(protocol, download, uploadDir), false, false, rc);
    st.InactivityCheckOn = checksWere;
    // The copies made for the batch go while their tags still name them.
    if (download) EraseTemporaryCopies();
    ResetIdleTimer();
    FlushInput();
    ConsoleLine("");
    ConsoleLine("\xFE Processing external log..");
    ProcessProtocolLog(protocol, download, uploadDir, kbytes, files);
    EraseProtocolLog(protocol);
    EraseControlFile(protocol);
}

}  // namespace orv
