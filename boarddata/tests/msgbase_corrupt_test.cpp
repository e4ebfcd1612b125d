// Corrupt and truncated base files give errors, never a crash or a read
// outside a buffer: a table of typical damage, then a bounded randomized loop.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <random>

#include "boarddata/bbsmsgbase.h"
#include "boarddata/jamformat.h"
#include "boarddata/jammsgbase.h"
#include "boarddata/tests/msgbase_testutil.h"
#include "testsupport/jamoracle.h"
#include "testsupport/tempdir.h"

namespace orv {
namespace {

namespace fs = std::filesystem;
using test::jam::ReadAll;
using test::jam::WriteAll;

// Overwrites four bytes in place, lowest byte first: 0x12345678 is stored as 78 56 34 12. The file
// keeps its length, and a patch that would reach past its end fails the test.
void Patch32(const std::string& file, std::size_t at, uint32_t v) {
    auto b = ReadAll(file);
    ASSERT_GE(b.size(), at + 4);
    for (int i = 0; i < 4; ++i) b[at + i] = uint8_t(v >> (8 * i));
    WriteAll(file, b);
}
void Truncate(const std::string& file, std::size_t n) { fs::resize_file(file, n); }

// Reads everything reachable: every message by a forward and a backward
// walk, its header, all of its text, and the addressee search. Bounded.
int ReadEverything(MsgBaseObj& b) {
    // The fixed limits on each loop keep a damaged index or text from holding the test in an
    // endless walk. The results are mostly ignored, because what counts is that every call
    // returns.
    int messages = 0;
    b.SeekFirst(0);
    for (int guard = 0; guard < 500 && b.SeekFound(); ++guard, b.SeekNext()) {
        ++messages;
        // A message with an unreadable header is passed over; the loop still moves on to the next
        // one.
        if (b.ReadHeader() != 0) continue;
        (void)b.GetFrom();
        (void)b.GetSubject();
        b.StartText();
        for (int n = 0; n < 20000 && !b.EndOfText(); ++n) b.ReadTextLine(79);
    }
    // Starts one above the highest number, so the first SeekPrior can land on the last message.
    b.SeekFirst(b.HighMsgNum() + 1);
    for (int guard = 0; guard < 500; ++guard) {
        b.SeekPrior();
        if (!b.SeekFound()) break;
        b.ReadHeader();
    }
    b.SeekFirstToUser("Bob Reader", "Bob");
    for (int guard = 0; guard < 500 && b.ToUserFound(); ++guard) b.SeekNextToUser();
    (void)b.HighExistingMsg();
    (void)b.MsgCount();
    return messages;
}

void FillJam(const std::string& stem, int n) {
    MsgBasePtr b;
    ASSERT_TRUE(OpenOrCreateMsgBase(b, "J" + stem));
    for (int i = 0; i < n; ++i) {
        test::SimpleMsg m;
        // \x takes as many hex digits as follow. M and P are none, so the escape ends after 01; a
        // kludge name starting with A to F would need its string split.
        m.kludges = {"\x01MSGID: 2:280/1 " + std::to_string(10000000 + i), "\x01PID: x"};
        m.subject = "Subject " + std::to_string(i);
        // Varies the number and length of lines: message i = 4 gets five lines, each of 52 z's and
        // the closing words.
        m.lines.assign(i % 5 + 1, std::string(i * 13 % 200, 'z') + " words here");
        ASSERT_EQ(test::PutMsg(*b, m), 0);
    }
}

TEST(MsgBaseCorrupt, JamDamageTable) {
    struct Case {
        const char* what;
        std::function<void(const std::string& stem)> damage;
        bool opens;
    };
    // Index records have 8 bytes with the header offset in the last four, so byte 12 is the offset
    // of message 2. The first message header starts at 1024, after the base header; its text
    // offset is at +60, its text length at +64, and its first subfield at +76. Cutting .jhr to
    // 1100 bytes thus leaves one fixed header without subfields, and 8 * 3 + 5 leaves three index
    // records and part of a fourth.
    std::vector<Case> cases = {
        {"short base header", [](auto& s) { Truncate(s + ".jhr", 500); }, false},
        {"bad signature", [](auto& s) { Patch32(s + ".jhr", 0, 0x12345678); }, false},
        {"index offset past .jhr", [](auto& s) { Patch32(s + ".jdx", 12, 0x7FFFFF00); }, true},
        {"index offset inside base header", [](auto& s) { Patch32(s + ".jdx", 12, 16); }, true},
        {"huge SubfieldLen", [](auto& s) { Patch32(s + ".jhr", 1024 + 8, 0xFFFFFFF0); }, true},
        {"huge subfield length", [](auto& s) { Patch32(s + ".jhr", 1024 + 76 + 4, 0xFFFFFFF8); }, true},
        {"text offset past .jdt", [](auto& s) { Patch32(s + ".jhr", 1024 + 60, 0x7FFFFFFF); }, true},
        {"text length past .jdt", [](auto& s) { Patch32(s + ".jhr", 1024 + 64, 0xFFFFFFFF); }, true},
        {"partial index record", [](auto& s) { Truncate(s + ".jdx", 8 * 3 + 5); }, true},
        {"truncated headers", [](auto& s) { Truncate(s + ".jhr", 1100); }, true},
        {"empty text file", [](auto& s) { Truncate(s + ".jdt", 0); }, true},
        {"missing index", [](auto& s) { fs::remove(s + ".jdx"); }, false},
    };
    for (const auto& c : cases) {
        // A new directory for each case keeps the damage of one out of the next.
        test::TempDir dir;
        std::string stem = dir.Str() + "bad";
        FillJam(stem, 6);
        c.damage(stem);
        MsgBasePtr b;
        bool opened = OpenMsgBase(b, "J" + stem);
        EXPECT_EQ(opened, c.opens) << c.what;
        if (opened) ReadEverything(*b);
    }
    // A damaged message gives an error when it is read directly.
    test::TempDir dir;
    std::string stem = dir.Str() + "bad";
    FillJam(stem, 3);
    // The offset field of the second index record. The walk leaves message 2 out, while SetSeekPos
    // goes to it directly and shows the error.
    Patch32(stem + ".jdx", 8 + 4, 0x7FFFFF00);
    MsgBasePtr b;
    ASSERT_TRUE(OpenMsgBase(b, "J" + stem));
    EXPECT_EQ(test::WalkForward(*b), (std::vector<int32_t>{1, 3}));
    b->SetSeekPos(2);
    EXPECT_NE(b->ReadHeader(), 0);
    EXPECT_EQ(b->GetFrom(), "");
    // Text past the end of .jdt is cut at the file's end and flagged.
    Patch32(stem + ".jhr", 1024 + 64, 0x10000);
    // The claimed text length is now 65536 bytes, far more than three short messages fill. The
    // header itself still reads without an error.
    ASSERT_TRUE(OpenMsgBase(b, "J" + stem));
    b->SeekFirst(1);
    ASSERT_EQ(b->ReadHeader(), 0);
    // The error is checked after the text has been read, since reading the header alone succeeded.
    auto lines = test::AllLines(*b);
    EXPECT_EQ(b->GetLastError(), kMsgErrCorrupt);
}

TEST(MsgBaseCorrupt, BbsDamageTable) {
    struct Case {
        const char* what;
        std::function<void(const std::string& d)> damage;
        int32_t openError;  // 0: opens
    };
    // Index records have 3 bytes, so cutting msgidx.bbs to 6 leaves two of the four messages.
    // Files that do not fit together are refused by Open; damage inside records of the right size
    // lets it succeed and must be coped with while reading.
    std::vector<Case> cases = {
        {"short msginfo", [](auto& d) { Truncate(d + "msginfo.bbs", 405); }, kMsgErrInconsistent},
        {"index shorter than headers", [](auto& d) { Truncate(d + "msgidx.bbs", 6); }, kMsgErrInconsistent},
        {"addressee index missing", [](auto& d) { fs::remove(d + "msgtoidx.bbs"); }, kMsgErrInconsistent},
        {"text blocks past the file", [](auto& d) { Patch32(d + "msghdr.bbs", 8, 0xFFFFFFF0); }, 0},
        {"bad board bytes", [](auto& d) {
             auto b = ReadAll(d + "msgidx.bbs");
             // Bytes 2 and 5 are the last bytes of the first two index records, which hold the
             // board.
             b[2] = 0;
             b[5] = 250;
             WriteAll(d + "msgidx.bbs", b);
         }, 0},
        {"empty text file", [](auto& d) { Truncate(d + "msgtxt.bbs", 0); }, 0},
        {"huge addressee length", [](auto& d) {
             auto b = ReadAll(d + "msgtoidx.bbs");
             // The length byte of the first addressee now claims 255 characters.
             b[0] = 255;
             WriteAll(d + "msgtoidx.bbs", b);
         }, 0},
    };
    for (const auto& c : cases) {
        test::TempDir dir;
        std::string d = dir.Str();
        {
            // The block ends the life of this object before the files are damaged.
            MsgBasePtr b;
            ASSERT_TRUE(OpenOrCreateMsgBase(b, "H001" + d));
            for (int i = 0; i < 4; ++i) ASSERT_EQ(test::PutMsg(*b, test::SimpleMsg{}), 0);
        }
        c.damage(d);
        // Uses the class itself because OpenMsgBase only tells whether it worked, and the table
        // expects a certain error code. SetPath takes the id without its leading H.
        BbsMsgBaseObj obj;
        obj.SetPath("001" + d);
        EXPECT_EQ(obj.Open(), c.openError) << c.what;
        if (c.openError == 0) ReadEverything(obj);
    }
}

TEST(MsgBaseCorrupt, RandomDamageNeverCrashes) {
    // A fixed seed gives the same damage on every run, so a failing round can be repeated. Adding
    // or removing a call of rng changes all rounds after it.
    std::mt19937 rng(20261221);
    test::TempDir dir;
    std::string stem = dir.Str() + "fuzz";
    std::string d = dir.Str() + "bbs/";
    FillJam(stem, 12);
    {
        MsgBasePtr b;
        ASSERT_TRUE(OpenOrCreateMsgBase(b, "H003" + d));
        for (int i = 0; i < 8; ++i) {
            test::SimpleMsg m;
            m.lines.assign(i + 1, std::string(i * 40, 'q') + " end");
            ASSERT_EQ(test::PutMsg(*b, m), 0);
        }
    }
    std::vector<std::string> jamFiles = {stem + ".jhr", stem + ".jdt", stem + ".jdx", stem + ".jlr"};
    std::vector<std::string> bbsFiles = {d + "msginfo.bbs", d + "msghdr.bbs", d + "msgtxt.bbs", d + "msgidx.bbs",
                                         d + "msgtoidx.bbs"};
    std::vector<std::vector<uint8_t>> jamPristine, bbsPristine;
    for (auto& f : jamFiles) jamPristine.push_back(ReadAll(f));
    for (auto& f : bbsFiles) bbsPristine.push_back(ReadAll(f));
    auto mutate = [&](std::vector<uint8_t>& bytes) {
        // An empty file has no byte to change, and rng() % 0 would be a division by zero.
        if (bytes.empty()) return;
        switch (rng() % 4) {
            // The new size is between 0 and one less than the old, so this always shortens the
            // file.
            case 0: bytes.resize(rng() % bytes.size()); break;
            case 1: for (int k = 0; k < 8; ++k) bytes[rng() % bytes.size()] = uint8_t(rng()); break;
            case 2: {
                std::size_t at = rng() % bytes.size();
                // Overwrites up to four bytes with 0xFF, fewer at the end of the file, which turns
                // a length or offset there into a huge value.
                for (std::size_t k = at; k < std::min(bytes.size(), at + 4); ++k) bytes[k] = 0xFF;
                break;
            }
            default: bytes[rng() % bytes.size()] ^= uint8_t(1u << (rng() % 8)); break;
        }
    };
    for (int round = 0; round < 150; ++round) {
        bool jam = round % 2 == 0;
        auto& files = jam ? jamFiles : bbsFiles;
        auto& pristine = jam ? jamPristine : bbsPristine;
        // Every file is written again from its undamaged copy, changed or not. This also undoes
        // what the previous round saved or deleted, so damage never adds up.
        for (std::size_t i = 0; i < files.size(); ++i) {
            auto bytes = pristine[i];
            // Each file is hit with a chance of one in three, so a round may damage several files
            // or none.
            if (rng() % 3 == 0) mutate(bytes);
            WriteAll(files[i], bytes);
        }
        MsgBasePtr b;
        // A refused open is a valid outcome of the round.
        if (OpenMsgBase(b, jam ? "J" + stem : "H003" + d)) {
            ReadEverything(*b);
            // Writing into a damaged base fails or succeeds, but does not crash.
            test::PutMsg(*b, test::SimpleMsg{});
            b->SeekFirst(1);
            if (b->SeekFound() && b->ReadHeader() == 0) b->DeleteMsg();
            // Reads once more because the save and the deletion may have changed the damaged
            // files.
            ReadEverything(*b);
        }
    }
}

}  // namespace
}  // namespace orv
