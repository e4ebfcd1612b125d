/*
 * Checks FileObj against real files: its state when new, opening and closing, positions in
 * records, text lines, renaming, erasing and time stamps. Most tests create or open an object on a
 * temporary path, act through its methods, then look at the disk or at the process's descriptors.
 * Open errors stay in LastError until TakeError reads and clears them, while transfer errors go to
 * LastIoError.
 */
#include "core/fileobj.h"

#include <ctime>
#include <fcntl.h>
#include <filesystem>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "testsupport/bytes.h"
#include "testsupport/tempdir.h"

namespace orv {
namespace {

using test::TempDir;

// F_GETFD changes nothing and fails for a descriptor that is not open, so it serves as a plain
// probe.
bool FdOpen(int fd) { return ::fcntl(fd, F_GETFD) != -1; }

// Descriptors of this process open on the file at path.
int OpenCount(const std::filesystem::path& path) {
    // Compares the link targets in /proc/self/fd with the path, which must therefore be absolute
    // and free of symbolic links. A link that cannot be read gives an empty path, which does not
    // match, instead of throwing.
    int n = 0;
    for (const auto& e : std::filesystem::directory_iterator("/proc/self/fd")) {
        std::error_code ec;
        if (std::filesystem::read_symlink(e.path(), ec) == path) ++n;
    }
    return n;
}

TEST(FileObj, NewObjectDefaults) {
    FileObj f;
    EXPECT_EQ(f.Name, "");
    EXPECT_EQ(f.Mode, 0x42);
    EXPECT_EQ(f.RecSize, 1);
    EXPECT_FALSE(f.IsOpen);
    EXPECT_EQ(f.Handle, -1);
    EXPECT_EQ(f.LockHandle, -1);
    EXPECT_EQ(f.TakeError(), 0);
    EXPECT_TRUE(f.Close());  // closing a closed object changes nothing
    EXPECT_EQ(f.Handle, -1);
}

// With no name both calls return false before any open is tried, so an error stored earlier
// survives.
TEST(FileObj, EmptyNameLeavesLastErrorAlone) {
    FileObj f;
    f.SetError(77);
    EXPECT_FALSE(f.Create(1));
    EXPECT_FALSE(f.Open(1));
    EXPECT_EQ(f.LastError, 77);
}

TEST(FileObj, OpenOfMissingFileOrDirectory) {
    TempDir dir;
    FileObj f(dir.Dos("none.dat"));
    EXPECT_FALSE(f.Open(1));
    // 2 means the file is missing, 3 below that its directory is. The second TakeError returns 0
    // because the first one cleared the value.
    EXPECT_EQ(f.TakeError(), 2);
    EXPECT_EQ(f.TakeError(), 0);
    FileObj g(dir.Dos("nodir\\none.dat"));
    EXPECT_FALSE(g.Open(1));
    EXPECT_EQ(g.TakeError(), 3);
}

TEST(FileObj, ReopeningLeavesOneDescriptor) {
    TempDir dir;
    FileObj f(dir.Dos("a.dat"));
    ASSERT_TRUE(f.Create(1));
    f.Write("hello");
    // Creating over an open object must close the old descriptor first, or the count below would
    // be 2. The file is cut to nothing and the new record size applies.
    ASSERT_TRUE(f.Create(4));
    EXPECT_EQ(f.RecSize, 4);
    EXPECT_EQ(f.LockHandle, f.Handle);
    EXPECT_EQ(f.FileSize(), 0);  // truncated
    EXPECT_EQ(OpenCount(dir / "a.dat"), 1);
    ASSERT_TRUE(f.Open(1));  // an open over an open object loses no descriptor
    EXPECT_EQ(OpenCount(dir / "a.dat"), 1);
    f.Close();
    EXPECT_EQ(OpenCount(dir / "a.dat"), 0);
}

// 20 bytes in records of 8 are 2 whole records and 4 loose bytes. Record 2 starts at byte 16 and
// already counts as the end, although those 4 bytes follow.
TEST(FileObj, RecordSizesPositionsAndEnd) {
    TempDir dir;
    test::WriteFileString(dir / "r.dat", std::string(20, 'z'));
    FileObj f(dir.Dos("R.DAT"));  // found without regard to case
    ASSERT_TRUE(f.Open(8));
    EXPECT_EQ(f.FileSize(), 2);
    EXPECT_FALSE(f.Eof());
    f.Seek(2);
    EXPECT_EQ(f.FilePos(), 2);
    EXPECT_TRUE(f.Eof());
    char buf[16];   // room for the two records asked for
    f.Seek(1);
    EXPECT_EQ(f.BlkRead(buf, 2), 1);  // 12 bytes left: one whole record
    EXPECT_EQ(f.BlkRead(buf, 1), 0);  // at the end: nothing and no error
    EXPECT_EQ(f.LastError, 0);
}

TEST(FileObj, NewFileGetsTheNameAsSpelled) {
    TempDir dir;
    FileObj f(dir.Dos("NewFile.Txt"));
    ASSERT_TRUE(f.Create(1));
    EXPECT_TRUE(std::filesystem::exists(dir / "NewFile.Txt"));
}

// Collects lines until an empty one is read at the end of the file, so the expected lists end in
// "". An empty line in the middle does not stop it, because Eof is still false there. The limit
// keeps a reader that makes no progress from looping forever, and a failed open gives an empty
// list.
std::vector<std::string> ReadAllLines(const std::string& name, int limit = 20) {
    FileObj f(name);
    std::vector<std::string> out;
    if (!f.Open(1)) return out;
    for (int i = 0; i < limit; ++i) {
        std::string s;
        f.ReadLn(s);
        out.push_back(s);
        if (s.empty() && f.Eof()) break;
    }
    return out;
}

// A line ends at CR, LF or both, and one call returns at most 255 characters. 300 characters come
// back as 255 and 45. When the text fills the 255 exactly, the line end behind it must be consumed
// in the same call, or an extra empty line would follow.
TEST(FileObj, ReadLnLineEndsAndLongLines) {
    std::string l254(254, 'a'), l255(255, 'b'), l300(300, 'c'), l510(510, 'd');
    struct Case {
        std::string text;
        std::vector<std::string> lines;
    } cases[] = {
        {"ab\r\ncd\nef", {"ab", "cd", "ef", ""}},
        {"a\rb\r", {"a", "b", ""}},
        {"x\n\r\ny\r\n", {"x", "", "y", ""}},
        {l300 + "\r\n", {std::string(255, 'c'), std::string(45, 'c'), ""}},
        // Lines of 254 and 255 characters are not followed by an empty line.
        {l254 + "\r\nnext\r\n", {l254, "next", ""}},
        {l255 + "\r\nnext\r\n", {l255, "next", ""}},
        {l255 + "\nnext", {l255, "next", ""}},
        {l254 + "\r\n\r\nafter", {l254, "", "after", ""}},
        {l510 + "\r\nz", {std::string(255, 'd'), std::string(255, 'd'), "z", ""}},
    };
    TempDir dir;
    int n = 0;
    for (const auto& c : cases) {
        std::string name = dir.Dos("t" + std::to_string(n++) + ".txt");
        test::WriteFileString(name, c.text);
        EXPECT_EQ(ReadAllLines(name), c.lines) << "case " << n - 1;
    }
}

TEST(FileObj, WriteLnAlwaysAppendsOneWholeLine) {
    TempDir dir;
    FileObj f(dir.Dos("log.txt"));
    ASSERT_TRUE(f.Create(1));
    f.WriteLn("first");
    // Moving to the start has no effect on WriteLn, which goes to the end before it writes.
    f.Seek(0);
    f.WriteLn("second");
    // Text past 255 characters is dropped, not continued on a second line.
    f.WriteLn(std::string(300, 'x'));
    f.Close();
    EXPECT_EQ(test::ReadFileString(dir / "log.txt"),
              "first\r\nsecond\r\n" + std::string(255, 'x') + "\r\n");
}

TEST(FileObj, RenameCarriesTheNewNameWhateverTheOutcome) {
    TempDir dir;
    test::WriteFileString(dir / "a", "A");
    test::WriteFileString(dir / "b", "B");
    FileObj f(dir.Dos("a"));
    EXPECT_FALSE(f.Rename(dir.Dos("nodir\\c")));
    EXPECT_EQ(f.Name, dir.Dos("nodir\\c"));
    // A new object is needed: f now carries the failed name, while the file itself is still called
    // a.
    FileObj g(dir.Dos("a"));
    EXPECT_FALSE(g.Rename(dir.Dos("b")));  // an existing target is not replaced
    EXPECT_EQ(test::ReadFileString(dir / "b"), "B");
    FileObj h(dir.Dos("a"));
    EXPECT_TRUE(h.Rename(dir.Dos("c")));
    EXPECT_EQ(test::ReadFileString(dir / "c"), "A");
    EXPECT_FALSE(std::filesystem::exists(dir / "a"));
}

TEST(FileObj, EraseClosesAndDeletes) {
    TempDir dir;
    FileObj f(dir.Dos("e.dat"));
    ASSERT_TRUE(f.Create(1));
    EXPECT_TRUE(f.Erase());
    EXPECT_FALSE(f.IsOpen);
    EXPECT_FALSE(std::filesystem::exists(dir / "e.dat"));
    // The file is already gone, so a second erase reports failure.
    EXPECT_FALSE(f.Erase());
}

TEST(FileObj, FileTimeIsAPackedLocalStamp) {
    TempDir dir;
    FileObj f(dir.Dos("t.dat"));
    ASSERT_TRUE(f.Create(1));
    const int32_t stamp = 0x586168A4;  // 2024-03-01 13:05:08
    f.SetFileTime(stamp);
    EXPECT_EQ(f.GetFileTime(), stamp);
    // The time is also read from the system, since errors in packing and unpacking could cancel
    // out between SetFileTime and GetFileTime.
    struct stat st {};
    ASSERT_EQ(::stat((dir / "t.dat").c_str(), &st), 0);
    struct tm tm {};
    localtime_r(&st.st_mtime, &tm);
    EXPECT_EQ(tm.tm_year + 1900, 2024);
    EXPECT_EQ(tm.tm_mon + 1, 3);
    EXPECT_EQ(tm.tm_mday, 1);
    EXPECT_EQ(tm.tm_hour, 13);
    EXPECT_EQ(tm.tm_min, 5);
    EXPECT_EQ(tm.tm_sec, 8);
}

TEST(FileObj, DescriptorZeroIsClosedToo) {
    // The system hands out the lowest free descriptor, so closing standard input makes the next
    // open return 0. A close that took 0 for "not open" would leak it. The saved duplicate puts
    // standard input back afterwards.
    int saved = ::dup(0);
    ASSERT_GE(saved, 0);
    ::close(0);
    TempDir dir;
    {
        FileObj f(dir.Dos("zero.dat"));
        ASSERT_TRUE(f.Create(1));
        EXPECT_EQ(f.Handle, 0);
        f.Close();
        EXPECT_FALSE(FdOpen(0));
    }
    ::dup2(saved, 0);
    ::close(saved);
}

TEST(FileObj, ShortWriteIsRecordedAsIoError) {
    // /dev/full opens normally but fails each write as a full disk; the test is skipped where it
    // is absent.
    int fd = ::open("/dev/full", O_WRONLY);
    if (fd < 0) GTEST_SKIP();
    ::close(fd);
    FileObj f("/dev/full");
    f.Mode = kModeWriteDenyNone;
    ASSERT_TRUE(f.Open(4));
    // The result is the number of whole records written, so 0 here, and the cause is kept as 112.
    EXPECT_EQ(f.BlkWrite("abcd", 1), 0);
    EXPECT_EQ(f.LastIoError, 112);
    EXPECT_EQ(f.LastError, 0);  // only opens record LastError
}

}  // namespace
}  // namespace orv
