// Byte-range locks on open files.
//
// Open-file-description locks (F_OFD_SETLK) on exactly the byte range given,
// so two threads of one process exclude each other as two processes do. A
// lock belongs to the open file; closing the descriptor releases it.
#pragma once

#include <atomic>
#include <cstdint>

namespace orv::platform {

// How long one lock request waits for a held range, in milliseconds (1000).
// Tests may lower it.
extern std::atomic<int32_t> LockRequestTimeoutMs;

// One exclusive lock request on [offset, offset+length) of fd, waiting up to
// LockRequestTimeoutMs for the range. 0 = locked, 33 = held by somebody
// else, 1 = the file system does not support locks, else a file error.
int32_t LockFdRange(int fd, int64_t offset, int64_t length);
// Releases the range. 0 = unlocked, 1 = unsupported, else a file error.
int32_t UnlockFdRange(int fd, int64_t offset, int64_t length);

}  // namespace orv::platform
