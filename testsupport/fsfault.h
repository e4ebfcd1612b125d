// File-system faults for tests: a write that is short, a disk that is full,
// a file locked by another process, an open or read that fails. A fault
// applies to every file whose Linux path contains the given text and lasts
// as long as the object.
//
//     orv::test::FsFault full = orv::test::FsFault::DiskFull("users.bbs");
//     EXPECT_EQ(BlockWriteRetry(*f, &rec, 1), 112);
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/files.h"

namespace orv::test {

class FsFault {
public:
    // A write takes at most `bytes` bytes and reports that as done.
    static FsFault ShortWrite(const std::string& pathContains, std::size_t bytes = 0, int count = -1);
    // A write takes at most `bytes` bytes, then fails with "no space".
    static FsFault DiskFull(const std::string& pathContains, std::size_t bytes = 0, int count = -1);
    // Every lock request finds the range held by somebody else.
    static FsFault LockHeld(const std::string& pathContains, int count = -1);
    // Every lock request finds a file system without locks.
    static FsFault LockUnsupported(const std::string& pathContains, int count = -1);
    // An open fails with the file error `code` (5, 32, ...).
    static FsFault OpenError(const std::string& pathContains, int32_t code, int count = -1);
    // A read fails with the file error `code`.
    static FsFault ReadError(const std::string& pathContains, int32_t code, int count = -1);
    // A close reports `code` (the file is closed all the same).
    static FsFault CloseError(const std::string& pathContains, int32_t code, int count = -1);
    // The process is killed (SIGKILL) at the write that follows the first
    // `writesLetThrough` writes, before that write happens (for a child
    // process that stands for a program killed part-way).
    static FsFault KilledAtWrite(const std::string& pathContains, int writesLetThrough);

    explicit FsFault(const platform::FsFaultRule& rule);
    FsFault(FsFault&& other) noexcept;
    FsFault& operator=(FsFault&&) = delete;
    FsFault(const FsFault&) = delete;
    ~FsFault();

    // Ends the fault early.
    void Remove();

private:
    int id_ = -1;
};

}  // namespace orv::test
