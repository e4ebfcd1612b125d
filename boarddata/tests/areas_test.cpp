/*
 * Checks how message areas, file areas and groups are found and read from a board that BoardWriter
 * puts into a temporary directory. Each test describes its records, writes and loads them, and
 * then reads them back through the lookup functions. Two ways of addressing run through it all: by
 * area or group number, and by 1-based position in the file. Numbers are resolved through an .rdx
 * index when there is one, and areas can also be found by scanning. Several tests delete or damage
 * files after loading to pin down what callers get then.
 */
#include "boarddata/areas.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "boarddata/config.h"
#include "boarddata/tests/boardfixture.h"

namespace orv {
namespace {

using test::TempDir;

// Three message areas stored out of number order, with a gap record.
BoardWriter AreaBoard(const TempDir& dir) {
    // The order of the calls fixes the record numbers that the tests expect: message area 7 is
    // record 1, the gap is record 2, area 2 is record 3 and area 1 is record 4. Inserting an area
    // in between shifts them.
    BoardWriter w(dir.Str());
    w.AddMessageArea({.number = 7, .name = "Seven", .kind = 2, .msgType = 2, .attributes = 0x41,
                      .jam = true, .readLevel = 10, .writeLevel = 20, .sysopLevel = 200,
                      .readRequired = {0x01, 0, 0, 0x80}, .writeForbidden = {0, 2, 0, 0},
                      .origin = "Seven's origin", .aka = 11, .minAge = 18,
                      .jamPath = "c:\\msgs\\seven", .groups = {3, 0, 9, 0},
                      .netmailReplyArea = 2, .newsGroup = "harbour.seven", .news = true,
                      .newsAccessLevel = 3});
    w.AddMessageArea({});  // unused record
    w.AddMessageArea({.number = 2, .name = "Netmail", .kind = 1, .allGroups = true,
                      .newsGroup = "harbour.netmail"});
    w.AddMessageArea({.number = 1, .name = "", .groups = {4, 0, 0, 0}});  // number without name
    w.AddFileArea({.number = 5, .name = "Uploads", .attributes = 0x18, .path = "c:\\files",
                   .password = "fpw", .minAge = 16, .groups = {1, 2, 3, 4}, .defaultCost = 9,
                   .uploadArea = 6, .uploadLevel = 50, .downloadLevel = 40, .listLevel = 30,
                   .downloadRequired = {1, 0, 0, 0}, .ftpLocation = "FTP://host/pub",
                   .ftpLogin = "anon", .ftpPassword = "ftppw"});
    // Forty characters fill the path field, so there is no room for the separator that the shorter
    // path above receives.
    w.AddFileArea({.number = 6, .name = "Full path", .path = std::string(40, 'p')});
    // Group 3 is stored as record 1 and group 1 as record 2, so a mix-up of number and position
    // gives a wrong name.
    w.AddMessageGroup({.number = 3, .name = "Harbour", .level = 5, .required = {0, 1, 0, 0}});
    w.AddMessageGroup({.number = 1, .name = "First"});
    w.AddFileGroup({.number = 2, .name = "Files two"});
    return w;
}

class Areas : public ::testing::TestWithParam<bool> {};  // with and without .rdx

TEST_P(Areas, MessageAreaByRecordAndByNumber) {
    TempDir dir;
    BoardWriter w = AreaBoard(dir);
    // Both runs share the area expectations, so the index and the scan must agree on each of them.
    w.SetWriteRdx(GetParam());
    ASSERT_EQ(test::WriteAndLoad(w), "");

    EXPECT_EQ(GetMessageAreaRecNo(7), 1u);
    EXPECT_EQ(GetMessageAreaRecNo(2), 3u);
    EXPECT_EQ(GetMessageAreaRecNo(1), 4u);
    EXPECT_EQ(GetMessageAreaRecNo(0), 4u);  // 0 is looked up as 1
    // Record numbers start at 1, which leaves 0 free to mean not found.
    EXPECT_EQ(GetMessageAreaRecNo(99), 0u);

    MessageAreaRecord a;
    // The last argument tells whether the number is an area number (true) or a record number
    // (false).
    ASSERT_TRUE(ReadMessageAreaRecord(a, 7, true));
    EXPECT_EQ(a.AreaNum(), 7);
    EXPECT_EQ(a.Name(), "Seven");
    EXPECT_EQ(a.Kind(), 2);
    EXPECT_EQ(a.MsgType(), 2);
    EXPECT_TRUE(a.EchoInfo());
    EXPECT_TRUE(a.OwnDelete());
    EXPECT_TRUE(a.IsJam());
    EXPECT_EQ(a.ReadLevel(), 10);
    EXPECT_EQ(a.WriteLevel(), 20);
    EXPECT_EQ(a.SysopLevel(), 200);
    EXPECT_EQ(a.ReadFlagsRequired(), (FlagSet{0x01, 0, 0, 0x80}));
    EXPECT_EQ(a.WriteFlagsForbidden(), (FlagSet{0, 2, 0, 0}));
    EXPECT_EQ(a.Origin(), "Seven's origin");
    EXPECT_EQ(a.AkaNumber(), 11);
    EXPECT_EQ(a.MinAge(), 18);
    EXPECT_EQ(a.JamPath(), "c:\\msgs\\seven");
    EXPECT_EQ(a.Group(0), 3);
    EXPECT_EQ(a.Group(2), 9);
    EXPECT_FALSE(a.AllGroups());
    EXPECT_EQ(a.NetmailReplyArea(), 2);

    ASSERT_TRUE(ReadMessageAreaRecord(a, 3, false));
    EXPECT_EQ(a.Name(), "Netmail");
    EXPECT_TRUE(a.AllGroups());
    // True here says that the file could be read, not that the area exists. Callers have to look
    // at the record's number or name to tell.
    ASSERT_TRUE(ReadMessageAreaRecord(a, 99, true));  // not configured: zero record
    EXPECT_EQ(a.AreaNum(), 0);
    ASSERT_TRUE(ReadMessageAreaRecord(a, 50, false));  // past the end: zero record
    EXPECT_EQ(a.Name(), "");

    // Extension records pair by messages.ra record number.
    MessageAreaExtRecord x;
    // Area 2 is record 3 of messages.ra because of the gap, so its extension must be taken from
    // position 3 as well.
    ASSERT_TRUE(ReadMessageAreaExtRecord(x, 2, true));
    EXPECT_EQ(x.AreaNum(), 2);
    EXPECT_EQ(x.NewsGroup(), "harbour.netmail");
    EXPECT_FALSE(x.IsNewsGroup());
    ASSERT_TRUE(ReadMessageAreaExtRecord(x, 7, true));
    EXPECT_EQ(x.NewsGroup(), "harbour.seven");
    EXPECT_TRUE(x.IsNewsGroup());
    EXPECT_EQ(x.NewsAccessLevel(), 3);
}

TEST_P(Areas, FileAreasAndGroups) {
    TempDir dir;
    BoardWriter w = AreaBoard(dir);
    w.SetWriteRdx(GetParam());
    ASSERT_EQ(test::WriteAndLoad(w), "");
    FileAreaRecord f;
    ASSERT_TRUE(ReadFileAreaRecord(f, 5, true));
    EXPECT_EQ(f.AreaNum(), 5);
    EXPECT_EQ(f.Name(), "Uploads");
    EXPECT_TRUE(f.CopyBeforeDownload());
    EXPECT_TRUE(f.AllFree());
    EXPECT_EQ(f.Path(), "c:\\files\\");  // separator added
    EXPECT_EQ(f.Password(), "fpw");
    EXPECT_EQ(f.MinAge(), 16);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(f.Group(i), i + 1);
    EXPECT_EQ(f.DefaultCost(), 9);
    EXPECT_EQ(f.UploadArea(), 6);
    EXPECT_EQ(f.UploadLevel(), 50);
    EXPECT_EQ(f.DownloadLevel(), 40);
    EXPECT_EQ(f.ListLevel(), 30);
    EXPECT_EQ(f.DownloadFlagsRequired(), (FlagSet{1, 0, 0, 0}));
    ASSERT_TRUE(ReadFileAreaRecord(f, 2, false));
    EXPECT_EQ(f.Path(), std::string(40, 'p'));  // kept within 40 characters
    FileAreaExtRecord fx;
    ASSERT_TRUE(ReadFileAreaExtRecord(fx, 5, true));
    EXPECT_EQ(fx.FtpLocation(), "FTP://host/pub");
    EXPECT_EQ(fx.FtpLogin(), "anon");
    EXPECT_EQ(fx.FtpPassword(), "ftppw");

    GroupRecord g;
    // The two bools of ReadGroupRecord are lookup by number and message groups (false selects file
    // groups). Without the index the lookup finds nothing, yet the call still succeeds with a zero
    // record.
    if (GetParam()) {
        EXPECT_EQ(GetGroupRecNo(3, true), 1u);
        ASSERT_TRUE(ReadGroupRecord(g, true, true, 3));
        EXPECT_EQ(g.Name(), "Harbour");
        EXPECT_EQ(g.Level(), 5);
        EXPECT_EQ(g.FlagsRequired(), (FlagSet{0, 1, 0, 0}));
        ASSERT_TRUE(ReadGroupRecord(g, true, false, 2));
        EXPECT_EQ(g.Name(), "Files two");
    } else {
        // Groups are found only through their index.
        EXPECT_EQ(GetGroupRecNo(3, true), 0u);
        ASSERT_TRUE(ReadGroupRecord(g, true, true, 3));
        EXPECT_EQ(g.GroupNum(), 0);
    }
    // The argument is a record number: record 2 holds group 1, named First. This works in both
    // runs because a position needs no index.
    EXPECT_EQ(GetGroupName(2, true), "First");
    EXPECT_EQ(GetGroupName(0, true), "");
}

INSTANTIATE_TEST_SUITE_P(RdxOrScan, Areas, ::testing::Bool());

TEST(AreaIndex, NumberPastTheIndexEndIsNotScanned) {
    TempDir dir;
    BoardWriter w(dir.Str());
    w.AddMessageArea({.number = 1, .name = "One"});
    w.AddMessageArea({.number = 2, .name = "Two"});
    ASSERT_EQ(test::WriteAndLoad(w), "");
    // An index that knows only area 1.
    test::PutFileBytes(dir.Dos("messages.rdx"), {1, 0});
    // The index now holds one 16-bit entry, the low byte first: area 1 lies in record 1.
    EXPECT_EQ(GetMessageAreaRecNo(1), 1u);
    // Area 2 does exist in messages.ra, but an index that is present has the last word, and its
    // end is not a reason to scan.
    EXPECT_EQ(GetMessageAreaRecNo(2), 0u);
    // Index found in another letter case.
    std::filesystem::rename(dir / "messages.rdx", dir / "MESSAGES.RDX");
    // Still 0, which proves that the renamed index was found: had it been missed, the scan would
    // have given 2.
    EXPECT_EQ(GetMessageAreaRecNo(2), 0u);
    std::filesystem::remove(dir / "MESSAGES.RDX");
    // With no index left the scan reaches the second record.
    EXPECT_EQ(GetMessageAreaRecNo(2), 2u);
}

TEST(AreaFiles, MissingAndShortFiles) {
    TempDir dir;
    BoardWriter w(dir.Str());
    w.AddMessageArea({.number = 1, .name = "One"});
    w.AddMessageArea({.number = 2, .name = "Two"});
    ASSERT_EQ(test::WriteAndLoad(w), "");
    // A messages.ra whose second record is cut short.
    auto bytes = test::FileBytes(dir.Dos("messages.ra"));
    // One whole record of 224 bytes plus 100 bytes of the next. The area number sits in a record's
    // first two bytes, so it survives the cut, and the reader must still give a zero record.
    bytes.resize(224 + 100);
    test::PutFileBytes(dir.Dos("messages.ra"), bytes);
    // With the index gone, the lookup below has to scan and must pass over the cut record.
    std::filesystem::remove(dir / "messages.rdx");
    MessageAreaRecord a;
    ASSERT_TRUE(ReadMessageAreaRecord(a, 2, false));
    EXPECT_EQ(a.AreaNum(), 0);
    EXPECT_EQ(a.Name(), "");
    EXPECT_EQ(GetMessageAreaRecNo(2), 0u);
    std::filesystem::remove(dir / "messages.ra");
    std::filesystem::remove(dir / "messages.orv");
    // Something is put into the record so that the check after the failed read shows it was
    // cleared.
    a.SetName("junk");
    EXPECT_FALSE(ReadMessageAreaRecord(a, 1, true));
    EXPECT_EQ(a.Name(), "");
    MessageAreaExtRecord x;
    EXPECT_FALSE(ReadMessageAreaExtRecord(x, 1, false));
    EXPECT_TRUE(ListMessageAreaNumbers().empty());
    // With no file to search, the function hands back the current area it was given, here 44.
    EXPECT_EQ(FirstMessageAreaOfGroup(1, 44), 44);
}

TEST(AreaLists, GroupsAndAreaNumbers) {
    TempDir dir;
    BoardWriter w(dir.Str());
    w.AddMessageArea({.number = 4, .name = "Four", .groups = {2, 0, 0, 0}});
    w.AddMessageArea({.number = 0, .name = "Unused"});
    // It has a group but no name: the group search accepts it, while the list of area numbers
    // leaves it out.
    w.AddMessageArea({.number = 9, .name = "", .groups = {5, 0, 0, 0}});
    w.AddMessageArea({.number = 8, .name = "Eight", .groups = {0, 0, 0, 5}});
    w.AddMessageArea({.number = 6, .name = "All", .allGroups = true});
    // These bring the usable areas to 213, more than the 200 that the list returns.
    for (int i = 0; i < 210; ++i) w.AddMessageArea({.number = uint16_t(100 + i), .name = "Many"});
    w.AddFileArea({.number = 3, .name = "F3", .path = "x", .groups = {0, 0, 7, 0}});
    ASSERT_EQ(test::WriteAndLoad(w), "");
    EXPECT_EQ(FirstMessageAreaOfGroup(2, 1), 4);
    // Area 8 belongs to group 5 as well, but area 9 comes earlier in the file; position decides,
    // not the number.
    EXPECT_EQ(FirstMessageAreaOfGroup(5, 1), 9);
    EXPECT_EQ(FirstMessageAreaOfGroup(77, 1), 6);  // the all-groups area
    // Group 7 stands in the third slot, so the search must look beyond the first one.
    EXPECT_EQ(FirstFileAreaOfGroup(7, 1), 3);
    EXPECT_EQ(FirstFileAreaOfGroup(8, 12), 12);   // nothing: the current area
    auto nums = ListMessageAreaNumbers();
    ASSERT_EQ(nums.size(), 200u);
    // The list keeps file order and skips both number 0 and the nameless area 9, hence 4, 8, 6 and
    // then 100.
    EXPECT_EQ(nums[0], 4);
    EXPECT_EQ(nums[1], 8);
    EXPECT_EQ(nums[2], 6);
    EXPECT_EQ(nums[3], 100);
}

TEST(AreaRecords, WriterBytesMatchTheReaderOffsets) {
    // Round trip through raw bytes: each accessor reads what the writer put
    // at its documented offset, and nothing else is set.
    MessageAreaSpec spec{.number = 0x1234, .name = "N", .readLevel = 0xBEEF};
    auto bytes = BoardWriter::MessageAreaBytes(spec);
    ASSERT_EQ(bytes.size(), 224u);
    EXPECT_EQ(bytes[0], 0x34);
    EXPECT_EQ(bytes[1], 0x12);
    // The name is stored with its length in front: 1 at offset 4, then the letter.
    EXPECT_EQ(bytes[4], 1);
    EXPECT_EQ(bytes[5], 'N');
    EXPECT_EQ(bytes[52], 0xEF);
    EXPECT_EQ(bytes[53], 0xBE);
    MessageAreaRecord r;
    std::copy(bytes.begin(), bytes.end(), r.raw.begin());
    EXPECT_EQ(r.AreaNum(), 0x1234);
    EXPECT_EQ(r.ReadLevel(), 0xBEEF);
}

}  // namespace
}  // namespace orv
