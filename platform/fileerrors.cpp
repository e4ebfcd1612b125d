/*
 * Turns errno values into file error numbers by searching one table, with access denied for a
 * value the table lacks. The path variant starts from that result and looks at the file system
 * only for ENOENT and ENOTDIR, to tell a missing file from a missing directory.
 */
#include "platform/fileerrors.h"

#include <cerrno>
#include <string>
#include <sys/stat.h>

namespace orv::platform {

namespace {

struct ErrnoRow {
    int err;
    int32_t code;
};

// The one translation of errno values to file error numbers.
constexpr ErrnoRow kErrnoTable[] = {
    {0, kFileOk},
    {ENOENT, kErrFileNotFound},
    {ENOTDIR, kErrPathNotFound},
    {ENAMETOOLONG, kErrInvalidName},
    {ELOOP, kErrPathNotFound},
    {EMFILE, kErrTooManyOpenFiles},
    {ENFILE, kErrTooManyOpenFiles},
    {EACCES, kErrAccessDenied},
    {EPERM, kErrAccessDenied},
    {EROFS, kErrAccessDenied},
    {EISDIR, kErrAccessDenied},
    {ETXTBSY, kErrSharingViolation},
    {EBUSY, kErrSharingViolation},
    {EAGAIN, kErrLockViolation},
    {EDEADLK, kErrLockViolation},
    {ENOLCK, kErrLockUnsupported},
    {EBADF, kErrInvalidHandle},
    {ENOMEM, kErrNoBuffer},
    {EXDEV, kErrNotSameDevice},
    {EEXIST, kErrFileExists},
    {ENOTEMPTY, kErrAccessDenied},
    {EINVAL, kErrInvalidParameter},
    {ENOSPC, kErrDiskFull},
    {EDQUOT, kErrDiskFull},
    {EFBIG, kErrDiskFull},
    {EIO, kErrWriteFault},
};

}  // namespace

int32_t FileErrorFromErrno(int err) {
    for (const auto& row : kErrnoTable)
        if (row.err == err) return row.code;
    return kErrAccessDenied;
}

int32_t FileErrorForPath(int err, std::string_view hostPath) {
    int32_t code = FileErrorFromErrno(err);
    if (err != ENOENT && err != ENOTDIR) return code;
    std::string path(hostPath);
    auto slash = path.find_last_of('/');
    // With no slash the parent is the working directory, and with the last slash in first place it
    // is the root, so neither needs a look. For /a/b/c.dat the test below is made on /a/b.
    if (slash == std::string::npos || slash == 0) return kErrFileNotFound;
    struct stat st {};
    std::string dir = path.substr(0, slash);
    if (::stat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return kErrFileNotFound;
    return kErrPathNotFound;
}

}  // namespace orv::platform
