// The JAM message base: writing, reading, deleting, toss lists, locks,
// failed saves, last-read records and the line reader.
#include <gtest/gtest.h>

#include <filesystem>

#include "boarddata/jamformat.h"
#include "boarddata/jammsgbase.h"
#include "boarddata/msgpost.h"
#include "boarddata/tests/msgbase_testutil.h"
#include "testsupport/fsfault.h"
#include "testsupport/jamoracle.h"
#include "testsupport/tempdir.h"

namespace orv {
namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;
using test::SimpleMsg;

// Gives each test an empty base in a directory of its own. Tests write through base and then look
// at the result either with Decoded, which parses the files by separate code, or after Reopen,
// which drops what the object held in memory.
class JamBase : public ::testing::Test {
protected:
    // Declared first because stem is built from it; it is also destroyed last, after base is gone.
    test::TempDir dir;
    std::string stem = dir.Str() + "areas/general";
    MsgBasePtr base;

    // The leading J selects the JAM format; stem alone is the path that the .jhr, .jdt, .jdx and
    // .jlr files share. A failed ASSERT here keeps the test body from running.
    void SetUp() override { ASSERT_TRUE(OpenOrCreateMsgBase(base, "J" + stem)); }
    JamMsgBaseObj& jam() { return static_cast<JamMsgBaseObj&>(*base); }
    test::jam::Base Decoded() {
        test::jam::Base b;
        auto err = test::jam::Decode(stem, b);
        // The message after << is evaluated only when the check fails, so err is not dereferenced
        // while empty.
        EXPECT_FALSE(err.has_value()) << *err;
        return b;
    }
    void Reopen() {
        CloseMsgBase(base);
        ASSERT_TRUE(OpenMsgBase(base, "J" + stem));
    }
};

TEST_F(JamBase, FreshBaseThenFirstMessage) {
    EXPECT_EQ(base->HighMsgNum(), 0);
    EXPECT_EQ(base->MsgCount(), 0);
    base->SeekFirst(1);
    EXPECT_FALSE(base->SeekFound());
    auto fresh = Decoded();
    EXPECT_EQ(fresh.baseMsgNum, 1u);
    EXPECT_EQ(fresh.passwordCrc, 0xFFFFFFFFu);
    EXPECT_TRUE(fs::exists(stem + ".jlr"));

    ASSERT_EQ(test::PutMsg(*base, SimpleMsg{}), 0);
    EXPECT_EQ(base->GetMsgNum(), 1);
    EXPECT_EQ(base->HighMsgNum(), 1);
    EXPECT_EQ(base->MsgCount(), 1);
    auto b = Decoded();
    ASSERT_EQ(b.messages.size(), 1u);
    EXPECT_EQ(b.activeMsgs, 1u);
    EXPECT_EQ(b.modCounter, 1u);
    EXPECT_EQ(b.messages[0].number, 1u);
    EXPECT_EQ(b.messages[0].text, "First line\rSecond line\r");
}

TEST_F(JamBase, HeaderSubfieldsAndKludgesRoundTrip) {
    SimpleMsg m;
    m.from = "Ann Sender";
    m.to = "Bob READER";
    m.subject = "Re: things";
    // CHRS stands in a literal of its own because C is a hex digit, and "\x01CHRS" would read it
    // as part of the escape.
    m.kludges = {"\x01MSGID: 2:280/1.5 1a2b3c4d", "\x01REPLY: 2:280/2 00000001", "\x01PID: Test 1.0",
                 "\x01PATH: 280/1 280/2", "\x01" "CHRS: IBMPC 2", "\x01INTL 2:280/2 2:280/1", "\x01TOPT 3"};
    base->NewMsg();
    base->SetMailType(kMailTypeNet);
    base->SetFrom(m.from);
    base->SetTo(m.to);
    base->SetSubject(m.subject);
    base->SetDate("01-02-03");
    base->SetTime("04:05");
    base->SetOrig({2, 280, 1, 5});
    base->SetDest({2, 280, 2, 0});
    base->SetPrivate(true);
    base->SetCrash(true);
    base->SetReplyTo(7);
    for (auto& k : m.kludges) base->WriteKludge(k);
    base->WriteTextLine("Body text");
    ASSERT_EQ(base->WriteMsg(), 0);

    auto b = Decoded();
    ASSERT_EQ(b.messages.size(), 1u);
    const auto& o = b.messages[0];
    EXPECT_EQ(o.Field(2), "Ann Sender");
    EXPECT_EQ(o.Field(3), "Bob READER");
    EXPECT_EQ(o.Field(6), "Re: things");
    // MSGID, REPLY, PID and PATH have their own subfields and are stored without the kludge name.
    // CHRS has none, so it goes to 2000 with its name and loses only the \x01.
    EXPECT_EQ(o.Field(4), "2:280/1.5 1a2b3c4d");
    EXPECT_EQ(o.Field(5), "2:280/2 00000001");
    EXPECT_EQ(o.Field(7), "Test 1.0");
    EXPECT_EQ(o.Field(2002), "280/1 280/2");
    EXPECT_EQ(o.Field(2000), "CHRS: IBMPC 2");
    EXPECT_EQ(o.Field(0), "2:280/1.5");
    EXPECT_EQ(o.Field(1), "2:280/2");
    // INTL and TOPT get no subfield, as the id list below confirms; the addresses in fields 0 and
    // 1 already carry the zone and any point.
    for (auto& s : o.subfields) EXPECT_EQ(s.data.find("INTL"), std::string::npos) << s.data;
    // These CRCs cover the value after the kludge name. The index CRC is taken from the
    // lower-cased receiver, so "Bob READER" can be found whatever the case of the name searched
    // for.
    EXPECT_EQ(o.msgIdCrc, test::jam::NameCrc("2:280/1.5 1a2b3c4d"));
    EXPECT_EQ(o.replyCrc, test::jam::NameCrc("2:280/2 00000001"));
    EXPECT_EQ(o.indexCrc, test::jam::NameCrc("bob reader"));
    EXPECT_EQ(o.attribute & (kJamMsgPrivate | kJamMsgCrash | kJamMsgTypeNet),
              kJamMsgPrivate | kJamMsgCrash | kJamMsgTypeNet);
    EXPECT_EQ(o.replyTo, 7u);
    EXPECT_EQ(o.replyNext, 0u);
    EXPECT_EQ(o.revision, 1u);
    EXPECT_EQ(o.passwordCrc, 0xFFFFFFFFu);  // no password
    EXPECT_EQ(o.timesRead, 0u);
    // The date string is month-day-year. 1041465600 is 2 January 2003 at midnight, and 4 hours 5
    // minutes add 14700, with no time zone shift.
    EXPECT_EQ(o.dateWritten, 1041480300u);  // 2003-01-02 04:05:00, local seconds
    EXPECT_NE(o.dateProcessed, 0u);
    EXPECT_EQ(o.dateReceived, 0u);
    EXPECT_EQ(o.indexOffset, 1024u);
    EXPECT_EQ(o.text, "Body text\r");
    // Kludge subfields in the order written, then receiver, sender,
    // subject, destination and origin.
    std::vector<uint16_t> ids;
    for (auto& s : o.subfields) ids.push_back(s.lo);
    EXPECT_EQ(ids, (std::vector<uint16_t>{4, 5, 7, 2002, 2000, 3, 2, 6, 1, 0}));

    Reopen();
    base->SeekFirst(1);
    ASSERT_TRUE(base->SeekFound());
    ASSERT_EQ(base->ReadHeader(), 0);
    EXPECT_EQ(base->GetFrom(), "Ann Sender");
    EXPECT_EQ(base->GetTo(), "Bob READER");
    EXPECT_EQ(base->GetSubject(), "Re: things");
    EXPECT_EQ(base->GetDate(), "01-02-03");
    EXPECT_EQ(base->GetTime(), "04:05");
    EXPECT_TRUE(base->IsPrivate());
    EXPECT_TRUE(base->IsCrash());
    EXPECT_TRUE(base->IsNetmail());
    EXPECT_EQ(base->GetReplyTo(), 7);
    EXPECT_EQ(base->GetOrig(), (NetAddressRecord{2, 280, 1, 5}));
    EXPECT_EQ(base->GetDest(), (NetAddressRecord{2, 280, 2, 0}));
    // Kludge lines are rebuilt from the subfields with their \x01 and name, ahead of the text.
    // INTL and TOPT do not come back.
    auto lines = test::AllLines(*base);
    std::vector<std::string> want = {"\x01MSGID: 2:280/1.5 1a2b3c4d", "\x01REPLY: 2:280/2 00000001",
                                     "\x01PID: Test 1.0",   "\x01PATH: 280/1 280/2",
                                     "\x01" "CHRS: IBMPC 2", "Body text"};
    EXPECT_EQ(lines, want);
    EXPECT_EQ(test::AllLines(*base, 79, false), std::vector<std::string>{"Body text"});
}

TEST_F(JamBase, SubfieldsStopBelow4000Bytes) {
    base->NewMsg();
    base->SetTo("Bob Reader");
    // A subfield takes 8 bytes plus its data, so X0 needs 8 + 204 = 212, and thirty such kludges
    // would pass 6000 bytes. Those that do not fit are dropped, and the save still succeeds.
    for (int i = 0; i < 30; ++i) base->WriteKludge("\x01X" + std::to_string(i) + ": " + std::string(200, 'v'));
    base->WriteTextLine("body");
    ASSERT_EQ(base->WriteMsg(), 0);
    auto b = Decoded();
    ASSERT_EQ(b.messages.size(), 1u);
    std::size_t total = 0;
    for (const auto& sf : b.messages[0].subfields) total += 8 + sf.data.size();
    EXPECT_LT(total, 4000u);
    EXPECT_EQ(b.messages[0].Field(2000).substr(0, 4), "X0: ");
    EXPECT_EQ(b.messages[0].Field(3), "Bob Reader");  // the kludges that did not fit left room
    EXPECT_EQ(b.messages[0].text, "body\r");
}

TEST_F(JamBase, UnterminatedLastLineGetsCrLfOncePerSave) {
    base->NewMsg();
    base->WriteText("no end");
    ASSERT_EQ(base->WriteMsg(), 0);
    base->NewMsg();
    base->WriteText("again");
    ASSERT_EQ(base->WriteMsg(), 0);
    auto b = Decoded();
    ASSERT_EQ(b.messages.size(), 2u);
    EXPECT_EQ(b.messages[0].text, "no end\r\n");
    EXPECT_EQ(b.messages[1].text, "again\r\n");
}

TEST_F(JamBase, LongTextsPassThroughTheSpoolIntact) {
    // Counts the entries beside the base, where the spool file appears once a text outgrows
    // memory.
    auto files = [&] {
        int n = 0;
        for (auto& e : fs::directory_iterator(dir.path() / "areas")) (void)e, ++n;
        return n;
    };
    int before = files();
    std::string t4000(4000, 'a');
    base->NewMsg();
    base->WriteText(t4000);
    EXPECT_EQ(files(), before);  // exactly 4000 characters spool nothing
    base->WriteTextChar('b');
    EXPECT_EQ(files(), before + 1);
    ASSERT_EQ(base->WriteMsg(), 0);
    EXPECT_EQ(files(), before);  // the spool file is gone after the save

    std::string big;
    // The repeating alphabet does not line up with blocks of 4000, since 4000 % 26 is 22, so a
    // lost or swapped block would change the result.
    for (int i = 0; i < 10000; ++i) big.push_back(char('A' + i % 26));
    big += "\r";
    base->NewMsg();
    base->WriteText(big);
    ASSERT_EQ(base->WriteMsg(), 0);
    auto b = Decoded();
    ASSERT_EQ(b.messages.size(), 2u);
    EXPECT_EQ(b.messages[0].text, t4000 + "b\r\n");
    EXPECT_EQ(b.messages[1].text, big);
    EXPECT_EQ(files(), before);
}

TEST_F(JamBase, DeleteRewritesOneIndexEntryAndIsSkipped) {
    for (int i = 0; i < 5; ++i) ASSERT_EQ(test::PutMsg(*base, SimpleMsg{}), 0);
    auto jdxBefore = test::jam::ReadAll(stem + ".jdx");
    base->SeekFirst(3);
    ASSERT_EQ(base->GetMsgNum(), 3);
    ASSERT_EQ(base->ReadHeader(), 0);
    ASSERT_EQ(base->DeleteMsg(), 0);
    ASSERT_EQ(base->DeleteMsg(), 0);  // twice: counted once
    EXPECT_EQ(base->MsgCount(), 4);
    auto jdxAfter = test::jam::ReadAll(stem + ".jdx");
    ASSERT_EQ(jdxAfter.size(), jdxBefore.size());
    // An index entry is 8 bytes, so message 3 occupies bytes 16 to 23. Deleting fills them with
    // 0xFF and leaves the others alone, which keeps the remaining messages at their numbers.
    for (std::size_t i = 0; i < jdxAfter.size(); ++i) {
        if (i >= 16 && i < 24) EXPECT_EQ(jdxAfter[i], 0xFF);
        else EXPECT_EQ(jdxAfter[i], jdxBefore[i]) << "byte " << i;
    }
    auto b = Decoded();
    EXPECT_EQ(b.activeMsgs, 4u);
    EXPECT_TRUE(b.messages[2].indexDeleted);

    Reopen();
    EXPECT_EQ(test::WalkForward(*base), (std::vector<int32_t>{1, 2, 4, 5}));
    base->SeekFirst(4);
    base->SeekPrior();
    EXPECT_EQ(base->GetMsgNum(), 2);
    base->SeekFirstToUser("Bob Reader", "");
    ASSERT_TRUE(base->ToUserFound());
    EXPECT_EQ(base->GetMsgNum(), 1);
}

TEST_F(JamBase, DeletedAttributeCountsWhateverTheIndexSays) {
    // Another program deletes by the header attribute and leaves the index.
    test::jam::Base ob;
    for (int i = 0; i < 3; ++i) {
        test::jam::Message m;
        // Subfield 3 is the receiver and 6 the subject. Only the second message carries the
        // deleted attribute.
        m.subfields = {{3, 0, "Bob Reader"}, {6, 0, "s" + std::to_string(i)}};
        m.text = "t\r";
        if (i == 1) m.attribute = kJamMsgDeleted;
        ob.messages.push_back(m);
    }
    CloseMsgBase(base);
    test::jam::Write(stem, ob);
    ASSERT_TRUE(OpenMsgBase(base, "J" + stem));
    EXPECT_EQ(test::WalkForward(*base), (std::vector<int32_t>{1, 3}));
    base->SeekFirst(3);
    base->SeekPrior();
    EXPECT_EQ(base->GetMsgNum(), 1);
    std::vector<int32_t> toUser;
    for (base->SeekFirstToUser("bob reader", ""); base->ToUserFound(); base->SeekNextToUser())
        toUser.push_back(base->GetMsgNum());
    EXPECT_EQ(toUser, (std::vector<int32_t>{1, 3}));
}

TEST_F(JamBase, AddresseeSearchSkipsReceivedAndIgnoresEmptyHandle) {
    SimpleMsg m;
    ASSERT_EQ(test::PutMsg(*base, m), 0);  // 1 to Bob
    // The searches below pass an empty handle as the second name, and a message to nobody must not
    // match it.
    m.to = "";
    ASSERT_EQ(test::PutMsg(*base, m), 0);  // 2 to nobody
    m.to = "BOB READER";
    ASSERT_EQ(test::PutMsg(*base, m), 0);  // 3 to Bob
    base->SeekFirst(1);
    ASSERT_EQ(base->ReadHeader(), 0);
    // The flag changes only the loaded header until RewriteHeader stores it, so the header has to
    // be read first.
    base->SetReceived(true);
    ASSERT_EQ(base->RewriteHeader(), 0);
    std::vector<int32_t> found;
    for (base->SeekFirstToUser("Bob Reader", ""); base->ToUserFound(); base->SeekNextToUser())
        found.push_back(base->GetMsgNum());
    EXPECT_EQ(found, std::vector<int32_t>{3});
}

TEST_F(JamBase, TossListNamesTheWrittenMessage) {
    std::string toss = dir.Str();
    base->SetTossListDir(toss);
    SimpleMsg m;
    m.mailType = kMailTypeEcho;
    ASSERT_EQ(test::PutMsg(*base, m), 0);
    ASSERT_EQ(test::PutMsg(*base, m), 0);
    base->SeekFirst(1);
    ASSERT_EQ(base->DeleteMsg(), 0);
    ASSERT_EQ(test::PutMsg(*base, m), 0);  // number 3 while ActiveMsgs is 2
    m.mailType = kMailTypeNet;
    ASSERT_EQ(test::PutMsg(*base, m), 0);
    auto echo = test::jam::ReadAll(dir / "echomail.jam");
    // Each line holds the stem, a space and the message number. The third is 3 because numbers go
    // on from the highest, not from the count of live messages.
    EXPECT_EQ(std::string(echo.begin(), echo.end()), stem + " 1\r\n" + stem + " 2\r\n" + stem + " 3\r\n");
    auto net = test::jam::ReadAll(dir / "netmail.jam");
    EXPECT_EQ(std::string(net.begin(), net.end()), stem + " 4\r\n");

    base->SetTossListDir("");
    m.mailType = kMailTypeEcho;
    ASSERT_EQ(test::PutMsg(*base, m), 0);
    EXPECT_EQ(test::jam::ReadAll(dir / "echomail.jam").size(), echo.size());
}

TEST_F(JamBase, LockedBaseRefusesAndLaterSaveWorks) {
    test::FastLocks fast;
    {
        auto held = test::FsFault::LockHeld(".jhr");
        EXPECT_EQ(test::PutMsg(*base, SimpleMsg{}), kMsgErrLocked);
        EXPECT_EQ(base->DeleteMsg() == 0, false);
    }
    // The refusal comes before anything is written: no text, and a header file with just the
    // 1024-byte base header. The next save therefore still gets number 1.
    EXPECT_EQ(test::jam::ReadAll(stem + ".jdt").size(), 0u);
    EXPECT_EQ(test::jam::ReadAll(stem + ".jhr").size(), 1024u);
    ASSERT_EQ(test::PutMsg(*base, SimpleMsg{}), 0);
    EXPECT_EQ(base->GetMsgNum(), 1);
}

TEST_F(JamBase, FailedSaveLeavesTheBaseAsItWas) {
    base->SetTossListDir(dir.Str());
    SimpleMsg m;
    m.mailType = kMailTypeEcho;
    ASSERT_EQ(test::PutMsg(*base, m), 0);
    auto snapshot = [&] {
        std::vector<std::vector<uint8_t>> s;
        for (const char* e : {".jhr", ".jdt", ".jdx"}) s.push_back(test::jam::ReadAll(stem + e));
        s.push_back(test::jam::ReadAll(dir / "echomail.jam"));
        return s;
    };
    auto before = snapshot();
    // Each file is made to fail in turn, so whatever the save wrote to the others before that
    // point must be undone. The mail type has to be echo, or the toss list would not be written
    // and the last case would not fail.
    for (const char* victim : {".jdt", ".jhr", ".jdx", "echomail.jam"}) {
        auto full = test::FsFault::DiskFull(victim, 0);
        std::string big(9000, 'x');  // through the spool
        base->NewMsg();
        base->SetMailType(kMailTypeEcho);
        base->WriteTextLine(big);
        EXPECT_NE(base->WriteMsg(), 0) << victim;
        EXPECT_EQ(snapshot(), before) << victim;
    }
    {
        // The lock was given back: another object (its own descriptor) takes it.
        test::FastLocks fast;
        MsgBasePtr other;
        ASSERT_TRUE(OpenMsgBase(other, "J" + stem));
        EXPECT_TRUE(other->Lock());
        other->Unlock();
    }
    ASSERT_EQ(test::PutMsg(*base, m), 0);
    EXPECT_EQ(base->GetMsgNum(), 2);
    auto b = Decoded();
    EXPECT_EQ(b.activeMsgs, 2u);
    ASSERT_EQ(b.messages.size(), 2u);
}

TEST_F(JamBase, SaveMessageRetriesThenReportsTheFailure) {
    test::FastLocks fast;
    auto held = test::FsFault::LockHeld(".jhr");
    base->NewMsg();
    base->WriteTextLine("x");
    EXPECT_EQ(SaveMessage(*base, ""), kMsgErrLocked);
    EXPECT_EQ(Decoded().messages.size(), 0u);
}

TEST_F(JamBase, LastReadRecords) {
    uint32_t crc = JamNameCrc("Bob Reader");
    EXPECT_EQ(crc, test::jam::NameCrc("bob reader"));
    EXPECT_EQ(base->GetLastRead(3, crc), 0);
    base->SetLastRead(3, 17, crc);
    EXPECT_EQ(base->GetLastRead(3, crc), 17);
    // The second call for user 3 with the same CRC updates the existing record from 17 to 20, so
    // three calls leave two records.
    base->SetLastRead(3, 20, crc);
    base->SetLastRead(4, 5, JamNameCrc("Other"));
    auto b = Decoded();
    ASSERT_EQ(b.lastRead.size(), 2u);
    EXPECT_EQ(b.lastRead[0].userCrc, crc);
    EXPECT_EQ(b.lastRead[0].userId, 3u);
    EXPECT_EQ(b.lastRead[0].lastRead, 20u);
    EXPECT_EQ(b.lastRead[0].highRead, 20u);
    // Without the .jlr file SetLastRead stores nothing and does not create it, and reading falls
    // back to 0.
    fs::remove(stem + ".jlr");
    base->SetLastRead(3, 9, crc);
    EXPECT_FALSE(fs::exists(stem + ".jlr"));
    EXPECT_EQ(base->GetLastRead(3, crc), 0);
}

TEST(JamNameCrc, LowerCasesAsciiOnly) {
    EXPECT_EQ(JamNameCrc(""), 0xFFFFFFFFu);
    EXPECT_EQ(JamNameCrc("ABC"), JamNameCrc("abc"));
    // The CRC starts at all ones and has no final inversion, which makes it the complement of the
    // usual CRC-32 and gives 0xFFFFFFFF for no input.
    EXPECT_EQ(JamNameCrc("ABC"), ~0x352441C2u);  // complement of the published CRC-32 of "abc"
    // 0x8E (A with diaeresis) is not folded to 0x84.
    EXPECT_NE(JamNameCrc("\x8E"), JamNameCrc("\x84"));
    EXPECT_EQ(JamNameCrc("J\x8Erg"), test::jam::NameCrc("J\x8Erg"));
}

TEST_F(JamBase, LineReaderWrapsAtTheLastBlank) {
    struct Case {
        std::string text;
        int width;
        std::vector<std::string> lines;
    };
    // The first case has a blank right after the 11th character, yet the break is at the last
    // blank within the width, giving "hello ". A word longer than the width is cut. A line of
    // exactly the width followed by CR leaves no empty line behind. After a wrap the blank that
    // would start the next line is dropped, as before "three". LF, 0x8D and NUL are skipped; the s
    // suffix keeps the NUL inside the string.
    std::vector<Case> cases = {
        {"hello world again\r", 11, {"hello ", "world again"}},
        {"abcdefghijkl\r", 5, {"abcde", "fghij", "kl"}},
        {"exactly10c\rnext\r", 10, {"exactly10c", "next"}},
        {"one two  three\r", 8, {"one two ", "three"}},
        {"a\n\x8D" "b\0c\r"s, 79, {"abc"}},
    };
    for (const auto& c : cases) {
        base->NewMsg();
        base->WriteText(c.text);
        ASSERT_EQ(base->WriteMsg(), 0);
        // WriteMsg leaves the new message current, so its header can be read without a seek.
        ASSERT_EQ(base->ReadHeader(), 0);
        EXPECT_EQ(test::AllLines(*base, c.width), c.lines) << c.text;
    }
    // The state byte tells a wrapped line from one ended by CR.
    base->NewMsg();
    // At width 6 the first paragraph breaks after its blank, so the state is true for "aaaa " and
    // false for "bbbb", which its CR ends.
    base->WriteText("aaaa bbbb\rcc\r");
    ASSERT_EQ(base->WriteMsg(), 0);
    ASSERT_EQ(base->ReadHeader(), 0);
    base->StartText();
    EXPECT_EQ(base->ReadTextLine(6), "aaaa ");
    EXPECT_TRUE(base->GetStateByte());
    EXPECT_EQ(base->ReadTextLine(6), "bbbb");
    EXPECT_FALSE(base->GetStateByte());
}

TEST_F(JamBase, ReplyChainFollowsTheJamLinks) {
    for (int i = 0; i < 4; ++i) ASSERT_EQ(test::PutMsg(*base, SimpleMsg{}), 0);
    // The arguments are the reply and then the message it answers. Message 1 points to its first
    // reply, 2, and further replies hang off replyNext: 2 to 3, 3 to 4, and 0 at the end.
    LinkReply(*base, 2, 1);
    LinkReply(*base, 3, 1);
    LinkReply(*base, 4, 1);
    LinkReply(*base, 4, 1);  // linking twice changes nothing
    auto b = Decoded();
    EXPECT_EQ(b.messages[0].reply1st, 2u);
    EXPECT_EQ(b.messages[0].replyNext, 0u);
    EXPECT_EQ(b.messages[1].replyTo, 1u);
    EXPECT_EQ(b.messages[1].replyNext, 3u);
    EXPECT_EQ(b.messages[2].replyNext, 4u);
    EXPECT_EQ(b.messages[3].replyNext, 0u);
    EXPECT_EQ(b.messages[3].replyTo, 1u);
}

}  // namespace
}  // namespace orv
