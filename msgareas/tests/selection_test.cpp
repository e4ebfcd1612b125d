// Area selection: positions in messages.ra, the area list, the combined list.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "boarddata/users.h"
#include "msgareas/selection.h"
#include "msgareas/tests/msgboard.h"
#include "session/context.h"

namespace orv {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

TEST(Selection, TypedNumberIsThePositionInMessagesRa) {
    test::MsgBoard b;
    b.call.Board().AddMessageArea({.number = 17, .name = "Seventeen", .jam = true, .sysopLevel = 200,
                                   .jamPath = b.call.BoardDir() + "/msgs/seventeen"});
    b.call.Board().AddMessageArea({.number = 18, .name = "Closed", .jam = true, .readLevel = 500,
                                   .sysopLevel = 200, .jamPath = b.call.BoardDir() + "/msgs/closed"});
    b.Start();
    b.call.WriteFile("MSGAREA.ASC", "the area file\r\n");
    b.call.Line().KeysAfter(400, "4\r");
    b.call.Line().KeysAfter(400, "5\r");
    b.call.Line().KeysAfter(400, "\r");
    b.call.Run([] {
        SelectMessageArea("");
        SelectMessageArea("");  // a closed area is refused
    });
    EXPECT_EQ(Session().MsgArea, 17);
    EXPECT_EQ(CurrentUser().MsgArea(), 17);
    EXPECT_THAT(b.call.Output(), HasSubstr("{231}"));
}

TEST(Selection, AreaListShowsPositionsAndNewMailAndNeverTheAreaFile) {
    test::MsgBoard b;
    b.call.Board().AddMessageArea({.number = 18, .name = "Closed", .jam = true, .readLevel = 500,
                                   .sysopLevel = 200, .jamPath = b.call.BoardDir() + "/msgs/closed"});
    b.Start();
    b.call.WriteFile("MSGAREA.ASC", "the area file\r\n");
    ASSERT_GT(b.Post(test::kEcho, "Robert Smith", "All", "new", {"x"}), 0);
    b.call.Line().KeysAfter(400, "\r");
    b.call.Run([] { ListMessageAreas("/1", true, false, false); });
    const std::string& out = b.call.Output();
    EXPECT_THAT(out, Not(HasSubstr("the area file")));
    EXPECT_THAT(out, HasSubstr("    1   Local\r\n"));
    EXPECT_THAT(out, HasSubstr("    2 * Echo\r\n"));
    EXPECT_THAT(out, Not(HasSubstr("Closed")));
}

TEST(Selection, CombinedToggles) {
    test::MsgBoard b;
    b.Start();
    // Record 1 twice (no change), record 2 once.
    b.call.Line().KeysAfter(400, "1 2 1 x 999\r");
    b.call.Line().KeysAfter(400, "\r");
    b.call.Run([] { SelectCombinedAreas(""); });
    EXPECT_FALSE(IsCombinedArea(test::kLocal));
    EXPECT_TRUE(IsCombinedArea(test::kEcho));
    // A full list takes no further area.
    UserRecord u = CurrentUser();
    for (int i = 0; i < 200; ++i) u.SetU16(std::size_t(487 + 2 * i), uint16_t(1000 + i));
    SetCurrentUser(u);
    ToggleCombinedArea(test::kLocal);
    EXPECT_FALSE(IsCombinedArea(test::kLocal));
    ToggleCombinedArea(1005);
    EXPECT_FALSE(IsCombinedArea(1005));
    ToggleCombinedArea(test::kLocal);
    EXPECT_TRUE(IsCombinedArea(test::kLocal));
}

}  // namespace
}  // namespace orv
