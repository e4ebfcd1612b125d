#include "platform/logfile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>

namespace orv::platform {
namespace {

constexpr mode_t kLogMode = 0644;

// Writes all of `text` with one write call (repeated only if the system
// takes it short). True when every byte was written.
bool WriteWhole(int fd, std::string_view text) {
    const char* p = text.data();
    std::size_t left = text.size();
    while (left > 0) {
        ssize_t n = ::write(fd, p, left);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        if (n == 0) return false;
        p += n;
        left -= std::size_t(n);
    }
    return true;
}

int OpenExisting(const std::string& path) {
    int fd;
    do {
        fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    return fd;
}

std::string TempNameFor(const std::string& path) {
    static std::atomic<uint64_t> counter{0};
    return path + ".new." + std::to_string(::getpid()) + "." + std::to_string(++counter);
}

// Creates the file holding `firstText`. Returns an open descriptor (append
// mode) when this call created it, -1 with errno EEXIST when another writer
// was first, -1 with another errno on failure.
int CreateWithFirstText(const std::string& path, std::string_view firstText) {
    // Build the file under a private name, then link it into place: the
    // link fails when the name exists, and the file is never seen empty.
    for (int attempt = 0; attempt < 3; ++attempt) {
        std::string tmp = TempNameFor(path);
        int fd = ::open(tmp.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_EXCL | O_CLOEXEC, kLogMode);
        if (fd < 0) {
            if (errno == EEXIST) continue;
            break;  // e.g. no write access to the directory: try the plain way
        }
        if (!WriteWhole(fd, firstText)) {
            int e = errno;
            ::close(fd);
            ::unlink(tmp.c_str());
            errno = e;
            return -1;
        }
        int rc = ::link(tmp.c_str(), path.c_str());
        int e = errno;
        ::unlink(tmp.c_str());
        if (rc == 0) return fd;
        ::close(fd);
        if (e == EEXIST) {
            errno = EEXIST;
            return -1;
        }
        break;  // hard links not supported here: fall back below
    }
    // Exclusive create of the name itself: only one writer succeeds.
    int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_EXCL | O_CLOEXEC, kLogMode);
    if (fd < 0) return -1;
    if (!WriteWhole(fd, firstText)) {
        int e = errno;
        ::close(fd);
        errno = e;
        return -1;
    }
    return fd;
}

}  // namespace

AppendResult AppendSharedText(const std::string& hostPath, std::string_view firstText,
                              std::string_view text) {
    bool created = false;
    int fd = OpenExisting(hostPath);
    // A missing file is created; any other failure (access denied, too many
    // open files) loses the text but never touches the file.
    for (int round = 0; fd < 0 && errno == ENOENT && round < 5; ++round) {
        fd = CreateWithFirstText(hostPath, firstText);
        if (fd >= 0) {
            created = true;
            break;
        }
        if (errno == EEXIST) fd = OpenExisting(hostPath);
    }
    if (fd < 0) return AppendResult::Failed;
    bool ok = WriteWhole(fd, text);
    ::close(fd);
    if (!ok && !created) return AppendResult::Failed;
    return created ? AppendResult::Created : AppendResult::Appended;
}

}  // namespace orv::platform
