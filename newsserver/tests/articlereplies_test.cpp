// Every article reply over a varied JAM and *.bbs group, byte for byte
// against a transcript kept in tests/data (wrapped and unwrapped lines,
// control lines in the header and the text, character sets with and
// without a map, dot-stuffing, built and stored Message-IDs, texts without
// an end, bytes the line reader drops, a damaged JAM text), and the one
// read of a message's text against its line-by-line reading.
//
// ORV_RECORD_REPLIES=1 writes the transcripts anew (from a build whose
// replies are known to be right).
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "boarddata/config.h"
#include "boarddata/jamformat.h"
#include "boarddata/msgbase.h"
#include "boarddata/msgpost.h"
#include "newsserver/charmaps.h"
#include "newsserver/msgtext.h"
#include "newsserver/session.h"
#include "testsupport/boardwriter.h"
#include "testsupport/bytes.h"
#include "testsupport/fastlocks.h"
#include "testsupport/tempdir.h"

namespace orv {
namespace {

namespace fs = std::filesystem;

// A link without a socket: replies pile up in sent, and reading reports a closed connection
// because the tests hand their commands straight to Dispatch.
class CollectLink final : public NewsLink {
public:
    LinkRead ReadLine(std::string&, int64_t) override { return LinkRead::Closed; }
    bool LineWaiting() override { return false; }
    bool DropWaitingEmptyLine() override { return false; }
    void Write(std::string_view text) override { sent += text; }
    bool Flush() override { return true; }
    bool IsConnected() override { return true; }
    std::string sent;
};

// One message to be stored by SetUp. Strings hold raw bytes in the character set that the
// message's CHRS line names, if it has one.
struct Msg {
    std::string subject;
    std::vector<std::string> kludges;  // written as control lines (without the 0x01)
    std::string text;                  // the stored text, CRs included
    std::string from = "Jane Roe";
};

// Numbered words joined by single blanks, the digit starting over after 9: Words(12) ends in
// "word9 word0 word1". With the default word, n words take 6n - 1 characters, so Words(40) is 239
// long.
std::string Words(int n, const char* w = "word") {
    std::string s;
    for (int i = 0; i < n; ++i) s += std::string(i ? " " : "") + w + std::to_string(i % 10);
    return s;
}

// The position in this list is the message number, and the recorded transcripts depend on it:
// Transcript asks for 2 (stored Message-ID) and 5 (built one) by number. New messages belong at
// the end, and the transcripts must then be recorded again.
std::vector<Msg> VariedMessages() {
    // Lines around a width of 80: unbroken runs of 170, 80 and 81 characters, runs of blanks at
    // columns 80 and 79 where a line may break, and a line that ends in a blank.
    const std::string wrapping = Words(40) + "\r" + std::string(170, 'x') + "\r" + std::string(80, 'y') + "\r" +
                                 std::string(81, 'z') + "\r" + std::string(79, 'a') + "  " + std::string(20, 'b') +
                                 "\r" + std::string(78, 'c') + "    tail\r" + Words(30, "w") + " \r";
    return {
        {"Plain", {"MSGID: 2:280/100 0000abcd", "CHRS: IBMPC 2"}, "Hello all.\rSecond line.\r\rAfter a blank.\r"},
        {"Gr\x81\xe1 aus K\x94ln", {"MSGID: 2:280/100 0000abce", "CHRS: IBMPC 2"},
         "K\x94ln caf\x82 \x8e\x99\x9a and \xe1.\rPlain line.\r", "M\x81ller"},
        {"No map", {"MSGID: 2:280/100 0000abcf", "CHRS: CP437 2"}, "Box \xc4\xcd\xb3 drawn.\r"},
        {"Latin", {"MSGID: 2:280/100 0000abd0", "CHRS: LATIN-1 2"}, "Caf\xe9 cr\xe8me.\r"},
        {"Built id", {}, "abc line one\rdef line two\rghi three\rjkl four\r"},
        {"Empty text", {}, ""},
        {".dotted", {"MSGID: 2:280/100 0000abd1"}, ".single\r..double\r.\rnot dotted\r . blank first\r"},
        {"Wrapping", {"MSGID: 2:280/100 0000abd2"}, wrapping},
        {"Dropped bytes", {"MSGID: 2:280/100 0000abd3"},
         std::string("nul\0in", 6) + "\rline\nfeed\rsoft\x8d" "cr\r\n\n\r"},
        {"Only feeds", {}, "\n\n"},
        {"No end", {"MSGID: 2:280/100 0000abd4"}, "first\rlast without end"},
        {"Headers",
         {"MSGID: 2:280/100 0000abd5", "850-From: Real Name <real@example.org>", "850-Organization: Test Org",
          "850-Subject: not sent again", "850-.Odd: dotted header", "850-X-Long: " + Words(60, "long"), "850-",
          "850-X", "PID: Tester 1.0"},
         "Body.\r\x01" "VIA 2:280/100 @20240301 " + Words(25, "via") + "\rAfter the via.\r", "Joe \"the\" Bloggs"},
        {"Line\rbreak\nin it", {"MSGID: 2:280/100 0000abd6"}, "tab\there\r", "\"Quoted <x>\""},
        {"Long id", {"MSGID: " + std::string(90, '1') + ":2/3 fe"}, "x\r"},
        {"Bare", {}, std::string(300, 'q') + "\r"},
    };
}

void WriteMaps(const fs::path& dir) {
    CharsetMapRecord ibm;
    ibm.SetSourceName("IBMPC");
    ibm.SetTargetName("LATIN-1");
    // The identity pairs come first because the calls below replace some of them; in the other
    // order this loop would undo the exceptions.
    for (int c = 128; c < 256; ++c) ibm.SetPair(c, 1, uint8_t(c));  // as it is
    ibm.SetPair(0x94, 1, 0xF6);  // o umlaut
    ibm.SetPair(0x82, 1, 0xE9);  // e acute
    ibm.SetPair(0x81, 1, 0xFC);  // u umlaut
    ibm.SetPair(0xE1, 's', 's');  // sharp s as two letters
    ibm.SetPair(0x8E, 1, 0);     // dropped
    ibm.SetPair(0xC4, '-', '-');
    // The file is a zeroed header followed by this one map record.
    std::vector<uint8_t> bytes(kCharsetMapHeaderSize, 0);
    bytes.insert(bytes.end(), ibm.data(), ibm.data() + ibm.size());
    test::WriteFileBytes(dir / "WRITMAPS.DAT", bytes);
}

// Runs each test on both kinds of base: the parameter true takes area 1 (JAM), false takes area 2
// (the *.bbs base). The board has both areas either way.
class ArticleReplies : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override {
        // The working directory belongs to the whole process, so it is kept here and put back by
        // TearDown.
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
        WriteMaps(dir.path());
        // This has to come before ReadConfigFiles, which is given no path, and after the board
        // files have been written.
        fs::current_path(dir.path());
        ASSERT_TRUE(ReadConfigFiles().ok);
        InitFileNames();
        ctx.systemName = "Test Board";
        ctx.messagesRaPath = DataFilePaths()[DataFile::MessageAreas];
        ctx.messagesOrvPath = DataFilePaths()[DataFile::MessageAreaExt];
        std::string error;
        ASSERT_TRUE(ctx.groupIndex.Build(ctx.messagesOrvPath, error)) << error;
        ASSERT_TRUE(ReadMessageAreaRecord(area, GetParam() ? 1 : 2, true));
        MsgBasePtr b;
        ASSERT_TRUE(OpenOrCreateMsgBase(b, GetMsgBaseId(area)));
        // Date, time and origin address are fixed, since they can show up in replies that are
        // compared byte for byte. NewMsg starts a message and WriteMsg stores it, returning 0 on
        // success.
        for (const auto& m : VariedMessages()) {
            b->NewMsg();
            b->SetOrig(NetAddressRecord{2, 280, 100, 0});
            b->SetFrom(m.from);
            b->SetTo("All");
            b->SetSubject(m.subject);
            b->SetDate("03-01-24");
            b->SetTime("10:00");
            for (const auto& k : m.kludges) b->WriteKludge("\x01" + k);
            b->WriteText(m.text);
            ASSERT_EQ(b->WriteMsg(), 0);
        }
        // The base is closed before DamageJamTexts opens it again and edits its files on disk.
        CloseMsgBase(b);
        count = int(VariedMessages().size());
        if (GetParam()) DamageJamTexts();
    }
    void TearDown() override { fs::current_path(old); }

    // Two more JAM messages whose text runs past the end of the .jdt, and
    // one whose text starts past it.
    void DamageJamTexts() {
        // First stores three sound messages through the normal writer, then patches two of their
        // headers in the .jhr file. With the 15 messages of VariedMessages they get the numbers
        // 16, 17 and 18.
        MsgBasePtr b;
        ASSERT_TRUE(OpenOrCreateMsgBase(b, GetMsgBaseId(area)));
        for (int i = 0; i < 3; ++i) {
            b->NewMsg();
            b->SetFrom("Damaged");
            b->SetTo("All");
            b->SetSubject("Damaged " + std::to_string(i));
            b->SetDate("03-01-24");
            b->SetTime("10:00");
            b->WriteKludge("\x01" "MSGID: 2:280/100 0000dd0" + std::to_string(i));
            // The third text is the last one in the .jdt, so a length that is too large has no
            // further text to run into.
            b->WriteText(i == 2 ? "the last text in the file\rends here" : "a text\r");
            ASSERT_EQ(b->WriteMsg(), 0);
        }
        CloseMsgBase(b);
        auto jdx = test::ReadFileBytes(dir / "jam" / "one.jdx");
        auto jhr = test::ReadFileBytes(dir / "jam" / "one.jhr");
        uint64_t jdtSize = fs::file_size(dir / "jam" / "one.jdt");
        // An index record has 8 bytes, the header's offset in the .jhr being the last four, low
        // byte first. For message 16 that is 15 * 8 + 4 = 124. This holds while the numbers of the
        // base start at 1.
        auto hdrAt = [&](int n) {  // message n (1-based) of the base
            std::size_t r = std::size_t(n - 1) * 8 + 4;
            return std::size_t(jdx[r]) | std::size_t(jdx[r + 1]) << 8 | std::size_t(jdx[r + 2]) << 16 |
                   std::size_t(jdx[r + 3]) << 24;
        };
        auto put32 = [&](std::size_t at, uint32_t v) {
            for (int i = 0; i < 4; ++i) jhr[at + std::size_t(i)] = uint8_t(v >> (8 * i));
        };
        // Message 16 now starts 10 bytes past the end of the .jdt, and message 18 claims 5000
        // bytes where far fewer are left. Message 17 stays as it was written.
        put32(hdrAt(count + 1) + JamMsgHeader::kTxtOffset, uint32_t(jdtSize + 10));
        put32(hdrAt(count + 3) + JamMsgHeader::kTxtLen, 5000);
        test::WriteFileBytes(dir / "jam" / "one.jhr", jhr);
        count += 3;
    }

    // Clears what was sent before, so the result is the reply to this one command.
    std::string Cmd(NewsSession& s, const std::string& line) {
        link.sent.clear();
        s.Dispatch(line);
        return link.sent;
    }

    std::string Transcript() {
        // One session serves the whole transcript: the group selected first and the current
        // article carry over from command to command.
        NewsSession s(ctx, link, "127.0.0.5");
        std::string t = Cmd(s, GetParam() ? "GROUP test.jam" : "GROUP test.bbs");
        for (int n = 1; n <= count; ++n)
            for (const char* c : {"ARTICLE ", "HEAD ", "BODY ", "STAT "}) t += Cmd(s, c + std::to_string(n));
        t += Cmd(s, "XOVER 1-");
        // By Message-ID, a built one too, and the current article.
        for (int n : {2, 5}) {
            std::string stat = Cmd(s, "STAT " + std::to_string(n));
            // Cuts the Message-ID out of a reply such as "223 5 <a@b>": it starts at index 6, the
            // '>' is at 10, and 10 - 5 gives the 5 characters of "<a@b>". The fixed 6 fits article
            // numbers of one digit.
            t += stat + Cmd(s, "ARTICLE " + stat.substr(6, stat.find('>') - 5));
        }
        // Without an argument this asks for the current article; the last one chosen by number was
        // 5.
        t += Cmd(s, "ARTICLE");
        return t;
    }

    test::TempDir dir;
    fs::path old;
    test::FastLocks fast;
    // Built from dir, which must therefore stay declared above it.
    NewsServerContext ctx{dir.path()};
    CollectLink link;
    MessageAreaRecord area;
    // The highest message number in the base. It must grow with every message added, or the loops
    // over the base miss the new ones.
    int count = 0;
};

TEST_P(ArticleReplies, EveryReplyAsRecorded) {
    std::string t = Transcript();
    fs::path golden = fs::path(ORV_SOURCE_DIR) / "newsserver/tests/data" /
                      (GetParam() ? "articlereplies_jam.txt" : "articlereplies_bbs.txt");
    // In recording mode the test ends as skipped, not passed, because nothing was compared. The
    // file is written in binary so that the CR LF pairs stay as sent.
    if (const char* rec = std::getenv("ORV_RECORD_REPLIES"); rec && *rec == '1') {
        fs::create_directories(golden.parent_path());
        std::ofstream(golden, std::ios::binary) << t;
        GTEST_SKIP() << "recorded " << golden;
    }
    std::ifstream in(golden, std::ios::binary);
    ASSERT_TRUE(in) << golden;
    std::string want((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The first difference, with its surroundings.
    std::size_t n = std::min(t.size(), want.size());
    // Compares the common length only. If one text is the beginning of the other, at equals n and
    // the sizes tell them apart.
    long at = std::mismatch(t.begin(), t.begin() + long(n), want.begin()).first - t.begin();
    if (at == long(n) && t.size() == want.size()) return;
    // Shows up to 200 bytes before the difference and 200 after. As at is never larger than either
    // size, substr cannot throw.
    ADD_FAILURE() << "differs at " << at << ":\n"
                                  << t.substr(std::size_t(std::max<long>(at - 200, 0)), 400) << "\n--- recorded:\n"
                                  << want.substr(std::size_t(std::max<long>(at - 200, 0)), 400);
}

TEST_P(ArticleReplies, OneReadGivesTheLinesOfTheLineReader) {
    MsgBasePtr b;
    ASSERT_TRUE(OpenOrCreateMsgBase(b, GetMsgBaseId(area)));
    // Control characters where a wrapped line continues, after dropped
    // bytes, after a blank at the wrap, and a text of dropped bytes only.
    for (const std::string& text :
         {std::string(80, 'a') + "\x01" "NOT: a control line" + std::string(100, 'b') + "\rnext\r",
          std::string(79, 'a') + " \x01" "X: y " + Words(30) + "\rnext\r", std::string("\n\0\x01" "PID: x\rtext\r", 14),
          std::string(3, '\0') + "\x8d\n", "\x01" + std::string(600, 'k') + "\r\x01" "A: " + Words(90) + "\rend"}) {
        // No WriteKludge here: the control lines are part of the text itself, so both readers must
        // decide alike where one begins.
        b->NewMsg();
        b->SetFrom("Edge");
        b->SetTo("All");
        b->SetSubject("Edge");
        b->SetDate("03-01-24");
        b->SetTime("10:00");
        b->WriteText(text);
        ASSERT_EQ(b->WriteMsg(), 0);
        ++count;
    }
    b->KeepStateBetweenRefreshes(true);
    for (int n = 1; n <= count; ++n) {
        b->SeekFirst(n);
        ASSERT_TRUE(b->SeekFound()) << n;
        b->ReadHeader();
        // 80 and 20 wrap at different places in the same text; 1 is the extreme case, where nearly
        // every character is a place to wrap.
        for (int width : {80, 20, 1}) {
            MessageLines one;
            ReadMessageLines(*b, width, one);
            // Both ways of reading work on the same open message, so a difference comes from the
            // readers and not from the stored data.
            EXPECT_EQ(one.kludges, ReadKludgeLines(*b)) << n << " width " << width;
            EXPECT_EQ(one.body, ReadBodyLines(*b, width)) << n << " width " << width;
        }
    }
    CloseMsgBase(b);
}

// Names the two runs Jam and Bbs in the test output in place of 0 and 1.
INSTANTIATE_TEST_SUITE_P(Bases, ArticleReplies, ::testing::Values(true, false),
                         [](const auto& info) { return info.param ? "Jam" : "Bbs"; });

}  // namespace
}  // namespace orv
