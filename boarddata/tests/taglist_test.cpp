/*
 * Checks the tag list, a node's stored list of tagged files, through real files in a temporary
 * directory. TagBoard writes and loads a board, moves into a node directory and opens the list
 * there; the tests then change the list and read it back by index. The working directory, the
 * hooks and the download paths are shared by the whole process, so a test has to put back what it
 * changes.
 */
#include "boarddata/taglist.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "boarddata/config.h"
#include "boarddata/tests/boardfixture.h"
#include "testsupport/fdbwriter.h"

namespace orv {
namespace {

using test::TempDir;

// A node directory holding taglist.ra, and a board whose area 2 has a file
// with a long name at record 1.
struct TagBoard {
    TempDir dir;
    // Set before the constructor body runs, so it holds the directory from before the move into
    // node1.
    std::filesystem::path oldCwd = std::filesystem::current_path();
    std::unique_ptr<FileObj> list;
    TagBoard() {
        BoardWriter w(dir.Str());
        w.Config().fileDbDir = dir.Str() + "fdb/";
        EXPECT_EQ(test::WriteAndLoad(w), "");
        test::FdbWriter fdb(dir.Str() + "fdb", 2);
        test::FdbFileSpec f;
        f.name = "LONGNA~1.ZIP";
        f.size = 10;
        f.longName = "Long name archive.zip";
        fdb.Add(f);
        EXPECT_EQ(fdb.Write(), "");
        std::filesystem::create_directories(dir / "node1");
        // The list is opened relative to the working directory, so this move has to come before
        // OpenTagList.
        std::filesystem::current_path(dir / "node1");
        EXPECT_TRUE(OpenTagList(list));
    }
    ~TagBoard() {
        // This body runs before the members are destroyed, so the list is closed and the directory
        // left while dir still exists.
        CloseTagList(list);
        std::filesystem::current_path(oldCwd);
    }
};

// The password carries blanks on purpose: the tests expect it trimmed when the tag is read back.
FilesHdrRecord Hdr(const std::string& name, int32_t size = 100, uint8_t attr = 0) {
    FilesHdrRecord h;
    h.SetName(name);
    h.SetSize(size);
    h.SetAttribute(attr);
    h.SetPassword(" pw ");
    h.SetCost(3);
    return h;
}

std::vector<std::string> Names(FileObj& list) {
    std::vector<std::string> r;
    for (int32_t n = 0; n < TagCount(list); ++n) {
        TagRecord t;
        ReadTag(list, t, n);
        r.push_back(t.Name());
    }
    return r;
}

TEST(TagList, RecordLayoutAndLimits) {
    TagBoard b;
    EXPECT_TRUE(AddTag(Hdr(" game.zip "), 5, 9, 0x08, "game.zip", b.list));
    TagRecord t;
    ASSERT_TRUE(ReadTag(*b.list, t, 0));
    EXPECT_EQ(t.Name(), "GAME.ZIP");
    EXPECT_EQ(t.Password(), "pw");
    EXPECT_EQ(t.Area(), 5);
    EXPECT_EQ(t.RecordNo(), 9);
    EXPECT_EQ(t.Size(), 100);
    EXPECT_EQ(t.Cost(), 3);
    EXPECT_TRUE(t.TempCopy());
    EXPECT_EQ(t.raw[47], 0);
    EXPECT_EQ(t.SpeedWord(), 0);
    EXPECT_TRUE(std::filesystem::exists("taglist.ra"));

    // The same file in the same area once; in another area again.
    EXPECT_TRUE(AddTag(Hdr("GAME.ZIP"), 5, 9, 0, "GAME.ZIP", b.list));
    // The repeated add above also returned true, though it stored nothing. The area is part of a
    // tag's identity, so this one becomes the second record.
    EXPECT_TRUE(AddTag(Hdr("GAME.ZIP"), 6, 1, 0, "GAME.ZIP", b.list));
    EXPECT_EQ(TagCount(*b.list), 2);
    // Empty names and unavailable files add nothing.
    std::string shown;
    // The lambda refers to a local variable, so the hooks must be reset before this test returns.
    GetTagListHooks().ShowNotAvailable = [&](const std::string& n) { shown = n; };
    EXPECT_TRUE(AddTag(Hdr(""), 5, 1, 0, "", b.list));
    // The attribute 0x08 makes the file unavailable, and the hook is given the long name, not
    // GONE.ZIP.
    EXPECT_TRUE(AddTag(Hdr("GONE.ZIP", 1, 0x08), 5, 2, 0, "Gone file.zip", b.list));
    EXPECT_EQ(shown, "Gone file.zip");
    GetTagListHooks().DownloadLimitsAllow = [](const TagRecord& r) { return r.Name() != "BIG.ZIP"; };
    // A file refused by the limits is skipped with a true result, just like an unavailable one.
    EXPECT_TRUE(AddTag(Hdr("BIG.ZIP"), 5, 3, 0, "BIG.ZIP", b.list));
    GetTagListHooks() = TagListHooks{};
    EXPECT_EQ(TagCount(*b.list), 2);

    // The loop adds 99 files (2 to 100) to the 2 already there and so reaches the limit of 101.
    // One more add is the case that returns false.
    for (int i = 2; i < 101; ++i)
        ASSERT_TRUE(AddTag(Hdr("F" + std::to_string(i)), 7, i, 0, "F" + std::to_string(i), b.list));
    EXPECT_EQ(TagCount(*b.list), 101);
    EXPECT_FALSE(AddTag(Hdr("ONEMORE"), 7, 1, 0, "ONEMORE", b.list));
    EXPECT_EQ(TagCount(*b.list), 101);
    // The last valid index is 100. A failed read also empties the record, so the old name in t is
    // gone.
    EXPECT_FALSE(ReadTag(*b.list, t, 101));
    EXPECT_EQ(t.Name(), "");
}

TEST(TagList, DeleteUntagAndLongNames) {
    TagBoard b;
    AddTag(Hdr("A.ZIP"), 1, 0, 0, "A.ZIP", b.list);
    AddTag(Hdr("B.TXT"), 1, 0, 0, "B.TXT", b.list);
    AddTag(Hdr("C.ZIP"), 1, 0, 0, "C.ZIP", b.list);
    ASSERT_TRUE(DeleteTag(b.list, 0));
    EXPECT_EQ(Names(*b.list), (std::vector<std::string>{"B.TXT", "C.ZIP"}));
    EXPECT_FALSE(std::filesystem::exists("TAGTMP$.0"));
    AddTag(Hdr("D.ZIP"), 1, 0, 0, "D.ZIP", b.list);
    UntagFiles(b.list, "*.zip");
    EXPECT_EQ(Names(*b.list), (std::vector<std::string>{"B.TXT", "D.ZIP"}));
    UntagFiles(b.list, "b.txt");
    EXPECT_EQ(Names(*b.list), (std::vector<std::string>{"D.ZIP"}));

    // A file of a database is known by its long name.
    EXPECT_EQ(GetLongFileName("LONGNA~1.ZIP", 1, 2), "Long name archive.zip");
    // Record number 0 gives back the short name, although the same name has a long one at record
    // 1.
    EXPECT_EQ(GetLongFileName("LONGNA~1.ZIP", 0, 2), "LONGNA~1.ZIP");
    EXPECT_EQ(GetLongFileName("X.ZIP", 5, 2), "X.ZIP");
    AddTag(Hdr("LONGNA~1.ZIP"), 2, 1, 0, "Long name archive.zip", b.list);
    // The tag is compared by its long name in any case, and the area must match too.
    EXPECT_TRUE(IsTagged(*b.list, "long name ARCHIVE.zip", 2));
    EXPECT_FALSE(IsTagged(*b.list, "long name archive.zip", 3));
    EXPECT_TRUE(AddTag(Hdr("LONGNA~1.ZIP"), 2, 1, 0, "Long name archive.zip", b.list));
    EXPECT_EQ(TagCount(*b.list), 2);
    UntagFiles(b.list, "LONG*");
    EXPECT_EQ(Names(*b.list), (std::vector<std::string>{"D.ZIP"}));

    DownloadPaths().Put(1, "/tmp/x/");
    // Clearing the list also forgets the download paths, so the path stored under 1 comes back
    // empty.
    ASSERT_TRUE(ClearTagList(b.list));
    EXPECT_EQ(TagCount(*b.list), 0);
    EXPECT_EQ(DownloadPaths().Get(1), "");
}

TEST(TagList, KilobytesCountOnlyFilesThatAreNotFree) {
    TagBoard b;
    AddTag(Hdr("A", 1500), 1, 0, 0, "A", b.list);
    AddTag(Hdr("B", 600), 1, 0, 0, "B", b.list);
    AddTag(Hdr("C", 2000, 0x04), 1, 0, 0, "C", b.list);
    // 1500 + 600 = 2100 bytes give 2; cutting each file down to whole kilobytes first would give 1
    // + 0. Counting C, which 0x04 marks as free, would give 4.
    EXPECT_EQ(TaggedKbytes(*b.list), 2);
}

TEST(TagList, ShortOrDamagedListReadsAsEmptyRecords) {
    TagBoard b;
    AddTag(Hdr("A"), 1, 0, 0, "A", b.list);
    // The list is closed while its file is replaced and then opened again, so the count comes from
    // the changed file.
    CloseTagList(b.list);
    auto bytes = test::FileBytes("taglist.ra");
    bytes.resize(75);
    test::PutFileBytes("taglist.ra", bytes);
    ASSERT_TRUE(OpenTagList(b.list));
    EXPECT_EQ(TagCount(*b.list), 1);
    TagRecord t;
    EXPECT_TRUE(ReadTag(*b.list, t, 0));
    EXPECT_FALSE(ReadTag(*b.list, t, 1));
    EXPECT_FALSE(ReadTag(*b.list, t, -1));
    // Deleting drops records with an empty name too.
    TagRecord empty;
    WriteTag(*b.list, empty, 1);
    AddTag(Hdr("B"), 1, 0, 0, "B", b.list);
    ASSERT_EQ(TagCount(*b.list), 3);
    // Index 99 matches no record, yet the call succeeds and drops the empty record at index 1,
    // taking the list from 3 records to 2.
    ASSERT_TRUE(DeleteTag(b.list, 99));
    EXPECT_EQ(Names(*b.list), (std::vector<std::string>{"A", "B"}));
}

}  // namespace
}  // namespace orv
