/*
 * Checks appending to a shared log: the heading is written only when the call creates the file,
 * later calls add just their text, and the result tells which of the two happened. A failed call
 * must not leave new entries behind.
 */
#include "platform/logfile.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "testsupport/bytes.h"
#include "testsupport/tempdir.h"

using namespace orv::platform;

TEST(SharedLogFile, CreatesOnceThenAppends) {
    orv::test::TempDir dir;
    const std::string path = (dir / "x.log").string();
    EXPECT_EQ(AppendSharedText(path, "first\r\n", "a\r\n"), AppendResult::Created);
    EXPECT_EQ(AppendSharedText(path, "first\r\n", "b\r\n"), AppendResult::Appended);
    EXPECT_EQ(orv::test::ReadFileString(dir / "x.log"), "first\r\na\r\nb\r\n");
    // Nothing but the log itself is left in the directory.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()),
                            std::filesystem::directory_iterator()),
              1);
}

TEST(SharedLogFile, MissingDirectoryOrDirectoryInPlaceFails) {
    orv::test::TempDir dir;
    // The parent directory is missing, and the call must not create it.
    EXPECT_EQ(AppendSharedText((dir / "no" / "x.log").string(), "h\r\n", "a\r\n"), AppendResult::Failed);
    EXPECT_FALSE(std::filesystem::exists(dir / "no"));
    // A directory that already has the log's name cannot be opened as a file to append to.
    std::filesystem::create_directory(dir / "d.log");
    EXPECT_EQ(AppendSharedText((dir / "d.log").string(), "h\r\n", "a\r\n"), AppendResult::Failed);
    EXPECT_TRUE(std::filesystem::is_empty(dir / "d.log"));
}
