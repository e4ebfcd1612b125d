// Area selection: positions in messages.ra, the area list, the combined list.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "boarddata/users.h"
#include "core/strings.h"
#include "msgareas/selection.h"
#include "msgareas/tests/msgboard.h"
#include "session/context.h"

namespace orv {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

// Records of messages.ra after the three of the board: 4 = area 17 (group
// 1), 5 = 18 (group 1, closed), 6 = 19 (group 2), 7 = 20 (group 1).
// Message groups: record 1 = group 1, 2 = group 5 (closed), 3 = group 2.
// File areas: record 1 = area 5 (group 1), 2 = area 6 (group 2); file
// groups 1 and 2.
void AddGroupedAreas(test::MsgBoard& b) {
    auto& w = b.call.Board();
    std::string d = b.call.BoardDir() + "/msgs/";
    w.AddMessageArea({.number = 17, .name = "One A", .jam = true, .jamPath = d + "a17", .groups = {1}});
    w.AddMessageArea({.number = 18, .name = "Closed", .jam = true, .readLevel = 500, .jamPath = d + "a18",
                      .groups = {1}});
    w.AddMessageArea({.number = 19, .name = "Two A", .jam = true, .jamPath = d + "a19", .groups = {2}});
    w.AddMessageArea({.number = 20, .name = "One B", .jam = true, .jamPath = d + "a20", .groups = {3, 1}});
    w.AddMessageGroup({.number = 1, .name = "Group one"});
    w.AddMessageGroup({.number = 5, .name = "Secret", .level = 500});
    w.AddMessageGroup({.number = 2, .name = "Group two"});
    w.AddFileArea({.number = 5, .name = "Uploads", .path = b.call.BoardDir() + "/f5", .groups = {1}});
    w.AddFileArea({.number = 6, .name = "Docs", .path = b.call.BoardDir() + "/f6", .groups = {2}});
    w.AddFileGroup({.number = 1, .name = "Files one"});
    w.AddFileGroup({.number = 2, .name = "Files two"});
}

void SetPlace(uint16_t msgArea, uint16_t msgGroup, uint16_t fileArea = 0, uint16_t fileGroup = 0) {
    UserRecord u = CurrentUser();
    u.SetU16(953, msgArea);
    u.SetU16(966, msgGroup);
    u.SetU16(955, fileArea);
    u.SetU16(958, fileGroup);
    SetCurrentUser(u);
}

TEST(Selection, AreaAndGroupOptions) {
    test::MsgBoard b;
    AddGroupedAreas(b);
    b.Start();
    struct Case {
        uint16_t area, group;
        const char* options;
        uint16_t wantArea, wantGroup;
    } cases[] = {
        {20, 1, "/M=+", 1, 0},    // the last usable area wraps to the first
        {1, 0, "/M=-", 20, 3},    // and back; the group is the area's first group word
        {17, 1, "/M=+", 19, 2},   // the closed area is passed over
        {17, 1, "/M=>", 20, 3},   // the next one of the current group
        {17, 1, "/M=<", 20, 3},   // backwards in the group, wrapping
        {1, 0, "m=19", 19, 2},    // an area number; the leading '/' is optional
        {17, 1, "/MG=>", 19, 2},  // the closed group is passed over; its first usable area
        {17, 1, "/MG=<", 19, 2},  // backwards from the first group wraps to the last
        {19, 2, "/MG=+", 17, 1},
        {19, 2, "/MG=1", 17, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.options);
        SetPlace(c.area, c.group);
        std::string o = c.options;
        ChangeAreaByOption(o);
        EXPECT_EQ(CurrentUser().MsgArea(), c.wantArea);
        EXPECT_EQ(CurrentUser().MsgGroup(), c.wantGroup);
        EXPECT_EQ(Session().MsgArea, c.wantArea);
    }
    // File areas and groups; other options stay in the text.
    SetPlace(1, 0, 5, 1);
    std::string o = "/X /FG=> /Y";
    ChangeAreaByOption(o);
    EXPECT_EQ(CurrentUser().FileGroup(), 2);
    EXPECT_EQ(CurrentUser().FileArea(), 6);
    EXPECT_EQ(TrimStr(o), "/X  /Y");
    o = "/F=+";
    ChangeAreaByOption(o);
    EXPECT_EQ(CurrentUser().FileArea(), 5);
    EXPECT_EQ(CurrentUser().FileGroup(), 1);
    EXPECT_EQ(CurrentUser().MsgArea(), 1);  // the message area stayed
}

TEST(Selection, GroupScreens) {
    test::MsgBoard b;
    AddGroupedAreas(b);
    b.Start();
    SetPlace(1, 1);
    // "/OG": the group list, record 3 = group 2; no area prompt follows.
    b.call.Line().KeysAfter(400, "3\r");
    // "/MG=0": the closed group (record 2) is refused and nothing changes.
    b.call.Line().KeysAfter(400, "2\r");
    b.call.Line().KeysAfter(400, "\r");
    b.call.Run([] {
        SelectMessageArea("/OG");
        SelectMessageArea("/mg=0");
    });
    EXPECT_EQ(CurrentUser().MsgGroup(), 2);
    EXPECT_EQ(CurrentUser().MsgArea(), 19);
    const std::string& out = b.call.Output();
    EXPECT_THAT(out, HasSubstr("{656}"));
    EXPECT_THAT(out, HasSubstr("  1 ... Group one"));
    EXPECT_THAT(out, HasSubstr("  3 ... Group two"));
    EXPECT_THAT(out, Not(HasSubstr("Secret")));
    EXPECT_THAT(out, HasSubstr("{644}"));
    EXPECT_THAT(out, Not(HasSubstr("{236}")));

    // "/MG": only areas of the caller's group are listed and taken.
    test::MsgBoard c;
    AddGroupedAreas(c);
    c.Start();
    SetPlace(1, 1);
    c.call.Line().KeysAfter(400, "6\r");  // area 19, group 2: refused
    c.call.Line().KeysAfter(400, "\r");
    c.call.Line().KeysAfter(400, "7\r");  // area 20, group 1
    c.call.Run([] {
        SelectMessageArea("/MG");
        SelectMessageArea("/MG");
    });
    EXPECT_EQ(CurrentUser().MsgArea(), 20);
    EXPECT_THAT(c.call.Output(), HasSubstr("{231}"));
    EXPECT_THAT(c.call.Output(), Not(HasSubstr("Two A")));
    EXPECT_THAT(c.call.Output(), HasSubstr("    7   One B"));
    // "/MG=2" sets the group, and its area is taken.
    std::size_t before = c.call.Output().size();
    c.call.Line().KeysAfter(400, "6\r");
    c.call.Run([] { SelectMessageArea("/MG=2"); });
    EXPECT_EQ(CurrentUser().MsgGroup(), 2);
    EXPECT_EQ(CurrentUser().MsgArea(), 19);
    EXPECT_THAT(c.call.Output().substr(before), Not(HasSubstr("One B")));
}

TEST(Selection, AreaScriptGetsParametersAndRecords) {
    test::MsgBoard b;
    AddGroupedAreas(b);
    b.Start();
    SetPlace(17, 1);
    b.call.WriteFile("MA-CHNG.Q-A",
                     "DISPLAY \"p=\" 1\nDISPLAY \",\" 2\nDISPLAY \",\" 3\n"
                     "GETRECORDINFO 5 10 DOWN\nDISPLAY \";r=\" 10\nDISPLAY \",\" 11\nDISPLAY \",\" 12\n"
                     "GETRECORDINFO 5 20\nDISPLAY \";u=\" 20\nDISPLAY \",\" 21\nDISPLAY \";\"\n"
                     "SETRESULT 6\n");
    b.call.Run([] { SelectMessageArea(""); });
    const std::string& out = b.call.Output();
    // Six usable areas; area 17 is record 4 and the fourth of them. From
    // record 5 (closed) down: record 6; up: record 4.
    EXPECT_THAT(out, HasSubstr("p=6,4,4;r=6,19,Two A;u=4,17;"));
    EXPECT_THAT(out, Not(HasSubstr("{236}")));
    EXPECT_EQ(CurrentUser().MsgArea(), 19);
}

TEST(Selection, FileAreaSelection) {
    test::MsgBoard b;
    AddGroupedAreas(b);
    b.Start();
    SetPlace(1, 1, 5, 1);
    b.call.Line().KeysAfter(400, "2\r");
    b.call.Run([] {
        uint16_t area = CurrentUser().FileArea();
        SelectFileArea("", area);
        EXPECT_EQ(area, 6);
    });
    EXPECT_THAT(b.call.Output(), HasSubstr("{229}"));
    EXPECT_THAT(b.call.Output(), HasSubstr("    1 . Uploads"));
}

TEST(Selection, CombinedMenuSelectsAndClearsAll) {
    test::MsgBoard b;
    AddGroupedAreas(b);
    b.Start();
    b.call.Line().KeysAfter(400, "xsY");  // select all, yes
    b.call.Line().KeysAfter(400, "CN");   // clear all, no: nothing changes
    b.call.Run([] {
        CombinedAreasMenu("");
        CombinedAreasMenu("");
    });
    for (int a : {1, 2, 3, 17, 18, 19, 20}) EXPECT_TRUE(IsCombinedArea(a)) << a;
    b.call.Line().KeysAfter(400, "CY");
    b.call.Run([] { CombinedAreasMenu(""); });
    for (int a : {1, 2, 3, 17, 18, 19, 20}) EXPECT_FALSE(IsCombinedArea(a)) << a;
}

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
