/*
 * Gives a new message's files a directory, takes the upload into it, and later lists, offers and
 * erases them for a reader. The directory's path travels in the message subject:
 * ReceiveAttachments writes it there, and ShowAttachedFiles reads it back and has IsAttachDir
 * check it before use. Files are counted and erased through the resolved host path, while the list
 * and download menus get the path as the subject holds it.
 */
#include "msgareas/attachments.h"

#include <filesystem>
#include <system_error>

#include "boarddata/access.h"
#include "boarddata/config.h"
#include "boarddata/lookups.h"
#include "boarddata/users.h"
#include "core/filehelpers.h"
#include "core/strings.h"
#include "core/syslog.h"
#include "filearea/listing.h"
#include "platform/paths.h"
#include "session/context.h"
#include "session/termio.h"
#include "terminal/sessionio.h"
#include "transfer/download.h"
#include "transfer/upload.h"

namespace orv {

namespace fs = std::filesystem;

namespace {

constexpr unsigned kMaxAttachDirs = 1000;

// Resolves links and dot-dot parts; an error gives an empty path, which IsAttachDir refuses.
fs::path RealDir(std::string_view dir) {
    std::error_code ec;
    fs::path p = fs::weakly_canonical(platform::HostPath(NoBackslash(dir)), ec);
    return ec ? fs::path() : p;
}

std::string WithSeparator(std::string dir) {
    if (!dir.empty() && dir.back() != '\\' && dir.back() != '/') dir += '\\';
    return dir;
}

// The regular files of an attachment directory.
int32_t RegularFiles(const fs::path& dir) {
    int32_t n = 0;
    std::error_code ec;
    // is_regular_file follows links, so links need their own test to be left out. A directory that
    // can't be opened counts as 0 files.
    for (const auto& e : fs::directory_iterator(dir, ec))
        if (e.is_regular_file(ec) && !e.is_symlink(ec)) ++n;
    return n;
}

void EraseRegularFiles(const fs::path& dir) {
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(dir, ec)) {
        if (e.is_symlink(ec) || !e.is_regular_file(ec)) continue;
        fs::remove(e.path(), ec);
    }
}

}  // namespace

std::string CreateAttachDir() {
    const std::string base = GlobalConfigRecord().AttachDir();
    if (TrimStr(base).empty()) return "";
    // The name is unique per hour only: a second attachment in the same
    // hour takes the next free number.
    for (unsigned n = 0; n < kMaxAttachDirs; ++n) {
        std::string dir = CreateUniqueDir(base, n);
        if (!dir.empty()) return dir;
    }
    return "";
}

bool IsAttachDir(std::string_view dir) {
    const std::string base = GlobalConfigRecord().AttachDir();
    if (TrimStr(base).empty() || TrimStr(dir).empty()) return false;
    const fs::path root = RealDir(base), d = RealDir(dir);
    // With a root of /b/att, /b/att/x passes, but /b/att/x/y has the parent /b/att/x and is
    // refused, as is the root itself.
    if (root.empty() || d.empty() || d.parent_path() != root) return false;
    std::error_code ec;
    // The link test needs the path as given, because d is already resolved and no longer shows a
    // link.
    return fs::is_directory(d, ec) && !fs::is_symlink(platform::HostPath(NoBackslash(dir)), ec);
}

bool ReceiveAttachments(std::string& subject) {
    const std::string dir = CreateAttachDir();
    if (dir.empty()) {
        LogMsg('!', "Unable to create attach directory!");
        TermWriteLn("`A12:" + TermLang(186));
        return false;
    }
    LogMsg('>', "Following message has files attached:");
    UploadMenu("", UploadRequest{.attach = true, .messageText = false, .attachDir = dir});
    const fs::path real = RealDir(dir);
    if (RegularFiles(real) == 0) {
        LogMsg('!', "Did not receive any attaches, directory removed");
        std::error_code ec;
        fs::remove_all(real, ec);
        TermWriteLn("`A12:" + TermLang(186));
        return false;
    }
    // Set only now, so a failed upload leaves the caller's subject as it was.
    subject = dir;
    LogMsg('>', "End of file attaches");
    return true;
}

void ShowAttachedFiles(MsgBaseObj& msg, const MessageAreaRecord& area) {
    const std::string dir = TrimStr(msg.GetSubject());
    const bool honoured = IsAttachDir(dir);
    const fs::path real = honoured ? RealDir(dir) : fs::path();
    if (!honoured || RegularFiles(real) == 0) {
        TermWrite("`A12:" + TermLang(127));
        TermPressEnter();
        // A subject that is no attachment directory keeps its attribute:
        // the files, if any, are not this board's to judge.
        if (honoured) {
            msg.SetFileAttach(false);
            msg.RewriteHeader();
        }
        return;
    }
    ListDirectory(dir, true);
    DownloadMenu(WithSeparator(dir) + "*.*",
                 DownloadRequest{.useAttachList = true, .attachList = WithSeparator(dir) + "*.*"});
    const UserRecord me = CurrentUser();
    const std::string name = UpperStr(me.Name());
    AccessSubject who{me};
    // The sysop, the sender, the addressee and an operator of the area may erase; names are
    // compared without regard to case.
    const bool mayErase = name == UpperStr(GlobalConfigRecord().SysopName()) || name == UpperStr(msg.GetFrom()) ||
                          name == UpperStr(msg.GetTo()) || HasAreaSysopAccess(who, area);
    if (mayErase && AskYesNo(131)) {
        TermWriteLn("`A12:" + TermLang(132));
        // Only the files go; the directory itself stays.
        EraseRegularFiles(real);
        msg.SetFileAttach(false);
    }
    msg.RewriteHeader();
}

}  // namespace orv
