// A file handle of the news server's own files (RAII over the platform's
// descriptor calls).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/files.h"

namespace orv {

class NsFile {
public:
    NsFile() = default;
    ~NsFile() { Close(); }
    NsFile(const NsFile&) = delete;
    NsFile& operator=(const NsFile&) = delete;

    // mode: 0 read, 1 write, 2 read/write. Returns 0 or a file error.
    // `permissions`: the mode bits of a file it creates.
    int32_t Open(const std::string& path, int32_t mode, platform::OpenAction action, unsigned permissions = 0666) {
        Close();
        return platform::OpenHostFile(path, mode, action, fd_, permissions);
    }
    bool IsOpen() const { return fd_ >= 0; }
    // Reads exactly n bytes; false on a short read or an error.
    bool ReadExact(void* buf, std::size_t n) {
        std::size_t got = 0;
        while (got < n) {
            std::size_t done = 0;
            if (platform::ReadFd(fd_, static_cast<char*>(buf) + got, n - got, done) != 0 || done == 0) return false;
            got += done;
        }
        return true;
    }
    bool WriteAll(const void* buf, std::size_t n) { return platform::WriteAllFd(fd_, buf, n) == 0; }
    // Writes all n bytes at a position (the file position stays).
    bool WriteAt(int64_t pos, const void* buf, std::size_t n) {
        return platform::WriteAllAtFd(fd_, pos, buf, n) == 0;
    }
    platform::HostStat Stat() const { return platform::StatFd(fd_); }
    bool Seek(int64_t pos) {
        int64_t np = 0;
        return platform::SeekFd(fd_, pos, 0 /*SEEK_SET*/, np) == 0;
    }
    int64_t Length() {
        int64_t len = 0;
        return platform::FileLengthFd(fd_, len) == 0 ? len : -1;
    }
    // The whole rest of the file.
    std::vector<uint8_t> ReadAll() {
        std::vector<uint8_t> out;
        char buf[16384];
        for (;;) {
            std::size_t done = 0;
            if (platform::ReadFd(fd_, buf, sizeof buf, done) != 0 || done == 0) break;
            out.insert(out.end(), buf, buf + done);
        }
        return out;
    }
    void Close() {
        if (fd_ >= 0) platform::CloseFd(fd_);
        fd_ = -1;
    }

private:
    int fd_ = -1;
};

}  // namespace orv
