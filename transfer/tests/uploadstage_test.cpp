/*
 * Tries the staging helpers on real directories under a temporary root. Files are written into the
 * staging directory by hand, moved one at a time, and both directories are then compared with the
 * result each move reported. The steps share one root and build on each other, so their order
 * matters.
 */
#include "transfer/uploadstage.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "testsupport/bytes.h"
#include "testsupport/tempdir.h"

namespace orv {
namespace {

namespace fs = std::filesystem;

// A staged upload enters the area only under a free, clean name; every
// existing area file stays byte-identical and nothing lands outside it.
TEST(UploadStage, MovesOnlyIntoFreeNames) {
    test::TempDir root;
    const std::string stage = root.Str() + "stage/";
    const std::string area = root.Str() + "area/";
    fs::create_directories(area);
    test::WriteFileString(root / "stray.txt", "x");
    fs::create_directories(stage);
    // A leftover from an earlier upload must be gone after PrepareStagingDir, or it could be taken
    // for part of the next one.
    test::WriteFileString(fs::path(stage) / "OLDFILE", "left from before");
    ASSERT_TRUE(PrepareStagingDir(stage));
    EXPECT_TRUE(fs::is_empty(stage));

    test::WriteFileString(fs::path(area) / "OLD.ZIP", "original");
    test::WriteFileString(fs::path(stage) / "OLD.ZIP", "hostile");
    test::WriteFileString(fs::path(stage) / "NEW.ZIP", "new upload");
    EXPECT_EQ(MoveStagedUpload(stage, "NEW.ZIP", area), StageMove::kMoved);
    EXPECT_EQ(test::ReadFileString(fs::path(area) / "NEW.ZIP"), "new upload");
    EXPECT_FALSE(fs::exists(fs::path(stage) / "NEW.ZIP"));
    // A taken name costs the upload, not the area's file: the staged copy is erased as well.
    EXPECT_EQ(MoveStagedUpload(stage, "OLD.ZIP", area), StageMove::kExists);
    EXPECT_EQ(test::ReadFileString(fs::path(area) / "OLD.ZIP"), "original");
    EXPECT_FALSE(fs::exists(fs::path(stage) / "OLD.ZIP"));

    // The first name leads to a file that really exists beside the staging directory, so a move
    // that followed it would take stray.txt away.
    for (std::string bad : {std::string("../stray.txt"), std::string("a;b"), std::string(300, 'n'),
                            std::string(""), std::string("..")}) {
        SCOPED_TRACE(bad.substr(0, 20));
        EXPECT_EQ(MoveStagedUpload(stage, bad, area), StageMove::kBadName);
    }
    EXPECT_EQ(test::ReadFileString(root / "stray.txt"), "x");
    size_t n = 0;
    for (const auto& e : fs::directory_iterator(area)) n += e.is_regular_file();
    // The two files are OLD.ZIP and NEW.ZIP.
    EXPECT_EQ(n, 2u);

    // A missing area directory refuses and erases the staged copy.
    test::WriteFileString(fs::path(stage) / "LOST.ZIP", "y");
    EXPECT_EQ(MoveStagedUpload(stage, "LOST.ZIP", root.Str() + "nowhere/"), StageMove::kFailed);
    EXPECT_FALSE(fs::exists(fs::path(stage) / "LOST.ZIP"));
    EXPECT_EQ(UploadStagingDir(4), "UPSTAGE.4/");
}

}  // namespace
}  // namespace orv
