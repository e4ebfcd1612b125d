/*
 * Checks that byte-range locks shut out other openers of the same file, within one process,
 * between threads and across a fork, and that they end when the holder unlocks or closes. The
 * fixture opens one 64-byte file twice, as a and b, so a lock taken through one can be tried
 * through the other. It also shortens the process-wide request time-out; tests that must wait
 * raise it again, and TearDown restores the saved value.
 */
#include "platform/locks.h"

#include <chrono>
#include <fcntl.h>
#include <poll.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "platform/fileerrors.h"
#include "platform/files.h"
#include "testsupport/bytes.h"
#include "testsupport/fsfault.h"
#include "testsupport/tempdir.h"

namespace orv::platform {
namespace {

using test::TempDir;

class LockTest : public ::testing::Test {
protected:
    void SetUp() override {
        test::WriteFileString(dir.path() / "base.jhr", std::string(64, 'x'));
        a = Open();
        b = Open();
        saved = LockRequestTimeoutMs.load();
        // A request for a held range keeps trying up to this limit, so a short one makes the
        // expected refusals quick.
        LockRequestTimeoutMs = 50;
    }
    void TearDown() override {
        LockRequestTimeoutMs = saved;
        ::close(a);
        ::close(b);
    }
    int Open() {
        int fd = -1;
        EXPECT_EQ(OpenHostFile(dir.Dos("base.jhr"), 0x42, OpenAction::kOpenExisting, fd), 0);
        return fd;
    }
    TempDir dir;
    int a = -1, b = -1;
    int32_t saved = 1000;
};

// Two descriptors of one process exclude each other, as two processes do.
TEST_F(LockTest, ExactRangesExcludeOtherOpenFiles) {
    EXPECT_EQ(LockFdRange(a, 0, 1), kFileOk);
    EXPECT_EQ(LockFdRange(b, 0, 1), kErrLockViolation);
    EXPECT_EQ(LockFdRange(b, 1, 10), kFileOk);  // the next bytes are free
    // b holds bytes 1 to 10, so byte 5 falls inside its range.
    EXPECT_EQ(LockFdRange(a, 5, 1), kErrLockViolation);
    EXPECT_EQ(UnlockFdRange(a, 0, 1), kFileOk);
    EXPECT_EQ(LockFdRange(b, 0, 1), kFileOk);
}

TEST_F(LockTest, ClosingAnotherDescriptorKeepsTheLock) {
    EXPECT_EQ(LockFdRange(a, 0, 1), kFileOk);
    // Classic POSIX record locks vanish when the process closes any descriptor of the file. This
    // extra open and close must not cost a its lock.
    int c = Open();
    ::close(c);
    EXPECT_EQ(LockFdRange(b, 0, 1), kErrLockViolation);
}

TEST_F(LockTest, ClosingTheHolderReleasesTheLock) {
    EXPECT_EQ(LockFdRange(a, 0, 1), kFileOk);
    ::close(a);
    // Opened again so that TearDown closes a valid descriptor and not a stale number.
    a = Open();
    EXPECT_EQ(LockFdRange(b, 0, 1), kFileOk);
}

TEST_F(LockTest, RequestWaitsForARangeAnotherThreadReleases) {
    // Well above the holder's 100 ms sleep, so the request can outlast it.
    LockRequestTimeoutMs = 5000;
    ASSERT_EQ(LockFdRange(a, 0, 1), kFileOk);
    std::thread holder([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        UnlockFdRange(a, 0, 1);
    });
    EXPECT_EQ(LockFdRange(b, 0, 1), kFileOk);
    holder.join();
}

TEST_F(LockTest, AnotherProcessHoldsTheRange) {
    // Two pipes order the processes: the child reports on ready after its lock attempt, then waits
    // on release until the parent has looked.
    int ready[2], release[2];
    ASSERT_EQ(::pipe(ready), 0);
    ASSERT_EQ(::pipe(release), 0);
    pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        // The child needs its own open: a descriptor inherited over fork shares the parent's open
        // file description. It leaves through _exit, which skips the fixture's teardown and
        // destructors in the copied process.
        int fd = Open();
        int rc = LockFdRange(fd, 10, 4);
        char c = rc == 0 ? 'y' : 'n';
        (void)!::write(ready[1], &c, 1);
        struct pollfd p = {release[0], POLLIN, 0};
        ::poll(&p, 1, 10000);  // hold the lock until the parent has looked
        ::_exit(0);
    }
    char c = 0;
    ASSERT_EQ(::read(ready[0], &c, 1), 1);
    EXPECT_EQ(c, 'y');
    // The child holds bytes 10 to 13, so byte 12 collides.
    EXPECT_EQ(LockFdRange(b, 12, 1), kErrLockViolation);
    (void)!::write(release[1], "x", 1);
    // The child lets go only as it exits, some time after the write, so this request must be able
    // to wait.
    LockRequestTimeoutMs = 10000;
    EXPECT_EQ(LockFdRange(b, 12, 1), kFileOk);  // once the child has let go
    int status = 0;
    ::waitpid(pid, &status, 0);
    for (int fd : {ready[0], ready[1], release[0], release[1]}) ::close(fd);
}

TEST_F(LockTest, InjectedLockHeld) {
    auto fault = test::FsFault::LockHeld("base.jhr", 1);
    // The fault is used up by one request, so the same call succeeds the second time.
    EXPECT_EQ(LockFdRange(a, 0, 1), kErrLockViolation);
    EXPECT_EQ(LockFdRange(a, 0, 1), kFileOk);
}

TEST(Locks, BadHandle) { EXPECT_EQ(LockFdRange(-1, 0, 1), kErrInvalidHandle); }

}  // namespace
}  // namespace orv::platform
