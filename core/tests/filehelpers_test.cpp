/*
 * Exercises the path, copy, move and environment helpers against real files in a temporary
 * directory, mostly through DOS-style names that the helpers must resolve without regard to case.
 * The string and wildcard checks are tables of input and expected result and touch no disk. The
 * copy and move tests share a fixture that writes one source file and collects the error numbers
 * sent to the copy error hook. Disk faults are injected by name for the length of a block, and
 * results are then checked through the host file system and not through the helpers themselves.
 */
#include "core/filehelpers.h"

#include <ctime>
#include <filesystem>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "core/filehooks.h"
#include "platform/console.h"
#include "platform/files.h"
#include "platform/process.h"
#include "testsupport/bytes.h"
#include "testsupport/fsfault.h"
#include "testsupport/tempdir.h"

namespace orv {
namespace {

using test::FsFault;
using test::ScopedEnv;
using test::TempDir;

namespace fs = std::filesystem;

// A trailing backslash switches FileExist from the file test to the directory test. So "dir" fails
// and "dir\" passes, while "file.txt\" fails because a file is no directory.
TEST(FileExist, FilesAndDirectories) {
    TempDir dir;
    dir.MakeDir("Dir");
    test::WriteFileString(dir / "Dir/File.Txt", "x");
    EXPECT_TRUE(FileExist(dir.Dos("DIR\\FILE.TXT")));
    EXPECT_FALSE(FileExist(dir.Dos("DIR\\other.txt")));
    EXPECT_FALSE(FileExist(dir.Dos("dir")));   // a directory is not a file
    EXPECT_TRUE(FileExist(dir.Dos("dir\\")));  // ... but passes the directory test
    EXPECT_FALSE(FileExist(dir.Dos("none\\")));
    EXPECT_FALSE(FileExist(dir.Dos("dir\\file.txt\\")));
    EXPECT_TRUE(FileExist("\\"));
    // Maps drive letter K to the temporary directory while this object lives, so "K:\" and
    // "K:\Dir\" resolve below it.
    ScopedEnv drive("ORVANE_DRIVE_K", dir.path().c_str());
    EXPECT_TRUE(FileExist("K:\\"));
    EXPECT_TRUE(FileExist("K:\\Dir\\"));
    EXPECT_FALSE(FileExist(""));
}

// Case and blanks around the mask do not count, and a mask without wildcards must match the whole
// name. "A*" fails on "ABC" because the star stops before C and nothing of the mask is left to
// meet it, yet "A*" accepts "ABC.TXT".
TEST(MatchWildcard, Table) {
    struct Case {
        const char* mask;
        const char* name;
        bool match;
    } cases[] = {
        {"f*.t?t", "FILE.TXT", true}, {"*.doc", "FILE.TXT", false}, {"*", "README", true},
        {"A*", "ABC.TXT", true},      {"A*", "ABC", false},          {"A?", "ABC", true},
        {"*.*", "x", true},           {"FILE.TXT", "file.txt", true}, {"FILE.TXT", "FILE.TX", false},
        {" abc ", "ABC", true},       {"*.ZIP", "A.ZIP", true},      {"\x81*", "\x9A" "BC.X", true},
        // '*' stops before the name's last character, which the rest of the
        // mask then meets.
        {"A*B", "AXB", true},         {"A*B", "AXYB", true},         {"A*B", "AXBC", false},
    };
    for (const auto& c : cases) EXPECT_EQ(MatchWildcard(c.mask, c.name), c.match) << c.mask << " / " << c.name;
}

// The helpers differ on purpose at the edges. AddBackslash and AddDirSeparator leave "C:" alone,
// since a backslash would turn the drive's current directory into its root, while WithBackslash
// adds it. An empty path stays empty, so it does not become the root either.
TEST(PathStrings, Table) {
    EXPECT_EQ(AddBackslash("C:"), "C:");
    EXPECT_EQ(AddBackslash("C:\\X"), "C:\\X\\");
    EXPECT_EQ(AddBackslash("C:\\X\\"), "C:\\X\\");
    EXPECT_EQ(WithBackslash("C:"), "C:\\");
    EXPECT_EQ(AddDirSeparator("C:"), "C:");
    EXPECT_EQ(AddDirSeparator(""), "");
    EXPECT_EQ(AddDirSeparator("/srv/bbs/"), "/srv/bbs/");
    EXPECT_EQ(AddDirSeparator("BBS"), "BBS\\");
    // Repeated trailing backslashes all go, but a path that is just the root keeps its one.
    EXPECT_EQ(NoBackslash("C:\\DIR\\\\"), "C:\\DIR");
    EXPECT_EQ(NoBackslash("\\"), "\\");
    EXPECT_EQ(DirPart("C:\\BBS\\FILES\\up.zip"), "C:\\BBS\\FILES\\");
    EXPECT_EQ(DirPart("up.zip"), "");
    EXPECT_EQ(FileNamePart("C:\\BBS/FILES/up.zip"), "up.zip");
    EXPECT_EQ(FileExtOf("C:\\A.B\\name.txt"), "txt");
    // A dot in a directory name is no extension: the search must not run back past the last
    // separator, or "B\name" would be the result here.
    EXPECT_EQ(FileExtOf("C:\\A.B\\name"), "");
    EXPECT_EQ(StripExt("C:\\MSG\\messages.ra"), "C:\\MSG\\messages");
    EXPECT_EQ(StripExt("C:\\A.B\\name"), "C:\\A.B\\name");
    EXPECT_EQ(RdxFileName("messages.ra"), "messages.rdx");
    EXPECT_EQ(RdxFileName("C:\\MSG\\AREA"), "C:\\MSG\\AREA.rdx");
    EXPECT_TRUE(IsFtpPath("ftp://host/dir"));
    EXPECT_FALSE(IsFtpPath("FTP:/host"));
    std::string s;
    ForceBackslash(s);
    EXPECT_EQ(s, "");
    s = "C:\\X";
    ForceBackslash(s);
    EXPECT_EQ(s, "C:\\X\\");
    // 255 characters is the length limit, so a full string is left as it is instead of growing to
    // 256.
    s = std::string(255, 'a');
    ForceBackslash(s);
    EXPECT_EQ(s.size(), 255u);
}

TEST(FileByName, SizesStampsDatesAndCounts) {
    TempDir dir;
    test::WriteFileString(dir / "r.dat", std::string(30, 'x'));
    // 30 bytes in records of 8 give 3 whole records; the 6 bytes left over are not counted.
    EXPECT_EQ(SizeOfFile(dir.Dos("R.DAT"), 8), 3);
    EXPECT_EQ(SizeOfFile(dir.Dos("none.dat"), 8), 0);
    // A missing file yields a fixed stamp instead of an error. Its high word 0x0021 is year 0,
    // month 1, day 1, which FileDateStr shows as 01-01-80, so callers cannot tell a missing file
    // by a zero.
    EXPECT_EQ(FileStampOf(dir.Dos("none.dat")), 0x219800);
    EXPECT_EQ(FileDateStr(dir.Dos("none.dat")), "01-01-80");

    struct tm tm {};
    tm.tm_year = 2024 - 1900;
    tm.tm_mon = 2;
    tm.tm_mday = 1;
    tm.tm_hour = 13;
    tm.tm_min = 5;
    tm.tm_sec = 8;
    // Lets mktime work out daylight saving itself; a fixed 0 would move the hour in zones where it
    // is in force on this day.
    tm.tm_isdst = -1;
    time_t t = mktime(&tm);
    ASSERT_EQ(platform::SetMTimeHost((dir / "r.dat").string(), int64_t(t)), 0);
    // High word 0x5861 is year 44 after 1980, month 3, day 1; low word 0x68A4 is hour 13, minute 5
    // and 4 steps of two seconds.
    EXPECT_EQ(FileStampOf(dir.Dos("r.dat")), 0x586168A4);
    EXPECT_EQ(FileDateStr(dir.Dos("r.dat")), "03-01-24");
    TouchFile(dir.Dos("r.dat"));
    EXPECT_NE(FileStampOf(dir.Dos("r.dat")), 0x586168A4);

    dir.MakeDir("sub");
    test::WriteFileString(dir / "a.txt", "");
    // r.dat and a.txt count, the directory sub does not.
    EXPECT_EQ(CountFilesIn(dir.Str()), 2);
    EXPECT_EQ(CountFilesIn(dir.path().string()), 2);
}

TEST(FileByName, PlainFilesCountBytesWhateverTheRecordSize) {
    TempDir dir;
    FileObj f(dir.Dos("plain.dat"));
    EXPECT_FALSE(ResetUntyped(f, 8));  // missing
    ASSERT_TRUE(RewriteUntyped(f, 8));
    // The 19 bytes are no multiple of 8, so the record size is set to 1 for the write and put back
    // afterwards.
    f.RecSize = 1;
    f.Write(std::string(8 * 2 + 3, 'p'));  // two records and three bytes
    f.RecSize = 8;
    EXPECT_EQ(ByteFileSize(f), 19);
    EXPECT_EQ(f.FileSize(), 2);
    // ByteSeek takes a byte offset whatever the record size; FilePos then answers in whole
    // records, 11 / 8 = 1.
    ByteSeek(f, 11);
    EXPECT_EQ(f.FilePos(), 1);
    char c = 0;
    // BlkRead counts in records, so at size 8 it would read 8 bytes into the single char. At size
    // 1 it reads the byte at offset 11 and leaves the position at 12, which shows that the byte
    // offset survived the change of size.
    f.RecSize = 1;
    EXPECT_EQ(f.BlkRead(&c, 1), 1);
    EXPECT_EQ(f.FilePos(), 12);
    f.Close();
    ASSERT_TRUE(ResetUntyped(f, 1));
    EXPECT_EQ(ByteFileSize(f), 19);
    EXPECT_TRUE(MoveFileVar(f, dir.Dos("moved.dat")));
    EXPECT_EQ(f.Name, dir.Dos("moved.dat"));
    EXPECT_EQ(ByteFileSize(f), 0);  // closed by the move
    EXPECT_TRUE(fs::exists(dir / "moved.dat"));
}

// coreutils' touch is the reference for the local-time packing.
TEST(FileByName, StampAgreesWithTouch) {
    TempDir dir;
    std::string f = dir.Dos("touched.dat");
    // An outside program sets the time here, so a mistake shared by the packing and the mktime
    // call of the earlier test would show.
    ASSERT_EQ(platform::RunProgramWait("touch", {"touch", "-d", "2024-03-01 13:05:08", f}), 0);
    EXPECT_EQ(FileStampOf(f), 0x586168A4);
    ASSERT_EQ(platform::RunProgramWait("touch", {"touch", "-d", "1999-12-31 23:59:59", f}), 0);
    // 1999-12-31: year 19, month 12, day 31; 23:59:58 (two-second steps).
    EXPECT_EQ(FileStampOf(f), int32_t((((19u << 9) | (12u << 5) | 31u) << 16) | ((23u << 11) | (59u << 5) | 29u)));
    EXPECT_EQ(FileDateStr(f), "12-31-99");
}

TEST(FileByName, EraseFilesAndTheirDirectory) {
    TempDir dir;
    dir.MakeDir("Tmp");
    test::WriteFileString(dir / "Tmp/a.tmp", "");
    test::WriteFileString(dir / "Tmp/b.TMP", "");
    test::WriteFileString(dir / "Tmp/keep.txt", "");
    // The mask matches both a.tmp and b.TMP. With false the directory stays, even if the mask had
    // emptied it.
    EraseFiles(dir.Dos("TMP\\*.tmp"), false);
    EXPECT_FALSE(fs::exists(dir / "Tmp/a.tmp"));
    EXPECT_FALSE(fs::exists(dir / "Tmp/b.TMP"));
    EXPECT_TRUE(fs::exists(dir / "Tmp/keep.txt"));
    // The directory can be removed because "*.*" first takes keep.txt, the last file in it.
    EraseFiles(dir.Dos("tmp\\*.*"), true);
    EXPECT_FALSE(fs::exists(dir / "Tmp"));
    EXPECT_TRUE(EraseFile(dir.Dos("nothing")) == false);
}

class CopyTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The hook captures this fixture, so TearDown must clear it before the object goes away.
        SetCopyErrorHook([this](int n) { shown.push_back(n); });
        content.clear();
        // 70000 bytes is more than 64 KiB, so a copy in blocks up to that size needs several
        // rounds. The repeating alphabet makes a lost or misplaced block show in the comparison.
        for (int i = 0; i < 70000; ++i) content += char('a' + i % 26);
        test::WriteFileString(dir / "src.dat", content);
    }
    void TearDown() override { SetCopyErrorHook(nullptr); }
    TempDir dir;
    std::string content;
    std::vector<int> shown;
};

TEST_F(CopyTest, CopiesWholeFilesWithTheirDate) {
    // A time well in the past: a copy that merely got the current time could not pass the check
    // below.
    ASSERT_EQ(platform::SetMTimeHost((dir / "src.dat").string(), 1700000000), 0);
    EXPECT_TRUE(CopyFileObj(dir.Dos("SRC.DAT"), dir.Dos("one.dat"), true));
    EXPECT_TRUE(CopyFileBlocks(dir.Dos("src.dat"), dir.Dos("two.dat"), true, true));
    EXPECT_TRUE(CopyFileBlocks(dir.Dos("src.dat"), dir.Dos("three.dat"), false, true));
    for (const char* n : {"one.dat", "two.dat", "three.dat"})
        EXPECT_TRUE(test::ReadFileString(dir / n) == content) << n;
    struct stat st {};
    ASSERT_EQ(::stat((dir / "two.dat").c_str(), &st), 0);
    EXPECT_EQ(st.st_mtime, 1700000000);
    EXPECT_TRUE(shown.empty());
}

// Four calls fail but two numbers appear. The block copies with a true last argument report, 53
// for the source and 54 for the target; the same failure with false stays silent, and so does
// CopyFileObj.
TEST_F(CopyTest, OpenFailuresShowTheirTexts) {
    EXPECT_FALSE(CopyFileObj(dir.Dos("none.dat"), dir.Dos("x.dat"), false));
    EXPECT_FALSE(CopyFileBlocks(dir.Dos("none.dat"), dir.Dos("x.dat"), false, true));
    EXPECT_FALSE(CopyFileBlocks(dir.Dos("src.dat"), dir.Dos("nodir\\x.dat"), false, true));
    EXPECT_FALSE(CopyFileBlocks(dir.Dos("none.dat"), dir.Dos("x.dat"), false, false));
    EXPECT_EQ(shown, (std::vector<int>{53, 54}));
    // The source is opened before the target is created, so a missing source leaves no empty
    // x.dat.
    EXPECT_FALSE(fs::exists(dir / "x.dat"));
}

TEST_F(CopyTest, ShortOrRefusedWritesFailAndLeaveNoPartialCopy) {
    {
        // The fault needs a named variable: it acts while the object lives, and the block's end
        // lifts it.
        auto full = FsFault::DiskFull("dest1.dat", 100);
        EXPECT_FALSE(CopyFileObj(dir.Dos("src.dat"), dir.Dos("dest1.dat"), false));
    }
    {
        auto shortWrite = FsFault::ShortWrite("dest2.dat", 1000);
        EXPECT_FALSE(CopyFileBlocks(dir.Dos("src.dat"), dir.Dos("dest2.dat"), false, true));
    }
    EXPECT_FALSE(fs::exists(dir / "dest1.dat"));
    EXPECT_FALSE(fs::exists(dir / "dest2.dat"));
    // Both copies failed, but the one number comes from the block copy.
    EXPECT_EQ(shown, (std::vector<int>{55}));
}

// The two names differ in case but mean one file. Creating the target would truncate the source
// before it was read, so the copy must be refused first.
TEST_F(CopyTest, CopyOntoItselfKeepsTheFile) {
    EXPECT_FALSE(CopyFileObj(dir.Dos("src.dat"), dir.Dos("SRC.DAT"), false));
    EXPECT_TRUE(test::ReadFileString(dir / "src.dat") == content);
}

TEST_F(CopyTest, MoveOnOneFileSystem) {
    test::WriteFileString(dir / "taken.dat", "T");
    FileObj f(dir.Dos("src.dat"));
    EXPECT_FALSE(MoveFileObj(f, dir.Dos("taken.dat")));
    // After a refused move the object still names its old file, unlike FileObj::Rename, which
    // takes the new name even on failure.
    EXPECT_EQ(f.Name, dir.Dos("src.dat"));
    EXPECT_EQ(test::ReadFileString(dir / "taken.dat"), "T");
    // The object is opened first to show that the move closes it.
    ASSERT_TRUE(f.Open(1));
    EXPECT_TRUE(MoveFileObj(f, dir.Dos("moved.dat")));
    EXPECT_FALSE(f.IsOpen);
    EXPECT_EQ(f.Name, dir.Dos("moved.dat"));
    EXPECT_TRUE(test::ReadFileString(dir / "moved.dat") == content);
    EXPECT_FALSE(fs::exists(dir / "src.dat"));
    MoveFile(dir.Dos("moved.dat"), dir.Dos("again.dat"));
    EXPECT_TRUE(fs::exists(dir / "again.dat"));
}

// A second file system for the moves across devices: /dev/shm when it is one.
std::string OtherFileSystemDir(const TempDir& dir) {
    // Returns an empty string when /dev/shm is missing or has the same device number as the
    // temporary directory, since a plain rename would then do. Otherwise it creates a directory
    // that the caller must remove; process id and path hash keep parallel runs apart.
    auto shm = platform::StatHost("/dev/shm");
    if (!shm.exists || shm.device == platform::StatHost(dir.path().string()).device) return "";
    std::string d = "/dev/shm/orvane-move-" + std::to_string(::getpid()) + "-" +
                    std::to_string(std::hash<std::string>()(dir.path().string()));
    fs::create_directories(d);
    return d;
}

TEST_F(CopyTest, MoveAcrossFileSystems) {
    std::string other = OtherFileSystemDir(dir);
    if (other.empty()) GTEST_SKIP() << "no second file system";
    // A failed ASSERT returns from the test at once, so the removal sits in a destructor, which
    // runs on that path too.
    struct Cleanup {
        std::string d;
        ~Cleanup() { fs::remove_all(d); }
    } cleanup{other};

    // A copy the disk cannot take: the source stays, nothing is left behind.
    FileObj f(dir.Dos("src.dat"));
    {
        // The fault is given the directory's path, so it covers the target file whatever name is
        // used inside.
        auto full = FsFault::DiskFull(other, 100);
        EXPECT_FALSE(MoveFileObj(f, other + "/dest.dat"));
    }
    EXPECT_EQ(f.Name, dir.Dos("src.dat"));
    EXPECT_TRUE(test::ReadFileString(dir / "src.dat") == content);
    EXPECT_TRUE(fs::is_empty(other));

    // An existing target is refused.
    test::WriteFileString(other + "/taken.dat", "T");
    EXPECT_FALSE(MoveFileObj(f, other + "/taken.dat"));
    EXPECT_EQ(test::ReadFileString(other + "/taken.dat"), "T");

    // A rename keeps the time by itself, but across devices the data is copied into a new file, so
    // the move has to carry the time over.
    ASSERT_EQ(platform::SetMTimeHost((dir / "src.dat").string(), 1600000000), 0);
    EXPECT_TRUE(MoveFileObj(f, other + "/dest.dat"));
    EXPECT_EQ(f.Name, other + "/dest.dat");
    EXPECT_TRUE(test::ReadFileString(other + "/dest.dat") == content);
    EXPECT_FALSE(fs::exists(dir / "src.dat"));
    struct stat st {};
    ASSERT_EQ(::stat((other + "/dest.dat").c_str(), &st), 0);
    EXPECT_EQ(st.st_mtime, 1600000000);
}

TEST(Environment, SystemAndStartupDirectories) {
    {
        // A null value removes the variable for the scope, so settings of the machine running the
        // tests do not matter.
        ScopedEnv a("ORVANE", nullptr), b("RA", "C:\\BBS");
        EXPECT_EQ(GetSystemDir(), "C:\\BBS");
    }
    {
        // ORVANE wins when both are set, and its value comes back unchanged.
        ScopedEnv a("ORVANE", "/srv/orvane/"), b("RA", "C:\\BBS");
        EXPECT_EQ(GetSystemDir(), "/srv/orvane/");
    }
    {
        ScopedEnv a("ORVANE", nullptr), b("RA", nullptr);
        EXPECT_EQ(GetSystemDir(), "");
    }
    std::string start = GetStartupDir();
    ASSERT_FALSE(start.empty());
    EXPECT_EQ(start.back(), '/');
    EXPECT_TRUE(fs::is_directory(start));
    EXPECT_EQ(GetVolumeLabel('C'), "");
    // A letter that is no drive still gives a positive number.
    EXPECT_GT(DiskFreeOf('?'), 0);
    EXPECT_FALSE(CurrentDir().empty());
}

TEST(Environment, ShiftKeyDownSeesScrollLock) {
    // The console is one shared instance, so the override set here would reach later tests if it
    // were not cleared at the end.
    auto& console = platform::Console::Instance();
    console.SetScrollLock(true);
    EXPECT_TRUE(ShiftKeyDown(kShiftScrollLock));
    EXPECT_TRUE(ShiftKeyDown(0xFF));
    EXPECT_FALSE(ShiftKeyDown(0x0F));  // shift, control and alt are never seen
    console.SetScrollLock(false);
    EXPECT_FALSE(ShiftKeyDown(kShiftScrollLock));
    // Without a virtual console (tests run without a terminal) the keyboard
    // tells no Scroll Lock state.
    console.ClearScrollLockOverride();
    EXPECT_FALSE(ShiftKeyDown(kShiftScrollLock));
}

}  // namespace
}  // namespace orv
