/*
 * Checks region locks, opening with retries, whole-file reads and writes, file searches, temporary
 * names and directory creation on real files in temporary directories. Results are error numbers,
 * with 0 for success. Contention comes from second file objects, threads, forked processes or
 * injected faults, and a fault stays in force while its object lives, which is why many sit in
 * blocks of their own. Lock tests also shorten the retry settings to keep a refused lock from
 * taking long.
 */
#include "core/sharedfile.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <filesystem>
#include <gtest/gtest.h>
#include <poll.h>
#include <regex>
#include <set>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "platform/locks.h"
#include "testsupport/bytes.h"
#include "testsupport/fastlocks.h"
#include "testsupport/fsfault.h"
#include "testsupport/tempdir.h"

namespace orv {
namespace {

using test::FastLocks;
using test::FsFault;
using test::TempDir;

TEST(LockRegion, TwoObjectsOfOneProcessExcludeEachOther) {
    TempDir dir;
    test::WriteFileString(dir / "base.jhr", std::string(16, 0));
    FileObj a(dir.Dos("base.jhr")), b(dir.Dos("base.jhr"));
    ASSERT_TRUE(a.Open(1));
    ASSERT_TRUE(b.Open(1));
    FastLocks fast(3, 10, 20);
    EXPECT_EQ(LockRegion(a, 0, 1), 0);
    // The second object is refused with 33 although both belong to one process; ownership goes
    // with the object.
    EXPECT_EQ(LockRegion(b, 0, 1), 33);
    EXPECT_EQ(UnlockRegion(a, 0, 1), 0);
    EXPECT_EQ(LockRegion(b, 0, 1), 0);
}

TEST(LockRegion, NoLockSupportCountsAsLocked) {
    TempDir dir;
    test::WriteFileString(dir / "nolocks.jhr", std::string(16, 0));
    FileObj a(dir.Dos("nolocks.jhr"));
    ASSERT_TRUE(a.Open(1));
    FastLocks fast(3, 10, 20);
    FsFault fault = FsFault::LockUnsupported("nolocks.jhr");
    EXPECT_EQ(LockRange(a.LockHandle, 0, 1), 1);
    // The low-level call reports 1 for a file system without locks, and LockRegion turns that into
    // success so that work can go on.
    EXPECT_EQ(LockRegion(a, 0, 1), 0);
    EXPECT_EQ(UnlockRegion(a, 0, 1), 0);
}

TEST(LockRegion, WaitsForAThreadThatLetsGo) {
    TempDir dir;
    test::WriteFileString(dir / "msginfo.bbs", std::string(16, 0));
    FileObj a(dir.Dos("msginfo.bbs")), b(dir.Dos("msginfo.bbs"));
    ASSERT_TRUE(a.Open(1));
    ASSERT_TRUE(b.Open(1));
    FastLocks fast(20, 50, 100);
    // The range covers bytes 0 to 193 of a 16-byte file: locks may reach past the end. Byte 100,
    // asked for below, lies inside it.
    ASSERT_EQ(LockRegion(a, 0, 194), 0);
    std::thread holder([&] {
        // Long enough for the first tries on the other object to meet the lock, so success proves
        // that it retries.
        std::this_thread::sleep_for(std::chrono::milliseconds(150));
        UnlockRegion(a, 0, 194);
    });
    EXPECT_EQ(LockRegion(b, 100, 1), 0);
    holder.join();
}

TEST(LockRegion, RangeHeldByAnotherProcessForAWhile) {
    TempDir dir;
    test::WriteFileString(dir / "files.hdr", std::string(16, 0));
    // One pipe tells the parent that the child has the lock, the other tells the child that the
    // parent's first attempt has failed.
    int ready[2], release[2];
    ASSERT_EQ(::pipe(ready), 0);
    ASSERT_EQ(::pipe(release), 0);
    pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        FileObj c(dir.Dos("files.hdr"));
        char ok = c.Open(1) && LockRegion(c, 0, 1) == 0 ? 'y' : 'n';
        (void)!::write(ready[1], &ok, 1);
        struct pollfd p = {release[0], POLLIN, 0};
        ::poll(&p, 1, 10000);  // hold the range until the parent has given up once
        // The range stays held a little longer, so the parent's second attempt has to wait too.
        // The child then leaves without unlocking, and the end of its process frees the range.
        std::this_thread::sleep_for(std::chrono::milliseconds(150));
        ::_exit(0);
    }
    char ok = 0;
    ASSERT_EQ(::read(ready[0], &ok, 1), 1);
    ASSERT_EQ(ok, 'y');
    FileObj b(dir.Dos("files.hdr"));
    ASSERT_TRUE(b.Open(1));
    {
        FastLocks fast(2, 10, 20);
        EXPECT_EQ(LockRegion(b, 0, 1), 33);
    }
    (void)!::write(release[1], "x", 1);
    FastLocks fast(20, 100, 1000);  // the default waits: at most 22 s
    EXPECT_EQ(LockRegion(b, 0, 1), 0);
    int status = 0;
    ::waitpid(pid, &status, 0);
    for (int fd : {ready[0], ready[1], release[0], release[1]}) ::close(fd);
}

TEST(LockRegion, InjectedHolder) {
    TempDir dir;
    test::WriteFileString(dir / "x.jhr", "x");
    FileObj a(dir.Dos("x.jhr"));
    ASSERT_TRUE(a.Open(1));
    FastLocks fast(4, 1, 1);
    {
        auto held = FsFault::LockHeld("x.jhr");
        // The holder never lets go, so all four tries are used up.
        EXPECT_EQ(LockRegion(a, 0, 1), 33);
    }
    {
        auto held = FsFault::LockHeld("x.jhr", 3);  // let go on the fourth try
        EXPECT_EQ(LockRegion(a, 0, 1), 0);
    }
}

TEST(OpenShared, RepeatsWhileAccessIsDenied) {
    TempDir dir;
    test::WriteFileString(dir / "s.dat", "s");
    FileObj f(dir.Dos("s.dat"));
    {
        // Nineteen refusals are survived and twenty are not, so the open is tried twenty times in
        // all.
        auto denied = FsFault::OpenError("s.dat", 5, 19);
        EXPECT_TRUE(OpenShared(f, 1));
    }
    f.Close();
    {
        auto denied = FsFault::OpenError("s.dat", 5, 20);
        EXPECT_FALSE(OpenShared(f, 1));
        EXPECT_EQ(f.LastError, 5);
    }
}

TEST(WholeFile, ReadFromFileAt) {
    TempDir dir;
    char buf[4] = {'?', '?', '?', '?'};
    // A missing file has its own code, 8888, and reading must not create it.
    EXPECT_EQ(ReadFromFileAt(dir.Dos("missing.dat"), buf, 4, 0), 8888);
    EXPECT_FALSE(std::filesystem::exists(dir / "missing.dat"));

    test::WriteFileString(dir / "Data.DAT", "0123456789");
    // The name is found whatever its case, and offset 3 gives "3456".
    EXPECT_EQ(ReadFromFileAt(dir.Dos("data.dat"), buf, 4, 3), 0);
    EXPECT_EQ(std::string(buf, 4), "3456");
    // Fewer bytes than asked is a failure, not stale data.
    EXPECT_EQ(ReadFromFileAt(dir.Dos("data.dat"), buf, 4, 8), 100);
    EXPECT_EQ(ReadFromFile(dir.Dos("data.dat"), buf, 2), 0);
    EXPECT_EQ(std::string(buf, 2), "01");
    auto readErr = FsFault::ReadError("Data.DAT", 5);
    EXPECT_NE(ReadFromFile(dir.Dos("data.dat"), buf, 2), 0);
}

TEST(WholeFile, WriteToFileAt) {
    TempDir dir;
    // Writing at offset 2 of a new file leaves two zero bytes in front, five bytes in all.
    EXPECT_EQ(WriteToFileAt(dir.Dos("new.dat"), "abc", 3, 2), 0);
    EXPECT_EQ(test::ReadFileString(dir / "new.dat"), std::string("\0\0abc", 5));
    // Writing no bytes still creates the file.
    EXPECT_EQ(WriteToFileAt(dir.Dos("empty.dat"), "", 0, 0), 0);
    EXPECT_TRUE(std::filesystem::exists(dir / "empty.dat"));
    EXPECT_EQ(WriteToFile(dir.Dos("NEW.DAT"), "X", 1), 0);  // overwrites in place, no truncation
    EXPECT_EQ(test::ReadFileString(dir / "new.dat"), std::string("X\0abc", 5));
    {
        auto full = FsFault::DiskFull("new.dat", 1);
        // A full disk gives 112, while a write that merely comes up short gives 101.
        EXPECT_EQ(WriteToFileAt(dir.Dos("new.dat"), "yz", 2, 0), 112);
    }
    {
        auto shortWrite = FsFault::ShortWrite("new.dat", 0);
        EXPECT_EQ(WriteToFileAt(dir.Dos("new.dat"), "yz", 2, 0), 101);
    }
    EXPECT_NE(WriteToFile(dir.Dos("nodir\\x.dat"), "a", 1), 0);
}

TEST(WholeFile, ExtendFile) {
    TempDir dir;
    test::WriteFileString(dir / "grow.dat", "");
    EXPECT_EQ(ExtendFile(dir.Dos("grow.dat"), 20000), 0);
    std::string s = test::ReadFileString(dir / "grow.dat");
    EXPECT_EQ(s.size(), 20000u);
    EXPECT_TRUE(std::all_of(s.begin(), s.end(), [](char c) { return c == 0; }));
    test::WriteFileString(dir / "long.dat", "0123456789");
    // A file already longer than the size asked for is left as it is, never cut.
    EXPECT_EQ(ExtendFile(dir.Dos("long.dat"), 4), 0);
    EXPECT_EQ(test::ReadFileString(dir / "long.dat"), "0123456789");
    EXPECT_EQ(ExtendFile(dir.Dos("created.dat"), 10), 0);
    EXPECT_EQ(std::filesystem::file_size(dir / "created.dat"), 10u);
    auto full = FsFault::DiskFull("grow.dat", 100);
    EXPECT_EQ(ExtendFile(dir.Dos("grow.dat"), 40000), 112);
}

TEST(FileFound, SearchesIncludeDirectoriesAndNul) {
    TempDir dir;
    dir.MakeDir("Sub");
    test::WriteFileString(dir / "f.txt", "12345");
    EXPECT_TRUE(FileFound(dir.Dos("F.TXT")));
    EXPECT_TRUE(FileFound(dir.Dos("sub")));
    // Asking for "nul" inside a directory tests whether the directory exists, an old DOS idiom.
    EXPECT_TRUE(FileFound(dir.Dos("SUB\\nul")));
    EXPECT_FALSE(FileFound(dir.Dos("none\\nul")));
    EXPECT_EQ(FindFileSize(dir.Dos("f.txt")), 5);
    // Minus one keeps a missing file apart from an empty one.
    EXPECT_EQ(FindFileSize(dir.Dos("g.txt")), -1);
}

TEST(UniqueTempName, ShapeOfTheName) {
    std::regex shape(R"(C:\\TMP\\[0-9A-Za-z]{8}\.[0-9A-Za-z]{3})");
    for (int i = 0; i < 50; ++i) {
        std::string n = UniqueTempName("C:\\TMP");
        EXPECT_TRUE(std::regex_match(n, shape)) << n;
    }
    EXPECT_EQ(UniqueTempName("C:\\TMP\\").substr(0, 7), "C:\\TMP\\");
    std::string root = UniqueTempName("");
    // An empty directory means the root: a backslash, eight characters, a dot and three more make
    // 13.
    EXPECT_EQ(root.size(), 13u);
    EXPECT_EQ(root[0], '\\');
}

TEST(UniqueTempName, ThreadsNeverShareAName) {
    TempDir dir;
    std::vector<std::vector<std::string>> got(8);
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([&, t] {
            // Each thread appends to its own list in a vector sized beforehand, so no lock is
            // needed.
            for (int i = 0; i < 300; ++i) got[t].push_back(UniqueTempName(dir.Str()));
        });
    for (auto& th : threads) th.join();
    std::set<std::string> seen;
    for (const auto& v : got)
        for (std::string n : v) {
            // File names ignore case here, so two names that differ just in case would be the same
            // file.
            std::transform(n.begin(), n.end(), n.begin(), [](unsigned char c) { return char(std::toupper(c)); });
            EXPECT_TRUE(seen.insert(n).second) << n;
        }
}

TEST(UniqueTempName, ForkedChildDrawsOtherNames) {
    TempDir dir;
    // Fork copies the generator's state. A child that simply carried on from that copy would draw
    // the same names as the parent.
    UniqueTempName(dir.Str());  // the parent's generator is in use
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        std::string names;
        for (int i = 0; i < 20; ++i) names += UniqueTempName(dir.Str()) + "\n";
        ssize_t ignored = write(fds[1], names.data(), names.size());
        (void)ignored;
        _exit(0);
    }
    // Without this the read loop would never see the end of the data, because the parent itself
    // would still hold the write end.
    close(fds[1]);
    std::string childNames;
    char buf[512];
    for (ssize_t n; (n = read(fds[0], buf, sizeof buf)) > 0;) childNames.append(buf, std::size_t(n));
    close(fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    ASSERT_FALSE(childNames.empty());
    for (int i = 0; i < 20; ++i) {
        std::string mine = UniqueTempName(dir.Str());
        // The newline ends each name in the list, so a match means a whole name.
        EXPECT_EQ(childNames.find(mine + "\n"), std::string::npos) << mine;
    }
}

TEST(MakeDirPath, CreatesEveryMissingLevel) {
    TempDir dir;
    dir.MakeDir("A");
    // The existing "A" matches "a" and is reused, so just the two levels below it are made.
    EXPECT_TRUE(MakeDirPath(dir.Dos("a\\B\\C")));
    EXPECT_TRUE(std::filesystem::is_directory(dir / "A/B/C"));
    EXPECT_TRUE(MakeDirPath(dir.Dos("A\\B\\C\\")));  // already there
    // The variable maps drive Q to the temporary directory, so the drive part must not become a
    // directory of its own.
    test::ScopedEnv drive("ORVANE_DRIVE_Q", dir.path().c_str());
    EXPECT_TRUE(MakeDirPath("Q:\\X\\Y"));
    EXPECT_TRUE(std::filesystem::is_directory(dir / "X/Y"));
    EXPECT_FALSE(std::filesystem::exists(dir / "Q:"));
    test::WriteFileString(dir / "file", "");
    // A plain file in the path cannot hold a directory, so the call fails.
    EXPECT_FALSE(MakeDirPath(dir.Dos("file\\sub")));
}

TEST(PendingFileError, TakesTheObjectsError) {
    std::unique_ptr<FileObj> none;
    EXPECT_EQ(PendingFileError(none), 0);
    auto f = std::make_unique<FileObj>();
    f->SetError(32);
    EXPECT_EQ(PendingFileError(f), 32);
    // Asking for the error also clears it, so the second call returns 0.
    EXPECT_EQ(PendingFileError(f), 0);
    f->SetError(5);
    // The quiet close drops the pending error, so a later check does not report it.
    CloseQuiet(*f);
    EXPECT_EQ(f->LastError, 0);
}

}  // namespace
}  // namespace orv
