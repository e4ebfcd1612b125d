/*
 * Checks running a program to its end and changing the working directory. RunProgramWait takes the
 * whole argument list, the program's own name included, and gives the exit code, or -1 when the
 * program cannot be started or a signal kills it.
 */
#include "platform/process.h"

#include <gtest/gtest.h>

#include "testsupport/bytes.h"
#include "testsupport/tempdir.h"

namespace orv::platform {
namespace {

TEST(RunProgramWait, ExitCodesArgumentsAndMissingPrograms) {
    EXPECT_EQ(RunProgramWait("sh", {"sh", "-c", "exit 7"}), 7);
    EXPECT_EQ(RunProgramWait("true", {}), 0);
    EXPECT_EQ(RunProgramWait("/nonexistent/program", {"x"}), -1);
    EXPECT_EQ(RunProgramWait("sh", {"sh", "-c", "kill -9 $$"}), -1);
    // Arguments are handed over whole: nothing is parsed by a shell.
    test::TempDir dir;
    std::string out = dir.Dos("out.txt");
    // The second "sh" becomes $0 of the inner shell, so the text arrives as $1 and the file name
    // as $2.
    EXPECT_EQ(RunProgramWait("sh", {"sh", "-c", "printf %s \"$1\" > \"$2\"", "sh", "a; rm -rf x | y", out}), 0);
    EXPECT_EQ(test::ReadFileString(out), "a; rm -rf x | y");
}

TEST(ChangeDirectory, ChangesAndReports) {
    // The working directory belongs to the whole process, so it is put back at the end for the
    // tests that follow.
    std::string old = CurrentDirectory();
    test::TempDir dir;
    ASSERT_TRUE(ChangeDirectory(dir.path().string()));
    EXPECT_EQ(CurrentDirectory(), dir.path().string());
    EXPECT_FALSE(ChangeDirectory(dir.Dos("none")));
    EXPECT_FALSE(ChangeDirectory(""));
    ASSERT_TRUE(ChangeDirectory(old));
}

}  // namespace
}  // namespace orv::platform
