/*
 * Checks how DOS paths become host paths. HostPathLiteral works on the text alone, replacing the
 * drive prefix and the separators, while HostPath also looks at the disk and takes over the
 * spelling of components that exist. Drive letters are mapped through environment variables, which
 * the tests set with ScopedEnv.
 */
#include "platform/paths.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "testsupport/bytes.h"
#include "testsupport/tempdir.h"

namespace orv::platform {
namespace {

using test::ScopedEnv;
using test::TempDir;

TEST(HostPathLiteral, SeparatorsAndDrivePrefix) {
    // Null leaves drive C unmapped, as the first two cases need.
    ScopedEnv noC("ORVANE_DRIVE_C", nullptr);
    // The trailing slash must not be doubled: D:\MSG and d:MSG both continue as /srv/board/MSG.
    ScopedEnv d("ORVANE_DRIVE_D", "/srv/board/");
    struct Case {
        const char* dos;
        const char* host;
    } cases[] = {
        {"C:\\BBS\\", "/BBS/"},               // unmapped drive: prefix dropped
        {"c:\\BBS\\CONFIG.RA", "/BBS/CONFIG.RA"},
        {"D:\\MSG\\x.jhr", "/srv/board/MSG/x.jhr"},
        {"d:MSG\\x.jhr", "/srv/board/MSG/x.jhr"},
        {"D:\\", "/srv/board/"},
        {"MSG\\A.BBS", "MSG/A.BBS"},
        {"/already/linux", "/already/linux"},
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(HostPathLiteral(c.dos), c.host) << c.dos;
}

TEST(HostPath, FindsExistingComponentsWithoutRegardToCase) {
    TempDir dir;
    dir.MakeDir("MsgBase/Jam");
    test::WriteFileString(dir / "MsgBase/Jam/General.JHR", "x");
    std::string root = dir.path().string();

    // The root is spelled exactly, so only the part after it exercises the search. The result has
    // the spelling on disk, not the caller's.
    EXPECT_EQ(HostPath(root + "\\MSGBASE\\jam\\general.jhr"), root + "/MsgBase/Jam/General.JHR");
    // A new file in an existing directory keeps its spelling.
    EXPECT_EQ(HostPath(root + "\\msgbase\\JAM\\NEW.JDT"), root + "/MsgBase/Jam/NEW.JDT");
    // Below a missing directory everything stays as written.
    EXPECT_EQ(HostPath(root + "\\Nothing\\Here.txt"), root + "/Nothing/Here.txt");
    // A trailing separator is kept.
    EXPECT_EQ(HostPath(root + "\\msgbase\\"), root + "/MsgBase/");
}

TEST(HostPath, RememberedNameIsResolvedAgainOnceItIsGone) {
    TempDir dir;
    dir.MakeDir("Msg");
    test::WriteFileString(dir / "Msg/Info.BBS", "x");
    std::string root = dir.path().string();
    std::string dos = root + "\\MSG\\INFO.BBS";
    EXPECT_EQ(HostPath(dos), root + "/Msg/Info.BBS");
    EXPECT_EQ(HostPath(dos), root + "/Msg/Info.BBS");  // remembered
    // Renamed to another spelling: the remembered name no longer exists.
    std::filesystem::rename(dir / "Msg/Info.BBS", dir / "Msg/info.bbs");
    // A remembered name may be used only while it still exists, otherwise callers would be sent to
    // a file that is gone.
    EXPECT_EQ(HostPath(dos), root + "/Msg/info.bbs");
    // Gone altogether: the name as written below the directory found.
    std::filesystem::remove(dir / "Msg/info.bbs");
    // Msg is still found on disk, so only the last component falls back to the caller's spelling.
    EXPECT_EQ(HostPath(dos), root + "/Msg/INFO.BBS");
}

TEST(HostPath, ExactSpellingWinsOverOtherCase) {
    TempDir dir;
    // Needs a case-sensitive file system, since elsewhere the second write would replace the first
    // file.
    test::WriteFileString(dir / "abc", "1");
    test::WriteFileString(dir / "ABC", "2");
    std::string root = dir.path().string();
    EXPECT_EQ(HostPath(root + "/ABC"), root + "/ABC");
    EXPECT_EQ(HostPath(root + "/abc"), root + "/abc");
    // No file is spelled Abc, and both existing names match equally well, so either answer is
    // accepted.
    std::string other = HostPath(root + "/Abc");
    EXPECT_TRUE(other == root + "/abc" || other == root + "/ABC") << other;
}

TEST(HostPath, DriveMappedToDirectory) {
    TempDir dir;
    dir.MakeDir("Files");
    ScopedEnv e("ORVANE_DRIVE_F", dir.path().c_str());
    // The case search goes on below the mapped directory: FILES finds Files, while up.zip does not
    // exist and stays as written.
    EXPECT_EQ(HostPath("F:\\FILES\\up.zip"), dir.path().string() + "/Files/up.zip");
}

}  // namespace
}  // namespace orv::platform
