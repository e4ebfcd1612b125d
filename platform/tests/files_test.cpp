/*
 * Checks how the host file functions turn system failures into the platform's error codes, and
 * what they leave on disk and in their output arguments. Some failures are real, such as a missing
 * directory, a lowered descriptor limit or /dev/full. Others come from FsFault, which is aimed at
 * a file by name and held in a scoped object. The tests read files back afterwards to show that
 * refused or partial operations changed no more than they reported.
 */
#include "platform/files.h"

#include <cerrno>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>
#include <vector>

#include "platform/fileerrors.h"
#include "testsupport/bytes.h"
#include "testsupport/fsfault.h"
#include "testsupport/tempdir.h"

namespace orv::platform {
namespace {

using test::FsFault;
using test::TempDir;

TEST(FileErrors, ErrnoTable) {
    // Several errno values share one code: a read-only file system counts as access denied (5),
    // and an exhausted quota as a full disk (112).
    struct Case {
        int err;
        int32_t code;
    } cases[] = {
        {0, 0},     {ENOENT, 2},  {ENOTDIR, 3}, {EMFILE, 4}, {ENFILE, 4},  {EACCES, 5},
        {EPERM, 5}, {EROFS, 5},   {EISDIR, 5},  {EAGAIN, 33}, {EBADF, 6},  {ENOSPC, 112},
        {EDQUOT, 112}, {EXDEV, 17}, {EIO, 101},
    };
    for (const auto& c : cases) EXPECT_EQ(FileErrorFromErrno(c.err), c.code) << c.err;
}

TEST(OpenHostFile, MissingFileDirectoryAndDirectoryItself) {
    TempDir dir;
    int fd = -1;
    EXPECT_EQ(OpenHostFile(dir.Dos("none.dat"), 0x40, OpenAction::kOpenExisting, fd), kErrFileNotFound);
    EXPECT_EQ(fd, -1);
    // Linux reports ENOENT for a missing file and for a missing directory on the way to it, so the
    // errno table alone could not produce this different code.
    EXPECT_EQ(OpenHostFile(dir.Dos("nodir/none.dat"), 0x40, OpenAction::kOpenExisting, fd), kErrPathNotFound);
    EXPECT_EQ(OpenHostFile(dir.Dos("nodir/none.dat"), 0x42, OpenAction::kCreateTruncate, fd), kErrPathNotFound);
    EXPECT_EQ(OpenHostFile(dir.path().string(), 0x40, OpenAction::kOpenExisting, fd), kErrAccessDenied);
    EXPECT_EQ(fd, -1);
}

TEST(OpenHostFile, CreateNewRefusesAnExistingFileAndKeepsIt) {
    TempDir dir;
    test::WriteFileString(dir / "a", "keep");
    int fd = -1;
    EXPECT_EQ(OpenHostFile(dir.Dos("a"), 0x42, OpenAction::kCreateNew, fd), kErrFileExists);
    // kOpenOrCreate must open the existing file without truncating it, which the final read
    // proves.
    EXPECT_EQ(OpenHostFile(dir.Dos("a"), 0x42, OpenAction::kOpenOrCreate, fd), kFileOk);
    CloseFd(fd);
    EXPECT_EQ(test::ReadFileString(dir / "a"), "keep");
}

TEST(OpenHostFile, TooManyOpenFiles) {
    struct rlimit old {};
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &old), 0);
    TempDir dir;
    test::WriteFileString(dir / "f", "");
    std::vector<int> fds;
    struct rlimit low = old;
    // The soft limit of 64 makes the loop below run out of descriptors well before its 100 rounds.
    low.rlim_cur = 64;
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &low), 0);
    int32_t rc = 0;
    for (int i = 0; i < 100 && rc == 0; ++i) {
        int fd = -1;
        rc = OpenHostFile(dir.Dos("f"), 0x40, OpenAction::kOpenExisting, fd);
        if (rc == 0) fds.push_back(fd);
    }
    // The descriptors and the old limit are given back before the check and before TempDir is
    // destroyed.
    for (int fd : fds) CloseFd(fd);
    setrlimit(RLIMIT_NOFILE, &old);
    EXPECT_EQ(rc, kErrTooManyOpenFiles);
}

TEST(WriteFd, FullDiskAndShortWrites) {
    // Every write to /dev/full fails with ENOSPC, which gives a disk-full error without filling a
    // disk.
    int fd = ::open("/dev/full", O_WRONLY);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(WriteAllFd(fd, "abc", 3), kErrDiskFull);
    ::close(fd);

    TempDir dir;
    int f = -1;
    ASSERT_EQ(OpenHostFile(dir.Dos("w.dat"), 0x42, OpenAction::kCreateTruncate, f), 0);
    std::size_t done = 0;
    {
        auto fault = FsFault::ShortWrite("w.dat", 2);
        // Two of six bytes are taken. WriteFd reports that as success with done = 2, while
        // WriteAllFd treats the same shortfall as a write fault.
        EXPECT_EQ(WriteFd(f, "abcdef", 6, done), kFileOk);
        EXPECT_EQ(done, 2u);
        EXPECT_EQ(WriteAllFd(f, "abcdef", 6), kErrWriteFault);
    }
    {
        auto fault = FsFault::DiskFull("w.dat", 1);
        // Here an error comes with a count: one byte went out before the disk was full, and done
        // says so.
        EXPECT_EQ(WriteFd(f, "xyz", 3, done), kErrDiskFull);
        EXPECT_EQ(done, 1u);
    }
    // A fault for another file does not touch this one.
    auto other = FsFault::DiskFull("other.dat");
    EXPECT_EQ(WriteAllFd(f, "!", 1), kFileOk);
    CloseFd(f);
    // The bytes add up as "ab" from WriteFd, "ab" from WriteAllFd, "x" before the full disk, and
    // "!".
    EXPECT_EQ(test::ReadFileString(dir / "w.dat"), "ababx!");
}

TEST(MoveHostFile, NeverReplacesTheTarget) {
    TempDir dir;
    test::WriteFileString(dir / "a", "A");
    test::WriteFileString(dir / "b", "B");
    // A plain POSIX rename() would silently replace b, so the move has to refuse an existing
    // target.
    EXPECT_EQ(MoveHostFile(dir.Dos("a"), dir.Dos("b")), kErrFileExists);
    EXPECT_EQ(test::ReadFileString(dir / "a"), "A");
    EXPECT_EQ(test::ReadFileString(dir / "b"), "B");
    EXPECT_EQ(MoveHostFile(dir.Dos("a"), dir.Dos("c")), kFileOk);
    EXPECT_EQ(test::ReadFileString(dir / "c"), "A");
    EXPECT_EQ(MoveHostFile(dir.Dos("gone"), dir.Dos("d")), kErrFileNotFound);
}

TEST(MoveHostFile, AcrossFileSystemsIsReported) {
    TempDir dir;
    HostStat shm = StatHost("/dev/shm");
    // Without a second device the error cannot be provoked, so the test is skipped.
    if (!shm.exists || shm.device == StatHost(dir.path().string()).device) GTEST_SKIP() << "no second file system";
    test::WriteFileString(dir / "a", "A");
    // The process id keeps test runs going on at the same time from sharing a target name.
    std::string target = "/dev/shm/orvane-move-" + std::to_string(::getpid());
    EXPECT_EQ(MoveHostFile(dir.Dos("a"), target), kErrNotSameDevice);
    EXPECT_FALSE(StatHost(target).exists);
}

}  // namespace
}  // namespace orv::platform
