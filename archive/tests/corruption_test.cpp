// Damaged archives of every format: each listing ends, lists no member
// twice and no more than the archive holds.
#include <gtest/gtest.h>

#include <functional>
#include <set>

#include "archive/formats.h"
#include "archive/tests/listing.h"
#include "testsupport/archivebuilder.h"
#include "testsupport/tempdir.h"

namespace orv::test {
namespace {

using Builder = std::function<ArchiveImage(const std::vector<ArchiveMember>&)>;

// A field of each member header, damaged with each of the values.
struct Field {
    const char* what;
    std::size_t offset;  // from the member's header
    int width;           // 1, 2 or 4 bytes
    std::vector<uint32_t> values;
};

// One format to be damaged: build makes an intact image from a member list, and name serves the
// failure messages.
struct Format {
    const char* name;
    Builder build;
    std::vector<Field> fields;
};

// Values around the limits of 32-bit arithmetic: the largest signed number, the first that turns
// negative, and two that wrap. Adding a 30-byte header to 0xFFFFFFF0 in 32 bits gives 14, which
// would send a walk back to the file's start.
const std::vector<uint32_t> kHuge32 = {0, 1, 0x7FFFFFFF, 0x80000000, 0xFFFFFFF0, 0xFFFFFFFF};
const std::vector<uint32_t> kHuge16 = {0, 1, 6, 0x7FFF, 0xFFFF};
// For the first byte of a Squeeze header these reach each branch of ReadBlocks: 0 ends the
// listing, 1 makes a special block, and 19 is the shortest file header.
const std::vector<uint32_t> kHuge8 = {0, 1, 19, 0x7F, 0xFF};

// Each row pairs a builder with the header fields that steer its walk, such as sizes, name
// lengths, types and links. The offsets count from the start of a member's header. LHA appears
// twice because its level 0 and level 1 headers are built differently. The last Squeeze field
// turns a file header into a volume label block, whose size is then read from bytes 1 and 2 of the
// old header.
std::vector<Format> Formats() {
    return {
        {"zip", [](auto& m) { return BuildZip(m); },
         {{"packed", 18, 4, kHuge32}, {"name length", 26, 2, kHuge16}, {"extra length", 28, 2, kHuge16}}},
        {"arj", [](auto& m) { return BuildArj(m); },
         {{"basic size", 2, 2, kHuge16}, {"first size", 4, 1, kHuge8}, {"packed", 16, 4, kHuge32}}},
        {"lha0", [](auto& m) { return BuildLha(m); },
         {{"header size", 0, 1, kHuge8}, {"packed", 7, 4, kHuge32}, {"name length", 21, 1, kHuge8},
          {"level", 20, 1, {1, 2, 3, 0xFF}}}},
        {"lha1", [](auto& m) { return BuildLha(m, {.lhaLevel = 1}); },
         {{"header size", 0, 1, kHuge8}, {"packed", 7, 4, kHuge32}, {"level-2 size", 0, 2, kHuge16},
          {"level", 20, 1, {2}}}},
        {"rar", [](auto& m) { return BuildRar(m, {.rarExtraBlock = true}); },
         {{"header size", 5, 2, kHuge16}, {"packed", 7, 4, kHuge32}, {"name size", 26, 2, kHuge16},
          {"type", 2, 1, {0x73, 0x75, 0x7A}}, {"flags", 3, 2, {0, 0x8000, 0xFFFF}}}},
        {"arc", [](auto& m) { return BuildArc(m); },
         {{"packed", 15, 4, kHuge32}, {"marker", 0, 1, {0, 0x1B}}}},
        {"zoo", [](auto& m) { return BuildZoo(m); },
         {{"next", 6, 4, {0, 34, 0xFFFFFFFF, 0x7FFFFFFF}}, {"packed", 24, 4, kHuge32}}},
        {"sqz", [](auto& m) { return BuildSqz(m, {.volumeLabel = "LABEL"}); },
         {{"header size", 0, 1, kHuge8}, {"packed", 3, 4, kHuge32}, {"special size", 0, 1, {5}}}},
        {"hyper", [](auto& m) { return BuildHyper(m); },
         {{"packed", 4, 4, kHuge32}, {"name length", 21, 1, kHuge8}}},
        {"dwc", [](auto& m) { return BuildDwc(m); }, {{"name", 0, 4, {0xFFFFFFFF}}}},
        {"mdcd", [](auto& m) { return BuildMdcd(m); },
         {{"packed", 29, 4, kHuge32}, {"name length", 41, 1, kHuge8}, {"path length", 54, 1, kHuge8}}},
    };
}

// Names and data lengths (12, 3 and 6 bytes) all differ, so a member listed twice cannot be
// mistaken for another one.
const std::vector<ArchiveMember> kMembers = {
    {.name = "FIRST.TXT", .data = "first member", .method = 1},
    {.name = "SECOND.TXT", .data = "2nd", .method = 1},
    {.name = "THIRD.TXT", .data = "third!", .method = 1},
};

class Corruption : public ::testing::Test {
protected:
    // Lists the damaged image; checks it ends with distinct members, at
    // most `limit` of them.
    void Check(const ArchiveImage& img, const std::string& label, std::size_t limit = 3) {
        // Each case overwrites the same file, which keeps the directory small over the many images
        // tried.
        img.WriteTo(dir / "damaged");
        const Listing l = ListFile(dir / "damaged");
        EXPECT_LE(l.members.size(), limit) << label;
        std::set<std::string> names;
        for (const auto& e : l.members) {
            // These two limits hold for damaged headers too: a name has at most 127 characters and
            // a date text exactly 20.
            EXPECT_LE(e.Name.size(), 127u) << label;
            EXPECT_EQ(e.DateTime.size(), 20u) << label;
            // insert reports false when the key is already there. The key joins name and packed
            // size, so two entries count as the same member only if both agree.
            EXPECT_TRUE(names.insert(e.Name + "|" + std::to_string(e.PackedSize)).second)
                << label << ": " << e.Name << " twice";
        }
    }
    TempDir dir;
};

TEST_F(Corruption, EveryTruncation) {
    for (const auto& f : Formats()) {
        const ArchiveImage whole = f.build(kMembers);
        // Tries each length from the empty file up to one byte short of the whole, so the cuts
        // fall inside headers, names and data alike.
        for (std::size_t cut = 0; cut < whole.bytes.size(); ++cut) {
            ArchiveImage img = whole;
            img.Truncate(cut);
            Check(img, std::string(f.name) + " cut at " + std::to_string(cut));
        }
    }
}

TEST_F(Corruption, DamagedFields) {
    for (const auto& f : Formats()) {
        const ArchiveImage whole = f.build(kMembers);
        for (const auto& field : f.fields) {
            for (std::size_t member = 0; member < whole.headers.size(); ++member) {
                for (uint32_t v : field.values) {
                    // A fresh copy for each value, so that one damage does not add to the next.
                    ArchiveImage img = whole;
                    const std::size_t at = whole.headers[member] + field.offset;
                    // A field that would reach past the image's end has no bytes to patch and is
                    // passed over.
                    if (at + std::size_t(field.width) > img.bytes.size()) continue;
                    if (field.width == 1) img.Patch8(at, uint8_t(v));
                    else if (field.width == 2) img.Patch16(at, uint16_t(v));
                    else img.Patch32(at, v);
                    // The label names the failing case, for example "zip packed=4294967295 in
                    // member 2". Values are printed in decimal and members counted from 0.
                    Check(img, std::string(f.name) + " " + field.what + "=" + std::to_string(v) + " in member " +
                                   std::to_string(member));
                }
            }
        }
    }
}

TEST_F(Corruption, ZooOffsetBackAndDwcCount) {
    // A ZOO chain that points back to the first entry stops there.
    ArchiveImage zoo = BuildZoo(kMembers);
    // Offset 6 is the link to the next entry. The third entry now leads back to the first, so a
    // walk that just followed links would go round for ever.
    zoo.Patch32(zoo.headers[2] + 6, uint32_t(zoo.headers[0]));
    zoo.WriteTo(dir / "loop.zoo");
    EXPECT_EQ(ListFile(dir / "loop.zoo").members.size(), 3u);

    // A DWC count beyond what the file can hold lists nothing.
    for (uint32_t count : {4u, 1000u, 0x7FFFFFFFu, 0xFFFFFFFFu}) {
        ArchiveImage dwc = BuildDwc(kMembers);
        // The directory's count lies 7 bytes before the file's end. The values start at 4, one
        // more than the three entries present, and go up to 0xFFFFFFFF, which is -1 when read as
        // signed.
        dwc.Patch32(dwc.bytes.size() - 7, count);
        dwc.WriteTo(dir / "count.dwc");
        EXPECT_TRUE(ListFile(dir / "count.dwc").members.empty()) << count;
    }
}

TEST_F(Corruption, MemberLimit) {
    // 70,000 directory entries: the listing stops at 65,535.
    std::vector<ArchiveMember> many(70000, ArchiveMember{.name = "X", .data = ""});
    // The members hold no data and share one name, so Check with its test for distinct members is
    // not used here. 4,465 entries remain unlisted.
    ArchiveImage dwc = BuildDwc(many);
    dwc.WriteTo(dir / "many.dwc");
    EXPECT_EQ(ListFile(dir / "many.dwc").members.size(), kMaxArchiveMembers);
}

TEST_F(Corruption, NamesAreClampedToTheirFields) {
    // Names without a terminating zero, over-long length bytes, a name cut
    // to 127 characters.
    ArchiveImage arc = BuildArc({{.name = "ABCDEFGHIJKLM", .data = "x"}});
    // The name field starts at offset 2, so its 13 bytes end at offset 14. With no zero left in
    // it, the field's width has to stop the name before it runs into the size that follows.
    arc.Patch8(arc.headers[0] + 14, 'M');  // the 13th byte, where the zero was
    arc.WriteTo(dir / "a.arc");
    EXPECT_EQ(ListFile(dir / "a.arc").members.at(0).Name, "ABCDEFGHIJKLM");

    ArchiveImage md = BuildMdcd({{.name = "PATH\\FILE.TXT", .data = "x"}});
    // Offsets 41 and 54 are the length bytes of name and path. Just 12 bytes lie between them, so
    // a name length of 200 cannot be taken at its word.
    md.Patch8(md.headers[0] + 41, 200);
    md.Patch8(md.headers[0] + 54, 200);
    md.WriteTo(dir / "a.md");
    const auto mdName = ListFile(dir / "a.md").members.at(0).Name;
    EXPECT_EQ(mdName, "PATH");  // the name ends at the field's first zero byte

    // 300 characters fit the 16-bit length field of a ZIP header, so the header is valid and the
    // cut to 127 is the listing's own limit.
    const std::string longName(300, 'n');
    BuildZip({{.name = longName, .data = "x"}}).WriteTo(dir / "long.zip");
    const Listing zip = ListFile(dir / "long.zip");
    ASSERT_EQ(zip.members.size(), 1u);
    EXPECT_EQ(zip.members[0].Name, std::string(127, 'n'));
}

}  // namespace
}  // namespace orv::test
