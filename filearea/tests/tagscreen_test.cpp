// The tagged-files screen: the list with its totals, removing by number,
// range and name, adding by name across areas with the caller's answers,
// files that lie in an area's directory without a record, and paths.
#include "filearea/tagscreen.h"

#include <gtest/gtest.h>

#include "fileboard.h"
#include "terminal/output.h"

namespace orv {
namespace {

using test::FileBoard;

test::FdbFileSpec File(const std::string& name, int32_t size = 2048, uint8_t attribute = 0) {
    test::FdbFileSpec f;
    f.name = name;
    f.size = size;
    f.attribute = attribute;
    return f;
}

void TagAll(FileBoard& b, int32_t area, const std::vector<std::string>& names) {
    for (std::size_t i = 0; i < names.size(); ++i) {
        FilesHdrRecord h;
        h.SetName(names[i]);
        h.SetSize(4096);
        AddTag(h, area, int32_t(i + 1), 0, names[i], TagListHandle());
    }
    (void)b;
}

std::vector<std::string> Order() {
    std::vector<std::string> names;
    for (int32_t n = 0; n < TagCount(*TagListHandle()); ++n) {
        TagRecord t;
        ReadTag(*TagListHandle(), t, n);
        names.push_back(t.Name());
    }
    return names;
}

TEST(TaggedFiles, RemoveByNumberRangeAndName) {
    FileBoard b;
    struct Case {
        std::string answer;
        std::vector<std::string> left;
    } cases[] = {
        {"2-3", {"A.ZIP", "D.ZIP", "E.ARJ"}},
        {"*.ZIP", {"B.ARJ", "C.ZIP", "D.ZIP", "E.ARJ"}},
        {"9", {"A.ZIP", "B.ARJ", "C.ZIP", "D.ZIP", "E.ARJ"}},
        {"5,1 b.arj", {"C.ZIP", "D.ZIP"}},
        {"3-2 x-y", {"A.ZIP", "B.ARJ", "C.ZIP", "D.ZIP", "E.ARJ"}},
    };
    for (const Case& c : cases) {
        ClearTagList(TagListHandle());
        TagAll(b, 1, {"A.ZIP", "B.ARJ", "C.ZIP", "D.ZIP", "E.ARJ"});
        b.ts.line.Keys(c.answer + "\r");
        RemoveTags();
        EXPECT_EQ(Order(), c.left) << c.answer;
    }
}

TEST(TaggedFiles, ListWithTotalsAreaPasswordsAndFreeFiles) {
    std::vector<FileAreaSpec> areas = test::DefaultFileAreas("");
    areas[1].password = "AREAPW";
    areas[2].attributes = 1 | 0x10;  // every file free
    FileBoard b(areas);
    // From a listing an empty list waits for Enter; from the menu it does not.
    b.ts.line.Keys("\r");
    EXPECT_FALSE(ShowTaggedFiles(true));
    EXPECT_NE(b.ts.line.Sent().find("Press [Enter]"), std::string::npos);
    b.ts.line.ClearSent();
    EXPECT_FALSE(ShowTaggedFiles(false));
    EXPECT_EQ(b.ts.line.Sent().find("Press [Enter]"), std::string::npos);

    TagAll(b, 1, {"ONE.ZIP"});
    TagAll(b, 3, {"TWO.ZIP"});
    TagAll(b, 4, {"THREE.ZIP"});
    b.ts.line.ClearSent();
    EXPECT_TRUE(ShowTaggedFiles(false));
    FlushOutBuffer();
    const std::string& out = b.ts.line.Sent();
    ASSERT_EQ(Order().size(), 3u);
    EXPECT_NE(out.find("Area 3"), std::string::npos) << out;
    EXPECT_NE(out.find("02 TWO.ZIP"), std::string::npos) << out;
    EXPECT_NE(out.find("3 file(s), 12k / 1 file(s), 4k (free)"), std::string::npos) << out;
    // The area's password and free attribute went into the tags.
    TagRecord t;
    ReadTag(*TagListHandle(), t, 1);
    EXPECT_EQ(t.Password(), "AREAPW");
    ReadTag(*TagListHandle(), t, 2);
    EXPECT_TRUE(t.Attribute() & 0x04);
}

// Typing a name searches every area: a file not available and one tagged
// already are not offered; answering no after tagging the very name typed
// ends its search.
TEST(TaggedFiles, AddByNameAcrossAreas) {
    FileBoard b;
    b.Area(1, {File("GAME.ZIP"), File("GONE.ZIP", 100, 0x08)});
    b.Area(3, {File("GAME.ZIP")});
    b.Area(4, {File("GAMES.ZIP")});
    // GAME.ZIP in area 1: Y, then "more of this name?" N.
    b.ts.line.Keys("YN\r");
    AddTagsByName("GAME.ZIP", 1, false, true, false);
    EXPECT_EQ(Order(), std::vector<std::string>{"GAME.ZIP"});
    EXPECT_EQ(b.ts.line.Sent().find("Area 3"), std::string::npos) << b.ts.line.Sent();

    b.ts.line.ClearSent();
    b.ts.line.Keys("NQ\r");
    AddTagsByName("G*.ZIP", 1, false, true, false);
    const std::string& out = b.ts.line.Sent();
    EXPECT_NE(out.find("GONE.ZIP"), std::string::npos);
    EXPECT_NE(out.find("is not available."), std::string::npos) << out;
    EXPECT_NE(out.find("is tagged already."), std::string::npos) << out;
    // N skipped area 3's GAME.ZIP, Q ended the search at area 4's GAMES.ZIP.
    EXPECT_EQ(Order(), std::vector<std::string>{"GAME.ZIP"});
    EXPECT_NE(out.find("GAMES.ZIP"), std::string::npos) << out;
}

// An area that lets files of its directory be tagged by name offers one
// without a record, with the operator as uploader and the area's cost.
TEST(TaggedFiles, DirectoryFileWithoutRecord) {
    std::vector<FileAreaSpec> areas = test::DefaultFileAreas("");
    FileBoard* board = nullptr;
    test::TempDir files;
    areas[0].path = files.Str();
    areas[0].attributes = 1 | 0x20;
    areas[0].defaultCost = 7;
    FileBoard b(areas, [](BoardWriter& w) { w.Config().sysopName = "Sysop Person"; });
    board = &b;
    std::ofstream(files.Str() + "LOOSE.TXT") << std::string(3000, 'l');
    b.Area(1, {File("OTHER.ZIP")});
    b.ts.line.Keys("Y\r\r");
    AddTagsByName("LOOSE.TXT", 1, false, false, false);
    ASSERT_EQ(Order(), std::vector<std::string>{"LOOSE.TXT"}) << board->ts.line.Sent();
    TagRecord t;
    ReadTag(*TagListHandle(), t, 0);
    EXPECT_EQ(t.RecordNo(), 0);
    EXPECT_EQ(t.Size(), 3000);
    EXPECT_EQ(t.Cost(), 7);
    // A name that leaves the directory is not looked for.
    ClearTagList(TagListHandle());
    b.ts.line.Keys("Y\r\r");
    AddTagsByName("../*", 1, false, false, false);
    EXPECT_TRUE(Order().empty());
}

}  // namespace
}  // namespace orv
