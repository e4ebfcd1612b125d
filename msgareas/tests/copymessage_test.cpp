// The area operator's edit-and-move key "*": a move into another area with
// the text and header kept, a destination the operator may not write to,
// header fields changed in place, the deleted toggle, and cancel.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "msgareas/reader.h"
#include "msgareas/tests/msgboard.h"
#include "testsupport/jamoracle.h"

namespace orv {
namespace {

using ::testing::HasSubstr;

// Queues the keys first and then runs the interactive reader on one message, because the loop
// takes its input from what is already waiting on the line. Each string is one answer sent after
// its own delay, so the order of the list is the order of the prompts. The return value is the
// reader's verdict, which the tests compare with kReadNext or kReadAgain.
uint8_t Show(test::MsgBoard& b, int32_t num, const std::vector<std::string>& keys, int area = test::kLocal) {
    for (const std::string& k : keys) b.call.Line().KeysAfter(500, k);
    uint8_t screen = 0, result = 0;
    int32_t thread = 0;
    b.call.Run([&] { result = MessageReaderLoop(area, num, true, screen, thread, false); });
    return result;
}

struct Msg {
    std::string from, to, subject, text;
};

// Decodes the JAM files from disk with the test decoder, so a move is checked without relying on
// the code that wrote it. A message is skipped if its index entry is deleted or the top attribute
// bit is set. A decode error is recorded with EXPECT, as ASSERT cannot be used in a function that
// returns a value.
std::vector<Msg> In(test::MsgBoard& b, const std::string& stem) {
    test::jam::Base base;
    auto err = test::jam::Decode(b.call.BoardDir() + "/msgs/" + stem, base);
    EXPECT_FALSE(err.has_value()) << *err;
    std::vector<Msg> v;
    for (const auto& m : base.messages)
        if (!m.indexDeleted && (m.attribute & 0x80000000u) == 0)
            v.push_back({m.Field(2), m.Field(3), m.Field(6), m.text});
    return v;
}

TEST(CopyMessage, MoveKeepsHeaderAndText) {
    test::MsgBoard b;
    b.Start();
    b.MakeAreaOperator();
    int32_t n = b.Post(test::kLocal, "Robert Smith", "John Doe", "Moving", {"first line", "second line"});
    // Area 2 (Echo) as the destination, then save.
    EXPECT_EQ(Show(b, n, {"*", "1", "2\r", "S"}), kReadNext);
    EXPECT_TRUE(b.Numbers(test::kLocal).empty());
    auto moved = In(b, "echo");
    // Stops the test here if the count is wrong, since the lines below index moved[0].
    ASSERT_EQ(moved.size(), 1u);
    EXPECT_EQ(moved[0].from, "Robert Smith");
    EXPECT_EQ(moved[0].to, "John Doe");
    EXPECT_EQ(moved[0].subject, "Moving");
    EXPECT_THAT(moved[0].text, HasSubstr("first line\rsecond line\r"));
    EXPECT_THAT(b.call.Output(), HasSubstr("{400}"));
}

TEST(CopyMessage, DestinationMustBeWritable) {
    test::MsgBoard b;
    // The new area has number 9 but is the fourth record, and the destination prompt is answered
    // with the record, "4".
    b.call.Board().AddMessageArea({.number = 9, .name = "Closed", .jam = true, .writeLevel = 500,
                                   .sysopLevel = 300, .jamPath = b.call.BoardDir() + "/msgs/closed"});
    b.Start();
    b.MakeAreaOperator();
    int32_t n = b.Post(test::kLocal, "Robert Smith", "John Doe", "Stays", {"text"});
    // Record 4 is refused; the screen still shows the message's own area;
    // saving moves nothing.
    EXPECT_EQ(Show(b, n, {"*", "1", "4\r", "S"}), kReadAgain);
    EXPECT_THAT(b.call.Output(), HasSubstr("{231}"));
    EXPECT_EQ(b.Numbers(test::kLocal), std::vector<int32_t>{n});
    EXPECT_TRUE(b.Numbers(9).empty());
}

TEST(CopyMessage, FieldsDeletedToggleAndCancel) {
    struct Case {
        const char* what;
        int area;
        std::vector<std::string> keys;
        uint8_t result;
        bool kept;
        std::string subject;
    };
    // The 0x19 before a new subject is Ctrl-Y; the expected subjects hold nothing of the posted
    // "Old", so typing must replace it and not add to it.
    const Case cases[] = {
        // *.bbs keeps a changed subject in its header record
        {"a new subject saved in place", test::kBbs, {"*", "4", "\x19New subject\r", "S"}, kReadAgain, true,
         "New subject"},
        // JAM keeps it outside the fixed header: the message is written anew
        {"a new subject written anew", test::kLocal, {"*", "4", "\x19New subject\r", "S"}, kReadNext, true,
         "New subject"},
        {"marked deleted", test::kLocal, {"*", "5", "1", "\r", "S"}, kReadNext, false, ""},
        {"marked deleted in *.bbs", test::kBbs, {"*", "5", "1", "\r", "S"}, kReadNext, false, ""},
        {"cancel puts the header back", test::kLocal, {"*", "4", "\x19Other\r", "5", "1", "\r", "C"}, kReadAgain,
         true, "Old"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        test::MsgBoard b;
        b.Start();
        b.MakeAreaOperator();
        int32_t n = b.Post(c.area, "Robert Smith", "John Doe", "Old", {"text"});
        EXPECT_EQ(Show(b, n, c.keys, c.area), c.result);
        auto numbers = b.Numbers(c.area);
        if (!c.kept) {
            EXPECT_TRUE(numbers.empty());
            continue;
        }
        // The number found here is used below instead of n, because a message written anew may
        // have another one.
        ASSERT_EQ(numbers.size(), 1u);
        // Reads back through the message base interface and not the JAM decoder, as the cases also
        // cover *.bbs. The header must be read before the subject is asked for, and StartText
        // comes before the first text line.
        MsgBasePtr base;
        ASSERT_TRUE(OpenOrCreateMsgBase(base, b.BaseId(c.area)));
        base->SeekFirst(numbers[0]);
        ASSERT_EQ(base->ReadHeader(), 0);
        EXPECT_EQ(base->GetSubject(), c.subject);
        base->StartText();
        EXPECT_EQ(base->ReadTextLineNoKludge(79), "text");
        CloseMsgBase(base);
    }
}

}  // namespace
}  // namespace orv
