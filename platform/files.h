// Plain file calls on descriptors, reporting file error numbers.
//
// The only code that opens, reads and writes files for the file layer. Every
// call returns 0 or a file error number (fileerrors.h). Share modes have no
// meaning on Linux and are ignored. The calls consult the file-system fault
// injector (fsfault hooks below) so tests can make a write short, a disk
// full or a file locked by someone else.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace orv::platform {

enum class OpenAction {
    kOpenExisting,      // fail when the file does not exist
    kCreateTruncate,    // create when new, truncate when it exists
    kCreateNew,         // fail with kErrFileExists when it exists (O_EXCL)
    kOpenOrCreate,      // open, create when new, never truncate
};

// Access is the low nibble of an open mode: 0 read only, 1 write only,
// 2 read/write. The sharing nibble is ignored.
int OpenFlagsForMode(int32_t mode);

// Opens hostPath (already translated, see paths.h). On success fd >= 0.
// `permissions`: the mode bits of a file the call creates (before the umask).
int32_t OpenHostFile(const std::string& hostPath, int32_t mode, OpenAction action, int& fd,
                     unsigned permissions = 0666);

// One read / one write (retried only on EINTR). done = bytes transferred.
// A write that takes fewer bytes than asked returns 0 with done < n; the
// caller decides what a short write means.
int32_t ReadFd(int fd, void* buf, std::size_t n, std::size_t& done);
int32_t WriteFd(int fd, const void* buf, std::size_t n, std::size_t& done);
// Writes all n bytes or fails: a short write gives 101 (write fault), a full
// disk 112.
int32_t WriteAllFd(int fd, const void* buf, std::size_t n);
// The same at a file position, leaving the descriptor's own position alone
// (one system call where a seek and a read or write would take two).
int32_t ReadAtFd(int fd, int64_t offset, void* buf, std::size_t n, std::size_t& done);
int32_t WriteAllAtFd(int fd, int64_t offset, const void* buf, std::size_t n);

// whence: SEEK_SET, SEEK_CUR, SEEK_END.
int32_t SeekFd(int fd, int64_t offset, int whence, int64_t& newPos);
int32_t CloseFd(int fd);
int32_t SyncFd(int fd);
int32_t FileLengthFd(int fd, int64_t& length);
int32_t TruncateFd(int fd, int64_t length);

// Modification time in seconds since 1970 (UTC).
int32_t GetMTimeFd(int fd, int64_t& mtime);
int32_t SetMTimeFd(int fd, int64_t mtime);
int32_t SetMTimeHost(const std::string& hostPath, int64_t mtime);

int32_t DeleteHostFile(const std::string& hostPath);
// Moves a file; fails when the target exists (unlike rename()). A move
// across file systems gives kErrNotSameDevice.
int32_t MoveHostFile(const std::string& from, const std::string& to);
int32_t MakeHostDir(const std::string& hostPath);
int32_t RemoveHostDir(const std::string& hostPath);

struct HostStat {
    bool exists = false;
    bool isDir = false;
    int64_t size = 0;
    int64_t mtime = 0;
    int64_t mtimeNs = 0;  // the nanoseconds of the modification time
    uint64_t device = 0;
    uint64_t inode = 0;
};
HostStat StatHost(const std::string& hostPath);
// The same for an open descriptor.
HostStat StatFd(int fd);
// Renames `from` over `to`, replacing it in one step (both in one directory
// or file system): readers see the old file or the new one, never neither.
int32_t ReplaceHostFile(const std::string& from, const std::string& to);
// A second name for an existing file (a hard link); fails when `to` exists.
int32_t LinkHostFile(const std::string& from, const std::string& to);

// Free bytes of the file system holding hostPath; -1 on failure.
int64_t DiskFreeHost(const std::string& hostPath);
// The current working directory (Linux form, no trailing '/').
std::string CurrentHostDir();
// The directory of the running program (Linux form, no trailing '/').
std::string ExecutableHostDir();

// ---------------------------------------------------------------------------
// File-system fault injection (for tests). A rule applies to every file whose
// Linux path contains `pathContains` (empty: every file).
enum class FsFaultKind {
    kShortWrite,   // a write takes at most `bytes` bytes (then reports success)
    kDiskFull,     // a write takes at most `bytes` bytes, then fails ENOSPC
    kLockHeld,     // a lock request finds the range held by another process
    kLockUnsupported,  // a lock request finds no lock support on the file system
    kOpenError,    // an open fails with error `code`
    kReadError,    // a read fails with error `code`
    kCloseError,   // a close reports error `code` (the descriptor is closed)
    kRenameError,  // a replacing rename fails with error `code`
    kKilled,       // the process is killed (SIGKILL) at a write, before it writes
};

struct FsFaultRule {
    FsFaultKind kind = FsFaultKind::kShortWrite;
    std::string pathContains;
    std::size_t bytes = 0;
    int32_t code = 0;
    int count = -1;  // how often the rule fires; -1 = always
    int skip = 0;    // matching calls let through before the rule fires
};

// Adds a rule; returns an id for RemoveFsFault.
int AddFsFault(const FsFaultRule& rule);
void RemoveFsFault(int id);
void ClearFsFaults();

// Used by the platform calls: the rule of `kind` that applies to the file of
// descriptor fd (or hostPath), consuming one use. Returns false when none.
bool TakeFsFaultFd(FsFaultKind kind, int fd, FsFaultRule& out);
bool TakeFsFaultPath(FsFaultKind kind, const std::string& hostPath, FsFaultRule& out);

}  // namespace orv::platform
