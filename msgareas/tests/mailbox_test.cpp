// The mailbox check: mail to the caller's name and handle in JAM and *.bbs
// areas, echomail hidden on request, the counts per area, reading without
// touching last-read, and marking or deleting everything found.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "boarddata/areas.h"
#include "boarddata/msgpost.h"
#include "msgareas/mailbox.h"
#include "msgareas/tests/msgboard.h"
#include "session/context.h"

namespace orv {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

// Keys are queued in the order given and are read only inside b.call.Run, so this must be called
// before the run that needs them.
void Answers(test::MsgBoard& b, const std::vector<std::string>& answers) {
    for (const std::string& a : answers) b.call.Line().KeysAfter(400, a);
}

// The posting order matters: the local area gets numbers 1 to 3, with 1 and 2 addressed to the
// caller and 3 written by him. "JD" and "john doe" differ in case from the user record ("Jd",
// "John Doe"), so a match has to ignore case. A failed ASSERT ends this helper only, not the test
// that called it.
void PostMail(test::MsgBoard& b) {
    ASSERT_GT(b.Post(test::kLocal, "Robert Smith", "John Doe", "to name", {"a"}), 0);
    ASSERT_GT(b.Post(test::kLocal, "Robert Smith", "JD", "to handle", {"b"}), 0);
    ASSERT_GT(b.Post(test::kLocal, "John Doe", "Robert Smith", "not mine", {"c"}), 0);
    ASSERT_GT(b.Post(test::kEcho, "Robert Smith", "john doe", "echo mail", {"d"}), 0);
    ASSERT_GT(b.Post(test::kBbs, "Robert Smith", "John Doe", "hudson mail", {"e"}), 0);
}

std::vector<std::string> Subjects(const std::vector<MsgFoundRecord>& f) {
    std::vector<std::string> v;
    for (const auto& m : f) v.push_back(m.subject);
    return v;
}

TEST(Mailbox, FindsMailToNameAndHandleInEveryBase) {
    for (bool noEcho : {false, true}) {
        test::MsgBoard b;
        b.Start();
        PostMail(b);
        if (noEcho) {
            // Bit 0x20 of Attr2 turns echomail off in the check. The record is a copy, so the
            // change counts only once it is set back, and that has to happen after Start and
            // before the search.
            UserRecord u = CurrentUser();
            u.SetAttr2(u.Attr2() | 0x20);
            SetCurrentUser(u);
        }
        std::vector<MsgFoundRecord> found;
        b.call.Run([&] { found = FindMailForCaller(); });
        // The vectors are compared in order, so this also fixes the sequence: by area, then by
        // message number.
        std::vector<std::string> want{"to name", "to handle", "echo mail", "hudson mail"};
        if (noEcho) want = {"to name", "to handle", "hudson mail"};
        EXPECT_EQ(Subjects(found), want);
    }
}

TEST(Mailbox, CountsPerAreaAndReadingLeavesLastRead) {
    test::MsgBoard b;
    b.Start();
    PostMail(b);
    // Y begins the reading, one N steps past each of the four found messages, and the Enter comes
    // after the last.
    Answers(b, {"Y", "N", "N", "N", "N", "\r"});
    b.call.Run([] { CheckMailBox(); });
    const std::string& out = b.call.Output();
    // The string after the number depends on the count: 2 ends in string 263, 1 in string 262.
    EXPECT_THAT(out, HasSubstr("Local                          : 2 {263}"));
    EXPECT_THAT(out, HasSubstr("Echo                           : 1 {262}"));
    EXPECT_THAT(out, HasSubstr("Hudson                         : 1 {262}"));
    EXPECT_THAT(out, HasSubstr("hudson mail"));
    EXPECT_THAT(out, HasSubstr("{373}"));
    MessageAreaRecord area;
    ReadMessageAreaRecord(area, test::kLocal, true);
    // Local messages 1 and 2 were both shown by now, so 0 proves that this way of reading does not
    // move the pointer.
    EXPECT_EQ(GetAreaLastRead(area), 0);
}

TEST(Mailbox, BackFromTheFirstEndsTheReading) {
    test::MsgBoard b;
    b.Start();
    PostMail(b);
    // L on the first message has nowhere to go back to and ends the reading, so the second one,
    // "to handle", must not appear in the output.
    Answers(b, {"Y", "L", "\r"});
    b.call.Run([] { CheckMailBox(); });
    EXPECT_THAT(b.call.Output(), HasSubstr("{373}"));
    EXPECT_THAT(b.call.Output(), Not(HasSubstr("to handle")));
}

TEST(Mailbox, MarkAllReceivedAndDeleteAllFollowTheRules) {
    {
        // Each half has its own board, because marking or deleting uses up the mail the other half
        // needs.
        test::MsgBoard b;
        b.Start();
        PostMail(b);
        Answers(b, {"M"});
        b.call.Run([] { CheckMailBox(); });
        std::vector<MsgFoundRecord> again;
        b.call.Run([&] { again = FindMailForCaller(); });
        EXPECT_TRUE(again.empty());
    }
    {
        test::MsgBoard b;
        b.Start();
        PostMail(b);
        Answers(b, {"D"});
        b.call.Run([] { CheckMailBox(); });
        // Numbers 1 and 2 were found and deleted; 3 is the caller's own message to somebody else,
        // which the check never finds.
        EXPECT_EQ(b.Numbers(test::kLocal), std::vector<int32_t>{3});
        // Echomail is deleted by its writer only.
        EXPECT_EQ(b.Numbers(test::kEcho), std::vector<int32_t>{1});
    }
}

TEST(Mailbox, NoMailIsTold) {
    test::MsgBoard b;
    b.Start();
    Answers(b, {"\r"});
    b.call.Run([] { CheckMailBox(); });
    EXPECT_THAT(b.call.Output(), HasSubstr("{260}"));
}

}  // namespace
}  // namespace orv
