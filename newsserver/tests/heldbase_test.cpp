// A session keeps its group's base open between commands: what another
// writer adds, deletes or rebuilds (in place or by renaming a new base into
// place) is seen by the next command, for a JAM and a *.bbs group.
#include <gtest/gtest.h>

#include <filesystem>

#include "boarddata/config.h"
#include "boarddata/msgbase.h"
#include "boarddata/msgpost.h"
#include "newsserver/session.h"
#include "testsupport/boardwriter.h"
#include "testsupport/fastlocks.h"
#include "testsupport/tempdir.h"

namespace orv {
namespace {

namespace fs = std::filesystem;

// Runs a NewsSession inside the test process while separate handles change the message base under
// it. HeldBase writes a board with one group of each base type, makes its directory the current
// one and saves three messages through Put; the bool parameter picks the group. Cmd dispatches one
// line and takes the reply that CollectLink has gathered, so no socket is needed. The tests
// alternate outside changes with commands and compare status codes, article numbers and subjects.
class CollectLink final : public NewsLink {
public:
    LinkRead ReadLine(std::string&, int64_t) override { return LinkRead::Closed; }
    bool LineWaiting() override { return false; }
    bool DropWaitingEmptyLine() override { return false; }
    void Write(std::string_view text) override { sent += text; }
    bool Flush() override { return true; }
    bool IsConnected() override { return true; }
    // The swap leaves sent empty, so the next reply doesn't begin with the text of this one.
    std::string Take() {
        std::string s;
        s.swap(sent);
        return s;
    }
    std::string sent;
};

class HeldBase : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override {
        old = fs::current_path();
        BoardWriter w(dir.path().string());
        w.Config().msgBaseDir = dir.Str() + "msgbase/";
        w.AddMessageArea({.number = 1, .name = "Jam group", .jam = true, .jamPath = dir.Str() + "jam/one",
                          .newsGroup = "test.jam", .news = true, .newsAccessLevel = 1});
        w.AddMessageArea({.number = 2, .name = "Bbs group", .newsGroup = "test.bbs", .news = true,
                          .newsAccessLevel = 1});
        std::string err;
        ASSERT_TRUE(w.Write(&err)) << err;
        fs::create_directories(dir / "jam");
        fs::create_directories(dir / "msgbase");
        // ReadConfigFiles takes no path, so the board's directory has to be current before it
        // runs. The file names are set up after it and before DataFilePaths is asked for them.
        fs::current_path(dir.path());
        ASSERT_TRUE(ReadConfigFiles().ok);
        InitFileNames();
        ctx.systemName = "Test Board";
        ctx.messagesRaPath = DataFilePaths()[DataFile::MessageAreas];
        ctx.messagesOrvPath = DataFilePaths()[DataFile::MessageAreaExt];
        std::string error;
        // GROUP finds its area through this index, so it must exist before the first command.
        ASSERT_TRUE(ctx.groupIndex.Build(ctx.messagesOrvPath, error)) << error;
        ASSERT_TRUE(ReadMessageAreaRecord(area, GetParam() ? 1 : 2, true));
        for (int i = 1; i <= 3; ++i) Put("first " + std::to_string(i));
    }
    // Runs before dir is destroyed, so the process isn't left standing in a test's directory.
    void TearDown() override { fs::current_path(old); }

    std::string Group() const { return GetParam() ? "test.jam" : "test.bbs"; }

    // Another writer saves a message.
    void Put(const std::string& subject, const std::string& baseId = "") {
        // An empty baseId means the base of the tested area; any other is opened, or created if
        // missing. The handle is this call's own and is closed at the end. A failed ASSERT leaves
        // only Put, not the test that called it.
        MsgBasePtr b;
        ASSERT_TRUE(OpenOrCreateMsgBase(b, baseId.empty() ? GetMsgBaseId(area) : baseId));
        b->NewMsg();
        b->SetFrom("Other Writer");
        b->SetTo("All");
        b->SetSubject(subject);
        b->SetDate("12-21-26");
        b->SetTime("10:00");
        b->WriteTextLine("Body of " + subject);
        ASSERT_EQ(b->WriteMsg(), 0);
        CloseMsgBase(b);
    }
    std::string Cmd(NewsSession& s, const std::string& line) {
        s.Dispatch(line);
        return link.Take();
    }

    test::TempDir dir;
    fs::path old;
    test::FastLocks fast;
    // Must stay below dir, since members are initialised in the order they are declared and this
    // one uses dir's path.
    NewsServerContext ctx{dir.path()};
    CollectLink link;
    MessageAreaRecord area;
};

TEST_P(HeldBase, OtherWritersChangesAreSeenByTheNextCommand) {
    NewsSession s(ctx, link, "127.0.0.5");
    // The numbers after 211 are the count, the lowest and the highest article.
    EXPECT_EQ(Cmd(s, "GROUP " + Group()), "211 3 1 3 " + Group() + "\r\n");
    EXPECT_NE(Cmd(s, "XOVER 1-").find("\tfirst 3\t"), std::string::npos);

    // A message added by another writer.
    Put("added later");
    std::string x = Cmd(s, "XOVER 1-10");
    EXPECT_NE(x.find("4\tadded later\t"), std::string::npos) << x;
    EXPECT_NE(Cmd(s, "ARTICLE 4").find("Body of added later"), std::string::npos);
    EXPECT_EQ(Cmd(s, "GROUP " + Group()), "211 4 1 4 " + Group() + "\r\n");

    // A message deleted by another writer.
    {
        MsgBasePtr b;
        ASSERT_TRUE(OpenMsgBase(b, GetMsgBaseId(area)));
        // The message is found by its number and its header read before it is deleted, all through
        // a handle the session doesn't know.
        b->SeekFirst(2);
        ASSERT_TRUE(b->SeekFound());
        b->ReadHeader();
        ASSERT_EQ(b->DeleteMsg(), 0);
        CloseMsgBase(b);
    }
    EXPECT_EQ(Cmd(s, "STAT 2").substr(0, 4), "430 ");
    x = Cmd(s, "XOVER 1-10");
    EXPECT_EQ(x.find("\tfirst 2\t"), std::string::npos) << x;

    // The base rebuilt elsewhere and renamed into place.
    if (GetParam()) {
        // The J in front of the path asks for a JAM base, and H002 below for board 2 of a *.bbs
        // base. Renaming over the old names leaves a session that still has the old files open
        // with the old contents, so it must notice and open the names again.
        std::string fresh = dir.Str() + "jam/fresh";
        Put("rebuilt one", "J" + fresh);
        for (const char* ext : {".jhr", ".jdt", ".jdx", ".jlr"})
            fs::rename(fresh + ext, dir.Str() + "jam/one" + ext);
    } else {
        fs::create_directories(dir / "fresh");
        Put("rebuilt one", "H002" + dir.Str() + "fresh/");
        for (const char* f : {"msginfo.bbs", "msghdr.bbs", "msgtxt.bbs", "msgidx.bbs", "msgtoidx.bbs"})
            fs::rename(dir / "fresh" / f, dir / "msgbase" / f);
    }
    std::string a = Cmd(s, "ARTICLE 1");
    EXPECT_NE(a.find("Body of rebuilt one"), std::string::npos) << a;
    // Number 3 existed in the old base but not in the new one, which holds a single message.
    EXPECT_EQ(Cmd(s, "STAT 3").substr(0, 4), "430 ");
    x = Cmd(s, "XOVER 1-10");
    // Only the status line is really compared, as the rest of the expected text is taken from x
    // itself.
    EXPECT_EQ(x, "224 Overview information follows\r\n" + x.substr(x.find("\r\n") + 2));
    EXPECT_EQ(x.find("first"), std::string::npos) << x;

    // Cut short in place: the messages past the cut are gone, nothing breaks.
    Put("rebuilt two");
    EXPECT_EQ(Cmd(s, "STAT 2").substr(0, 4), "223 ");
    if (GetParam()) {
        // A .jdx entry is 8 bytes, so this keeps the first message only.
        fs::resize_file(dir / "jam" / "one.jdx", 8);
    } else {
        // One record of each file stays: 3, 36 and 187 bytes per message.
        for (auto [f, n] : {std::pair{"msgidx.bbs", 3}, {"msgtoidx.bbs", 36}, {"msghdr.bbs", 187}})
            fs::resize_file(dir / "msgbase" / f, std::uintmax_t(n));
        auto info = fs::path(dir / "msgbase" / "msginfo.bbs");
        // The file holds 16-bit numbers, low byte first: lowest, highest and total at 0, 2 and 4,
        // then one count for each of 200 boards, 6 + 400 = 406 bytes. Board 2 is at 6 + 2 = 8.
        std::vector<uint8_t> rec(406, 0);
        rec[0] = 1;  // lowest 1, highest 1, total 1, board 2: 1
        rec[2] = 1;
        rec[4] = 1;
        rec[8] = 1;
        // r+b overwrites the existing file without emptying it first, so the session's open handle
        // sees the change in place.
        FILE* f = std::fopen(info.c_str(), "r+b");
        ASSERT_NE(f, nullptr);
        std::fwrite(rec.data(), 1, rec.size(), f);
        std::fclose(f);
    }
    EXPECT_EQ(Cmd(s, "STAT 2").substr(0, 4), "430 ");
    EXPECT_EQ(Cmd(s, "STAT 1").substr(0, 4), "223 ");
}

// The Message-ID index is shared by the sessions and follows the base: a
// message added after the index was built is found, a deleted one is not.
TEST_P(HeldBase, MessageIdLookupsFollowTheBase) {
    // Both sessions write to the one link. That works because Cmd takes each reply before the next
    // command is sent.
    NewsSession a(ctx, link, "127.0.0.5"), b(ctx, link, "127.0.0.6");
    Cmd(a, "GROUP " + Group());
    Cmd(b, "GROUP " + Group());
    EXPECT_EQ(Cmd(a, "STAT <nobody@nowhere>").substr(0, 4), "430 ");  // builds the index
    // Returns the Message-ID with its angle brackets, or an empty string when the reply has none,
    // as with a 430.
    auto idOf = [&](NewsSession& s, int n) {
        std::string r = Cmd(s, "STAT " + std::to_string(n));
        auto lt = r.find('<'), gt = r.find('>');
        return lt == std::string::npos ? std::string() : r.substr(lt, gt - lt + 1);
    };
    Put("alpha message");
    std::string alpha = idOf(a, 4);
    ASSERT_FALSE(alpha.empty());
    // Session b finds by ID what it has never asked for by number, so the shared index has to have
    // picked up the new message.
    EXPECT_EQ(Cmd(b, "STAT " + alpha).substr(0, 6), "223 4 ");
    Put("bravo message");
    std::string bravo = idOf(b, 5);
    ASSERT_NE(bravo, alpha);
    EXPECT_EQ(Cmd(a, "STAT " + bravo).substr(0, 6), "223 5 ");
    {
        MsgBasePtr base;
        ASSERT_TRUE(OpenMsgBase(base, GetMsgBaseId(area)));
        base->SeekFirst(4);
        ASSERT_TRUE(base->SeekFound());
        base->ReadHeader();
        ASSERT_EQ(base->DeleteMsg(), 0);
        CloseMsgBase(base);
    }
    EXPECT_EQ(Cmd(b, "STAT " + alpha).substr(0, 4), "430 ");
    // Deleting number 4 doesn't move number 5.
    EXPECT_EQ(Cmd(a, "STAT " + bravo).substr(0, 6), "223 5 ");
}

// The names make a failing run show at once which base type it used.
INSTANTIATE_TEST_SUITE_P(Bases, HeldBase, ::testing::Values(true, false),
                         [](const auto& info) { return info.param ? "Jam" : "Bbs"; });

}  // namespace
}  // namespace orv
