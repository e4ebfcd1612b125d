// The base: texts, signature search, registry order and disposal.
#include <gtest/gtest.h>

#include "archive/detect.h"
#include "archive/formats.h"
#include "archive/registry.h"
#include "archive/tests/listing.h"
#include "testsupport/archivebuilder.h"
#include "testsupport/bytes.h"
#include "testsupport/tempdir.h"

namespace orv::test {
namespace {

TEST(ArchiveTexts, DateTimeText) {
    struct Case { uint32_t packed; const char* text; };
    // The high 16 bits hold the date (years since 1980, month, day) and the low 16 the time, with
    // seconds counted in twos: 14 gives 1994 and 29 gives 58 seconds. Months 0 and 13 have no name
    // and come out as question marks, escaped here so that they form no trigraph. Fields out of
    // range are printed as they stand: all bits set gives 31:63:62.
    const Case cases[] = {
        {(uint32_t((14 << 9) | (3 << 5) | 17) << 16) | (9 << 11) | (5 << 5) | 0, "09:05:00 17-Mar-1994"},
        {(uint32_t((0 << 9) | (1 << 5) | 1) << 16), "00:00:00 01-Jan-1980"},
        {(uint32_t((127 << 9) | (12 << 5) | 31) << 16) | (23 << 11) | (59 << 5) | 29, "23:59:58 31-Dec-2107"},
        {(uint32_t((20 << 9) | (0 << 5) | 5) << 16), "00:00:00 05-\?\?\?-2000"},
        {(uint32_t((20 << 9) | (13 << 5) | 5) << 16), "00:00:00 05-\?\?\?-2000"},
        {0xFFFFFFFF, "31:63:62 31-\?\?\?-2107"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(DosDateTimeText(c.packed), c.text);
        // The width stays at 20 even for impossible dates, so the columns of a listing keep their
        // places.
        EXPECT_EQ(DosDateTimeText(c.packed).size(), 20u);
    }
}

TEST(ArchiveTexts, CrcHeadingAndSeparator) {
    EXPECT_EQ(Crc32Text(0x1234ABCD), "1234ABCD");
    EXPECT_EQ(Crc32Text(0x0000000F), "0000000F");
    // A 16-bit CRC is filled up with four spaces to the eight characters of a 32-bit one.
    EXPECT_EQ(Crc16Text(0xBEEF), "BEEF    ");
    EXPECT_EQ(Crc16Text(0x00A0), "00A0    ");

    ZipArchiveObj obj;
    EXPECT_EQ(obj.Heading, "Orig   Methode    Comp   Time     Date        CRC      Name             Sec");
    ASSERT_EQ(obj.Separator.size(), 75u);
    std::string expect;
    // The widths of the eight columns: they add up to 68, and the seven spaces between them make
    // 75, the length of the heading.
    for (int run : {6, 10, 6, 8, 11, 8, 16, 3}) {
        if (!expect.empty()) expect += ' ';
        expect.append(std::size_t(run), '\xCD');
    }
    EXPECT_EQ(obj.Separator, expect);
    EXPECT_EQ(obj.Tag, "ZIP2");
    EXPECT_TRUE(obj.Remark.empty());
}

TEST(ArchiveTexts, FindSignatureWindow) {
    ArchiveBuffer buf{};
    buf[100] = 'P'; buf[101] = 'K';
    buf[kArchiveBufferSize - 1] = 'P';  // a signature cut off by the buffer's end
    int32_t pos = -1;
    // bytesRead is 0 here and the signature is still found: the search covers the buffer itself,
    // not just the part that was read.
    EXPECT_TRUE(FindSignature(buf, 0, 0, 200, "PK", pos));
    EXPECT_EQ(pos, 100);
    // The bounds apply to where a signature starts. It may begin at 100 and have its second byte
    // at 101, the excluded bound.
    EXPECT_TRUE(FindSignature(buf, 0, 100, 101, "PK", pos));
    EXPECT_FALSE(FindSignature(buf, 0, 101, 200, "PK", pos));
    EXPECT_FALSE(FindSignature(buf, 0, 0, 100, "PK", pos));  // the upper bound is excluded
    EXPECT_FALSE(FindSignature(buf, 0, 25000, 26000, "PK", pos));
    // The zeros of the unread tail match a signature of zeros.
    EXPECT_TRUE(FindSignature(buf, 0, 300, 400, std::string_view("\0\0", 2), pos));
    EXPECT_EQ(pos, 300);
}

TEST(ArchiveRegistryTest, OrderLimitAndDisposal) {
    // Static because the member functions of a local class cannot use the automatic variables of
    // the function around it.
    static std::string disposed;
    struct Probe : ZipArchiveObj {
        explicit Probe(char id) : id_(id) {}
        ~Probe() override { disposed += id_; }
        char id_;
    };
    ArchiveRegistry registry;
    for (int i = 0; i < 16; ++i) EXPECT_TRUE(registry.Register(std::make_unique<Probe>(char('a' + i))));
    // Register takes the object by value, so a refused one is destroyed with the parameter. That
    // is why "!" is recorded while the sixteen others live on.
    EXPECT_FALSE(registry.Register(std::make_unique<Probe>('!')));  // the 17th goes
    EXPECT_EQ(registry.Count(), 16);
    EXPECT_EQ(disposed, "!");
    disposed.clear();
    registry.Clear();
    EXPECT_EQ(disposed, "ponmlkjihgfedcba");
    EXPECT_EQ(registry.Count(), 0);

    ArchiveRegistry formats;
    RegisterArchiveFormats(formats);
    ASSERT_EQ(formats.Count(), 10);
    const uint8_t order[] = {kArchiveZip, kArchiveLha,   kArchiveArj, kArchiveSqueeze, kArchiveArc,
                             kArchiveHyper, kArchiveDwc, kArchiveMdcd, kArchiveZoo,    kArchiveRar};
    for (int i = 0; i < 10; ++i) EXPECT_EQ(formats.At(i)->FormatId, order[i]) << i;
}

TEST(ArchiveRegistryTest, ProgramRegistryAndExitProcedure) {
    ArchiveListersInit();
    EXPECT_EQ(TheArchiveRegistry().Count(), 10);
    ArchiveListersInit();  // start-up again: emptied first, not doubled
    EXPECT_EQ(TheArchiveRegistry().Count(), 10);
    // Called directly, as the exit chain would do it. When the chain runs it again at the end of
    // the program, it finds an empty registry and has nothing to do.
    ArchiveRegistryExit();
    EXPECT_EQ(TheArchiveRegistry().Count(), 0);
}

TEST(ArchiveRegistryTest, EarlierFormatWins) {
    TempDir dir;
    // A DWC archive whose data begins like an empty ARC: ARC is asked first.
    BuildDwc({{.name = "A", .data = std::string("\x1A\0data", 6)}}).WriteTo(dir / "both");
    // The first member's data opens the file, so it begins 1A 00, which ARC reads as its end mark:
    // accepted, with no members. DWC stands two places later in the order and is not asked.
    const Listing l = ListFile(dir / "both");
    EXPECT_EQ(l.formatId, kArchiveArc);
    EXPECT_TRUE(l.members.empty());
    EXPECT_EQ(ListFile(dir / "both").tag, "ARC");
}

TEST(ArchiveRegistryTest, DetectionBuffer) {
    TempDir dir;
    WriteFileString(dir / "short", "PK\x03\x04");
    ArchiveBuffer buf;
    // Filled with a value other than zero, so that the zeros checked below must come from
    // ReadArchiveBuffer clearing the rest of the buffer.
    buf.fill(0xEE);
    EXPECT_EQ(ReadArchiveBuffer((dir / "short").string(), buf), 4);
    EXPECT_EQ(buf[3], 4);
    EXPECT_EQ(buf[4], 0);
    EXPECT_EQ(buf[kArchiveBufferSize - 1], 0);
    // A missing file gives -1, which keeps it apart from an empty one.
    EXPECT_EQ(ReadArchiveBuffer((dir / "missing").string(), buf), -1);
    // Longer than the buffer, so the count returned is the buffer's size and not the file's.
    WriteFileString(dir / "long", std::string(30000, 'x'));
    EXPECT_EQ(ReadArchiveBuffer((dir / "long").string(), buf), kArchiveBufferSize);
}

}  // namespace
}  // namespace orv::test
