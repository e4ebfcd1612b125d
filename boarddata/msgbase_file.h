// The file handle the message bases work through.
//
// A thin owner of one descriptor with positioned reads and writes, sizes,
// truncation and the byte-range locks of the shared-file rules (up to
// LockRetries attempts, LockRetryDelay ms apart). Names are the board's
// DOS-style names; they are translated to Linux paths on open.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/files.h"

namespace orv {

class MsgBaseFile {
public:
    MsgBaseFile() = default;
    ~MsgBaseFile() { Close(); }
    MsgBaseFile(const MsgBaseFile&) = delete;
    MsgBaseFile& operator=(const MsgBaseFile&) = delete;

    enum class Mode { kOpenExisting, kCreateTruncate, kCreateNew, kOpenOrCreate };

    // Opens read/write. 0 or a file error number.
    int32_t Open(std::string_view dosName, Mode mode = Mode::kOpenExisting);
    // Opens a Linux path as it is (no translation).
    int32_t OpenHost(const std::string& hostPath, Mode mode);
    int32_t Close();
    bool IsOpen() const { return fd_ >= 0; }
    const std::string& HostName() const { return host_; }

    // Reads up to n bytes at offset; got = bytes read (short at the end).
    int32_t ReadAt(int64_t offset, void* buf, std::size_t n, std::size_t& got);
    // Writes all n bytes at offset.
    int32_t WriteAt(int64_t offset, const void* buf, std::size_t n);
    int32_t Size(int64_t& size);
    int32_t Truncate(int64_t size);
    int32_t Sync();
    // The open file's identity, size and modification time.
    platform::HostStat Stat() const { return platform::StatFd(fd_); }

    // Exclusive lock of [offset, offset+length) with the retry rules; 0 when
    // locked (also on a file system without locks), 33 when still held.
    int32_t Lock(int64_t offset, int64_t length);
    int32_t Unlock(int64_t offset, int64_t length);

    // Creates a new file of a unique name in the DOS-style directory `dir`
    // (exclusively; another name is tried while a name is taken). `host`
    // receives its Linux path.
    int32_t CreateUniqueIn(std::string_view dir, std::string& host);

    // The Linux path of a DOS-style name (case-insensitive lookup).
    static std::string ToHost(std::string_view dosName);
    static bool Exists(std::string_view dosName);
    static int32_t Remove(const std::string& hostPath);
    // Creates every missing directory of the directory part of dosName.
    static void MakeDirsFor(std::string_view dosName);

private:
    int fd_ = -1;
    std::string host_;
};

}  // namespace orv
