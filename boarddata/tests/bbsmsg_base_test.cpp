// The shared *.bbs message base.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>

#include "boarddata/bbsmsgbase.h"
#include "boarddata/msgpost.h"
#include "boarddata/tests/msgbase_testutil.h"
#include "testsupport/bytes.h"
#include "testsupport/fsfault.h"
#include "testsupport/jamoracle.h"
#include "testsupport/tempdir.h"

namespace orv {
namespace {

namespace fs = std::filesystem;
using test::jam::ReadAll;
using test::SimpleMsg;

// The id is "H", the board number padded to three digits, then the directory with its trailing
// slash: board 7 in /x/ gives "H007/x/". The tests that call SetPath directly pass the same string
// without the "H".
std::string BoardId(int board, const std::string& dir) {
    char num[8];
    std::snprintf(num, sizeof num, "%03d", board);
    return "H" + std::string(num) + dir;
}

// Gives each test a new directory with a base created in it for board 7. mdir is built from dir,
// so dir has to be declared first; members are destroyed in reverse order, so the base goes before
// the directory it lives in.
class BbsBase : public ::testing::Test {
protected:
    test::TempDir dir;
    std::string mdir = dir.Str() + "msgbase/";
    MsgBasePtr base;
    void SetUp() override { ASSERT_TRUE(OpenOrCreateMsgBase(base, BoardId(7, mdir))); }
    BbsMsgBaseObj& bbs() { return static_cast<BbsMsgBaseObj&>(*base); }
    std::vector<uint8_t> File(const char* name) { return ReadAll(mdir + name); }
};

TEST_F(BbsBase, EmptyDirectoryCreatesTheFiveFiles) {
    for (const char* n : {"msginfo.bbs", "msgtxt.bbs", "msghdr.bbs", "msgtoidx.bbs", "msgidx.bbs"})
        EXPECT_TRUE(fs::exists(mdir + n)) << n;
    auto info = File("msginfo.bbs");
    // Three 16-bit words and one counter for each of the 200 boards: 6 + 400 = 406 bytes.
    ASSERT_EQ(info.size(), 406u);
    // The words are stored low byte first, so byte 0 is the low half of the lowest message number
    // and byte 2 that of the highest; an empty base has lowest 1 and highest 0.
    EXPECT_EQ(info[0], 1);
    EXPECT_EQ(info[2], 0);
    EXPECT_EQ(bbs().CheckBaseFiles(), 0);
    EXPECT_EQ(bbs().LowMsgNum(), 1);
}

TEST(BbsBaseOpen, InconsistentFilesAndBadBoardsAreRefused) {
    test::TempDir dir;
    std::string d = dir.Str();
    test::ByteWriter().zeros(187).WriteTo(dir / "msghdr.bbs");
    MsgBasePtr b;
    EXPECT_FALSE(OpenMsgBase(b, BoardId(1, d)));
    EXPECT_EQ(b, nullptr);
    BbsMsgBaseObj obj;
    obj.SetPath("001" + d);
    EXPECT_EQ(obj.Open(), kMsgErrInconsistent);

    // Empty data files without msginfo.bbs are a creation that stopped
    // before its last file: the base is made whole (nothing can be lost),
    // but one holding a message is refused.
    test::TempDir dir3;
    for (const char* n : {"msgtxt.bbs", "msghdr.bbs", "msgtoidx.bbs", "msgidx.bbs"})
        test::ByteWriter().WriteTo(dir3 / n);
    BbsMsgBaseObj created;
    created.SetPath("001" + dir3.Str());
    EXPECT_EQ(created.Open(), 0);
    EXPECT_EQ(fs::file_size(dir3 / "msginfo.bbs"), 406u);
    test::TempDir dir4;
    for (const char* n : {"msgtxt.bbs", "msgtoidx.bbs", "msgidx.bbs"}) test::ByteWriter().WriteTo(dir4 / n);
    test::ByteWriter().zeros(187).WriteTo(dir4 / "msghdr.bbs");
    BbsMsgBaseObj refused;
    refused.SetPath("001" + dir4.Str());
    EXPECT_EQ(refused.Open(), kMsgErrInconsistent);
    // The refusal has to come before any file is made: a new msginfo.bbs would claim zero messages
    // beside a header record that exists.
    EXPECT_FALSE(fs::exists(dir4 / "msginfo.bbs"));

    test::TempDir dir2;
    // msginfo.bbs has counters for boards 1 to 200, so 0 and 201 lie just outside at either end
    // and 999 far beyond. No file may be created for them.
    for (int board : {0, 201, 999}) {
        BbsMsgBaseObj o;
        o.SetPath(BoardId(board, dir2.Str()).substr(1));
        EXPECT_NE(o.Open(), 0) << board;
        EXPECT_FALSE(fs::exists(dir2 / "msginfo.bbs")) << board;
    }
    EXPECT_FALSE(OpenOrCreateMsgBase(b, "Hxy1" + dir2.Str()));
}

TEST_F(BbsBase, SaveAndReadBack) {
    base->NewMsg();
    EXPECT_EQ(base->GetFrom(), "* Blank *");
    base->SetMailType(kMailTypeEcho);
    base->SetEcho(true);
    base->SetFrom("Ann Sender");
    base->SetTo("Bob Reader");
    base->SetSubject("Subject");
    // Date and time go in without their leading zeros; they must be stored and read back as
    // "01-02-03" and "04:05", which fill the fixed 8 and 5 characters.
    base->SetDate("1-02-03");
    base->SetTime("4:05");
    base->SetOrig({2, 280, 1, 0});
    base->SetDest({2, 280, 2, 0});
    base->SetCost(12);
    base->SetPrivate(true);
    base->SetKillSent(true);
    base->SetFileReq(true);
    // Names 3:4/5 while SetOrig gave 2:280/1. The header record keeps the latter, and GetOrig
    // answers with the former once the text has been read back.
    base->WriteTextLine("\x01MSGID: 3:4/5 1234abcd");
    base->WriteTextLine("Hello");
    // No line end is written here; the save has to close the last line itself, as the stored text
    // below ends in "World\r".
    base->WriteText("World");
    ASSERT_EQ(base->WriteMsg(), 0);
    EXPECT_EQ(base->GetMsgNum(), 1);
    EXPECT_EQ(base->GetSeekPos(), 0);
    // Saving echomail with the echo flag set adds the header's record position to echomail.bbs as
    // four bytes, low byte first: position 0 for this first message.
    EXPECT_EQ(File("echomail.bbs"), (std::vector<uint8_t>{0, 0, 0, 0}));

    CloseMsgBase(base);
    ASSERT_TRUE(OpenMsgBase(base, BoardId(7, mdir)));
    base->SeekFirst(1);
    ASSERT_TRUE(base->SeekFound());
    ASSERT_EQ(base->ReadHeader(), 0);
    EXPECT_EQ(base->GetMsgNum(), 1);
    EXPECT_EQ(base->GetBoard(), 7);
    EXPECT_EQ(base->GetFrom(), "Ann Sender");
    EXPECT_EQ(base->GetTo(), "Bob Reader");
    EXPECT_EQ(base->GetDate(), "01-02-03");
    EXPECT_EQ(base->GetTime(), "04:05");
    EXPECT_EQ(base->GetCost(), 12);
    EXPECT_TRUE(base->IsPrivate());
    EXPECT_TRUE(base->IsKillSent());
    EXPECT_TRUE(base->IsFileReq());
    EXPECT_FALSE(base->IsNetmail());
    EXPECT_EQ(base->GetDest(), (NetAddressRecord{2, 280, 2, 0}));
    auto hdr = File("msghdr.bbs");
    ASSERT_EQ(hdr.size(), 187u);
    EXPECT_EQ(hdr[24] & 0x26, 0x20);  // echomail to be sent, no netmail bits
    EXPECT_EQ(hdr[26], 7);
    // The record byte by byte.
    auto word = [&](std::size_t at) { return hdr[at] | hdr[at + 1] << 8; };
    auto pstr = [&](std::size_t at) { return std::string(hdr.begin() + at + 1, hdr.begin() + at + 1 + hdr[at]); };
    EXPECT_EQ(word(0), 1);     // number
    EXPECT_EQ(word(2), 0);     // replies to
    EXPECT_EQ(word(4), 0);     // first reply
    EXPECT_EQ(word(6), 0);     // reserved
    EXPECT_EQ(word(8), 0);     // first text block
    EXPECT_EQ(word(10), 1);    // text blocks
    EXPECT_EQ(word(12), 280);  // destination net, node
    EXPECT_EQ(word(14), 2);
    EXPECT_EQ(word(16), 280);  // origin net, node
    EXPECT_EQ(word(18), 1);
    EXPECT_EQ(hdr[20], 2);     // destination zone
    EXPECT_EQ(hdr[21], 2);     // origin zone
    EXPECT_EQ(word(22), 12);   // cost
    EXPECT_EQ(hdr[24], 0x28);  // private, echomail to be sent
    EXPECT_EQ(hdr[25], 0x81);  // kill-sent, file request
    EXPECT_EQ(pstr(27), "04:05");
    EXPECT_EQ(pstr(33), "01-02-03");
    EXPECT_EQ(pstr(42), "Bob Reader");
    EXPECT_EQ(pstr(78), "Ann Sender");
    EXPECT_EQ(pstr(114), "Subject");
    auto txt = File("msgtxt.bbs");
    ASSERT_EQ(txt.size(), 256u);
    EXPECT_EQ(std::string(txt.begin() + 1, txt.begin() + 1 + txt[0]), "\x01MSGID: 3:4/5 1234abcd\rHello\rWorld\r");
    EXPECT_EQ(test::AllLines(*base), (std::vector<std::string>{"\x01MSGID: 3:4/5 1234abcd", "Hello", "World"}));
    // The MSGID line named the origin.
    EXPECT_EQ(base->GetOrig(), (NetAddressRecord{3, 4, 5, 0}));
    auto to = File("msgtoidx.bbs");
    ASSERT_EQ(to.size(), 36u);
    EXPECT_EQ(std::string(to.begin() + 1, to.begin() + 1 + to[0]), "Bob Reader");
    auto idx = File("msgidx.bbs");
    EXPECT_EQ(idx, (std::vector<uint8_t>{1, 0, 7}));
    auto info = File("msginfo.bbs");
    EXPECT_EQ(info[2], 1);               // highest
    EXPECT_EQ(info[4], 1);               // total
    // The counters begin at byte 6, two bytes per board with board 1 first, so board 7 is at 6 + 2
    // * 6 = 18.
    EXPECT_EQ(info[6 + 2 * 6], 1);       // board 7
}

// A base written byte by byte from the record layouts (not by our writer):
// boards 3 and 4 share the files; message 2 of board 3 is deleted.
TEST(BbsBaseFixture, AForeignBaseIsReadByTheLayout) {
    test::TempDir dir;
    struct Hdr {
        uint16_t num, replyTo, firstReply, block, blocks;
        uint8_t board, msgAttr, netAttr;
        std::string to, from, subject;
    };
    std::vector<Hdr> hdrs = {
        {1, 0, 3, 0, 2, 3, 0x40, 0x08, "Bob Reader", "Ann Sender", "First"},
        {2, 0, 0, 2, 1, 3, 0x01, 0, "Bob Reader", "Ann Sender", "Gone"},
        {3, 1, 0, 3, 1, 3, 0x10, 0, "Ann Sender", "Bob Reader", "Re: First"},
        {4, 0, 0, 4, 1, 4, 0x04, 0, "Bob Reader", "Far Away", "Netmail"},
    };
    test::ByteWriter hdr, idx, toidx, txt;
    for (const auto& h : hdrs) {
        // The fixed part is 27 bytes and the strings with their length bytes are 6 + 9 + 36 + 36 +
        // 73 = 160, together 187. The origin zone is written as 3 while the MSGID line says 2, so
        // the GetOrig check can tell the two sources apart.
        hdr.u16(h.num).u16(h.replyTo).u16(h.firstReply).u16(0).u16(h.block).u16(h.blocks);
        hdr.u16(280).u16(2).u16(281).u16(1).u8(2).u8(3).u16(7).u8(h.msgAttr).u8(h.netAttr).u8(h.board);
        hdr.pstr(5, "12:34").pstr(8, "11-30-26").pstr(35, h.to).pstr(35, h.from).pstr(72, h.subject);
        // A deleted message loses its number in the index but keeps its board, and its slot still
        // lines up with the header record.
        idx.u16(h.msgAttr & 0x01 ? 0xFFFF : h.num).u8(h.board);
        toidx.pstr(35, (h.msgAttr & 0x01) ? "* Deleted *" : (h.msgAttr & 0x10) ? "* Received *" : h.to);
    }
    // Message 1: a line of 300 characters over two blocks, then a kludge and a short line.
    std::string long300(300, 'x');
    // Comes to 27 + 300 + 5 = 332 characters: 255 in the first block and 77 in the second, so the
    // run of x is split after 228 of them.
    std::string text1 = "\x01MSGID: 2:281/1.5 0000abcd\r" + long300 + "\rEnd\r";
    txt.u8(255).raw(text1.substr(0, 255));
    txt.u8(uint8_t(text1.size() - 255)).raw(text1.substr(255)).padTo(512);
    // The size in padTo is taken after the length byte and the text have been appended, since
    // C++17 evaluates the object of a call before its arguments. So each block ends after exactly
    // 256 bytes: "reply\r" puts in 1 + 6, and 249 more follow.
    for (const char* t : {"deleted\r", "reply\r", "net\r"}) txt.u8(uint8_t(std::strlen(t))).raw(t).padTo(txt.bytes.size() + 255 - std::strlen(t));
    test::ByteWriter info;
    info.u16(1).u16(4).u16(3);
    // Counts just the messages still present: board 3 has two of its three left, board 4 has one.
    for (int b = 1; b <= 200; ++b) info.u16(b == 3 ? 2 : b == 4 ? 1 : 0);
    ASSERT_EQ(hdr.bytes.size(), 4u * 187);
    ASSERT_EQ(txt.bytes.size(), 5u * 256);
    ASSERT_EQ(info.bytes.size(), 406u);
    info.WriteTo(dir / "msginfo.bbs");
    hdr.WriteTo(dir / "msghdr.bbs");
    idx.WriteTo(dir / "msgidx.bbs");
    toidx.WriteTo(dir / "msgtoidx.bbs");
    txt.WriteTo(dir / "msgtxt.bbs");

    MsgBasePtr b;
    ASSERT_TRUE(OpenMsgBase(b, BoardId(3, dir.Str())));
    EXPECT_EQ(test::WalkForward(*b), (std::vector<int32_t>{1, 3}));
    EXPECT_EQ(b->MsgCount(), 2);
    // The highest number belongs to the shared files and is board 4's message 4; HighExistingMsg
    // is limited to this board and gives 3.
    EXPECT_EQ(b->HighMsgNum(), 4);
    EXPECT_EQ(b->HighExistingMsg(), 3);
    b->SeekFirst(1);
    ASSERT_EQ(b->ReadHeader(), 0);
    EXPECT_EQ(b->GetSeekPos(), 0);
    EXPECT_EQ(b->GetFrom(), "Ann Sender");
    EXPECT_EQ(b->GetTo(), "Bob Reader");
    EXPECT_EQ(b->GetSubject(), "First");
    EXPECT_EQ(b->GetDate(), "11-30-26");
    EXPECT_EQ(b->GetTime(), "12:34");
    EXPECT_EQ(b->GetFirstReply(), 3);
    EXPECT_EQ(b->GetCost(), 7);
    EXPECT_EQ(b->GetBoard(), 3);
    EXPECT_TRUE(b->IsLocal());
    EXPECT_TRUE(b->IsCrash());
    EXPECT_EQ(b->GetDest(), (NetAddressRecord{2, 280, 2, 0}));
    auto lines = test::AllLines(*b, 79);
    ASSERT_EQ(lines.size(), 6u);
    EXPECT_EQ(lines[0], "\x01MSGID: 2:281/1.5 0000abcd");
    EXPECT_EQ(lines[1] + lines[2] + lines[3] + lines[4], long300);
    EXPECT_EQ(lines[5], "End");
    EXPECT_EQ(b->GetOrig(), (NetAddressRecord{2, 281, 1, 5}));  // from the MSGID line
    b->SeekNext();
    ASSERT_EQ(b->ReadHeader(), 0);
    EXPECT_EQ(b->GetMsgNum(), 3);
    EXPECT_EQ(b->GetReplyTo(), 1);
    EXPECT_TRUE(b->IsReceived());
    EXPECT_EQ(test::AllLines(*b), std::vector<std::string>{"reply"});
    b->SeekPrior();
    ASSERT_EQ(b->ReadHeader(), 0);
    EXPECT_EQ(b->GetMsgNum(), 1);
    // The addressee search covers every board and skips received and deleted mail.
    std::vector<int32_t> toBob;
    // No ReadHeader is called here: the search itself must supply the number. The lower-case name
    // also shows that case is ignored.
    for (b->SeekFirstToUser("bob reader", ""); b->ToUserFound(); b->SeekNextToUser()) toBob.push_back(b->GetMsgNum());
    EXPECT_EQ(toBob, (std::vector<int32_t>{1, 4}));
    b->SeekFirstToUser("Ann Sender", "");
    EXPECT_FALSE(b->ToUserFound());
}

TEST_F(BbsBase, TextBlocks) {
    base->NewMsg();
    // 255 letters and the line end make 256 characters, one more than a block holds, so the second
    // block contains nothing but the "\r".
    base->WriteTextLine(std::string(255, 'a'));
    ASSERT_EQ(base->WriteMsg(), 0);
    auto txt = File("msgtxt.bbs");
    ASSERT_EQ(txt.size(), 512u);
    EXPECT_EQ(txt[0], 255);
    EXPECT_EQ(txt[256], 1);
    EXPECT_EQ(txt[257], '\r');

    base->NewMsg();
    // 64 * 255 = 16320, so the last 680 of the 17000 characters are dropped, and the save still
    // reports success.
    base->WriteText(std::string(17000, 'b'));  // more than 64 blocks hold
    ASSERT_EQ(base->WriteMsg(), 0);
    ASSERT_EQ(base->ReadHeader(), 0);
    auto lines = test::AllLines(*base, 0);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].size(), 16320u);
}

TEST_F(BbsBase, BoardsShareTheFilesAndTheNewestMessageIsFound) {
    MsgBasePtr other;
    ASSERT_TRUE(OpenOrCreateMsgBase(other, BoardId(9, mdir)));
    ASSERT_EQ(test::PutMsg(*base, SimpleMsg{}), 0);   // 1 in 7
    ASSERT_EQ(test::PutMsg(*other, SimpleMsg{}), 0);  // 2 in 9
    ASSERT_EQ(test::PutMsg(*base, SimpleMsg{}), 0);   // 3 in 7
    EXPECT_EQ(test::WalkForward(*base), (std::vector<int32_t>{1, 3}));
    EXPECT_EQ(test::WalkForward(*other), (std::vector<int32_t>{2}));
    EXPECT_EQ(base->MsgCount(), 2);
    EXPECT_EQ(other->MsgCount(), 1);
    EXPECT_EQ(base->HighExistingMsg(), 3);
    EXPECT_EQ(other->HighExistingMsg(), 2);
    // Seeks past the end on purpose: nothing is found, but the position left behind must let
    // SeekPrior step back to the newest message, 3, and from there over board 9's message 2 to 1.
    base->SeekFirst(base->HighMsgNum() + 1);
    EXPECT_FALSE(base->SeekFound());
    base->SeekPrior();
    ASSERT_TRUE(base->SeekFound());
    ASSERT_EQ(base->ReadHeader(), 0);
    EXPECT_EQ(base->GetMsgNum(), 3);
    base->SeekPrior();
    ASSERT_EQ(base->ReadHeader(), 0);
    EXPECT_EQ(base->GetMsgNum(), 1);
    int32_t count, low, high;
    GetMsgBaseStats(*base, count, low, high);
    EXPECT_EQ(count, 2);
    EXPECT_EQ(low, 1);
    EXPECT_EQ(high, 3);
    std::array<uint16_t, 200> highs{};
    bbs().BoardHighNumbers(highs);
    EXPECT_EQ(highs[6], 3);
    EXPECT_EQ(highs[8], 2);
}

TEST_F(BbsBase, DeleteTwiceCountsOnce) {
    ASSERT_EQ(test::PutMsg(*base, SimpleMsg{}), 0);
    ASSERT_EQ(test::PutMsg(*base, SimpleMsg{}), 0);
    base->SeekFirst(1);
    ASSERT_EQ(base->ReadHeader(), 0);
    ASSERT_EQ(base->DeleteMsg(), 0);
    // The message is still current after the first delete, so this hits the same record again. It
    // must report success without lowering the counters a second time: they go from 2 to 1, not to
    // 0.
    ASSERT_EQ(base->DeleteMsg(), 0);
    EXPECT_EQ(base->MsgCount(), 1);
    EXPECT_EQ(bbs().TotalMsgs(), 1);
    auto idx = File("msgidx.bbs");
    EXPECT_EQ(idx[0], 0xFF);
    EXPECT_EQ(idx[1], 0xFF);
    EXPECT_EQ(idx[2], 7);
    auto to = File("msgtoidx.bbs");
    EXPECT_EQ(std::string(to.begin() + 1, to.begin() + 1 + to[0]), "* Deleted *");
    EXPECT_EQ(test::WalkForward(*base), std::vector<int32_t>{2});
}

TEST_F(BbsBase, DeletingDuringAWalkSkipsNothing) {
    for (int i = 0; i < 4; ++i) ASSERT_EQ(test::PutMsg(*base, SimpleMsg{}), 0);
    std::vector<int32_t> seen;
    // Deleting marks the index entry and moves no records, so the walk's position stays valid and
    // SeekNext goes on to the following message.
    for (base->SeekFirst(1); base->SeekFound(); base->SeekNext()) {
        ASSERT_EQ(base->ReadHeader(), 0);
        seen.push_back(base->GetMsgNum());
        if (base->GetMsgNum() % 2 == 1) {
            ASSERT_EQ(base->DeleteMsg(), 0);
        }
    }
    EXPECT_EQ(seen, (std::vector<int32_t>{1, 2, 3, 4}));
    EXPECT_EQ(test::WalkForward(*base), (std::vector<int32_t>{2, 4}));
}

TEST_F(BbsBase, AddresseeSearchCoversAllBoardsAndSkipsReceived) {
    MsgBasePtr other;
    ASSERT_TRUE(OpenOrCreateMsgBase(other, BoardId(9, mdir)));
    ASSERT_EQ(test::PutMsg(*base, SimpleMsg{}), 0);
    ASSERT_EQ(test::PutMsg(*other, SimpleMsg{}), 0);
    SimpleMsg m;
    m.to = "  bob reader ";
    ASSERT_EQ(test::PutMsg(*base, m), 0);
    base->SeekFirst(1);
    ASSERT_EQ(base->ReadHeader(), 0);
    base->SetReceived(true);
    // Rewriting the header also has to replace the name in the addressee index, and message 1 then
    // drops out of the search.
    ASSERT_EQ(base->RewriteHeader(), 0);
    auto to = File("msgtoidx.bbs");
    EXPECT_EQ(std::string(to.begin() + 1, to.begin() + 1 + to[0]), "* Received *");
    std::vector<std::pair<int, int>> found;
    for (base->SeekFirstToUser("BOB READER", ""); base->ToUserFound(); base->SeekNextToUser())
        found.push_back({base->GetMsgNum(), base->GetBoard()});
    EXPECT_EQ(found, (std::vector<std::pair<int, int>>{{2, 9}, {3, 7}}));
}

TEST_F(BbsBase, LastReadRecords) {
    // The file has one 400-byte record per user, a 16-bit word for each of 200 boards. With user
    // 0's record alone present, reading user 10 gives 0, and writing it extends the file to 11 *
    // 400 = 4400 bytes.
    test::ByteWriter().zeros(400).WriteTo(fs::path(mdir) / "lastread.bbs");
    EXPECT_EQ(base->GetLastRead(10, 0), 0);
    base->SetLastRead(10, 1234, 0);
    EXPECT_EQ(fs::file_size(mdir + "lastread.bbs"), 4400u);
    EXPECT_EQ(base->GetLastRead(10, 0), 1234);
    auto lr = File("lastread.bbs");
    // Board 7 is word 6 of the record, so its value sits in bytes 12 and 13 after the first 4000.
    EXPECT_EQ(lr[10 * 400 + 12], 1234 & 0xFF);
    EXPECT_EQ(lr[10 * 400 + 13], 1234 >> 8);
}

TEST_F(BbsBase, FailedSaveLeavesTheFilesAsTheyWere) {
    SimpleMsg m;
    m.mailType = kMailTypeEcho;
    // The echo flag makes this first save create echomail.bbs, so the snapshot has real content
    // for all six files.
    base->SetEcho(true);
    ASSERT_EQ(test::PutMsg(*base, m), 0);
    auto snapshot = [&] {
        std::vector<std::vector<uint8_t>> s;
        for (const char* n : {"msginfo.bbs", "msgtxt.bbs", "msghdr.bbs", "msgtoidx.bbs", "msgidx.bbs", "echomail.bbs"})
            s.push_back(File(n));
        return s;
    };
    auto before = snapshot();
    for (const char* victim : {"msgtxt.bbs", "msghdr.bbs", "msgtoidx.bbs", "msgidx.bbs", "msginfo.bbs", "echomail.bbs"}) {
        // The fault lasts until the end of the loop body, so the files must be back in their old
        // state while the disk still counts as full.
        auto full = test::FsFault::DiskFull(victim, 0);
        base->NewMsg();
        base->SetMailType(kMailTypeEcho);
        base->SetEcho(true);
        base->WriteTextLine("text");
        EXPECT_NE(base->WriteMsg(), 0) << victim;
        EXPECT_EQ(snapshot(), before) << victim;
    }
    EXPECT_EQ(bbs().CheckBaseFiles(), 0);
    {
        // The lock was given back: another object (its own descriptor) takes it.
        test::FastLocks fast;
        MsgBasePtr other;
        ASSERT_TRUE(OpenMsgBase(other, BoardId(7, mdir)));
        EXPECT_TRUE(other->Lock());
        other->Unlock();
    }
    base->SetEcho(true);
    ASSERT_EQ(test::PutMsg(*base, m), 0);
    // Number 2 shows that the six failed saves used up no message numbers.
    EXPECT_EQ(base->GetMsgNum(), 2);
}

TEST_F(BbsBase, NetmailPointsWriteTheirControlLines) {
    base->NewMsg();
    base->SetMailType(kMailTypeNet);
    // The points 5 and 7 have no field in the header record, which holds zone, net and node; the
    // control lines in the text carry them.
    base->SetOrig({2, 280, 1, 5});
    base->SetDest({2, 280, 2, 7});
    base->WriteTextLine("text");
    ASSERT_EQ(base->WriteMsg(), 0);
    ASSERT_EQ(base->ReadHeader(), 0);
    EXPECT_TRUE(base->IsNetmail());
    // The first literal is split because F is a hex digit and would be taken into the \x01 escape;
    // the T of the second is not.
    EXPECT_EQ(test::AllLines(*base), (std::vector<std::string>{"\x01" "FMPT 5", "\x01TOPT 7", "text"}));
    EXPECT_EQ(File("msghdr.bbs")[24], 0x04);  // netmail, not to be sent: the echo flag was off
    EXPECT_FALSE(fs::exists(mdir + "netmail.bbs"));

    // With the echo flag: netmail to be sent, and the header record on the netmail list.
    base->NewMsg();
    base->SetMailType(kMailTypeNet);
    base->SetEcho(true);
    base->WriteTextLine("second");
    ASSERT_EQ(base->WriteMsg(), 0);
    // The second record starts at 187. Its byte 24 has the netmail bit 0x04 of the first message
    // plus 0x02 for mail to be sent.
    EXPECT_EQ(File("msghdr.bbs")[187 + 24], 0x06);
    EXPECT_EQ(File("netmail.bbs"), (std::vector<uint8_t>{1, 0, 0, 0}));
    EXPECT_FALSE(fs::exists(mdir + "echomail.bbs"));
}

TEST_F(BbsBase, LockedBaseRefuses) {
    test::FastLocks fast;
    auto held = test::FsFault::LockHeld("msginfo.bbs");
    EXPECT_EQ(test::PutMsg(*base, SimpleMsg{}), kMsgErrLocked);
    // The lock must be obtained before anything is written, so the header file is still empty.
    EXPECT_EQ(File("msghdr.bbs").size(), 0u);
}

}  // namespace
}  // namespace orv
