/*
 * Locks and unlocks byte ranges with open-file-description locks, which belong to the open file
 * and not to the process. LockFdRange repeats the non-blocking LockCall until it succeeds, fails
 * for another reason or runs out of time; UnlockFdRange calls it once.
 */
#include "platform/locks.h"

#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <thread>
#include <unistd.h>

#include "platform/fileerrors.h"
#include "platform/files.h"

namespace orv::platform {

std::atomic<int32_t> LockRequestTimeoutMs{1000};

namespace {

// How often a held range is tried again within one request.
constexpr auto kPollInterval = std::chrono::milliseconds(5);

int32_t LockCall(int fd, short type, int64_t offset, int64_t length) {
    struct flock fl {};
    fl.l_type = type;
    fl.l_whence = SEEK_SET;
    fl.l_start = off_t(offset);
    fl.l_len = off_t(length);
    fl.l_pid = 0;  // required for open-file-description locks
    if (::fcntl(fd, F_OFD_SETLK, &fl) == 0) return kFileOk;
    int err = errno;
    if (err == EAGAIN || err == EACCES) return kErrLockViolation;
    if (err == EINVAL || err == ENOLCK || err == EOPNOTSUPP) return kErrLockUnsupported;
    return FileErrorFromErrno(err);
}

}  // namespace

int32_t LockFdRange(int fd, int64_t offset, int64_t length) {
    if (fd < 0) return kErrInvalidHandle;
    // fcntl takes a length of 0 to mean up to the end of the file, so an empty range must not
    // reach it.
    if (length <= 0 || offset < 0) return kFileOk;
    FsFaultRule fault;
    if (TakeFsFaultFd(FsFaultKind::kLockHeld, fd, fault)) return kErrLockViolation;
    if (TakeFsFaultFd(FsFaultKind::kLockUnsupported, fd, fault)) return kErrLockUnsupported;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(LockRequestTimeoutMs.load());
    for (;;) {
        int32_t rc = LockCall(fd, F_WRLCK, offset, length);
        if (rc != kErrLockViolation) return rc;
        auto now = std::chrono::steady_clock::now();
        // The time is tested after an attempt, so a timeout of 0 still makes one try.
        if (now >= deadline) return kErrLockViolation;
        auto left = deadline - now;
        // The last sleep is cut to the time left, so the wait does not overshoot by a full
        // interval.
        std::this_thread::sleep_for(left < kPollInterval ? left : kPollInterval);
    }
}

int32_t UnlockFdRange(int fd, int64_t offset, int64_t length) {
    if (fd < 0) return kErrInvalidHandle;
    if (length <= 0 || offset < 0) return kFileOk;
    return LockCall(fd, F_UNLCK, offset, length);
}

}  // namespace orv::platform
