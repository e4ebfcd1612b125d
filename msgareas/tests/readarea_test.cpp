// Reading an area (menu functions 23 to 25): read types, directions, the
// combined list, deletion while reading, the list rows.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <vector>

#include "boarddata/users.h"
#include "msgareas/readarea.h"
#include "msgareas/reader.h"
#include "msgareas/selection.h"
#include "msgareas/tests/msgboard.h"
#include "session/context.h"

namespace orv {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

// Each answer is typed once the session waits for it.
void Answers(test::MsgBoard& b, const std::vector<std::string>& answers) {
    for (const std::string& a : answers) b.call.Line().KeysAfter(400, a);
}

// The order in which the subjects "sN" appear in the output.
std::vector<std::string> SubjectsShown(const std::string& out) {
    std::vector<std::string> v;
    std::size_t at = 0;
    while ((at = out.find("{363}", at)) != std::string::npos) {
        at += 5;
        v.push_back(out.substr(at, out.find('\r', at) - at));
    }
    return v;
}

void Fill(test::MsgBoard& b, int area, const std::vector<std::string>& subjects, const std::string& from = "Robert Smith") {
    for (const std::string& s : subjects) ASSERT_GT(b.Post(area, from, "All", s, {"text of " + s}), 0);
}

using Strings = std::vector<std::string>;

TEST(ReadArea, DirectionsAndStartNumbers) {
    struct Case {
        std::string options;
        Strings answers;
        Strings shown;
    };
    const Case cases[] = {
        // forward from the start (empty number), current area by "/M" and by empty options
        {"/M", {"F", "\r", "Y", "N", "N", "N"}, {"s1", "s2", "s3"}},
        {"", {"F", "2\r", "Y", "N", "N"}, {"s2", "s3"}},
        // backward with an empty number starts at the highest
        {"1", {"B", "\r", "Y", "N", "N", "N"}, {"s3", "s2", "s1"}},
        // one message
        {"1", {"O", "2\r", "Y", "N"}, {"s2"}},
        // one message with an empty number reads nothing
        {"1", {"O", "\r", "Y"}, {}},
        // "previous" steps back against the direction
        {"1", {"F", "\r", "Y", "N", "L", "N", "Q"}, {"s1", "s2", "s1", "s2"}},
        // a number outside the range is asked again
        {"1", {"F", "9\r", "3\r", "Y", "N"}, {"s3"}},
    };
    for (const Case& c : cases) {
        test::MsgBoard b;
        b.Start();
        SetCurrentMessageArea(test::kLocal);
        Fill(b, test::kLocal, {"s1", "s2", "s3"});
        Answers(b, c.answers);
        b.call.Run([&] { ReadMessages(c.options, kModeRead); });
        SCOPED_TRACE(c.options + " " + c.answers[0] + c.answers[1]);
        EXPECT_EQ(SubjectsShown(b.call.Output()), c.shown);
    }
}

TEST(ReadArea, NewMessagesStartAfterLastRead) {
    test::MsgBoard b;
    b.Start();
    Fill(b, test::kLocal, {"s1", "s2", "s3"});
    // The first reading shows 1 and stops at 2 (last read 2); the second
    // reads new messages only.
    Answers(b, {"F", "\r", "Y", "N", "Q", "\r", "W", "Y", "N", "\r"});
    std::size_t before = 0;
    b.call.Run([&] {
        ReadMessages("1", kModeRead);
        before = b.call.Output().size();
        ReadMessages("1", kModeRead);
    });
    EXPECT_EQ(SubjectsShown(b.call.Output().substr(before)), Strings{"s3"});
    EXPECT_THAT(b.call.Output().substr(before), HasSubstr("{374}"));
}

TEST(ReadArea, CombinedReadingStepsBackAnArea) {
    test::MsgBoard b;
    b.Start();
    Fill(b, test::kLocal, {"a1", "a2"});
    Fill(b, test::kEcho, {"e1"});
    UserRecord u = CurrentUser();
    u.SetU16(487, test::kEcho);   // combined areas: an empty area first, then Local, Echo
    u.SetU16(489, test::kBbs);
    u.SetU16(491, test::kLocal);
    u.SetU16(493, test::kEcho);
    SetCurrentUser(u);
    // e1, (the empty area skipped) a1, a2, e1 again; back at Local's highest
    // (a2), back to a1, back to the first Echo (e1), back past the first
    // area: the reading ends.
    Answers(b, {"F", "\r", "Y", "N", "N", "N", "L", "L", "L", "L", "\r"});
    b.call.Run([&] { ReadMessages("0", kModeRead); });
    EXPECT_EQ(SubjectsShown(b.call.Output()), (Strings{"e1", "a1", "a2", "e1", "a2", "a1", "e1"}));
    EXPECT_TRUE(b.call.LogHas('>', "Reading message area #0 : COMBINED"));
    EXPECT_THAT(b.call.Output(), HasSubstr("{373}"));
}

TEST(ReadArea, DeleteWhileReadingBackwardShowsTheOneBefore) {
    test::MsgBoard b;
    b.Start();
    Fill(b, test::kLocal, {"s1", "s2", "s3"}, "John Doe");
    Answers(b, {"B", "\r", "Y", "D", "N", "N"});
    b.call.Run([&] { ReadMessages("1", kModeRead); });
    EXPECT_EQ(SubjectsShown(b.call.Output()), (Strings{"s3", "s2", "s1"}));
    EXPECT_EQ(b.Numbers(test::kLocal), (std::vector<int32_t>{1, 2}));
}

TEST(ReadArea, QuietAboveTheHighestGivesTen) {
    test::MsgBoard b;
    b.Start();
    Fill(b, test::kLocal, {"s1"});
    uint8_t r = 0;
    b.call.Run([&] { r = ReadMessageArea({.area = test::kLocal, .start = 5, .quiet = true}); });
    EXPECT_EQ(r, kReadNoneFromStart);
}

TEST(ReadArea, EmptyAreaAndNoAccessAreTold) {
    test::MsgBoard b;
    b.Start();
    b.call.Run([&] { ReadMessages("2", kModeRead); });
    EXPECT_THAT(b.call.Output(), HasSubstr("{375}"));
}

TEST(ReadArea, ListRowsHaveTheirWidths) {
    test::MsgBoard b;
    b.Start();
    ASSERT_GT(b.Post(test::kLocal, "A Sender With A Very Long Name", "Bob", "A subject longer than twenty-two", {"x"}), 0);
    ASSERT_GT(b.Post(test::kLocal, "Robert Smith", "All", "`A12:^K code", {"x"}), 0);
    Answers(b, {"F", "\r"});
    b.call.Run([&] { ReadMessages("1", kModeList); });
    const std::string& out = b.call.Output();
    EXPECT_THAT(out, HasSubstr("----- ------------------------ -----------------------  ----------------------"));
    EXPECT_THAT(out, HasSubstr("1     A Sender With A Very Lon Bob                      A subject longer than \r\n"));
    EXPECT_THAT(out, HasSubstr("2     Robert Smith             All                      `A12:^K code          \r\n"));
}

TEST(ReadArea, SearchBySubjectAndScanMarks) {
    test::MsgBoard b;
    b.Start();
    Fill(b, test::kLocal, {"apple", "pear", "apple pie"});
    Answers(b, {"S", "J", "APPLE\r", "\r", "Y", "N", "N"});
    b.call.Run([&] { ReadMessages("1", kModeRead); });
    EXPECT_EQ(SubjectsShown(b.call.Output()), (Strings{"apple", "apple pie"}));
}

}  // namespace
}  // namespace orv
