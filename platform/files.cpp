/*
 * Wraps Linux file calls; those returning int32_t report a file error number, translated with
 * FileErrorForPath for paths and FileErrorFromErrno for descriptors. Opening, reading, writing,
 * closing and the replacing rename first ask a mutex-guarded list of fault rules whether to fail
 * or be cut short. An atomic count of the rules spares them the lock while the list is empty.
 * Rules match on paths, so calls that hold only a descriptor look its path up through /proc. Both
 * ways of writing get their byte limit from WriteFaultLimit.
 */
#include "platform/files.h"

#include <csignal>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <fcntl.h>
#include <mutex>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>
#include <vector>

#include "platform/fileerrors.h"
#include "platform/paths.h"

namespace orv::platform {

// ---------------------------------------------------------------------------
// Fault injection registry.

namespace {

struct FaultEntry {
    int id;
    FsFaultRule rule;
};

std::mutex gFaultMutex;
std::vector<FaultEntry> gFaults;
// Mirrors gFaults.size(). It is stored under the mutex but read without it. A rule whose count has
// run down to 0 stays in the list and is still counted until it is removed.
std::atomic<int> gFaultCount{0};
// Guarded by gFaultMutex. Clearing the rules does not reset it, so an old id cannot remove a newer
// rule.
int gNextFaultId = 1;

// The kernel gives the path the descriptor refers to now, so a file renamed since it was opened
// matches under its new name. On failure the result is empty, which only a rule with an empty
// pathContains matches.
std::string PathOfFd(int fd) {
    char link[64];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    char buf[PATH_MAX];
    ssize_t n = ::readlink(link, buf, sizeof buf - 1);
    if (n < 0) return "";
    // readlink writes no terminating zero, so the length must come from n.
    return std::string(buf, std::size_t(n));
}

}  // namespace

int AddFsFault(const FsFaultRule& rule) {
    std::lock_guard<std::mutex> lock(gFaultMutex);
    int id = gNextFaultId++;
    gFaults.push_back({id, rule});
    gFaultCount.store(int(gFaults.size()));
    return id;
}

void RemoveFsFault(int id) {
    std::lock_guard<std::mutex> lock(gFaultMutex);
    for (auto it = gFaults.begin(); it != gFaults.end(); ++it) {
        if (it->id == id) {
            gFaults.erase(it);
            break;
        }
    }
    gFaultCount.store(int(gFaults.size()));
}

void ClearFsFaults() {
    std::lock_guard<std::mutex> lock(gFaultMutex);
    gFaults.clear();
    gFaultCount.store(0);
}

// The rule added first wins among those that match. With skip 2 and count 1, two matching calls
// pass, the third fires and later ones pass again. A rule that is still skipping does not end the
// search, so a later rule can fire in the same call.
bool TakeFsFaultPath(FsFaultKind kind, const std::string& hostPath, FsFaultRule& out) {
    if (gFaultCount.load(std::memory_order_relaxed) == 0) return false;
    std::lock_guard<std::mutex> lock(gFaultMutex);
    for (auto& f : gFaults) {
        if (f.rule.kind != kind || f.rule.count == 0) continue;
        if (!f.rule.pathContains.empty() && hostPath.find(f.rule.pathContains) == std::string::npos) continue;
        if (f.rule.skip > 0) {
            --f.rule.skip;
            continue;
        }
        // A negative count is left alone, which makes the rule fire without end. The copy is taken
        // after the decrement, so out.count holds the uses that remain.
        if (f.rule.count > 0) --f.rule.count;
        out = f.rule;
        return true;
    }
    return false;
}

bool TakeFsFaultFd(FsFaultKind kind, int fd, FsFaultRule& out) {
    // Tested here as well as in TakeFsFaultPath, so that ordinary reads and writes do not pay for
    // the readlink in PathOfFd.
    if (gFaultCount.load(std::memory_order_relaxed) == 0) return false;
    return TakeFsFaultPath(kind, PathOfFd(fd), out);
}

// ---------------------------------------------------------------------------

int OpenFlagsForMode(int32_t mode) {
    // Only the low nibble counts: 0x42 gives 2 and so O_RDWR, as does every nibble above 1.
    switch (mode & 0x0F) {
        case 0: return O_RDONLY;
        case 1: return O_WRONLY;
        default: return O_RDWR;
    }
}

int32_t OpenHostFile(const std::string& hostPath, int32_t mode, OpenAction action, int& fd, unsigned permissions) {
    // Set before the first return, so each failure leaves the caller with -1 and not a stale
    // descriptor.
    fd = -1;
    FsFaultRule fault;
    if (TakeFsFaultPath(FsFaultKind::kOpenError, hostPath, fault)) return fault.code;
    if (hostPath.empty()) return kErrFileNotFound;
    int flags = OpenFlagsForMode(mode) | O_CLOEXEC;
    switch (action) {
        case OpenAction::kOpenExisting: break;
        case OpenAction::kCreateTruncate: flags |= O_CREAT | O_TRUNC; break;
        case OpenAction::kCreateNew: flags |= O_CREAT | O_EXCL; break;
        case OpenAction::kOpenOrCreate: flags |= O_CREAT; break;
    }
    // Truncating needs write access; a read-only create gets read/write.
    if ((flags & O_TRUNC) && (flags & O_ACCMODE) == O_RDONLY) flags = (flags & ~O_ACCMODE) | O_RDWR;
    int f;
    do {
        f = ::open(hostPath.c_str(), flags, static_cast<mode_t>(permissions));
    } while (f < 0 && errno == EINTR);
    if (f < 0) return FileErrorForPath(errno, hostPath);
    struct stat st {};
    // Linux lets a directory be opened read only, so it has to be turned away after the open. The
    // error is the one the table gives for EISDIR, which an open for writing would meet.
    if (::fstat(f, &st) == 0 && S_ISDIR(st.st_mode)) {
        ::close(f);
        return kErrAccessDenied;
    }
    fd = f;
    return kFileOk;
}

// Keeps reading until n bytes are in or the file ends, so a done below n with kFileOk normally
// means end of file. An error after some bytes have arrived also returns kFileOk with the partial
// count; an error is reported only when nothing was read.
int32_t ReadFd(int fd, void* buf, std::size_t n, std::size_t& done) {
    done = 0;
    FsFaultRule fault;
    if (TakeFsFaultFd(FsFaultKind::kReadError, fd, fault)) return fault.code;
    auto* p = static_cast<char*>(buf);
    while (done < n) {
        ssize_t r = ::read(fd, p + done, n - done);
        if (r < 0) {
            if (errno == EINTR) continue;
            return done > 0 ? kFileOk : FileErrorFromErrno(errno);
        }
        if (r == 0) break;
        done += std::size_t(r);
    }
    return kFileOk;
}

// The injected faults of a write of n bytes: how many bytes it may take,
// and whether it then fails as a full disk. A kill fault ends the process
// before anything is written.
static std::size_t WriteFaultLimit(int fd, std::size_t n, bool& failAfter) {
    std::size_t limit = n;
    failAfter = false;
    FsFaultRule fault;
    // SIGKILL cannot be caught or ignored, so the process ends here with none of this write's
    // bytes written.
    if (TakeFsFaultFd(FsFaultKind::kKilled, fd, fault)) ::raise(SIGKILL);
    // When a short-write rule fires, the disk-full rules are not asked and keep their skip and
    // count.
    if (TakeFsFaultFd(FsFaultKind::kShortWrite, fd, fault)) {
        if (fault.bytes < limit) limit = fault.bytes;
    } else if (TakeFsFaultFd(FsFaultKind::kDiskFull, fd, fault)) {
        // With bytes at 100, a write of 512 puts out 100 bytes and then fails, while a write of 50
        // succeeds in full. The rule's use is spent in both cases.
        if (fault.bytes < limit) {
            limit = fault.bytes;
            failAfter = true;
        }
    }
    return limit;
}

// done is kept up to date on failure too: a disk-full fault after 100 bytes returns kErrDiskFull
// with done at 100.
int32_t WriteFd(int fd, const void* buf, std::size_t n, std::size_t& done) {
    done = 0;
    bool failAfter = false;
    const std::size_t limit = WriteFaultLimit(fd, n, failAfter);
    auto* p = static_cast<const char*>(buf);
    while (done < limit) {
        ssize_t w = ::write(fd, p + done, limit - done);
        if (w < 0) {
            if (errno == EINTR) continue;
            return FileErrorFromErrno(errno);
        }
        if (w == 0) break;
        done += std::size_t(w);
    }
    if (failAfter) return kErrDiskFull;
    return kFileOk;
}

int32_t WriteAllFd(int fd, const void* buf, std::size_t n) {
    std::size_t done = 0;
    int32_t rc = WriteFd(fd, buf, n, done);
    if (rc != 0) return rc;
    // WriteFd reports success for a write that stopped early, so the count must be compared here
    // to turn it into an error.
    return done == n ? kFileOk : kErrWriteFault;
}

int32_t ReadAtFd(int fd, int64_t offset, void* buf, std::size_t n, std::size_t& done) {
    done = 0;
    FsFaultRule fault;
    if (TakeFsFaultFd(FsFaultKind::kReadError, fd, fault)) return fault.code;
    auto* p = static_cast<char*>(buf);
    while (done < n) {
        // The position is worked out anew from done on each turn: after 100 bytes read at offset
        // 1000, the next call starts at 1100.
        ssize_t r = ::pread(fd, p + done, n - done, off_t(offset + int64_t(done)));
        if (r < 0) {
            if (errno == EINTR) continue;
            return done > 0 ? kFileOk : FileErrorFromErrno(errno);
        }
        if (r == 0) break;
        done += std::size_t(r);
    }
    return kFileOk;
}

int32_t WriteAllAtFd(int fd, int64_t offset, const void* buf, std::size_t n) {
    bool failAfter = false;
    const std::size_t limit = WriteFaultLimit(fd, n, failAfter);
    auto* p = static_cast<const char*>(buf);
    std::size_t done = 0;
    while (done < limit) {
        ssize_t w = ::pwrite(fd, p + done, limit - done, off_t(offset + int64_t(done)));
        if (w < 0) {
            if (errno == EINTR) continue;
            return FileErrorFromErrno(errno);
        }
        if (w == 0) break;
        done += std::size_t(w);
    }
    if (failAfter) return kErrDiskFull;
    // A short-write fault ends here, because its limit is below n but failAfter is not set.
    return done == n ? kFileOk : kErrWriteFault;
}

int32_t SeekFd(int fd, int64_t offset, int whence, int64_t& newPos) {
    off_t r = ::lseek(fd, off_t(offset), whence);
    if (r < 0) {
        newPos = 0;
        return FileErrorFromErrno(errno);
    }
    newPos = int64_t(r);
    return kFileOk;
}

int32_t CloseFd(int fd) {
    FsFaultRule fault;
    // Taken before the close, since the path can be looked up only while the descriptor is open.
    // The descriptor is closed even when the fault then decides the result.
    bool faulted = TakeFsFaultFd(FsFaultKind::kCloseError, fd, fault);
    int r = ::close(fd);
    if (faulted) return fault.code;
    // After EINTR the descriptor is gone on Linux; never close it twice.
    if (r < 0 && errno != EINTR) return FileErrorFromErrno(errno);
    return kFileOk;
}

int32_t SyncFd(int fd) { return ::fsync(fd) == 0 ? kFileOk : FileErrorFromErrno(errno); }

int32_t FileLengthFd(int fd, int64_t& length) {
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        length = 0;
        return FileErrorFromErrno(errno);
    }
    length = int64_t(st.st_size);
    return kFileOk;
}

int32_t TruncateFd(int fd, int64_t length) {
    return ::ftruncate(fd, off_t(length)) == 0 ? kFileOk : FileErrorFromErrno(errno);
}

int32_t GetMTimeFd(int fd, int64_t& mtime) {
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        mtime = 0;
        return FileErrorFromErrno(errno);
    }
    mtime = int64_t(st.st_mtim.tv_sec);
    return kFileOk;
}

int32_t SetMTimeFd(int fd, int64_t mtime) {
    struct timespec ts[2];
    ts[0].tv_sec = 0;
    // Leaves the access time as it is; tv_sec of this entry is then ignored. The modification time
    // is set to whole seconds, with its nanoseconds at zero.
    ts[0].tv_nsec = UTIME_OMIT;
    ts[1].tv_sec = time_t(mtime);
    ts[1].tv_nsec = 0;
    return ::futimens(fd, ts) == 0 ? kFileOk : FileErrorFromErrno(errno);
}

int32_t SetMTimeHost(const std::string& hostPath, int64_t mtime) {
    struct timespec ts[2];
    ts[0].tv_sec = 0;
    ts[0].tv_nsec = UTIME_OMIT;
    ts[1].tv_sec = time_t(mtime);
    ts[1].tv_nsec = 0;
    return ::utimensat(AT_FDCWD, hostPath.c_str(), ts, 0) == 0 ? kFileOk : FileErrorForPath(errno, hostPath);
}

int32_t DeleteHostFile(const std::string& hostPath) {
    if (::unlink(hostPath.c_str()) == 0) return kFileOk;
    return FileErrorForPath(errno, hostPath);
}

int32_t MoveHostFile(const std::string& from, const std::string& to) {
    // The flag makes the kernel test for the target and rename in one step, so a target that
    // appears at the last moment is not overwritten. An existing target fails with EEXIST.
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return kFileOk;
    int err = errno;
    if (err != EINVAL && err != ENOSYS) return FileErrorForPath(err, err == ENOENT ? from : to);
    // The file system cannot refuse a replace by itself: link and unlink, or
    // test for the target first where links are not supported either.
    if (::link(from.c_str(), to.c_str()) == 0) {
        ::unlink(from.c_str());
        return kFileOk;
    }
    err = errno;
    // These errors settle the matter. Others, such as EPERM from a file system without hard links,
    // go on to the test and plain rename below.
    if (err == EEXIST || err == ENOENT || err == EXDEV) return FileErrorForPath(err, err == ENOENT ? from : to);
    struct stat st {};
    // lstat does not follow links, so a symbolic link that points nowhere still counts as an
    // existing target.
    if (::lstat(to.c_str(), &st) == 0) return kErrAccessDenied;
    if (::rename(from.c_str(), to.c_str()) == 0) return kFileOk;
    return FileErrorForPath(errno, from);
}

int32_t MakeHostDir(const std::string& hostPath) {
    if (::mkdir(hostPath.c_str(), 0777) == 0) return kFileOk;
    return FileErrorForPath(errno, hostPath);
}

int32_t RemoveHostDir(const std::string& hostPath) {
    if (::rmdir(hostPath.c_str()) == 0) return kFileOk;
    return FileErrorForPath(errno, hostPath);
}

HostStat StatHost(const std::string& hostPath) {
    HostStat hs;
    struct stat st {};
    // Every failure, not just a missing file, gives the default HostStat with exists false and the
    // numbers at 0. stat follows symbolic links, so the values describe the file a link leads to.
    if (hostPath.empty() || ::stat(hostPath.c_str(), &st) != 0) return hs;
    hs.exists = true;
    hs.isDir = S_ISDIR(st.st_mode);
    hs.size = int64_t(st.st_size);
    hs.mtime = int64_t(st.st_mtim.tv_sec);
    hs.mtimeNs = int64_t(st.st_mtim.tv_nsec);
    hs.device = uint64_t(st.st_dev);
    hs.inode = uint64_t(st.st_ino);
    return hs;
}

HostStat StatFd(int fd) {
    HostStat hs;
    struct stat st {};
    if (fd < 0 || ::fstat(fd, &st) != 0) return hs;
    hs.exists = true;
    hs.isDir = S_ISDIR(st.st_mode);
    hs.size = int64_t(st.st_size);
    hs.mtime = int64_t(st.st_mtim.tv_sec);
    hs.mtimeNs = int64_t(st.st_mtim.tv_nsec);
    hs.device = uint64_t(st.st_dev);
    hs.inode = uint64_t(st.st_ino);
    return hs;
}

int32_t ReplaceHostFile(const std::string& from, const std::string& to) {
    FsFaultRule fault;
    // The rule is matched against the target's path, not the path of the file being renamed.
    if (TakeFsFaultPath(FsFaultKind::kRenameError, to, fault)) return fault.code;
    if (::rename(from.c_str(), to.c_str()) == 0) return kFileOk;
    return FileErrorForPath(errno, from);
}

int32_t LinkHostFile(const std::string& from, const std::string& to) {
    if (::link(from.c_str(), to.c_str()) == 0) return kFileOk;
    return FileErrorForPath(errno, errno == EEXIST ? to : from);
}

int64_t DiskFreeHost(const std::string& hostPath) {
    struct statvfs sv {};
    if (::statvfs(hostPath.empty() ? "." : hostPath.c_str(), &sv) != 0) return -1;
    // f_bavail counts the blocks open to unprivileged users, in units of f_frsize: 1000 blocks of
    // 4096 bytes give 4096000.
    return int64_t(sv.f_bavail) * int64_t(sv.f_frsize);
}

std::string CurrentHostDir() {
    char buf[PATH_MAX];
    if (!::getcwd(buf, sizeof buf)) return "";
    return buf;
}

std::string ExecutableHostDir() {
    char buf[PATH_MAX];
    ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
    // Without a readable /proc link the working directory stands in for the program's directory.
    if (n <= 0) return CurrentHostDir();
    std::string p(buf, std::size_t(n));
    return HostDirOf(p);
}

}  // namespace orv::platform
