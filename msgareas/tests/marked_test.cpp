// Deletion by number and its rule, the marked list, return receipts.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "boarddata/msgbase.h"
#include "msgareas/marked.h"
#include "msgareas/reader.h"
#include "msgareas/tests/msgboard.h"

namespace orv {
namespace {

using ::testing::HasSubstr;

// Every case gets a fresh board holding a single message, so an empty area afterwards means that
// message was deleted.
TEST(Delete, WhoMayDelete) {
    struct Case {
        int area;
        std::string from, to;
        bool sent;
        bool deleted;
    };
    const Case cases[] = {
        {test::kLocal, "John Doe", "Robert Smith", false, true},   // his own
        {test::kLocal, "Robert Smith", "Jd", false, true},         // to his handle
        {test::kLocal, "Robert Smith", "Someone", false, false},   // somebody else's
        {test::kEcho, "John Doe", "All", false, true},             // own echomail, not sent
        {test::kEcho, "John Doe", "All", true, false},             // sent echomail: the operator only
        {test::kEcho, "Robert Smith", "John Doe", false, false},   // echomail to him
    };
    for (const Case& c : cases) {
        test::MsgBoard b;
        b.Start();
        int32_t n = b.Post(c.area, c.from, c.to, "s", {"x"});
        if (c.sent) {
            MsgBasePtr base;
            ASSERT_TRUE(OpenOrCreateMsgBase(base, b.BaseId(c.area)));
            // The header has to be loaded before the flag is changed, since RewriteHeader stores
            // the header as a whole. The base is closed again before the deletion opens it.
            base->SeekFirst(n);
            ASSERT_EQ(base->ReadHeader(), 0);
            base->SetSent(true);
            base->RewriteHeader();
            CloseMsgBase(base);
        }
        b.call.Line().KeysAfter(400, "\r");
        b.call.Run([&] { DeleteMessageNumber(c.area, n, true); });
        SCOPED_TRACE(c.from + " -> " + c.to);
        EXPECT_EQ(b.Numbers(c.area).empty(), c.deleted);
        // The lone message has number 1, hence "{82} 1" on success; a refusal shows string 83
        // instead.
        EXPECT_THAT(b.call.Output(), HasSubstr(c.deleted ? "{82} 1" : "{83}"));
    }
}

TEST(Delete, MissingNumberIsNotFoundAndTouchesNothing) {
    test::MsgBoard b;
    b.Start();
    b.Post(test::kLocal, "John Doe", "All", "one", {"x"});
    b.Post(test::kLocal, "John Doe", "All", "two", {"x"});
    b.Post(test::kLocal, "John Doe", "All", "three", {"x"});
    // These keys are for KillMessage, whose argument "1" is the area: 9 is typed as the message
    // number, does not exist, and is reported between strings 80 and 81.
    b.call.Line().KeysAfter(400, "9\r");
    b.call.Line().KeysAfter(400, "\r");
    b.call.Run([&] {
        DeleteMessageNumber(test::kLocal, 2, false);
        DeleteMessageNumber(test::kLocal, 2, false);  // gone: the next one stays
        KillMessage("1");
    });
    EXPECT_EQ(b.Numbers(test::kLocal), (std::vector<int32_t>{1, 3}));
    EXPECT_THAT(b.call.Output(), HasSubstr("{80} 9 {81}"));
}

TEST(Marked, NoDoublesAndAtMostHundred) {
    // The marked list is shared state that outlives a test, so it is emptied both before and
    // after.
    ClearMarked();
    MarkMsg(1, 5);
    MarkMsg(1, 5);
    EXPECT_EQ(MarkedCount(), 1);
    // One mark is already held, so only 99 of these 150 fit: numbers 1 to 99 are kept and 100
    // onwards are dropped. That is why the checks below sit at 99 and 100.
    for (int i = 0; i < 150; ++i) MarkMsg(2, i + 1);
    EXPECT_EQ(MarkedCount(), 100);
    EXPECT_TRUE(IsMsgMarked(2, 99));
    EXPECT_FALSE(IsMsgMarked(2, 100));
    ClearMarked();
}

TEST(Receipt, PostedOnceForTheAddressee) {
    test::MsgBoard b;
    b.Start();
    SystemMessage m;
    m.from = "Robert Smith";
    m.to = "John Doe";
    m.subject = "Please confirm";
    m.receiptReq = true;
    m.lines = {"x"};
    int32_t n = PostSystemMessage(test::kLocal, m);
    ASSERT_GT(n, 0);
    // The same message is read twice. The first reading posts the receipt as number 2; the second
    // must add nothing, or the list below would hold a 3.
    for (int i = 0; i < 2; ++i) {
        b.call.Line().KeysAfter(400, "N");
        uint8_t screen = 0;
        int32_t thread = 0;
        b.call.Run([&] { MessageReaderLoop(test::kLocal, n, true, screen, thread, false); });
    }
    // The message and one receipt.
    ASSERT_EQ(b.Numbers(test::kLocal), (std::vector<int32_t>{1, 2}));
    MsgBasePtr base;
    ASSERT_TRUE(OpenOrCreateMsgBase(base, b.BaseId(test::kLocal)));
    base->SeekFirst(2);
    ASSERT_EQ(base->ReadHeader(), 0);
    // The receipt goes back to the writer of the message, and its From is the program's name
    // rather than the caller's.
    EXPECT_EQ(base->GetTo(), "Robert Smith");
    EXPECT_EQ(base->GetSubject(), "Return receipt confirmation");
    EXPECT_EQ(base->GetFrom(), "Orvane/OS2");
    CloseMsgBase(base);
}

}  // namespace
}  // namespace orv
