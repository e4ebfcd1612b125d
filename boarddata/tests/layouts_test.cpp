// Every accessor of the board's fixed records against the documented
// layouts: a value is placed by hand at the field's offset in an otherwise
// empty record, and the accessor must read exactly that field (the bytes
// just before and after it are not part of it).
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "boarddata/areas.h"
#include "boarddata/callstats.h"
#include "boarddata/exitinfo.h"
#include "boarddata/lookups.h"
#include "boarddata/useron.h"
#include "boarddata/users.h"

namespace orv {
namespace {

// Checks record accessors with tables of rows, each giving a byte offset, a width, bit or length,
// and a lambda that calls one accessor. With builds a record holding a few chosen bytes;
// CheckNums, CheckBits and CheckStrs run each row against such records, both with the field filled
// and with bytes or bits around it set. The tests are mostly tables, one group for each record
// type, with direct comparisons for the four-byte flag sets. To cover a new accessor, add a row to
// the table that suits its type.
template <class R>
struct Num {
    std::size_t off;
    int width;  // 1, 2 or 4 bytes, little-endian
    // Results are widened to 32 bits, so signed getters are cast in their rows to keep the
    // comparison unsigned.
    std::function<uint32_t(const R&)> get;
};
template <class R>
struct Bit {
    std::size_t off;
    // Counted from the lowest bit: bit 0 is mask 0x01, bit 7 is 0x80.
    unsigned bit;
    std::function<bool(const R&)> get;
};
template <class R>
struct Str {
    // Offset of the length byte; the text starts one byte later, so the field takes max + 1 bytes
    // in the record.
    std::size_t off;
    std::size_t max;  // string[max]
    std::function<std::string(const R&)> get;
};

// Relies on a default-constructed R having zeroed raw bytes, since the neighbour checks expect 0.
// Bytes that would land past kSize are dropped, which lets the callers probe the byte after a
// field that ends the record.
template <class R>
R With(std::size_t off, const std::vector<uint8_t>& bytes) {
    R r;
    for (std::size_t i = 0; i < bytes.size() && off + i < R::kSize; ++i) r.raw[off + i] = bytes[i];
    return r;
}

template <class R>
void CheckNums(const std::vector<Num<R>>& rows) {
    for (const auto& n : rows) {
        // The bytes within each value differ, so a wrong byte order shows, and the top bit is set,
        // so a sign-extended result would not match: 0xB4C3 read as signed 16 bits widens to
        // 0xFFFFB4C3.
        const uint32_t value = n.width == 1 ? 0xA5u : n.width == 2 ? 0xB4C3u : 0x8172E3D4u;
        std::vector<uint8_t> bytes;
        // Low byte first: 0xB4C3 at offset 450 puts 0xC3 in byte 450 and 0xB4 in byte 451.
        for (int i = 0; i < n.width; ++i) bytes.push_back(uint8_t(value >> (8 * i)));
        EXPECT_EQ(n.get(With<R>(n.off, bytes)), value) << "offset " << n.off;
        // A field at offset 0 has no byte before it, and subtracting 1 from the unsigned offset
        // would wrap round.
        if (n.off > 0) {
            EXPECT_EQ(n.get(With<R>(n.off - 1, {0x77})), 0u) << "offset " << n.off;
        }
        // If the field is the last in the record, With drops this byte and the getter simply reads
        // an empty record.
        EXPECT_EQ(n.get(With<R>(n.off + std::size_t(n.width), {0x77})), 0u) << "offset " << n.off;
    }
}

// Tests each bit alone and then with the other seven set. For bit 3 the byte is 0x08, which must
// give true, then 0xF7, which must give false; a getter with too wide a mask fails the second.
template <class R>
void CheckBits(const std::vector<Bit<R>>& rows) {
    for (const auto& b : rows) {
        EXPECT_TRUE(b.get(With<R>(b.off, {uint8_t(1u << b.bit)}))) << b.off << " bit " << b.bit;
        EXPECT_FALSE(b.get(With<R>(b.off, {uint8_t(~(1u << b.bit))}))) << b.off << " bit " << b.bit;
    }
}

template <class R>
void CheckStrs(const std::vector<Str<R>>& rows) {
    for (const auto& s : rows) {
        // The length must fit in one byte, so max can be 255 at most.
        std::vector<uint8_t> bytes = {uint8_t(s.max)};
        // The letters start again after z, so a 35 character field ends in i. None of them is the
        // # that follows, so reading one byte too many shows up.
        for (std::size_t i = 0; i < s.max; ++i) bytes.push_back(uint8_t('a' + i % 26));
        bytes.push_back('#');  // the first byte after the field
        // Drops the length byte at the front and the # at the end, leaving exactly max characters.
        const std::string want(bytes.begin() + 1, bytes.end() - 1);
        EXPECT_EQ(s.get(With<R>(s.off, bytes)), want) << "offset " << s.off;
        bytes[0] = 255;  // a damaged length byte stays within the field
        EXPECT_EQ(s.get(With<R>(s.off, bytes)), want) << "offset " << s.off;
    }
}

TEST(RecordLayouts, UserRecord) {
    using R = UserRecord;
    // A string takes one byte more than its length, which ties the offsets together: Location at
    // 36 ends at 61, just before the personal fields. Those are 51 bytes apart, so the last is at
    // 62 + 3 * 51 = 215.
    CheckStrs<R>({
        {0, 35, [](const R& r) { return r.Name(); }},
        {36, 25, [](const R& r) { return r.Location(); }},
        {266, 35, [](const R& r) { return r.Handle(); }},
        {302, 80, [](const R& r) { return r.Comment(); }},
        {387, 15, [](const R& r) { return r.DataPhone(); }},
        {403, 15, [](const R& r) { return r.HomePhone(); }},
        {419, 5, [](const R& r) { return r.LastTime(); }},
        {425, 8, [](const R& r) { return r.LastDate(); }},
        {896, 8, [](const R& r) { return r.BirthDate(); }},
        {905, 8, [](const R& r) { return r.SubscriptionDate(); }},
        {917, 35, [](const R& r) { return r.ForwardTo(); }},
        {969, 15, [](const R& r) { return r.PasswordText(); }},
    });
    // The four personal fields fill 62..265: string[50] each.
    CheckStrs<R>({
        {62, 50, [](const R& r) { return r.PersonalText(0); }},
        {215, 50, [](const R& r) { return r.PersonalText(3); }},
    });
    // The combined areas are two-byte entries counted from 0, so entry 199 is at 487 + 199 * 2 =
    // 885. Testing the first and last entries pins both the start and the step. The two attribute
    // bytes at 434 and 435 are read whole here and bit by bit below.
    CheckNums<R>({
        {383, 4, [](const R& r) { return uint32_t(r.PasswordCrc()); }},
        {434, 1, [](const R& r) { return r.Attr1(); }},
        {435, 1, [](const R& r) { return r.Attr2(); }},
        {440, 4, [](const R& r) { return uint32_t(r.Credit()); }},
        {444, 4, [](const R& r) { return uint32_t(r.PendingCredit()); }},
        {448, 2, [](const R& r) { return r.MsgsPosted(); }},
        {450, 2, [](const R& r) { return r.Security(); }},
        {452, 4, [](const R& r) { return uint32_t(r.LastReadNumber()); }},
        {456, 4, [](const R& r) { return uint32_t(r.NoCalls()); }},
        {460, 4, [](const R& r) { return uint32_t(r.Uploads()); }},
        {464, 4, [](const R& r) { return uint32_t(r.Downloads()); }},
        {468, 4, [](const R& r) { return uint32_t(r.UploadsKb()); }},
        {472, 4, [](const R& r) { return uint32_t(r.DownloadsKb()); }},
        {476, 4, [](const R& r) { return uint32_t(r.TodayKb()); }},
        {480, 2, [](const R& r) { return r.MinutesToday(); }},
        {482, 2, [](const R& r) { return r.ScreenLength(); }},
        {485, 2, [](const R& r) { return r.GroupNumber(); }},
        {487, 2, [](const R& r) { return r.CombinedArea(0); }},
        {487 + 398, 2, [](const R& r) { return r.CombinedArea(199); }},
        {914, 1, [](const R& r) { return r.ScreenWidth(); }},
        {915, 1, [](const R& r) { return r.Language(); }},
        {916, 1, [](const R& r) { return r.DateFormat(); }},
        {953, 2, [](const R& r) { return r.MsgArea(); }},
        {955, 2, [](const R& r) { return r.FileArea(); }},
        {957, 1, [](const R& r) { return uint8_t(r.DefaultProtocol()); }},
        {958, 2, [](const R& r) { return r.FileGroup(); }},
        {966, 2, [](const R& r) { return r.MsgGroup(); }},
        {968, 1, [](const R& r) { return r.Attr3(); }},
    });
    // All sixteen bits of the two attribute bytes have an accessor, so a new flag would have to
    // find its place elsewhere.
    CheckBits<R>({
        {434, 0, [](const R& r) { return r.Deleted(); }},
        {434, 1, [](const R& r) { return r.ClearScreen(); }},
        {434, 2, [](const R& r) { return r.PagePausing(); }},
        {434, 3, [](const R& r) { return r.Ansi(); }},
        {434, 4, [](const R& r) { return r.NeverDelete(); }},
        {434, 5, [](const R& r) { return r.TransferPriority(); }},
        {434, 6, [](const R& r) { return r.FullScreenEditor(); }},
        {434, 7, [](const R& r) { return r.QuietMode(); }},
        {435, 0, [](const R& r) { return r.HotKeys(); }},
        {435, 1, [](const R& r) { return r.Avatar(); }},
        {435, 2, [](const R& r) { return r.FullScreenViewer(); }},
        {435, 3, [](const R& r) { return r.Hidden(); }},
        {435, 4, [](const R& r) { return r.PagePriority(); }},
        {435, 5, [](const R& r) { return r.NoEchomailScan(); }},
        {435, 6, [](const R& r) { return r.Guest(); }},
        {435, 7, [](const R& r) { return r.PostBilling(); }},
    });
    // Four different values make a swapped or shifted flag byte visible.
    R flags = With<R>(436, {1, 2, 4, 8});
    EXPECT_EQ(flags.Flags(), (std::array<uint8_t, 4>{1, 2, 4, 8}));
}

TEST(RecordLayouts, UserIndexAndLastRead) {
    // Both CRCs are cast to unsigned because the test values have the top bit set.
    CheckNums<UserIndexRecord>({
        {0, 4, [](const UserIndexRecord& r) { return uint32_t(r.NameCrc()); }},
        {4, 4, [](const UserIndexRecord& r) { return uint32_t(r.HandleCrc()); }},
    });
    // Boards are counted from 1, unlike the combined areas in the user record: board n is at (n -
    // 1) * 2, so board 200 is at 398.
    CheckNums<LastReadRecord>({
        {0, 2, [](const LastReadRecord& r) { return r.Board(1); }},
        {398, 2, [](const LastReadRecord& r) { return r.Board(200); }},
    });
}

TEST(RecordLayouts, MessageAreaAndExtension) {
    using R = MessageAreaRecord;
    // Each string runs up to a field in the number table: Name ends at 44 before Kind, Origin at
    // 142 before the AKA number, and JamPath at 205 before the first group.
    CheckStrs<R>({
        {4, 40, [](const R& r) { return r.Name(); }},
        {82, 60, [](const R& r) { return r.Origin(); }},
        {145, 60, [](const R& r) { return r.JamPath(); }},
    });
    // The four groups lie together here, two bytes each from 206, so Group(3) is at 206 + 3 * 2 =
    // 212. The file area record splits them.
    CheckNums<R>({
        {0, 2, [](const R& r) { return r.AreaNum(); }},
        {45, 1, [](const R& r) { return r.Kind(); }},
        {46, 1, [](const R& r) { return r.MsgType(); }},
        {47, 1, [](const R& r) { return r.Attributes(); }},
        {52, 2, [](const R& r) { return r.ReadLevel(); }},
        {62, 2, [](const R& r) { return r.WriteLevel(); }},
        {72, 2, [](const R& r) { return r.SysopLevel(); }},
        {143, 1, [](const R& r) { return r.AkaNumber(); }},
        {144, 1, [](const R& r) { return r.MinAge(); }},
        {206, 2, [](const R& r) { return r.Group(0); }},
        {212, 2, [](const R& r) { return r.Group(3); }},
        {215, 2, [](const R& r) { return r.NetmailReplyArea(); }},
    });
    // Bit 1 of the attribute byte has no row. AllGroups is bit 0 of a byte of its own, right after
    // the fourth group.
    CheckBits<R>({
        {47, 0, [](const R& r) { return r.EchoInfo(); }},
        {47, 2, [](const R& r) { return r.AttachesAllowed(); }},
        {47, 3, [](const R& r) { return r.AliasChoice(); }},
        {47, 4, [](const R& r) { return r.SoftCrNotBreak(); }},
        {47, 5, [](const R& r) { return r.WriteUnderHandle(); }},
        {47, 6, [](const R& r) { return r.OwnDelete(); }},
        {47, 7, [](const R& r) { return r.IsJam(); }},
        {214, 0, [](const R& r) { return r.AllGroups(); }},
    });
    // Read, write and sysop access share one ten-byte pattern: a two-byte level, four required
    // flag bytes, then four forbidden ones. Read has its level at 52 and its flags at 54 and 58;
    // write starts at 62 and sysop at 72.
    const struct { std::size_t off; std::function<FlagSet(const R&)> get; } sets[] = {
        {54, [](const R& r) { return r.ReadFlagsRequired(); }},
        {58, [](const R& r) { return r.ReadFlagsForbidden(); }},
        {64, [](const R& r) { return r.WriteFlagsRequired(); }},
        {68, [](const R& r) { return r.WriteFlagsForbidden(); }},
        {74, [](const R& r) { return r.SysopFlagsRequired(); }},
        {78, [](const R& r) { return r.SysopFlagsForbidden(); }},
    };
    for (const auto& s : sets) EXPECT_EQ(s.get(With<R>(s.off, {1, 2, 4, 8})), (FlagSet{1, 2, 4, 8})) << s.off;

    using X = MessageAreaExtRecord;
    // The area number takes four bytes here but two in the main record, so the two getters are not
    // interchangeable.
    CheckNums<X>({
        {0, 4, [](const X& r) { return uint32_t(r.AreaNum()); }},
        {134, 1, [](const X& r) { return r.NewsAccessLevel(); }},
    });
    // Length byte and 128 characters fill 4 to 132, so the newsgroup flag byte follows at 133.
    CheckStrs<X>({{4, 128, [](const X& r) { return r.NewsGroup(); }}});
    CheckBits<X>({{133, 0, [](const X& r) { return r.IsNewsGroup(); }}});
}

TEST(RecordLayouts, FileAreaExtensionAndGroup) {
    using R = FileAreaRecord;
    CheckStrs<R>({
        {4, 40, [](const R& r) { return r.Name(); }},
        {46, 40, [](const R& r) { return r.Path(); }},
        {91, 15, [](const R& r) { return r.Password(); }},
    });
    // Group(0) stands alone at 111 while the others start at 148, so the getter cannot use one
    // formula for all indexes: Group(3) is at 148 + 2 * 2 = 152. Rows for 0, 1 and 3 cover both
    // places.
    CheckNums<R>({
        {0, 2, [](const R& r) { return r.AreaNum(); }},
        {45, 1, [](const R& r) { return r.Attributes(); }},
        {109, 1, [](const R& r) { return r.MinAge(); }},
        {111, 2, [](const R& r) { return r.Group(0); }},
        {114, 2, [](const R& r) { return r.DefaultCost(); }},
        {116, 2, [](const R& r) { return r.UploadArea(); }},
        {118, 2, [](const R& r) { return r.UploadLevel(); }},
        {128, 2, [](const R& r) { return r.DownloadLevel(); }},
        {138, 2, [](const R& r) { return r.ListLevel(); }},
        {148, 2, [](const R& r) { return r.Group(1); }},
        {152, 2, [](const R& r) { return r.Group(3); }},
    });
    // Bit 1 of the attribute byte has no row here either, and nor has bit 7.
    CheckBits<R>({
        {45, 0, [](const R& r) { return r.NewFilesSearch(); }},
        {45, 2, [](const R& r) { return r.EditorDescriptions(); }},
        {45, 3, [](const R& r) { return r.CopyBeforeDownload(); }},
        {45, 4, [](const R& r) { return r.AllFree(); }},
        {45, 5, [](const R& r) { return r.TagByName(); }},
        {45, 6, [](const R& r) { return r.UploadPasswords(); }},
        {113, 0, [](const R& r) { return r.AllGroups(); }},
    });
    // The same ten-byte access pattern as in message areas, with levels at 118, 128 and 138 for
    // upload, download and listing. The flag sets start 2 and 6 bytes after each level.
    const struct { std::size_t off; std::function<FlagSet(const R&)> get; } sets[] = {
        {120, [](const R& r) { return r.UploadFlagsRequired(); }},
        {124, [](const R& r) { return r.UploadFlagsForbidden(); }},
        {130, [](const R& r) { return r.DownloadFlagsRequired(); }},
        {134, [](const R& r) { return r.DownloadFlagsForbidden(); }},
        {140, [](const R& r) { return r.ListFlagsRequired(); }},
        {144, [](const R& r) { return r.ListFlagsForbidden(); }},
    };
    for (const auto& s : sets) EXPECT_EQ(s.get(With<R>(s.off, {1, 2, 4, 8})), (FlagSet{1, 2, 4, 8})) << s.off;

    using X = FileAreaExtRecord;
    // The fields lie end to end: 255 + 251 = 506 and 506 + 36 = 542. The password has the longest
    // length a single byte can state, so its full and damaged length bytes are both 255.
    CheckStrs<X>({
        {255, 250, [](const X& r) { return r.FtpLocation(); }},
        {506, 35, [](const X& r) { return r.FtpLogin(); }},
        {542, 255, [](const X& r) { return r.FtpPassword(); }},
    });

    using G = GroupRecord;
    // The 40 character name between these two fills 2 to 42, which puts the level at 43 and the
    // two flag sets at 45 and 49.
    CheckNums<G>({
        {0, 2, [](const G& r) { return r.GroupNum(); }},
        {43, 2, [](const G& r) { return r.Level(); }},
    });
    CheckStrs<G>({{2, 40, [](const G& r) { return r.Name(); }}});
    EXPECT_EQ(With<G>(45, {1, 2, 4, 8}).FlagsRequired(), (FlagSet{1, 2, 4, 8}));
    EXPECT_EQ(With<G>(49, {1, 2, 4, 8}).FlagsForbidden(), (FlagSet{1, 2, 4, 8}));
}

TEST(RecordLayouts, NodeAndCallFiles) {
    using U = UseronRecord;
    // The strings are not adjacent: Line and Baud sit between Handle and City, and Status and
    // Attribute between City and StatusText.
    CheckStrs<U>({
        {0, 35, [](const U& r) { return r.Name(); }},
        {36, 35, [](const U& r) { return r.Handle(); }},
        {75, 25, [](const U& r) { return r.City(); }},
        {103, 10, [](const U& r) { return r.StatusText(); }},
    });
    // Baud starts at the odd offset 73, so these records cannot be read as a naturally aligned
    // struct.
    CheckNums<U>({
        {72, 1, [](const U& r) { return r.Line(); }},
        {73, 2, [](const U& r) { return r.Baud(); }},
        {101, 1, [](const U& r) { return r.Status(); }},
        {102, 1, [](const U& r) { return r.Attribute(); }},
        {204, 2, [](const U& r) { return r.NoCalls(); }},
        {206, 4, [](const U& r) { return uint32_t(r.NodeNumber()); }},
        {210, 4, [](const U& r) { return uint32_t(r.UpdateTime()); }},
    });
    // Hidden and NotHidden are separate bits, and neither getter looks at the other. Hidden stays
    // false when bit 6 is set without bit 0, and NotHidden stays false when bit 0 is set without
    // bit 6.
    CheckBits<U>({
        {102, 0, [](const U& r) { return r.Hidden(); }},
        {102, 1, [](const U& r) { return r.WantsChat(); }},
        {102, 3, [](const U& r) { return r.DoNotDisturb(); }},
        {102, 6, [](const U& r) { return r.NotHidden(); }},
    });

    using S = SysInfoRecord;
    CheckNums<S>({{0, 4, [](const S& r) { return uint32_t(r.TotalCalls()); }}});
    // LastCaller takes 36 bytes from 4, directly after the four-byte call counter, so LastHandle
    // starts at 40.
    CheckStrs<S>({
        {4, 35, [](const S& r) { return r.LastCaller(); }},
        {40, 35, [](const S& r) { return r.LastHandle(); }},
    });

    using L = LastCallRecord;
    // Line is a single byte at the very start, so no byte before it is probed; Baud follows City,
    // whose 26 bytes end at 98.
    CheckNums<L>({
        {0, 1, [](const L& r) { return r.Line(); }},
        {99, 2, [](const L& r) { return r.Baud(); }},
        {101, 4, [](const L& r) { return uint32_t(r.Times()); }},
    });
    // The two times take six bytes each, so LogOff is at 105 + 6 = 111 and the byte with the
    // hidden bit follows at 117.
    CheckStrs<L>({
        {1, 35, [](const L& r) { return r.Name(); }},
        {37, 35, [](const L& r) { return r.Handle(); }},
        {73, 25, [](const L& r) { return r.City(); }},
        {105, 5, [](const L& r) { return r.LogOn(); }},
        {111, 5, [](const L& r) { return r.LogOff(); }},
    });
    CheckBits<L>({{117, 0, [](const L& r) { return r.Hidden(); }}});

    using T = TimeLogRecord;
    CheckStrs<T>({{0, 8, [](const T& r) { return r.StartDate(); }}});
    // Hours run from 0 to 23 in two-byte counters after the nine-byte date: hour 23 is at 9 + 23 *
    // 2 = 55.
    CheckNums<T>({
        {9, 2, [](const T& r) { return r.BusyPerHour(0); }},
        {55, 2, [](const T& r) { return r.BusyPerHour(23); }},
    });
}

TEST(RecordLayouts, Exitinfo) {
    using E = ExitinfoRecord;
    // Whole records are embedded here: system info at 2, the time log at 170 and the user at 241.
    // Their rows add the inner offset to that start, so the user's security at 450 is at 691. Yes
    // or no getters are turned into 0xA5 or 0 to fit CheckNums, which means any byte other than 0
    // has to count as true.
    CheckNums<E>({
        {0, 2, [](const E& r) { return r.BaudRate(); }},
        {2, 4, [](const E& r) { return uint32_t(r.SysInfo().TotalCalls()); }},
        {170 + 9, 2, [](const E& r) { return r.TimeLog().BusyPerHour(0); }},
        {241 + 450, 2, [](const E& r) { return r.User().Security(); }},
        {241 + 966, 2, [](const E& r) { return r.User().MsgGroup(); }},
        {1276, 1, [](const E& r) { return r.NetmailWritten() ? 0xA5u : 0u; }},
        {1277, 1, [](const E& r) { return r.EchomailWritten() ? 0xA5u : 0u; }},
        {1293, 2, [](const E& r) { return r.MinutesLeft(); }},
        {1299, 2, [](const E& r) { return uint16_t(r.UserNumber()); }},
        {1303, 2, [](const E& r) { return r.PagesThisCall(); }},
        {1317, 1, [](const E& r) { return r.WantsChat() ? 0xA5u : 0u; }},
        {1971, 1, [](const E& r) { return r.ErrorCorrecting() ? 0xA5u : 0u; }},
    });
    // The user name has the embedded record's own offset, 241 + 0. Reading it through User() shows
    // that strings as well as numbers come from the right start.
    CheckStrs<E>({
        {241, 35, [](const E& r) { return r.User().Name(); }},
        {1258, 5, [](const E& r) { return r.EventTime(); }},
        {1278, 5, [](const E& r) { return r.LogonTime(); }},
        {1307, 5, [](const E& r) { return r.WriteTime(); }},
    });
}

TEST(RecordLayouts, ProtocolAndLanguage) {
    using P = ProtocolRecord;
    // From LogFile on, the strings follow each other without gaps: five steps of 81 bytes lead
    // from 101 to 506, and the keywords are 21 bytes apart.
    CheckStrs<P>({
        {0, 15, [](const P& r) { return r.Name(); }},
        {20, 80, [](const P& r) { return r.LogFile(); }},
        {101, 80, [](const P& r) { return r.ControlFile(); }},
        {182, 80, [](const P& r) { return r.DownloadCmd(); }},
        {263, 80, [](const P& r) { return r.DownloadCtlLine(); }},
        {344, 80, [](const P& r) { return r.UploadCmd(); }},
        {425, 80, [](const P& r) { return r.UploadCtlLine(); }},
        {506, 20, [](const P& r) { return r.UploadKeyword(); }},
        {527, 20, [](const P& r) { return r.DownloadKeyword(); }},
    });
    // Key is cast to an unsigned byte first, because a plain char may be signed and 0xA5 would
    // then widen to 0xFFFFFFA5.
    CheckNums<P>({
        {16, 1, [](const P& r) { return uint8_t(r.Key()); }},
        {18, 1, [](const P& r) { return r.Option18(); }},
        {19, 1, [](const P& r) { return r.Availability(); }},
        {549, 1, [](const P& r) { return r.FileNameWord(); }},
    });
    // Checked on its own with the value 1, so only that value is shown to count as true.
    EXPECT_TRUE(With<P>(17, {1}).ControlHeader());

    using L = LanguageRecord;
    // The directories are counted from 0 and are 61 bytes apart: Dir(2) is at 83 + 2 * 61 = 205
    // and ends at 265, just before the security level.
    CheckStrs<L>({
        {0, 20, [](const L& r) { return r.Name(); }},
        {21, 61, [](const L& r) { return r.DefinitionFile(); }},
        {83, 60, [](const L& r) { return r.Dir(0); }},
        {144, 60, [](const L& r) { return r.Dir(1); }},
        {205, 60, [](const L& r) { return r.Dir(2); }},
    });
    CheckNums<L>({{266, 2, [](const L& r) { return r.Security(); }}});
    // The required flags follow the two-byte level directly and the forbidden ones come four bytes
    // later, the same order as in the area and group records.
    EXPECT_EQ(With<L>(268, {1, 2, 4, 8}).FlagsRequired(), (FlagSet{1, 2, 4, 8}));
    EXPECT_EQ(With<L>(272, {1, 2, 4, 8}).FlagsForbidden(), (FlagSet{1, 2, 4, 8}));
}

}  // namespace
}  // namespace orv
