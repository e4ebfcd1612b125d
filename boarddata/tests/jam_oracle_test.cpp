// Bases written by the independent JAM writer, read by our reader; our
// writer continuing such a base.
#include <gtest/gtest.h>

#include "boarddata/jamformat.h"
#include "boarddata/jammsgbase.h"
#include "boarddata/tests/msgbase_testutil.h"
#include "testsupport/jamoracle.h"
#include "testsupport/tempdir.h"

namespace orv {
namespace {

using test::jam::Message;

// Builds JAM bases in memory, has the oracle write them to disk and checks what our reader makes
// of them. Each test fills a Base, passes it to the fixture's Open and then works on the shared
// base handle; Open has to come first, as nothing else sets that handle. The continuation test
// also goes the other way: our code appends a message and the oracle decodes the files again.
// Subfields are given in the order they are stored, which matters because the reader takes them in
// sequence.
Message Msg(std::vector<test::jam::Subfield> sf, std::string text, uint32_t attr = 0) {
    Message m;
    m.subfields = std::move(sf);
    m.text = std::move(text);
    m.attribute = attr;
    return m;
}

// Members are set up in declaration order and destroyed in reverse: stem is built from dir, so dir
// must come first, and base is released before the directory goes.
class JamOracle : public ::testing::Test {
protected:
    test::TempDir dir;
    std::string stem = dir.Str() + "foreign";
    MsgBasePtr base;
    // The oracle takes the bare stem, while our OpenMsgBase takes it with a leading J. A failed
    // ASSERT here returns from Open only, not from the test that called it.
    void Open(const test::jam::Base& b) {
        test::jam::Write(stem, b);
        ASSERT_TRUE(OpenMsgBase(base, "J" + stem));
    }
};

TEST_F(JamOracle, ForeignHeadersAndKludgesAreRead) {
    test::jam::Base b;
    // Numbers follow from the position in the base: the four messages become 100 to 103.
    b.baseMsgNum = 100;
    // 2000-01-02 03:04:05 as local seconds.
    Message m1 = Msg({{0, 0, "1:2/3.4"},
                      {4, 0, "9:9/9 deadbeef"},
                      {2, 0, "Foreign Sender"},
                      {3, 0, "Some One"},
                      {6, 0, "Subject here"},
                      {7, 0, "Tosser 1.0"},
                      {8, 0, "2:280/1 @20000102.030405 Tosser"},
                      {2000, 0, "TZUTC: 0100"},
                      {2001, 0, "280/1 2"},
                      {2002, 0, "280/1"},
                      {2003, 0, "DIR"},
                      {2004, 0, "+0100"},
                      {3, 1, "not a receiver"},
                      {1, 0, "2:280/2"}},
                     "Line one\rLine two\r", kJamMsgLocal | kJamMsgTypeEcho);
    m1.dateWritten = 946782245;
    // Here the MSGID comes before the origin subfield, the reverse of the first message, so 3:3/3
    // must win over 7:7/7. Subfield 9 follows subfield 6 and replaces the subject because the
    // attach bit is set.
    Message m2 = Msg({{4, 0, "7:7/7 00000001"}, {0, 0, "3:3/3"}, {3, 0, "Other"}, {6, 0, "replaced subject"},
                      {9, 0, "FILE.ZIP"}},
                     "x\r", kJamMsgFileAttach);
    m2.indexDeleted = false;
    Message m3 = Msg({{3, 0, "Gone"}}, "deleted\r");
    // Marked deleted in the index, so number 102 stays used but is neither counted nor visited:
    // the highest number is 103 and the count is 3.
    m3.indexDeleted = true;
    // There is no origin subfield at all, so the address can come only from the MSGID.
    Message m4 = Msg({{4, 0, "2:5/6 12345678"}, {11, 0, "FILES"}}, "freq\r", kJamMsgFileRequest);
    b.messages = {m1, m2, m3, m4};
    Open(b);

    EXPECT_EQ(base->HighMsgNum(), 103);
    EXPECT_EQ(base->MsgCount(), 3);
    EXPECT_EQ(test::WalkForward(*base), (std::vector<int32_t>{100, 101, 103}));

    base->SeekFirst(1);
    ASSERT_EQ(base->GetMsgNum(), 100);
    ASSERT_EQ(base->ReadHeader(), 0);
    EXPECT_EQ(base->GetFrom(), "Foreign Sender");
    EXPECT_EQ(base->GetTo(), "Some One");
    EXPECT_EQ(base->GetSubject(), "Subject here");
    EXPECT_EQ(base->GetDate(), "01-02-00");
    EXPECT_EQ(base->GetTime(), "03:04");
    // The subfields are walked in order: a MSGID after the origin subfield
    // names the origin.
    EXPECT_EQ(base->GetOrig(), (NetAddressRecord{9, 9, 9, 0}));
    EXPECT_EQ(base->GetDest(), (NetAddressRecord{2, 280, 2, 0}));
    EXPECT_TRUE(base->IsLocal());
    EXPECT_TRUE(base->IsEcho());
    EXPECT_EQ(base->GetBoard(), 0);
    // Kludges come first, in stored order, then the text. Subfield 2004 gives no line of its own,
    // and the subfield with 1 as its second number neither shows up here nor changes the
    // addressee.
    std::vector<std::string> want = {"\x01MSGID: 9:9/9 deadbeef",  "\x01PID: Tosser 1.0",
                                     "\x01Via 2:280/1 @20000102.030405 Tosser",
                                     "\x01TZUTC: 0100",             "\x01SEEN-BY: 280/1 2",
                                     "\x01PATH: 280/1",             "\x01" "FLAGS: DIR",
                                     "Line one",                    "Line two"};
    EXPECT_EQ(test::AllLines(*base), want);

    base->SeekNext();
    ASSERT_EQ(base->ReadHeader(), 0);
    EXPECT_EQ(base->GetSubject(), "FILE.ZIP");  // enclosed file with the attach bit
    EXPECT_EQ(base->GetOrig(), (NetAddressRecord{3, 3, 3, 0}));  // the origin subfield after the MSGID
    base->SeekNext();
    ASSERT_EQ(base->GetMsgNum(), 103);
    ASSERT_EQ(base->ReadHeader(), 0);
    EXPECT_EQ(base->GetSubject(), "FILES");
    EXPECT_EQ(base->GetOrig(), (NetAddressRecord{2, 5, 6, 0}));  // from the MSGID
    EXPECT_TRUE(base->IsFileReq());
}

TEST_F(JamOracle, OversizedKludgesAreCutNotOverrun) {
    test::jam::Base b;
    std::vector<test::jam::Subfield> sf = {{3, 0, "To"}};
    sf.push_back({2000, 0, std::string(300, 'k')});           // value cut to 240
    // Each value is 202 or 203 characters long, so with the two before them the data comes to 4352
    // bytes, which puts the subject past the 4000 limit.
    for (int i = 0; i < 20; ++i) sf.push_back({2000, 0, "K" + std::to_string(i) + std::string(200, 'v')});
    sf.push_back({6, 0, "late subject"});                     // beyond 4000 bytes: ignored
    b.messages = {Msg(sf, "body\r")};
    Open(b);
    base->SeekFirst(1);
    ASSERT_EQ(base->ReadHeader(), 0);
    EXPECT_EQ(base->GetSubject(), "");
    auto lines = test::AllLines(*base, 0);
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[0], "\x01" + std::string(240, 'k'));
    std::size_t kludgeChars = 0;
    // Adding 1 counts a line end for each kludge. The first takes 242 and K0 to K7 take 204 each,
    // 1874 in all; a ninth whole one would pass 2000.
    for (auto& l : lines)
        if (!l.empty() && l[0] == '\x01') kludgeChars += l.size() + 1;
    EXPECT_LE(kludgeChars, 2000u);
    EXPECT_EQ(lines.back(), "body");
}

TEST_F(JamOracle, OurWriterContinuesAForeignBase) {
    test::jam::Base b;
    b.baseMsgNum = 50;
    b.modCounter = 7;
    b.messages = {Msg({{3, 0, "A"}}, "a\r"), Msg({{3, 0, "B"}}, "b\r")};
    Open(b);
    test::SimpleMsg m;
    ASSERT_EQ(test::PutMsg(*base, m), 0);
    // The base starts at 50 and holds two messages, so the next number is 50 + 2 = 52.
    EXPECT_EQ(base->GetMsgNum(), 52);
    test::jam::Base after;
    auto err = test::jam::Decode(stem, after);
    ASSERT_FALSE(err) << *err;
    ASSERT_EQ(after.messages.size(), 3u);
    EXPECT_EQ(after.messages[2].number, 52u);
    EXPECT_EQ(after.messages[0].text, "a\r");
    EXPECT_EQ(after.activeMsgs, 3u);
    // Storing one message raises the counter by one, from the foreign writer's 7 to 8, rather than
    // starting it afresh.
    EXPECT_EQ(after.modCounter, 8u);
    EXPECT_EQ(after.messages[2].Field(3), "Bob Reader");
}

TEST_F(JamOracle, LastReadUsesTheLastMatchOfTheFirstBlock) {
    test::jam::Base b;
    uint32_t crc = test::jam::NameCrc("Reader");
    // Two records match reader 5 with this CRC. The later one wins, and it is its fourth number,
    // 21, that is returned, not the third.
    b.lastRead = {{1, 1, 1, 1}, {crc, 5, 10, 11}, {crc, 5, 20, 21}};
    for (int i = 0; i < 150; ++i) b.lastRead.push_back({uint32_t(1000 + i), 0, 0, 0});
    b.lastRead.push_back({crc, 5, 30, 31});  // second block: not used
    Open(b);
    EXPECT_EQ(base->GetLastRead(5, crc), 21);
    EXPECT_EQ(base->GetLastRead(5, test::jam::NameCrc("nobody")), 0);
    // This key sits at index 143 (3 + 140) with zeros stored, so the first read gives 0; the value
    // set must then come back for the same pair.
    uint32_t late = 1000 + 140;
    EXPECT_EQ(base->GetLastRead(0, late), 0);
    base->SetLastRead(0, 77, late);
    EXPECT_EQ(base->GetLastRead(0, late), 77);
}

}  // namespace
}  // namespace orv
