/*
 * Checks the retrying layer over FileObj, whose functions return 0 or an error number and work on
 * an object held by unique_ptr. OpenFileRetry supplies the object, the seek, read and write calls
 * use it, and CloseFileRetry releases it. Faults that last a set number of calls show when a retry
 * succeeds and when it gives up. If reporting is asked for, a failure is logged, shown and ends
 * the program, which the fixture turns into an exception so that the test can go on.
 */
#include "core/fileretry.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "core/filehooks.h"
#include "core/progstate.h"
#include "core/syslog.h"
#include "testsupport/bytes.h"
#include "testsupport/fsfault.h"
#include "testsupport/tempdir.h"

namespace orv {
namespace {

using test::FsFault;
using test::TempDir;

// Thrown in place of a real exit; carries the code the program would have ended with.
struct ProgramEnded {
    int code;
};

// Records what the fatal report writes, and ends "the program" by throwing.
class FileRetryTest : public ::testing::Test {
protected:
    void SetUp() override {
        FileReportHooks h;
        // The level goes in front of the text, so an expected entry such as "! Last error" checks
        // both.
        h.log = [this](char level, std::string_view text) { log.push_back(std::string(1, level) + " " + std::string(text)); };
        h.errorText = [](int32_t n) { return "text of " + std::to_string(n); };
        h.consoleLine = [this](std::string_view line) { console.emplace_back(line); };
        // The exit hook must not return to its caller, and throwing meets that while keeping the
        // test process alive.
        h.exitProgram = [](int code) { throw ProgramEnded{code}; };
        SetFileReportHooks(h);
        // The exit code is a global that the report reads, so it is reset on both sides of each
        // test.
        defExitCode = 0;
    }
    void TearDown() override {
        ResetFileReportHooks();
        defExitCode = 0;
    }
    TempDir dir;
    std::vector<std::string> log, console;
};

TEST_F(FileRetryTest, BlankNameGivesFileNotFoundAndNoObject) {
    auto keep = std::make_unique<FileObj>();
    FileObj* before = keep.get();
    // Spaces, tabs and control characters alone count as blank. The call returns 2 before it
    // touches the pointer, and although reporting is on, nothing is logged and the program goes
    // on.
    EXPECT_EQ(OpenFileRetry(keep, " \t\x01 ", 1, 0x40, true, true), 2);
    EXPECT_EQ(keep.get(), before);
    std::unique_ptr<FileObj> none;
    EXPECT_EQ(OpenFileRetry(none, "", 1, 0x40, false, true), 2);
    EXPECT_EQ(none, nullptr);
    CloseFileRetry(none);
    EXPECT_TRUE(log.empty());
}

TEST_F(FileRetryTest, MissingFileWithAndWithoutCreate) {
    std::unique_ptr<FileObj> f;
    EXPECT_EQ(OpenFileRetry(f, dir.Dos("users.bbs"), 1, 0x42, false, false), 2);
    // A failed open still leaves an object behind, so the caller has to close it in this case as
    // well.
    ASSERT_NE(f, nullptr);
    CloseFileRetry(f);
    EXPECT_EQ(f, nullptr);
    EXPECT_FALSE(std::filesystem::exists(dir / "users.bbs"));

    EXPECT_EQ(OpenFileRetry(f, dir.Dos("users.bbs"), 1, 0x42, true, false), 0);
    EXPECT_TRUE(f->IsOpen);
    CloseFileRetry(f);
    EXPECT_EQ(std::filesystem::file_size(dir / "users.bbs"), 0u);

    // Creating makes a missing file but not a missing directory, hence 3 and not 2.
    EXPECT_EQ(OpenFileRetry(f, dir.Dos("nodir\\users.bbs"), 1, 0x42, true, false), 3);
    CloseFileRetry(f);
}

TEST_F(FileRetryTest, CreateNeverTruncatesAnExistingFile) {
    test::WriteFileString(dir / "config.ra", "data");
    // The first open fails with 5 although the file exists. Falling back to Create at that point
    // would empty it; the call must try the open again and find the data.
    auto fault = FsFault::OpenError("config.ra", 5, 1);  // first open refused
    std::unique_ptr<FileObj> f;
    EXPECT_EQ(OpenFileRetry(f, dir.Dos("config.ra"), 1, 0x42, true, false), 0);
    CloseFileRetry(f);
    EXPECT_EQ(test::ReadFileString(dir / "config.ra"), "data");
}

// Six refused opens leave the seventh to succeed. With seven refusals the tries are used up and
// the last error, 32, is returned.
TEST_F(FileRetryTest, SevenAttempts) {
    test::WriteFileString(dir / "useron.bbs", "x");
    std::unique_ptr<FileObj> f;
    {
        auto fault = FsFault::OpenError("useron.bbs", 32, 6);
        EXPECT_EQ(OpenFileRetry(f, dir.Dos("useron.bbs"), 1, 0x42, false, false), 0);
        CloseFileRetry(f);
    }
    {
        auto fault = FsFault::OpenError("useron.bbs", 32, 7);
        EXPECT_EQ(OpenFileRetry(f, dir.Dos("useron.bbs"), 1, 0x42, false, false), 32);
        CloseFileRetry(f);
    }
}

TEST_F(FileRetryTest, ReportedOpenFailureEndsTheProgram) {
    std::unique_ptr<FileObj> f;
    std::string name = dir.Dos("limits.ra");
    try {
        // The file is missing and create is false, so the open ends in error 2, and the true last
        // argument sends that to the fatal report.
        OpenFileRetry(f, name, 1, 0x40, false, true);
        // Without this line a report that returned would let the test pass unnoticed.
        FAIL() << "the program did not end";
    } catch (const ProgramEnded& e) {
        EXPECT_EQ(e.code, 255);  // never success, even with errorlevel 0
    }
    EXPECT_EQ(log, (std::vector<std::string>{"! Unable to open file. \"" + name + "\"", "! Last error: text of 2",
                                             "! Terminated Orvane/OS2"}));
    EXPECT_EQ(console, (std::vector<std::string>{"\xFE Error #2 occured while accessing " + name,
                                                 "\xFE Unable to open file."}));
}

TEST_F(FileRetryTest, ReportKeepsAnErrorlevelThatWasSet) {
    // A value other than 0 is used as it stands; 255 takes its place just when it is 0.
    defExitCode = 3;
    try {
        ReportFileError("Unable to open/create file", "taglist.ra", 5);
    } catch (const ProgramEnded& e) {
        EXPECT_EQ(e.code, 3);
    }
    ASSERT_EQ(log.size(), 3u);
    EXPECT_EQ(log[0], "! Unable to open/create file \"taglist.ra\"");
}

TEST_F(FileRetryTest, ReadsAtTheEndAndPartialReads) {
    test::WriteFileString(dir / "rec.dat", std::string(40, 'r'));
    std::unique_ptr<FileObj> f;
    ASSERT_EQ(OpenFileRetry(f, dir.Dos("rec.dat"), 4, 0x40, false, false), 0);
    char buf[40] = {};
    // Record 6 of 4 bytes is byte 24, so 16 of the 40 bytes remain. Asking for 10 records delivers
    // 4 and still returns 0: the result does not tell a caller that fewer came. With nothing left
    // the next read returns 100.
    ASSERT_EQ(SeekRetry(f, 6), 0);
    EXPECT_EQ(BlockReadRetry(f, buf, 10), 0);  // 4 records remain: success
    EXPECT_EQ(std::string(buf, 16), std::string(16, 'r'));
    EXPECT_EQ(BlockReadRetry(f, buf, 1), 100);
    CloseFileRetry(f);
    std::unique_ptr<FileObj> none;
    // A null object is answered with 6 and is not dereferenced.
    EXPECT_EQ(BlockReadRetry(none, buf, 1), 6);
}

TEST_F(FileRetryTest, RefusedOrShortWritesFail) {
    std::unique_ptr<FileObj> f;
    ASSERT_EQ(OpenFileRetry(f, dir.Dos("users.bbs"), 8, 0x42, true, false), 0);
    {
        // This fault and the next have no count, so they outlast the retries. A full disk gives
        // 112, a write that takes part of the record gives 101.
        auto full = FsFault::DiskFull("users.bbs", 3);
        EXPECT_EQ(BlockWriteRetry(f, "ABCDEFGH", 1), 112);
    }
    {
        auto shortWrite = FsFault::ShortWrite("users.bbs", 5);
        EXPECT_EQ(BlockWriteRetry(f, "ABCDEFGH", 1), 101);
    }
    CloseFileRetry(f);
}

TEST_F(FileRetryTest, TransientShortWriteIsRewrittenInPlace) {
    std::unique_ptr<FileObj> f;
    ASSERT_EQ(OpenFileRetry(f, dir.Dos("users.bbs"), 8, 0x42, true, false), 0);
    ASSERT_EQ(BlockWriteRetry(f, "11111111", 1), 0);
    {
        // One write stops after 3 of the 8 bytes. The retry must first go back to byte 8, the
        // start of the record; otherwise a stray "222" would stay in the file and shift what
        // follows. The third record shows that the position is right again afterwards.
        auto once = FsFault::ShortWrite("users.bbs", 3, 1);
        EXPECT_EQ(BlockWriteRetry(f, "22222222", 1), 0);
    }
    EXPECT_EQ(BlockWriteRetry(f, "33333333", 1), 0);
    CloseFileRetry(f);
    EXPECT_EQ(test::ReadFileString(dir / "users.bbs"), "111111112222222233333333");
}

// An object without a name is left in place, where a named one is released and its pointer set to
// null.
TEST_F(FileRetryTest, CloseOfAnUnnamedObjectKeepsIt) {
    auto f = std::make_unique<FileObj>();
    CloseFileRetry(f);
    EXPECT_NE(f, nullptr);
    EXPECT_TRUE(log.empty());
}

// The real report: system log lines with the run-time error text, and exit
// code 255 while the errorlevel is 0.
TEST(FileRetryDeathTest, FatalReportLogsAndExitsWith255) {
    // EXPECT_EXIT runs its statement in a child process, so the log settings made there do not
    // reach this one. What comes back is the exit code and the log file, which is read here
    // afterwards.
    TempDir dir;
    std::string logName = dir.Dos("orvane.log");
    defExitCode = 0;
    EXPECT_EXIT(
        {
            SetSystemLogName(logName);
            SetLogEnabled(true);
            ReportFileError("Unable to close", "x.dat", 5);
        },
        ::testing::ExitedWithCode(255), "");
    std::string log = test::ReadFileString(logName);
    EXPECT_NE(log.find(" Unable to close \"x.dat\"\r\n"), std::string::npos) << log;
    EXPECT_NE(log.find(" Last error: File access denied\r\n"), std::string::npos) << log;
    EXPECT_NE(log.find(" Terminated Orvane/OS2\r\n"), std::string::npos) << log;
    EXPECT_EQ(log.find("\n>"), std::string::npos);  // every line of the report has level '!'
}

}  // namespace
}  // namespace orv
