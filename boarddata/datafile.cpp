/*
 * Turns each request on a board file into one short open, transfer and close on the Linux side. A
 * DOS-style name goes through Host, then the Fd guard opens the file with retries and closes it on
 * return. WriteAt and Append change a file in place, WriteNew truncates it first, and Replace
 * builds a complete new file beside the old one and renames it over. ReadLines works on top of
 * ReadAll.
 */
#include "boarddata/datafile.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>

#include "platform/files.h"
#include "platform/paths.h"

namespace orv::datafile {
namespace {

using platform::OpenAction;

constexpr int32_t kRead = 0x40, kWrite = 0x41, kReadWrite = 0x42;

// One open descriptor, closed on every path.
struct Fd {
    // -1 means nothing to close. Whoever closes the descriptor by hand must set this back to -1,
    // or the destructor closes that number a second time.
    int fd = -1;
    ~Fd() { if (fd >= 0) platform::CloseFd(fd); }
    // Up to seven attempts, as every data-file open of the board; a file or
    // directory that is not there is not tried again.
    bool Open(const std::string& host, int32_t mode, OpenAction action) {
        for (int attempt = 0; attempt < 7; ++attempt) {
            int32_t err = platform::OpenHostFile(host, mode, action, fd);
            if (err == 0 && fd >= 0) return true;
            fd = -1;
            if (err == 2 || err == 3 || err == 80) return false;
        }
        return false;
    }
};

void MakeOwnerOnly(const std::string& host) {
    std::error_code ec;
    std::filesystem::permissions(host, std::filesystem::perms::owner_read |
                                           std::filesystem::perms::owner_write,
                                 std::filesystem::perm_options::replace, ec);
}

// With n == 0 it succeeds without a write, so empty data may come with a null pointer.
bool WriteAll(int fd, const void* buf, std::size_t n) {
    return n == 0 || platform::WriteAllFd(fd, buf, n) == 0;
}

}  // namespace

std::string Host(std::string_view name) { return platform::HostPath(name); }

bool Exists(std::string_view name) {
    auto st = platform::StatHost(Host(name));
    return st.exists && !st.isDir;
}

int64_t Size(std::string_view name) {
    auto st = platform::StatHost(Host(name));
    return st.exists && !st.isDir ? st.size : -1;
}

int64_t MTime(std::string_view name) {
    auto st = platform::StatHost(Host(name));
    return st.exists ? st.mtime : -1;
}

int64_t ReadAt(std::string_view name, uint64_t offset, void* buf, std::size_t n) {
    Fd f;
    if (!f.Open(Host(name), kRead, OpenAction::kOpenExisting)) return -1;
    int64_t pos = 0;
    // -1 is kept for a failed open; a failed seek counts as nothing read.
    if (platform::SeekFd(f.fd, int64_t(offset), SEEK_SET, pos) != 0) return 0;
    std::size_t total = 0;
    auto* p = static_cast<uint8_t*>(buf);
    // One read may bring less than asked for: after 2000 of 2363 bytes the next asks for 363 at p
    // + 2000. An error or the end of the file stops the loop with the count so far.
    while (total < n) {
        std::size_t done = 0;
        if (platform::ReadFd(f.fd, p + total, n - total, done) != 0 || done == 0) break;
        total += done;
    }
    return int64_t(total);
}

bool ReadAll(std::string_view name, std::vector<uint8_t>& out) {
    out.clear();
    Fd f;
    if (!f.Open(Host(name), kRead, OpenAction::kOpenExisting)) return false;
    uint8_t block[65536];
    for (;;) {
        std::size_t done = 0;
        if (platform::ReadFd(f.fd, block, sizeof block, done) != 0) return false;
        if (done == 0) return true;
        out.insert(out.end(), block, block + done);
    }
}

bool WriteAt(std::string_view name, uint64_t offset, const void* buf, std::size_t n, bool create,
             bool ownerOnly) {
    const std::string host = Host(name);
    // Asked before the open, which may itself create the file. Only a new file gets its mode set;
    // an old one keeps its own.
    const bool existed = platform::StatHost(host).exists;
    Fd f;
    if (!f.Open(host, kReadWrite, create ? OpenAction::kOpenOrCreate : OpenAction::kOpenExisting))
        return false;
    if (!existed && ownerOnly) MakeOwnerOnly(host);
    int64_t pos = 0;
    if (platform::SeekFd(f.fd, int64_t(offset), SEEK_SET, pos) != 0) return false;
    return WriteAll(f.fd, buf, n);
}

bool Append(std::string_view name, const void* buf, std::size_t n, bool ownerOnly) {
    const std::string host = Host(name);
    const bool existed = platform::StatHost(host).exists;
    Fd f;
    if (!f.Open(host, kWrite, OpenAction::kOpenOrCreate)) return false;
    if (!existed && ownerOnly) MakeOwnerOnly(host);
    int64_t pos = 0;
    if (platform::SeekFd(f.fd, 0, SEEK_END, pos) != 0) return false;
    return WriteAll(f.fd, buf, n);
}

bool WriteNew(std::string_view name, std::string_view data, bool ownerOnly) {
    const std::string host = Host(name);
    Fd f;
    if (!f.Open(host, kWrite, OpenAction::kCreateTruncate)) return false;
    // Unlike in WriteAt and Append, the mode is set on an existing file too, before the data go
    // in.
    if (ownerOnly) MakeOwnerOnly(host);
    return WriteAll(f.fd, data.data(), data.size());
}

bool Replace(std::string_view name, const std::vector<uint8_t>& data, bool ownerOnly) {
    // Process id plus counter keeps temporary names apart between processes and between threads of
    // one process, as in /bbs/.orvnew.4711.0.
    static std::atomic<unsigned> serial{0};
    const std::string host = Host(name);
    std::string dir = platform::HostDirOf(host);
    if (!dir.empty() && dir.back() != '/') dir += '/';
    std::string tmp;
    Fd f;
    for (int attempt = 0; attempt < 100; ++attempt) {
        tmp = dir + ".orvnew." + std::to_string(::getpid()) + "." + std::to_string(serial++);
        // Opened directly and not through Fd::Open, so each failure moves on to a fresh name.
        if (platform::OpenHostFile(tmp, kWrite, OpenAction::kCreateNew, f.fd) == 0) break;
        f.fd = -1;
    }
    if (f.fd < 0) return false;
    // The new file takes the old one's permission bits (or owner-only).
    std::error_code pec;
    auto old = std::filesystem::status(host, pec);
    if (ownerOnly) MakeOwnerOnly(tmp);
    else if (!pec && std::filesystem::exists(old))
        std::filesystem::permissions(tmp, old.permissions(), std::filesystem::perm_options::replace, pec);
    // Synced before the rename, so that after a crash the name does not lead to a file whose data
    // never reached the disk.
    bool ok = WriteAll(f.fd, data.data(), data.size()) && platform::SyncFd(f.fd) == 0;
    platform::CloseFd(f.fd);
    f.fd = -1;
    std::error_code ec;
    if (ok) std::filesystem::rename(tmp, host, ec);
    // On failure the old file is still in place; only the temporary one goes.
    if (!ok || ec) {
        platform::DeleteHostFile(tmp);
        return false;
    }
    return true;
}

bool Remove(std::string_view name) { return platform::DeleteHostFile(Host(name)) == 0; }

bool ReadLines(std::string_view name, std::vector<std::string>& lines) {
    lines.clear();
    std::vector<uint8_t> bytes;
    if (!ReadAll(name, bytes)) return false;
    std::string cur;
    for (uint8_t b : bytes) {
        if (b == '\n') {
            if (!cur.empty() && cur.back() == '\r') cur.pop_back();
            lines.push_back(cur);
            cur.clear();
        } else {
            cur += char(b);
        }
    }
    // A last line without a line feed still counts: "a\n\nb" gives "a", "" and "b", while "a\n"
    // gives just "a".
    if (!cur.empty()) {
        if (cur.back() == '\r') cur.pop_back();
        lines.push_back(cur);
    }
    return true;
}

}  // namespace orv::datafile
