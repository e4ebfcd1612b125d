// The message bases' file handle over the platform file calls.
#include "boarddata/msgbase_file.h"

#include <cstdio>

#include "core/sharedfile.h"
#include "platform/fileerrors.h"
#include "platform/files.h"
#include "platform/locks.h"
#include "platform/paths.h"
#include "platform/threads.h"

namespace orv {

namespace {
// Gives the message bases one descriptor at a time, with each operation passed on to the platform
// layer and errors handed back as its numbers, 0 meaning success. Names reach Open in DOS style,
// go through ToHost once and end in OpenHost, the one place that stores a descriptor. The I/O,
// size, sync and lock calls test that descriptor first and answer with the invalid-handle error
// while nothing is open. Offsets are passed with each read or write, so callers share no file
// position.
platform::OpenAction ActionOf(MsgBaseFile::Mode m) {
    switch (m) {
        case MsgBaseFile::Mode::kOpenExisting: return platform::OpenAction::kOpenExisting;
        case MsgBaseFile::Mode::kCreateTruncate: return platform::OpenAction::kCreateTruncate;
        case MsgBaseFile::Mode::kCreateNew: return platform::OpenAction::kCreateNew;
        case MsgBaseFile::Mode::kOpenOrCreate: return platform::OpenAction::kOpenOrCreate;
    }
    return platform::OpenAction::kOpenExisting;
}
}  // namespace

std::string MsgBaseFile::ToHost(std::string_view dosName) { return platform::HostPath(dosName); }

// A directory of that name counts as absent.
bool MsgBaseFile::Exists(std::string_view dosName) {
    auto st = platform::StatHost(ToHost(dosName));
    return st.exists && !st.isDir;
}

int32_t MsgBaseFile::Remove(const std::string& hostPath) { return platform::DeleteHostFile(hostPath); }

void MsgBaseFile::MakeDirsFor(std::string_view dosName) {
    std::string s(dosName);
    auto p = s.find_last_of("\\/");
    // A bare file name has no directory to make, and a separator at position 0 leaves only the
    // root. Otherwise the part up to and including the last separator is passed on: "MSG\NET\A"
    // gives "MSG\NET\".
    if (p == std::string::npos || p == 0) return;
    MakeDirPath(s.substr(0, p + 1));
}

int32_t MsgBaseFile::Open(std::string_view dosName, Mode mode) { return OpenHost(ToHost(dosName), mode); }

int32_t MsgBaseFile::OpenHost(const std::string& hostPath, Mode mode) {
    // The old file is closed before the new one is tried, so after a failed open the object holds
    // no file at all.
    Close();
    int fd = -1;
    int32_t rc = platform::OpenHostFile(hostPath, kModeReadWriteDenyNone, ActionOf(mode), fd);
    if (rc != 0) return rc;
    fd_ = fd;
    host_ = hostPath;
    return 0;
}

int32_t MsgBaseFile::CreateUniqueIn(std::string_view dir, std::string& host) {
    // Starting with the "exists" error lets the loop begin. A taken name brings another attempt,
    // up to 20; success or a different error ends it at once.
    int32_t rc = platform::kErrFileExists;
    for (int attempt = 0; attempt < 20 && rc == platform::kErrFileExists; ++attempt) {
        host = ToHost(UniqueTempName(dir.empty() ? std::string_view(".") : dir));
        rc = OpenHost(host, Mode::kCreateNew);
    }
    return rc;
}

int32_t MsgBaseFile::Close() {
    if (fd_ < 0) return 0;
    int32_t rc = platform::CloseFd(fd_);
    // Clearing the descriptor even when the close reports an error keeps a second Close, or the
    // destructor, from closing a number that may belong to another file by then.
    fd_ = -1;
    return rc;
}

int32_t MsgBaseFile::ReadAt(int64_t offset, void* buf, std::size_t n, std::size_t& got) {
    got = 0;
    if (fd_ < 0) return platform::kErrInvalidHandle;
    if (offset < 0) return platform::kErrInvalidParameter;
    return platform::ReadAtFd(fd_, offset, buf, n, got);
}

int32_t MsgBaseFile::WriteAt(int64_t offset, const void* buf, std::size_t n) {
    if (fd_ < 0) return platform::kErrInvalidHandle;
    if (offset < 0) return platform::kErrInvalidParameter;
    if (n == 0) return 0;
    return platform::WriteAllAtFd(fd_, offset, buf, n);
}

int32_t MsgBaseFile::Size(int64_t& size) {
    size = 0;
    if (fd_ < 0) return platform::kErrInvalidHandle;
    return platform::FileLengthFd(fd_, size);
}

int32_t MsgBaseFile::Truncate(int64_t size) {
    if (fd_ < 0) return platform::kErrInvalidHandle;
    return platform::TruncateFd(fd_, size);
}

int32_t MsgBaseFile::Sync() {
    if (fd_ < 0) return platform::kErrInvalidHandle;
    return platform::SyncFd(fd_);
}

int32_t MsgBaseFile::Lock(int64_t offset, int64_t length) {
    if (fd_ < 0) return platform::kErrInvalidHandle;
    return LockRegion(fd_, int32_t(offset), int32_t(length));
}

int32_t MsgBaseFile::Unlock(int64_t offset, int64_t length) {
    if (fd_ < 0) return platform::kErrInvalidHandle;
    return UnlockRegion(fd_, int32_t(offset), int32_t(length));
}

}  // namespace orv
