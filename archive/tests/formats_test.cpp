// Each format listed from fixture bytes: member rows and archive fields.
#include <gtest/gtest.h>

#include "archive/detect.h"
#include "archive/formats.h"
#include "archive/tests/listing.h"
#include "testsupport/archivebuilder.h"
#include "testsupport/bytes.h"
#include "testsupport/tempdir.h"

namespace orv::test {
namespace {

// The date 0x1C71 splits into 14, 3 and 17 (1994, March, 17th) and the time 0x4920 into 9, 9 and
// 0.
constexpr uint32_t kStamp = 0x1C714920;            // 09:09:00 17-Mar-1994
constexpr const char* kStampText = "09:09:00 17-Mar-1994";
// The low five bits of 0x7BBE are 30, which doubles to 60 seconds. No clock shows that, but the
// text must repeat what the header says.
constexpr uint32_t kStamp2 = (0x2A4Bu << 16) | 0x7BBE;  // 15:29:60 11-Feb-2001
constexpr const char* kStamp2Text = "15:29:60 11-Feb-2001";

// The arguments follow the field order of ArchiveEntry, since the aggregate is filled by position.
// The defaults stand for a member dated kStamp with no security mark and no remark.
ArchiveEntry Row(std::string name, uint32_t orig, uint32_t packed, std::string method, std::string crc,
                 std::string date = kStampText, std::string security = "", std::string remark = "") {
    return ArchiveEntry{std::move(name), orig, packed, std::move(method), std::move(crc),
                        std::move(date), std::move(security), std::move(remark)};
}

class Formats : public ::testing::Test {
protected:
    // The neutral name a.bin gives no hint of the format, so detection has to work from the bytes.
    // A second call in the same test overwrites the file, and the Listing returned earlier is
    // still compared afterwards.
    Listing List(const ArchiveImage& img, const char* file = "a.bin") {
        img.WriteTo(dir / file);
        return ListFile(dir / file);
    }
    TempDir dir;
};

TEST_F(Formats, ZipMembersVersionAndDirectories) {
    const std::vector<ArchiveMember> m = {
        {.name = "README.TXT", .data = "hello world", .method = 0, .dosTime = kStamp, .version = 10,
         .crc = 0x1234ABCD},
        {.name = "DOCS/GUIDE.DOC", .data = std::string(40, 'x'), .method = 8, .dosTime = kStamp2,
         .version = 20, .original = 100, .crc = 0x0000BEEF},
        {.name = "ODD.BIN", .data = "z", .method = 12, .dosTime = kStamp, .version = 10, .crc = 1},
    };
    // The second member sets its original size to 100 while its data has 40 bytes, so a swap of
    // the two size columns would show. Method 12 has no name in the table and must come out as
    // Unknown.
    const Listing l = List(BuildZip(m));
    ASSERT_TRUE(l.detected);
    EXPECT_EQ(l.formatId, kArchiveZip);
    EXPECT_EQ(l.tag, "ZIP2");
    EXPECT_EQ(l.typeName, "PK(un)zip 1.0");
    EXPECT_EQ(l.version, 10);
    // Set by the slash in DOCS/GUIDE.DOC.
    EXPECT_TRUE(l.hasDirectories);
    EXPECT_FALSE(l.secured);
    EXPECT_FALSE(l.selfExtracting);
    ASSERT_EQ(l.members.size(), 3u);
    EXPECT_EQ(l.members[0], Row("README.TXT", 11, 11, "Stored    ", "1234ABCD"));
    EXPECT_EQ(l.members[1], Row("DOCS/GUIDE.DOC", 100, 40, "DeflateN  ", "0000BEEF", kStamp2Text));
    EXPECT_EQ(l.members[2], Row("ODD.BIN", 1, 1, "Unknown   ", "00000001"));
}

TEST_F(Formats, ZipTagFollowsTheHighestVersionNeeded) {
    struct Case { std::vector<uint8_t> versions; const char* tag; const char* typeName; };
    // Tag and type name come from different members. The type name follows the first one's
    // version, so 10 then 20 gives 1.0. The tag follows the highest: 20 gives ZIP2, while 9, 10
    // and 45 give ZIP1.
    const Case cases[] = {
        {{10, 20}, "ZIP2", "PK(un)zip 1.0"},
        {{10, 10}, "ZIP1", "PK(un)zip 1.0"},
        {{20, 45}, "ZIP1", "PK(un)zip 2.0"},
        {{9}, "ZIP1", "PK(un)zip 0.9"},
    };
    for (const auto& c : cases) {
        std::vector<ArchiveMember> m;
        // The name is made from the size before the push, which gives F0, F1 and so on.
        for (uint8_t v : c.versions) m.push_back({.name = "F" + std::to_string(m.size()), .data = "abc", .version = v});
        const Listing l = List(BuildZip(m));
        EXPECT_EQ(l.tag, c.tag) << c.typeName;
        EXPECT_EQ(l.typeName, c.typeName);
        EXPECT_EQ(l.members.size(), c.versions.size());
    }
}

TEST_F(Formats, ZipAvFieldMarksEveryMember) {
    // One option puts the AV field into the archive, and both the archive's flag and each row must
    // report it.
    const Listing l = List(BuildZip({{.name = "A", .data = "1"}, {.name = "B", .data = "2"}}, {.avField = true}));
    EXPECT_TRUE(l.secured);
    ASSERT_EQ(l.members.size(), 2u);
    for (const auto& e : l.members) EXPECT_EQ(e.Security, "-AV");
}

TEST_F(Formats, ZipInsideADosProgram) {
    const std::vector<ArchiveMember> m = {{.name = "SETUP.EXE", .data = "MZ..."}};
    // The archive lies 14500 bytes into a file that begins as a DOS program. The position reported
    // must be that offset, because the walk starts there.
    Listing l = List(BuildZip(m, {.sfxOffset = 14500}));
    ASSERT_TRUE(l.detected);
    EXPECT_EQ(l.formatId, kArchiveZip);
    EXPECT_TRUE(l.selfExtracting);
    EXPECT_EQ(l.position, 14500);
    ASSERT_EQ(l.members.size(), 1u);
    EXPECT_EQ(l.members[0].Name, "SETUP.EXE");
    // Outside the window the program is no archive at all.
    EXPECT_FALSE(List(BuildZip(m, {.sfxOffset = 13000})).detected);
}

TEST_F(Formats, ZipEndRules) {
    // Only an end record: nothing to list (the object driven directly, as
    // detection needs a local header).
    ZipArchiveObj zip;
    // The object gets its file name directly and starts walking without Detect, so the walk begins
    // at the position a new object has.
    BuildZip({}).WriteTo(dir / "empty.zip");
    zip.ArchiveName = (dir / "empty.zip").string();
    zip.FindFirst();
    EXPECT_TRUE(zip.EndOfArchive);

    // Sizes in a data descriptor: the member is listed with the local
    // header's zeros and the walk ends in its data.
    const Listing l = List(BuildZip({{.name = "-", .data = std::string(50, '\x11'), .method = 8, .packed = 0,
                                      .crc = 0},
                                     {.name = "NEXT", .data = "x"}}));
    // A packed size of 0 moves the walk just past the header, into the 50 bytes of 0x11. They are
    // no local header signature, so the listing ends there and NEXT is not reached.
    ASSERT_EQ(l.members.size(), 1u);
    EXPECT_EQ(l.members[0], Row("-", 50, 0, "DeflateN  ", "00000000"));
}

TEST_F(Formats, ArjMembersSecurityAndVersion) {
    const std::vector<ArchiveMember> m = {
        {.name = "DIR/FILE.TXT", .data = "hello", .method = 1, .dosTime = kStamp, .version = 2, .crc = 0xCAFE0001},
        {.name = "B.BIN", .data = "xy", .method = 7, .dosTime = kStamp2, .version = 1, .crc = 0x00010002},
    };
    // Flag 0x40 marks the archive as secured, and so does 0x02 further down. With no flags set,
    // the mark must be absent.
    const Listing l = List(BuildArj(m, {.flags = 0x40}));
    ASSERT_TRUE(l.detected);
    EXPECT_EQ(l.formatId, kArchiveArj);
    EXPECT_EQ(l.tag, "ARJ");
    EXPECT_TRUE(l.secured);
    EXPECT_TRUE(l.hasDirectories);
    // The first member needs version 2 and the second 1; the lower one must not replace it.
    EXPECT_EQ(l.version, 2);
    ASSERT_EQ(l.members.size(), 2u);
    EXPECT_EQ(l.members[0], Row("DIR/FILE.TXT", 5, 5, "ARJ 1     ", "CAFE0001", kStampText, "-SE"));
    EXPECT_EQ(l.members[1], Row("B.BIN", 2, 2, "Unknown   ", "00010002", kStamp2Text, "-SE"));
    EXPECT_FALSE(List(BuildArj(m, {.flags = 0x00})).secured);
    EXPECT_TRUE(List(BuildArj(m, {.flags = 0x02})).secured);

    // Extended headers after each basic header are skipped.
    const Listing ext = List(BuildArj(m, {.arjExtHeader = "EXTENDED"}));
    // The second member can be reached only if the walk steps over the extended header of the
    // first.
    ASSERT_EQ(ext.members.size(), 2u);
    EXPECT_EQ(ext.members[1].Name, "B.BIN");
}

TEST_F(Formats, ArjSearchWindowsOfADosProgram) {
    const std::vector<ArchiveMember> m = {{.name = "A.TXT", .data = "a"}};
    // One offset from each of three separate search ranges. The 8000 tried after the loop falls in
    // the gap between the first two.
    for (std::size_t at : {6100u, 14500u, 16500u}) {
        const Listing l = List(BuildArj(m, {.sfxOffset = at}));
        ASSERT_TRUE(l.detected) << at;
        EXPECT_EQ(l.formatId, kArchiveArj);
        EXPECT_TRUE(l.selfExtracting);
        EXPECT_EQ(l.position, int64_t(at));
        EXPECT_EQ(l.members.size(), 1u);
    }
    EXPECT_FALSE(List(BuildArj(m, {.sfxOffset = 8000})).detected);
}

TEST_F(Formats, LhaLevelsMethodsAndDirectories) {
    const std::vector<ArchiveMember> m = {
        {.name = "SRC\\MAIN.C", .data = "int main;", .lhaMethod = "-lh5-", .dosTime = kStamp, .crc = 0xBEEF},
        {.name = "SRC", .data = "", .lhaMethod = "-lhd-", .dosTime = kStamp2, .attr = 0x10, .crc = 0x0102},
    };
    // The header level decides the type name: level 0 is reported as LHArc/LA, level 1 as LHA.
    Listing l0 = List(BuildLha(m, {.lhaLevel = 0}));
    ASSERT_TRUE(l0.detected);
    EXPECT_EQ(l0.formatId, kArchiveLha);
    EXPECT_EQ(l0.typeName, "LHArc/LA");
    EXPECT_TRUE(l0.hasDirectories);
    ASSERT_EQ(l0.members.size(), 2u);
    // The method text is the five-character identifier from the header, without the padding that
    // <DIR> gets in the next row.
    EXPECT_EQ(l0.members[0], Row("SRC\\MAIN.C", 9, 9, "-lh5-", "BEEF    "));
    EXPECT_EQ(l0.members[1], Row("SRC", 0, 0, "<DIR>     ", "0102    ", kStamp2Text));

    // The same member twice: the second row comes out right only if the first one's header and
    // data were measured correctly. It must equal the row that level 0 gave for the same member.
    const Listing l1 = List(BuildLha({m[0], m[0]}, {.lhaLevel = 1}));
    EXPECT_EQ(l1.typeName, "LHA");
    ASSERT_EQ(l1.members.size(), 2u);
    EXPECT_EQ(l1.members[1], l0.members[0]);

    // Trailing ^Z fill after the end byte is no member.
    ArchiveImage padded = BuildLha({m[0]});
    padded.bytes.insert(padded.bytes.end(), 128, 0x1A);
    EXPECT_EQ(List(padded).members.size(), 1u);

    const Listing sfx = List(BuildLha({m[0]}, {.sfxOffset = 700}));
    EXPECT_TRUE(sfx.selfExtracting);
    EXPECT_EQ(sfx.position, 700);
    EXPECT_EQ(sfx.members.size(), 1u);
}

TEST_F(Formats, RarMembersFlagsAndBlocks) {
    // The first name carries a zero and more bytes after its 12 visible characters, 17 in all, and
    // the explicit length keeps them in the string. The listing must stop at the zero. RAR stores
    // methods as digit characters, so '5' is Best and '3' is Normal.
    const std::vector<ArchiveMember> m = {
        {.name = std::string("DOCS\\READ.ME\0junk", 17), .data = "text", .method = '5', .dosTime = kStamp,
         .version = 29, .hostOs = 2, .crc = 0xDEADBEEF},
        {.name = "DOCS", .data = "", .method = '0', .dosTime = kStamp2, .attr = 0x10, .version = 20, .hostOs = 2,
         .crc = 0},
        {.name = "unix/file", .data = "u", .method = '3', .dosTime = kStamp, .attr = 0x10 | 0x20 | 0x80,
         .version = 20, .hostOs = 3, .crc = 7},
    };
    // The three archive flags must come back as locked, solid and secured. The extra block between
    // the headers is no member, so the count stays at three.
    const Listing l = List(BuildRar(m, {.flags = 0x04 | 0x08 | 0x20, .rarExtraBlock = true}));
    ASSERT_TRUE(l.detected);
    EXPECT_EQ(l.formatId, kArchiveRar);
    EXPECT_TRUE(l.locked);
    EXPECT_TRUE(l.solid);
    EXPECT_TRUE(l.secured);
    EXPECT_TRUE(l.hasDirectories);
    EXPECT_EQ(l.version, 29);
    ASSERT_EQ(l.members.size(), 3u);
    EXPECT_EQ(l.members[0], Row("DOCS\\READ.ME", 4, 4, "Best      ", "DEADBEEF", kStampText, "-SE"));
    EXPECT_EQ(l.members[1], Row("DOCS", 0, 0, "<DIR>     ", "00000000", kStamp2Text, "-SE"));
    // A Unix mode with the 0x10 bit is no directory.
    EXPECT_EQ(l.members[2], Row("unix/file", 1, 1, "Normal    ", "00000007", kStampText, "-SE"));

    // Encrypted headers (main flag 0x80): nothing can be listed.
    EXPECT_TRUE(List(BuildRar(m, {.flags = 0x80})).members.empty());
    // The last file header's flag 0x04 marks the archive encrypted.
    ArchiveImage enc = BuildRar({m[2]});
    // The patch replaces the whole flag word, so 0x8000, which in RAR 4 says that data follows the
    // header, has to be written along with 0x04.
    enc.Patch16(enc.headers[0] + 3, 0x8004);
    EXPECT_TRUE(List(enc).encrypted);
}

TEST_F(Formats, RarDetection) {
    const std::vector<ArchiveMember> m = {{.name = "A", .data = "a"}};
    struct Case { std::size_t at; bool found; };
    // 7000 and 9200 lie in two separate search ranges, and 8000 in the gap between them.
    for (const Case c : {Case{7000, true}, Case{9200, true}, Case{8000, false}}) {
        const Listing l = List(BuildRar(m, {.sfxOffset = c.at}));
        EXPECT_EQ(l.detected, c.found) << c.at;
        // Position and member count mean something only for a detected archive.
        if (c.found) {
            EXPECT_EQ(l.position, int64_t(c.at));
            EXPECT_TRUE(l.selfExtracting);
            EXPECT_EQ(l.members.size(), 1u);
        }
    }
    // A RAR 5 marker is another format.
    ArchiveImage rar5 = BuildRar(m);
    // The RAR 4 marker ends in 07 00. A 01 put in at index 6 makes it 07 01 00, the RAR 5 marker,
    // so the comparison has to cover the last byte as well.
    rar5.bytes.insert(rar5.bytes.begin() + 6, 0x01);
    EXPECT_FALSE(List(rar5).detected);
}

TEST_F(Formats, ArcMembersAndVariants) {
    const std::vector<ArchiveMember> m = {
        {.name = "A.TXT", .data = "hello", .method = 2, .dosTime = kStamp, .crc = 0xABCD},
        {.name = "LONGNAME.DOCX", .data = "12", .method = 10, .dosTime = kStamp2, .crc = 0x0001},
        {.name = "C", .data = "3", .method = 12, .dosTime = kStamp, .crc = 0x0002},
    };
    const Listing l = List(BuildArc(m));
    ASSERT_TRUE(l.detected);
    EXPECT_EQ(l.formatId, kArchiveArc);
    // The methods found narrow down the type name: 2, 10 and 12 together give PAK, 2 and 11 give
    // ARC7, and 2 alone leaves all three names possible.
    EXPECT_EQ(l.typeName, "PAK");
    ASSERT_EQ(l.members.size(), 3u);
    EXPECT_EQ(l.members[0], Row("A.TXT", 5, 5, "Stored    ", "ABCD    "));
    // DOCX has become DOC because the name field has room for 12 characters and a closing zero.
    EXPECT_EQ(l.members[1], Row("LONGNAME.DOC", 2, 2, "Crushed   ", "0001    ", kStamp2Text));
    EXPECT_EQ(l.members[2], Row("C", 1, 1, "Unknown   ", "0002    "));
    EXPECT_EQ(List(BuildArc({m[0], {.name = "D", .method = 11}})).typeName, "ARC7");
    EXPECT_EQ(List(BuildArc({m[0]})).typeName, "ARC/PAK/ARC7");

    // An archive with nothing but the end mark is still recognised as ARC; it just has no rows.
    const Listing empty = List(BuildArc({}));
    EXPECT_TRUE(empty.detected);
    EXPECT_TRUE(empty.members.empty());

    const Listing sfx = List(BuildArc({m[0]}, {.sfxOffset = 8600}));
    EXPECT_TRUE(sfx.selfExtracting);
    EXPECT_EQ(sfx.position, 8600);
    EXPECT_EQ(sfx.members.size(), 1u);
}

TEST_F(Formats, HyperBeforeArc) {
    const std::vector<ArchiveMember> m = {
        {.name = "GAMES\\PLAY.EXE", .data = "abc", .method = 0, .dosTime = kStamp, .crc = 0x01020304},
        {.name = "B.DAT", .data = "defg", .method = 1, .dosTime = kStamp2, .original = 9, .crc = 5},
    };
    const Listing l = List(BuildHyper(m));
    ASSERT_TRUE(l.detected);
    EXPECT_EQ(l.formatId, kArchiveHyper);
    EXPECT_EQ(l.tag, "HYP");
    EXPECT_EQ(l.typeName, "Hyper 2.5");
    EXPECT_TRUE(l.hasDirectories);
    ASSERT_EQ(l.members.size(), 2u);
    EXPECT_EQ(l.members[0], Row("GAMES\\PLAY.EXE", 3, 3, "Stored    ", "01020304"));
    // The original size is set to 9 and the data has 4 bytes, so the two columns can be told
    // apart.
    EXPECT_EQ(l.members[1], Row("B.DAT", 9, 4, "Compressed", "00000005", kStamp2Text));
    // The file starting 1A 48 50 is Hyper although ARC is asked first.
    EXPECT_EQ(List(BuildHyper({m[1]})).formatId, kArchiveHyper);
}

TEST_F(Formats, ZooChainDeletedMembers) {
    const std::vector<ArchiveMember> m = {
        {.name = "KEEP.TXT", .data = "keep", .method = 1, .dosTime = kStamp, .crc = 0x1111},
        {.name = "GONE.TXT", .data = "gone!", .method = 0, .dosTime = kStamp2, .deleted = true, .crc = 0x2222},
    };
    const Listing l = List(BuildZoo(m));
    ASSERT_TRUE(l.detected);
    EXPECT_EQ(l.formatId, kArchiveZoo);
    EXPECT_EQ(l.typeName, "ZOO 2.10");
    ASSERT_EQ(l.members.size(), 2u);
    EXPECT_EQ(l.members[0], Row("KEEP.TXT", 4, 4, "LZW-compr.", "1111    "));
    // A deleted entry stays in the chain and is listed like the others, with its state in the
    // remark column.
    EXPECT_EQ(l.members[1], Row("GONE.TXT", 5, 5, "Stored", "2222    ", kStamp2Text, "", "Deleted"));

    ArchiveImage none = BuildZoo(m);
    // Offset 24 is the packed size of the first entry. A zero there ends the listing at once,
    // although the second entry is still intact.
    none.Patch32(none.headers[0] + 24, 0);
    EXPECT_TRUE(List(none).members.empty());

    // Two members show that the chain is also followed correctly when its entries lie behind 2450
    // bytes of program.
    const Listing sfx = List(BuildZoo(m, {.sfxOffset = 2450}));
    EXPECT_TRUE(sfx.selfExtracting);
    EXPECT_EQ(sfx.position, 2450);
    EXPECT_EQ(sfx.members.size(), 2u);
}

TEST_F(Formats, SqueezeLabelAndSecurity) {
    const std::vector<ArchiveMember> m = {
        {.name = "UTIL\\SQ.COM", .data = "sq", .method = 2, .dosTime = kStamp, .crc = 0xA1B2C3D4},
        {.name = "X", .data = "", .method = 0, .dosTime = kStamp2, .attr = 0x10, .crc = 0},
        {.name = "Y", .data = "y", .method = 9, .dosTime = kStamp, .crc = 0},
    };
    const Listing l = List(BuildSqz(m, {.flags = 0x04 | 0x08, .volumeLabel = "MYDISK"}));
    ASSERT_TRUE(l.detected);
    EXPECT_EQ(l.formatId, kArchiveSqueeze);
    // The label block states a size s that counts 9 bytes before the text, so the six letters of
    // MYDISK need s = 15.
    EXPECT_EQ(l.remark, "Vol. Label: MYDISK");
    EXPECT_TRUE(l.secured);
    EXPECT_TRUE(l.encrypted);
    // The backslash in UTIL\SQ.COM sets this. The directory attribute of X changes only its method
    // text.
    EXPECT_TRUE(l.hasDirectories);
    ASSERT_EQ(l.members.size(), 3u);
    EXPECT_EQ(l.members[0], Row("UTIL\\SQ.COM", 2, 2, "Meth. 2   ", "A1B2C3D4", kStampText, "-SE"));
    // The attribute 0x10 wins over the method: method 0 alone would have given Stored.
    EXPECT_EQ(l.members[1], Row("X", 0, 0, "<DIR>     ", "00000000", kStamp2Text, "-SE"));
    // Method 9 lies beyond the five names of the Squeeze table.
    EXPECT_EQ(l.members[2].Method, "Unknown   ");
    EXPECT_FALSE(List(BuildSqz(m)).secured);

    // 21000 lies inside the range from 20550 up to, but not including, 25000 that Detect searches
    // in a program.
    const Listing sfx = List(BuildSqz(m, {.sfxOffset = 21000}));
    EXPECT_TRUE(sfx.selfExtracting);
    EXPECT_EQ(sfx.position, 21000);
    EXPECT_EQ(sfx.members.size(), 3u);
}

TEST_F(Formats, DwcDirectoryAtTheEnd) {
    const std::vector<ArchiveMember> m = {
        {.name = "FIRST.TXT", .data = "one", .method = 1, .crc = 0x0A0B},
        {.name = "SECOND.TXT", .data = "two!", .method = 3, .original = 10, .crc = 0x0C0D},
    };
    const Listing l = List(BuildDwc(m));
    ASSERT_TRUE(l.detected);
    EXPECT_EQ(l.formatId, kArchiveDwc);
    ASSERT_EQ(l.members.size(), 2u);
    // The date column holds a fixed text in place of a date. It is 20 characters wide, like a real
    // one, so the columns after it stay in line.
    EXPECT_EQ(l.members[0], Row("FIRST.TXT", 3, 3, "Meth. 1   ", "0A0B    ", " Unsupported format "));
    EXPECT_EQ(l.members[1], Row("SECOND.TXT", 10, 4, "Meth. 3   ", "0C0D    ", " Unsupported format "));
    // With no members there is still the closing record at the file's end, and that is enough for
    // detection.
    const Listing none = List(BuildDwc({}));
    EXPECT_TRUE(none.detected);
    EXPECT_TRUE(none.members.empty());
}

TEST_F(Formats, MdcdPathAndName) {
    const std::vector<ArchiveMember> m = {
        {.name = "TOOLS\\BIN\\MD.EXE", .data = "md", .method = 1, .dosTime = kStamp, .crc = 0x4D44},
        {.name = "PLAIN.TXT", .data = "p", .method = 0, .dosTime = kStamp2, .crc = 1},
    };
    const Listing l = List(BuildMdcd(m));
    ASSERT_TRUE(l.detected);
    EXPECT_EQ(l.formatId, kArchiveMdcd);
    EXPECT_EQ(l.tag, "MD");
    EXPECT_TRUE(l.hasDirectories);
    ASSERT_EQ(l.members.size(), 2u);
    // MDCD keeps path and file name in separate fields. The row must show them joined again, with
    // the separators in place.
    EXPECT_EQ(l.members[0], Row("TOOLS\\BIN\\MD.EXE", 2, 2, "LZW13     ", "4D44    "));
    EXPECT_EQ(l.members[1], Row("PLAIN.TXT", 1, 1, "Stored    ", "0001    ", kStamp2Text));
}

TEST_F(Formats, ASecondArchiveStartsAtItsOwnStart) {
    ArchiveRegistry registry;
    RegisterArchiveFormats(registry);
    // The same objects list a self-extracting archive, then plain ones.
    BuildZip({{.name = "SFX", .data = "1"}}, {.sfxOffset = 15000}).WriteTo(dir / "1.exe");
    BuildZip({{.name = "PLAIN", .data = "2"}}).WriteTo(dir / "2.zip");
    BuildHyper({{.name = "H1", .data = "3"}, {.name = "H2", .data = "4"}}).WriteTo(dir / "3.hyp");
    BuildHyper({{.name = "H3", .data = "5"}}).WriteTo(dir / "4.hyp");
    BuildMdcd({{.name = "M1", .data = "6"}, {.name = "M2", .data = "7"}}).WriteTo(dir / "5.md");
    BuildMdcd({{.name = "M3", .data = "8"}}).WriteTo(dir / "6.md");
    // The order matters: each pair begins with an archive that leaves its object in a different
    // state, either far into the file or after a first member. If that position survived, the
    // second archive of the pair would show the wrong first member or none.
    const std::pair<const char*, const char*> cases[] = {{"1.exe", "SFX"}, {"2.zip", "PLAIN"}, {"3.hyp", "H1"},
                                                         {"4.hyp", "H3"},  {"5.md", "M1"},     {"6.md", "M3"}};
    for (const auto& [file, first] : cases) {
        const Listing l = ListWith(registry, dir / file);
        ASSERT_FALSE(l.members.empty()) << file;
        EXPECT_EQ(l.members[0].Name, first);
        // 2.zip is listed by the object that has just handled the program 1.exe, so a flag left
        // over from that file would show here.
        EXPECT_FALSE(file == std::string("2.zip") && l.selfExtracting);
    }
}

TEST_F(Formats, EachCallSeesTheFileAsItIsNow) {
    // The file is cut short between two calls of one walk: the next call
    // reads the file as it is, not the bytes read before.
    const ArchiveImage img = BuildZip({{.name = "ONE", .data = "1"}, {.name = "TWO", .data = "2"},
                                       {.name = "THREE", .data = "3"}});
    img.WriteTo(dir / "cut.zip");
    ZipArchiveObj zip;
    ArchiveBuffer buf{};
    // The detection buffer is filled by hand, because Detect is called on the object itself and
    // not through the registry. The image has to fit into the buffer.
    std::copy(img.bytes.begin(), img.bytes.end(), buf.begin());
    zip.ArchiveName = (dir / "cut.zip").string();
    ASSERT_TRUE(zip.Detect(buf, int32_t(img.bytes.size())));
    zip.FindFirst();
    ASSERT_FALSE(zip.EndOfArchive);
    EXPECT_EQ(zip.Entry.Name, "ONE");
    ArchiveImage cut = img;
    // Leaves 10 bytes of the second local header, which is 30 bytes long before its name, so the
    // step finds an incomplete header and ends.
    cut.Truncate(img.headers[1] + 10);
    cut.WriteTo(dir / "cut.zip");
    zip.FindNext();
    EXPECT_TRUE(zip.EndOfArchive);
    // And written anew: the walk goes on in the new bytes.
    const ArchiveImage renewed =
        BuildZip({{.name = "NEW", .data = "1"}, {.name = "NEW2", .data = "2"}, {.name = "NEW3", .data = "3"}});
    renewed.WriteTo(dir / "cut.zip");
    // The step before has ended the walk. Setting the position and clearing the end flag by hand
    // lets it go on at the second header of the new file.
    zip.Position = int64_t(renewed.headers[1]);
    zip.EndOfArchive = false;
    zip.FindNext();
    ASSERT_FALSE(zip.EndOfArchive);
    EXPECT_EQ(zip.Entry.Name, "NEW2");
    // With the file gone, the next step must end the walk in the ordinary way, just as for a file
    // cut short.
    std::filesystem::remove(dir / "cut.zip");
    zip.FindNext();
    EXPECT_TRUE(zip.EndOfArchive);
}

TEST_F(Formats, UnknownFilesAreNoArchive) {
    WriteFileString(dir / "text.txt", "Just some text, no archive.\r\n");
    // An empty file leaves the detection buffer full of zeros, and no format may take those for
    // its signature.
    WriteFileString(dir / "empty", "");
    EXPECT_FALSE(ListFile(dir / "text.txt").detected);
    EXPECT_FALSE(ListFile(dir / "empty").detected);
    EXPECT_FALSE(ListFile(dir / "missing").detected);
}

}  // namespace
}  // namespace orv::test
