// The message-base factory and the open and close helpers.
#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <fstream>

#include "boarddata/bbsmsgbase.h"
#include "boarddata/jammsgbase.h"
#include "boarddata/msgbase.h"
#include "testsupport/tempdir.h"

namespace orv {
namespace {

namespace fs = std::filesystem;

TEST(MsgBaseFactory, TypeLetters) {
    test::TempDir dir;
    MsgBasePtr b;
    // The first letter of the id picks the class, in either letter case: j gives a JAM object, h a
    // *.bbs object. After h come three digits for the board number, then the directory.
    EXPECT_TRUE(CreateMsgBaseObj(b, "j" + dir.Str() + "x"));
    EXPECT_NE(dynamic_cast<JamMsgBaseObj*>(b.get()), nullptr);
    EXPECT_TRUE(CreateMsgBaseObj(b, "h001" + dir.Str()));
    EXPECT_NE(dynamic_cast<BbsMsgBaseObj*>(b.get()), nullptr);
    for (const char* bad : {"", "X001/tmp/", "Q", " J/tmp/x"}) {
        // Starting from a live object shows that a failed create clears the pointer instead of
        // leaving the previous base in it.
        b = std::make_unique<JamMsgBaseObj>();
        EXPECT_FALSE(CreateMsgBaseObj(b, bad)) << bad;
        EXPECT_EQ(b, nullptr);
        EXPECT_FALSE(OpenMsgBase(b, bad));
        EXPECT_FALSE(OpenOrCreateMsgBase(b, bad));
    }
    // On a null pointer CloseMsgBase reports false, while DisposeMsgBaseObj still reports success.
    EXPECT_FALSE(CloseMsgBase(b));
    EXPECT_TRUE(DisposeMsgBaseObj(b));
}

TEST(MsgBaseFactory, LongLocationsAreCut) {
    std::string path = "/" + std::string(200, 'p');
    MsgBasePtr b;
    ASSERT_TRUE(CreateMsgBaseObj(b, "J" + path));
    // The path has 201 characters, a slash and 200 letters. The JAM object keeps the first 124, so
    // the slash and 123 letters.
    EXPECT_EQ(static_cast<JamMsgBaseObj&>(*b).BasePath(), path.substr(0, 124));
    ASSERT_TRUE(CreateMsgBaseObj(b, "H012" + std::string(100, 'd')));
    auto& bbs = static_cast<BbsMsgBaseObj&>(*b);
    EXPECT_EQ(bbs.Board(), 12);
    // The 100 letters after the board number are cut to 60 before the closing backslash is added,
    // so the stored directory has 61 characters.
    EXPECT_EQ(bbs.Directory(), std::string(60, 'd') + "\\");
}

TEST(MsgBaseFactory, OpenOrCreate) {
    test::TempDir dir;
    MsgBasePtr b;
    std::string stem = dir.Str() + "new/area/base";
    // A plain open must not create anything, or the OpenOrCreateMsgBase call below would find a
    // base already there. That call also has to make the missing directories new and area.
    EXPECT_FALSE(OpenMsgBase(b, "J" + stem));
    EXPECT_EQ(b, nullptr);
    ASSERT_TRUE(OpenOrCreateMsgBase(b, "J" + stem));
    EXPECT_EQ(b->MsgCount(), 0);
    EXPECT_TRUE(fs::exists(stem + ".jhr"));
    EXPECT_TRUE(CloseMsgBase(b));
    EXPECT_EQ(b, nullptr);
    // A directory that cannot be made (a file stands in the way).
    std::ofstream(dir / "plain") << "x";
    EXPECT_FALSE(OpenOrCreateMsgBase(b, "J" + dir.Str() + "plain/sub/base"));
    EXPECT_EQ(b, nullptr);
    EXPECT_FALSE(OpenOrCreateMsgBase(b, "H001" + dir.Str() + "plain/sub/"));
}

TEST(MsgBaseFactory, FilesCopiedWithOtherLetterCaseAreFound) {
    test::TempDir dir;
    MsgBasePtr b;
    ASSERT_TRUE(OpenOrCreateMsgBase(b, "J" + dir.Str() + "news"));
    b->NewMsg();
    b->WriteTextLine("jam text");
    ASSERT_EQ(b->WriteMsg(), 0);
    CloseMsgBase(b);
    dir.MakeDir("bbs");
    ASSERT_TRUE(OpenOrCreateMsgBase(b, "H005" + dir.Str() + "bbs/"));
    b->NewMsg();
    b->WriteTextLine("bbs text");
    ASSERT_EQ(b->WriteMsg(), 0);
    CloseMsgBase(b);
    for (const char* e : {".jhr", ".jdt", ".jdx", ".jlr"}) {
        std::string up = std::string("NEWS") + e;
        for (char& c : up) c = char(std::toupper(static_cast<unsigned char>(c)));
        fs::rename(dir / (std::string("news") + e), dir / up);
    }
    for (const char* n : {"msginfo.bbs", "msghdr.bbs", "msgtxt.bbs", "msgidx.bbs", "msgtoidx.bbs"}) {
        std::string up = n;
        for (char& c : up) c = char(std::toupper(static_cast<unsigned char>(c)));
        fs::rename(dir / "bbs" / n, dir / "bbs" / up);
    }
    // The J id asks for news while the files are now NEWS.JHR and so on. The H id differs twice:
    // it says BBS/ for the directory bbs, and the files inside are upper case too.
    for (const std::string& id : {"J" + dir.Str() + "news", "H005" + dir.Str() + "BBS/"}) {
        ASSERT_TRUE(OpenOrCreateMsgBase(b, id)) << id;
        // Success of the open proves little, since a new empty base would also open. The count of
        // 1 shows that the renamed base was the one found.
        EXPECT_EQ(b->MsgCount(), 1) << id;
        b->SeekFirst(1);
        ASSERT_TRUE(b->SeekFound()) << id;
        CloseMsgBase(b);
    }
    EXPECT_FALSE(fs::exists(dir / "news.jhr"));
    EXPECT_FALSE(fs::exists(dir / "bbs" / "msginfo.bbs"));
}

TEST(MsgBaseFactory, DosPathsOfTheConfiguration) {
    test::TempDir dir;
    // This variable says where drive C: lies, so C:\JAM\SYSOP becomes JAM/SYSOP under the temp
    // directory.
    test::ScopedEnv drive("ORVANE_DRIVE_C", dir.path().c_str());
    MsgBasePtr b;
    ASSERT_TRUE(OpenOrCreateMsgBase(b, "JC:\\JAM\\SYSOP"));
    b->NewMsg();
    b->WriteTextLine("x");
    ASSERT_EQ(b->WriteMsg(), 0);
    CloseMsgBase(b);
    EXPECT_TRUE(fs::exists(dir / "JAM" / "SYSOP.jhr"));
    ASSERT_TRUE(OpenOrCreateMsgBase(b, "H001C:\\RA\\MSGBASE\\"));
    CloseMsgBase(b);
    EXPECT_TRUE(fs::exists(dir / "RA" / "MSGBASE" / "msginfo.bbs"));
    // Once there, the same base is found whatever the letter case of the path.
    ASSERT_TRUE(OpenMsgBase(b, "Jc:\\jam\\sysop"));
    EXPECT_EQ(b->MsgCount(), 1);
}

}  // namespace
}  // namespace orv
