/*
 * Turns DOS-style names into host paths and does whole-file work on them: tests, sizes, dates,
 * deletes, copies and moves. Both public copy functions and the cross-device branch of MoveFileObj
 * run through CopyThrough, which removes a partial destination itself. File contents are reached
 * through short-lived FileObj objects whose destructor closes them. The path-string functions only
 * edit text and never look at the disk; the file helpers use some of them to build masks and
 * directory names.
 */
#include "core/filehelpers.h"

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <vector>

#include "core/filehooks.h"
#include "core/filestamp.h"
#include "core/progstate.h"
#include "core/sharedfile.h"
#include "core/strings.h"
#include "platform/console.h"
#include "platform/dirsearch.h"
#include "platform/fileerrors.h"
#include "platform/files.h"
#include "platform/paths.h"

namespace orv {

namespace pf = orv::platform;

namespace {

// Entries the file helpers find: every file, no directories.
constexpr uint8_t kFileEntries =
    pf::kAttrReadOnly | pf::kAttrHidden | pf::kAttrSystem | pf::kAttrVolumeLabel | pf::kAttrArchive;

bool IsSep(char c) { return c == '\\' || c == '/'; }

std::string Cut255(std::string s) {
    if (s.size() > 255) s.resize(255);
    return s;
}

// Device and inode identify the file itself, so two spellings of a path or two hard links compare
// equal. A missing file equals nothing, which lets a new destination pass.
bool SameFile(const std::string& a, const std::string& b) {
    pf::HostStat sa = pf::StatHost(a), sb = pf::StatHost(b);
    return sa.exists && sb.exists && sa.device == sb.device && sa.inode == sb.inode;
}

// Copies Source to Dest in blocks of `block` bytes through two file
// objects. Any read or write failure removes the partial destination.
// `showErrors` shows the caller texts 53/54/55 through the copy-error hook.
bool CopyThrough(std::string_view source, std::string_view dest, bool copyDate, std::size_t block,
                 int32_t srcMode, int32_t dstMode, bool showErrors, bool exclusiveDest) {
    FileObj src(source);
    src.Mode = srcMode;
    // Record size 1 makes the counts below byte counts, so a short last block is kept: 2500 bytes
    // in 1024-byte blocks go as 1024, 1024 and 452.
    if (!src.Open(1)) {
        if (showErrors) ShowCopyError(53);
        return false;
    }
    if (SameFile(src.HostName(), pf::HostPath(dest))) {
        if (showErrors) ShowCopyError(54);
        return false;  // creating the destination would truncate the source
    }
    FileObj dst(dest);
    dst.Mode = dstMode;
    if (!(exclusiveDest ? dst.CreateNew(1) : dst.Create(1))) {
        if (showErrors) ShowCopyError(54);
        return false;
    }
    std::vector<uint8_t> buf(block);
    bool ok = true;
    for (;;) {
        int32_t got = src.BlkRead(buf.data(), int32_t(block));
        // Zero means either end of file or a failed read; LastIoError tells them apart, so a read
        // error does not pass for a complete copy.
        if (got == 0) {
            if (src.LastIoError != 0) ok = false;
            break;
        }
        int32_t put = dst.BlkWrite(buf.data(), got);
        if (put < got || dst.LastIoError != 0) {
            if (showErrors && !src.Eof()) ShowCopyError(55);
            ok = false;
            break;
        }
    }
    // The date goes on after the last write, because a later write would set it to the current
    // time again. Failing to carry it over does not fail the copy.
    if (ok && copyDate) {
        int64_t mtime = 0;
        if (pf::GetMTimeFd(src.Handle, mtime) == 0) pf::SetMTimeFd(dst.Handle, mtime);
    }
    src.Close();
    dst.Close();
    if (!ok) dst.Erase();
    return ok;
}

std::string AbsoluteHost(const std::string& host) {
    if (!host.empty() && host[0] == '/') return host;
    std::string cwd = pf::CurrentHostDir();
    return cwd == "/" ? "/" + host : cwd + "/" + host;
}

}  // namespace

// Files by name ----------------------------------------------------------------

bool FileExist(std::string_view Name) {
    if (Name.empty()) return false;
    // Trailing separators come off before the lookup, but a bare drive needs one: "C:\BBS\" is
    // tested as "C:\BBS", while "C:\" shrinks to "C:" and gets its backslash back to mean the
    // root.
    if (IsSep(Name.back())) {
        std::string dir(Name);
        while (dir.size() > 1 && IsSep(dir.back())) dir.pop_back();
        std::string host;
        if (dir.size() == 1 && IsSep(dir[0]))
            host = "/";
        else if (dir.size() == 2 && dir[1] == ':')
            host = pf::HostPathLiteral(dir + "\\");  // the drive's root
        else
            host = pf::HostPath(dir);
        if (host.empty()) host = "/";
        pf::HostStat st = pf::StatHost(host);
        return st.exists && st.isDir;
    }
    return !pf::FindEntries(Name, kFileEntries).empty();
}

int32_t SizeOfFile(std::string_view Name, int32_t RecSize) {
    FileObj F(Name);
    F.Mode = kModeReadDenyNone;
    if (!F.Open(RecSize)) return 0;
    return F.FileSize();
}

int32_t FileStampOf(std::string_view Name) {
    FileObj F(Name);
    F.Mode = kModeReadDenyNone;
    if (!F.Open(1)) return kMissingFileStamp;
    return F.GetFileTime();
}

std::string FileDateStr(std::string_view Name) {
    // The date is the high word: 7 bits of years since 1980, 4 of month, 5 of day. The
    // missing-file stamp 0x219800 leaves 0x21, which is year 0, month 1, day 1, hence "01-01-80".
    uint32_t date = uint32_t(FileStampOf(Name)) >> 16;
    unsigned year = ((date >> 9) & 0x7F) + 1980, month = (date >> 5) & 0x0F, day = date & 0x1F;
    char buf[16];
    std::snprintf(buf, sizeof buf, "%02u-%02u-%02u", month % 100, day % 100, year % 100);
    return buf;
}

void TouchFile(std::string_view Name) {
    std::string host = pf::HostPath(Name);
    if (pf::StatHost(host).exists) pf::SetMTimeHost(host, int64_t(std::time(nullptr)));
}

bool EraseFile(std::string_view Name) {
    if (Name.empty()) return false;
    return pf::DeleteHostFile(pf::HostPath(Name)) == 0;
}

void EraseFiles(std::string_view Mask, bool RemoveDir) {
    std::string dir = DirPart(Mask);
    for (const auto& e : pf::FindEntries(Mask, kFileEntries)) {
        FileObj F(dir + e.name);
        F.Erase();
    }
    if (RemoveDir && !dir.empty()) pf::RemoveHostDir(pf::HostPath(NoBackslash(dir)));
}

int32_t CountFilesIn(std::string_view Dir) {
    return int32_t(pf::FindEntries(AddBackslash(Dir) + "*.*", kFileEntries).size());
}

bool CopyFileObj(std::string_view Source, std::string_view Dest, bool CopyDate) {
    return CopyThrough(Source, Dest, CopyDate, 1024, kModeReadDenyNone, kModeReadWriteDenyNone, false, false);
}

bool CopyFileBlocks(std::string_view Source, std::string_view Dest, bool CopyDate, bool ShowErrors) {
    return CopyThrough(Source, Dest, CopyDate, 32768, kModeReadDenyNone, kModeWriteDenyNone, ShowErrors, false);
}

// F is closed before anything moves, so it must be reopened afterwards, even on failure. A plain
// move is tried first, and only the not-same-device error leads to the copy; other errors leave
// the source alone.
bool MoveFileObj(FileObj& F, std::string_view NewName) {
    std::string oldName = F.Name;
    F.Close();
    std::string from = AbsoluteHost(pf::HostPath(oldName));
    std::string to = AbsoluteHost(pf::HostPath(NewName));
    bool ok = false;
    if (!oldName.empty() && !NewName.empty()) {
        int32_t rc = pf::MoveHostFile(from, to);
        if (rc == 0) {
            ok = true;
        } else if (rc == pf::kErrNotSameDevice && !pf::StatHost(to).exists) {
            // Another file system: copy beside the target under a name of
            // its own, check the copy is whole, put it in place, and only
            // then erase the source.
            pf::HostStat src = pf::StatHost(from);
            // A temporary file in the target's directory is on the target's file system, so the
            // last step can be a plain move and the target name never shows a half-written file.
            std::string dir = pf::HostDirOf(to);
            std::string temp = UniqueTempName(dir.empty() ? "." : dir);
            std::string tempHost = pf::HostPathLiteral(temp);
            // If this copy fails, CopyThrough has already removed what it wrote. The exclusive
            // create keeps it from overwriting another file that has taken the temporary name.
            if (src.exists && CopyThrough(from, tempHost, true, 1024, kModeReadDenyNone,
                                          kModeReadWriteDenyNone, false, true)) {
                FileObj check(tempHost);
                check.Mode = kModeReadWriteDenyNone;
                bool whole = false;
                if (check.Open(1)) {
                    whole = check.FileSize() == src.size;
                    // Syncing here, before the source is deleted, keeps one stored copy if the
                    // system stops in between.
                    if (whole) check.Flush();
                    check.Close();
                }
                if (whole && pf::MoveHostFile(tempHost, to) == 0) {
                    ok = true;
                    pf::DeleteHostFile(from);
                } else {
                    pf::DeleteHostFile(tempHost);
                }
            }
        }
    }
    F.Assign(ok ? std::string(NewName) : oldName);
    return ok;
}

void MoveFile(std::string_view OldName, std::string_view NewName) {
    FileObj F(OldName);
    MoveFileObj(F, NewName);
}

bool MoveFileVar(FileObj& F, std::string_view NewName) { return MoveFileObj(F, NewName); }

bool RewriteUntyped(FileObj& F, int32_t RecSize) { return F.Create(RecSize); }

bool ResetUntyped(FileObj& F, int32_t RecSize) { return F.Open(RecSize); }

int32_t ByteFileSize(FileObj& F) {
    int64_t length = 0;
    if (!F.IsOpen || pf::FileLengthFd(F.Handle, length) != 0) return 0;
    return length > INT32_MAX ? INT32_MAX : int32_t(length);
}

void ByteSeek(FileObj& F, int32_t Pos) {
    int64_t ignored = 0;
    if (F.IsOpen) pf::SeekFd(F.Handle, Pos, SEEK_SET, ignored);
}

bool MatchWildcard(std::string_view Mask, std::string_view Name) {
    std::string mask = UpperStr(TrimStr(Mask));
    std::string name = UpperStr(TrimStr(Name));
    if (mask == "*" || mask == "*.*") return true;
    if (mask == name) return true;
    if (mask.find_first_of("*?") == std::string::npos) return false;
    // A closing star after a name part covers the extension too: "FILE*" becomes "FILE*.*", while
    // "FILE.*" stays as it is.
    if (!mask.empty() && mask.back() == '*' && (mask.size() < 2 || mask[mask.size() - 2] != '.')) mask += ".*";

    // 1-based walk over the mask (i) and the name (j).
    std::size_t i = 1, j = 1;
    const std::size_t ml = mask.size(), nl = name.size();
    auto M = [&](std::size_t k) { return mask[k - 1]; };
    auto N = [&](std::size_t k) { return name[k - 1]; };
    // The walk never backtracks. With "FILE*.*" and "FILE.TXT", the first star meets the dot and
    // takes nothing, the dots match, and the second star moves j to the final T; i then passes the
    // end of the mask with j at nl, which is a match.
    for (;;) {
        if (i > ml) return j >= nl || N(j) == ' ';
        if (j > nl) return false;
        if (M(i) == N(j) || M(i) == '?') {
            ++i;
            ++j;
        } else if (M(i) == '*') {
            while (j <= nl && N(j) != '.' && j < nl) ++j;
            ++i;
        } else {
            return false;
        }
    }
}

int64_t DiskFreeOf(char Drive) {
    char d = char(std::toupper(static_cast<unsigned char>(Drive)));
    if (d >= 'A' && d <= 'Z') {
        std::string root = std::string(1, d) + ":\\";
        return pf::DiskFreeHost(pf::HostPathLiteral(root).empty() ? "/" : pf::HostPathLiteral(root));
    }
    return pf::DiskFreeHost(".");
}

std::string CurrentDir() { return pf::CurrentHostDir(); }

std::string GetStartupDir() { return ProgramStartDir(); }

std::string GetSystemDir() {
    // A variable that is set but empty counts as unset, so an empty ORVANE still lets RA decide.
    if (const char* v = std::getenv("ORVANE"); v && *v) return v;
    if (const char* v = std::getenv("RA"); v && *v) return v;
    return "";
}

std::string GetVolumeLabel(char) { return ""; }

bool ShiftKeyDown(uint8_t Mask) {
    // Of the PC shift-state bits only Scroll Lock (bit 4) is known to the
    // console layer; a terminal reports no shift, control or alt state.
    uint8_t state = pf::Console::Instance().ScrollLock() ? kShiftScrollLock : 0;
    return (Mask & state) != 0;
}

// Path strings -----------------------------------------------------------------

std::string AddBackslash(std::string_view S) {
    // A colon is left alone because "C:" means the drive's current directory and "C:\" its root.
    // An empty string becomes "\".
    std::string s(S);
    if (s.empty() || (s.back() != '\\' && s.back() != ':')) s += '\\';
    return Cut255(s);
}

std::string WithBackslash(std::string_view S) {
    std::string s(S);
    if (s.empty() || s.back() != '\\') s += '\\';
    return Cut255(s);
}

void ForceBackslash(std::string& S) {
    if (!S.empty() && S.back() != '\\' && S.size() < 255) S += '\\';
}

std::string AddDirSeparator(std::string_view S) {
    std::string s(S);
    if (!s.empty() && s.back() != '\\' && s.back() != '/' && s.back() != ':') s += '\\';
    return Cut255(s);
}

std::string NoBackslash(std::string_view S) {
    // Stripping stops at one character, so "\" survives, but "C:\" becomes "C:".
    std::string s(S);
    while (s.size() > 1 && s.back() == '\\') s.pop_back();
    return s;
}

std::string DirPart(std::string_view S) {
    // The cut falls just after the last separator or colon, here and in FileNamePart, so the two
    // results joined give S again: "C:A.TXT" splits into "C:" and "A.TXT".
    auto p = S.find_last_of("\\/:");
    if (p == std::string_view::npos) return "";
    return std::string(S.substr(0, p + 1));
}

std::string FileNamePart(std::string_view S) {
    auto p = S.find_last_of("\\/:");
    if (p == std::string_view::npos) return std::string(S);
    return std::string(S.substr(p + 1));
}

std::string FileExtOf(std::string_view S) {
    // Searching the name part only keeps a dot in a directory from counting: "C:\BBS.OLD\README"
    // has no extension.
    std::string name = FileNamePart(S);
    auto dot = name.find_last_of('.');
    if (dot == std::string::npos) return "";
    return name.substr(dot + 1);
}

std::string StripExt(std::string_view S) {
    std::string name = FileNamePart(S);
    auto dot = name.find_last_of('.');
    if (dot == std::string::npos) return std::string(S);
    // The full path is shortened by the length of the dot and extension: for "C:\FILES\A.TXT",
    // name size 5 less dot position 1 takes off 4 characters.
    return std::string(S.substr(0, S.size() - (name.size() - dot)));
}

std::string RdxFileName(std::string_view S) { return Cut255(StripExt(S) + ".rdx"); }

bool IsFtpPath(std::string_view S) {
    return S.size() >= 6 && UpperStrAscii(S.substr(0, 6)) == "FTP://";
}

}  // namespace orv
