// The message posting helpers on a small board.
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <set>

#include "boarddata/areas.h"
#include "boarddata/config.h"
#include "boarddata/msgpost.h"
#include "boarddata/tests/boardfixture.h"
#include "boarddata/tests/msgbase_testutil.h"
#include "core/progstate.h"
#include "testsupport/fsfault.h"
#include "testsupport/jamoracle.h"
#include "testsupport/tempdir.h"

namespace orv {
namespace {

namespace fs = std::filesystem;

// A small board with four message areas for the posting helpers. SetUp keeps the value
// AddMessageArea returns for each area, and the tests pass that value, not the area's .number, to
// Area, PostSystemMessage, LinkReply and ReadReplyOriginal.
class MsgPost : public ::testing::Test {
protected:
    test::TempDir dir;
    std::string board = dir.Str();
    std::string mdir = board + "msgbase/";
    int echoRec = 0, localRec = 0, netRec = 0, plainEchoRec = 0;

    void SetUp() override {
        // NodeProgram is global and one test sets it to true, so each test starts from a known
        // value.
        NodeProgram = false;
        dir.MakeDir("msgbase");
        BoardWriter w(board);
        w.Config().msgBaseDir = mdir;
        w.Config().defaultOrigin = "The Default Origin";
        w.Config().quotePrefix = " @> ";
        w.Config().akas[0] = {2, 280, 1, 0};
        // The echo area selects this address with .aka = 1. Its point 7 is what makes 2:280/1.7 in
        // the expected results differ from the main address.
        w.Config().akas[1] = {2, 280, 1, 7};
        echoRec = w.AddMessageArea({.number = 3, .name = "Echo Area", .kind = 2, .attributes = 0x01, .jam = true,
                                    .origin = "Our Origin", .aka = 1, .jamPath = board + "jam/echo"});
        // Without .jam this area lives in the *.bbs base under mdir, as board 7. The other three
        // areas have JAM bases of their own.
        localRec = w.AddMessageArea({.number = 7, .name = "Local Area", .kind = 0});
        netRec = w.AddMessageArea({.number = 9, .name = "Netmail", .kind = 1, .jam = true,
                                   .jamPath = board + "jam/net"});
        plainEchoRec = w.AddMessageArea({.number = 11, .name = "Plain Echo", .kind = 2, .jam = true,
                                         .jamPath = board + "jam/plain"});
        ASSERT_EQ(test::WriteAndLoad(w), "");
    }
    MessageAreaRecord Area(int rec) {
        MessageAreaRecord a;
        EXPECT_TRUE(ReadMessageAreaRecord(a, uint32_t(rec), false));
        return a;
    }
};

TEST(MsgPostIds, BaseIdsAndMsgIdLines) {
    // Bit 0x80 of the first argument selects JAM, which gives J and the path. Otherwise the id is
    // H, the area number padded to three digits and the message directory, so 7 becomes H007.
    EXPECT_EQ(GetMsgBaseId(0x80, "c:\\jam\\sysop", 3, "c:\\ra\\msgbase\\"), "Jc:\\jam\\sysop");
    EXPECT_EQ(GetMsgBaseId(0x00, "c:\\jam\\sysop", 7, "c:\\ra\\msgbase\\"), "H007c:\\ra\\msgbase\\");
    EXPECT_EQ(GetMsgBaseId(0x01, "", 150, "/m/"), "H150/m/");
    // 1234 does not fit the three digits, and 000 is put in its place instead of a cut number that
    // would name another board.
    EXPECT_EQ(GetMsgBaseId(0x00, "", 1234, "/m/"), "H000/m/");  // refused when opened
    test::TempDir dir;
    MsgBasePtr refused;
    EXPECT_FALSE(OpenOrCreateMsgBase(refused, GetMsgBaseId(0x00, "", 1234, dir.Str() + "m/")));
    // The refusal has to come before directories are made, so a bad area number leaves nothing on
    // the disk.
    EXPECT_FALSE(fs::exists(dir / "m"));
    std::regex form("\x01MSGID: 2:280/1\\.5 [0-9a-f]{8}");
    std::set<std::string> serials;
    // The loop runs far faster than a clock second, so a serial taken from the time in seconds
    // alone would repeat here.
    for (int i = 0; i < 2000; ++i) {
        std::string line = MakeMsgIdLine({2, 280, 1, 5});
        ASSERT_TRUE(std::regex_match(line, form)) << line;
        serials.insert(line.substr(line.size() - 8));
    }
    EXPECT_EQ(serials.size(), 2000u);
    // A point of 0 is left out of the address, while point 5 above is written as .5.
    EXPECT_EQ(MakeMsgIdLine({1, 2, 3, 0}).substr(0, 14), "\x01MSGID: 1:2/3 ");
    // The @ is replaced by the upper-case initials of the name, so John q Public gives JQP. In the
    // next check # gives ab and @ gives AB for the same name.
    EXPECT_EQ(QuotePrefix(" @> ", "John q Public"), " JQP> ");
    EXPECT_EQ(QuotePrefix("#@", "ann bee"), "abAB");
}

TEST_F(MsgPost, OriginLines) {
    MsgBasePtr b;
    ASSERT_TRUE(OpenOrCreateMsgBase(b, GetMsgBaseId(Area(echoRec))));
    b->NewMsg();
    AddOriginLine(Area(echoRec), *b);
    AddOriginLine(Area(plainEchoRec), *b);  // bit 0 clear: nothing
    AddOriginLine(Area(netRec), *b);        // netmail: nothing
    // This overload takes the origin text and address directly and has no area to check. The 80
    // letters are cut to 60.
    AddOriginLine(std::string(80, 'o'), "2:280/1", *b);
    ASSERT_EQ(b->WriteMsg(), 0);
    ASSERT_EQ(b->ReadHeader(), 0);
    // With width 0 the long origin line comes back in one piece: 11 characters of lead-in, 60
    // letters and 10 for the address make 81, more than the usual 79.
    auto lines = test::AllLines(*b, 0);
    EXPECT_EQ(lines, (std::vector<std::string>{"---", " * Origin: Our Origin (2:280/1.7)", "---",
                                               " * Origin: " + std::string(60, 'o') + " (2:280/1)"}));
    CloseMsgBase(b);
}

TEST_F(MsgPost, SaveMessageNeverAsksOutsideANodeAndFailsWhenLocked) {
    test::FastLocks fast(1, 1, 1);
    int asked = 0;
    // The answers are yes, yes, no: the first two calls leave asked at 1 and 2, and the third
    // makes it 3, which fails the comparison.
    SetSaveLockedQuestion([&] { ++asked; return asked < 3; });
    MsgBasePtr b;
    ASSERT_TRUE(OpenOrCreateMsgBase(b, GetMsgBaseId(Area(echoRec))));
    {
        auto held = test::FsFault::LockHeld(".jhr");
        b->NewMsg();
        b->WriteTextLine("text");
        EXPECT_EQ(SaveMessage(*b), kMsgErrLocked);
        EXPECT_EQ(asked, 0);
        // The question is put only when NodeProgram is set, so the same locked save that asked
        // nothing above now asks until it is told no.
        NodeProgram = true;
        EXPECT_EQ(SaveMessage(*b), kMsgErrLocked);
        EXPECT_EQ(asked, 3);  // "no" at the third question ends the attempts
        NodeProgram = false;
    }
    // The question holds a reference to the local variable asked, so it must be removed before
    // this test returns.
    SetSaveLockedQuestion(nullptr);
    EXPECT_EQ(b->HighMsgNum(), 0);
    // The message survived the failed saves inside the object and is written without another
    // NewMsg. The high number was still 0, so those attempts used up no message numbers.
    EXPECT_EQ(SaveMessage(*b), 0);
    EXPECT_EQ(b->HighMsgNum(), 1);
    CloseMsgBase(b);
}

TEST_F(MsgPost, PostSystemMessageStoresAndTosses) {
    SystemMessage m;
    m.to = "Bob Reader";
    m.from = "System";
    m.subject = "Notice";
    m.lines = {"Line one", "Line two"};
    m.replyValue = "2:280/5 abcdef01";
    m.isPrivate = true;
    // The result is the number of the stored message, and 0 means that nothing was stored, as for
    // area 0 below.
    int32_t n = PostSystemMessage(echoRec, m);
    ASSERT_EQ(n, 1);
    EXPECT_EQ(PostSystemMessage(echoRec, m), 2);
    EXPECT_EQ(PostSystemMessage(0, m), 0);

    test::jam::Base ob;
    auto err = test::jam::Decode(board + "jam/echo", ob);
    ASSERT_FALSE(err) << *err;
    ASSERT_EQ(ob.messages.size(), 2u);
    const auto& o = ob.messages[0];
    // The numbers are JAM subfield types: 7 is the program id, 4 the MSGID, 5 the REPLY id and 0
    // the origin address. The last must agree with the address in the origin line.
    EXPECT_EQ(o.Field(7), "Orvane/OS2 v0.07");
    EXPECT_TRUE(std::regex_match(o.Field(4), std::regex("2:280/1\\.7 [0-9a-f]{8}"))) << o.Field(4);
    EXPECT_EQ(o.Field(5), "2:280/5 abcdef01");
    EXPECT_EQ(o.Field(0), "2:280/1.7");
    // The tear line and origin line are added because the area has attribute bit 0 set. JAM text
    // ends its lines with a bare carriage return.
    EXPECT_EQ(o.text, "Line one\rLine two\r---\r * Origin: Our Origin (2:280/1.7)\r");
    EXPECT_TRUE(o.attribute & 0x01000000u);  // echomail
    EXPECT_TRUE(o.attribute & 0x00000001u);  // local
    EXPECT_TRUE(o.attribute & 0x00000004u);  // private
    // Each stored message adds one line to the toss list: the base path without the J, a space and
    // the message number.
    auto echo = test::jam::ReadAll(mdir + "echomail.jam");
    EXPECT_EQ(std::string(echo.begin(), echo.end()),
              board + "jam/echo 1\r\n" + board + "jam/echo 2\r\n");

    // A base that stays locked stores nothing and reports 0.
    test::FastLocks fast(1, 1, 1);
    auto held = test::FsFault::LockHeld(".jhr");
    EXPECT_EQ(PostSystemMessage(echoRec, m), 0);
}

TEST_F(MsgPost, NetmailPostUsesTheGivenAddresses) {
    SystemMessage m;
    m.to = "Far Away";
    m.from = "System";
    m.subject = "Hi";
    m.destAddr = "3:4/5.6";
    m.origAddr = "2:280/99";
    m.crash = true;
    ASSERT_EQ(PostSystemMessage(netRec, m), 1);
    MsgBasePtr b;
    ASSERT_TRUE(OpenMsgBase(b, GetMsgBaseId(Area(netRec))));
    b->SeekFirst(1);
    ASSERT_EQ(b->ReadHeader(), 0);
    EXPECT_EQ(b->GetDest(), (NetAddressRecord{3, 4, 5, 6}));
    // The address given in the message wins over the area's own 2:280/1, and a missing point is
    // read as 0.
    EXPECT_EQ(b->GetOrig(), (NetAddressRecord{2, 280, 99, 0}));
    EXPECT_TRUE(b->IsNetmail());
    EXPECT_TRUE(b->IsCrash());
    // Netmail is listed in a file of its own, apart from the echomail.jam that the echo area uses.
    EXPECT_TRUE(fs::exists(mdir + "netmail.jam"));
    CloseMsgBase(b);
}

TEST_F(MsgPost, ReadReplyOriginalCapturesControlLinesAndCaps) {
    MsgBasePtr b;
    ASSERT_TRUE(OpenOrCreateMsgBase(b, GetMsgBaseId(Area(localRec))));
    b->NewMsg();
    b->SetFrom("Ann Sender");
    b->SetTo("Bob");
    b->SetSubject("Long");
    b->WriteTextLine("\x01REPLYTO 2:280/3 UUCP");
    b->WriteTextLine("\x01REPLYADDR someone@example.org");
    b->WriteTextLine("\x01MSGID: 2:280/3@fidonet 1234abcd");
    // These lines hold 23890 characters even without line ends, more than the base keeps. The
    // control lines stand before them, so the cut cannot take those away.
    for (int i = 0; i < 5000; ++i) b->WriteTextLine("q" + std::to_string(i));
    ASSERT_EQ(b->WriteMsg(), 0);
    CloseMsgBase(b);

    ReplyOriginal r;
    ASSERT_TRUE(ReadReplyOriginal(localRec, 1, r));
    EXPECT_EQ(r.from, "Ann Sender");
    EXPECT_EQ(r.replyTo, "2:280/3 UUCP");
    EXPECT_EQ(r.replyAddr, "someone@example.org");
    EXPECT_EQ(r.msgId, "2:280/3@fidonet 1234abcd");
    // Only the address part is used: @fidonet and the serial are dropped.
    EXPECT_EQ(r.origAddr, "2:280/3");  // the header had none: taken from the MSGID
    // The text is cut at 16320 characters by the *.bbs base; the line cap
    // shows with a JAM base.
    ASSERT_TRUE(OpenOrCreateMsgBase(b, GetMsgBaseId(Area(echoRec))));
    b->NewMsg();
    for (int i = 0; i < 5000; ++i) b->WriteTextLine("q" + std::to_string(i));
    ASSERT_EQ(b->WriteMsg(), 0);
    CloseMsgBase(b);
    ASSERT_TRUE(ReadReplyOriginal(echoRec, 1, r));
    // Lines q0 to q3000 are kept, which makes 3001, and the other 1999 are dropped.
    EXPECT_EQ(r.lines.size(), 3001u);
    EXPECT_EQ(r.lines[3000], "q3000");
}

TEST_F(MsgPost, LinkReplyAndAreaCounts) {
    MsgBasePtr b;
    ASSERT_TRUE(OpenOrCreateMsgBase(b, GetMsgBaseId(Area(localRec))));
    for (int i = 0; i < 3; ++i) ASSERT_EQ(test::PutMsg(*b, test::SimpleMsg{}), 0);
    CloseMsgBase(b);
    // The reply comes first, then the original. One call writes both ends of the link: the
    // first-reply field of message 1 and the reply-to field of message 2.
    LinkReply(2, 1, localRec);
    LinkReply(3, 1, localRec);
    ASSERT_TRUE(OpenMsgBase(b, GetMsgBaseId(Area(localRec))));
    b->SeekFirst(1);
    ASSERT_EQ(b->ReadHeader(), 0);
    EXPECT_EQ(b->GetFirstReply(), 2);  // the second reply leaves it as it was
    b->SeekFirst(3);
    ASSERT_EQ(b->ReadHeader(), 0);
    EXPECT_EQ(b->GetReplyTo(), 1);
    // Deleting from the middle leaves a gap, so the count of 2 below cannot be worked out from the
    // lowest and highest numbers, 1 and 3, which would give 3.
    b->SeekFirst(2);
    ASSERT_EQ(b->ReadHeader(), 0);
    ASSERT_EQ(b->DeleteMsg(), 0);
    CloseMsgBase(b);

    // Starting values of -1 cannot pass for results, so an output left unset would show.
    int32_t count = -1, low = -1, high = -1;
    GetAreaMsgStats(Area(localRec), count, low, high);
    EXPECT_EQ(count, 2);
    EXPECT_EQ(low, 1);
    EXPECT_EQ(high, 3);
    EXPECT_EQ(GetAreaMsgCount(Area(localRec)), 2);
    EXPECT_EQ(GetAreaHighMsg(Area(localRec)), 3);
    GetAreaMsgStats(Area(plainEchoRec), count, low, high);  // created empty
    EXPECT_EQ(count, 0);
    EXPECT_EQ(high, 0);
    MessageAreaRecord none;
    GetAreaMsgStats(none, count, low, high);
    EXPECT_EQ(count + low + high, 0);
    EXPECT_EQ(GetAreaAddress(echoRec), "2:280/1.7");
    // Unlike the MSGID line, this form keeps a point of 0.
    EXPECT_EQ(GetAreaAddress(localRec), "2:280/1.0");
    // The result is the .number given to the netmail area in SetUp, the only area there of kind 1.
    EXPECT_EQ(FindNetmailArea(), 9);
}

}  // namespace
}  // namespace orv
