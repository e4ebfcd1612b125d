// The news server's own files: character maps, the group index and the
// group statistics with their report.
#include <gtest/gtest.h>

#include <fstream>
#include <thread>

#include "newsserver/charmaps.h"
#include "newsserver/groupindex.h"
#include "newsserver/groupstats.h"
#include "testsupport/bytes.h"
#include "testsupport/fakeclock.h"
#include "testsupport/tempdir.h"

namespace orv {
namespace {

// Checks each store through its public calls and the raw bytes of its file. For the character maps
// and the group index the input is built by hand: MapFile puts records behind a zeroed header, and
// ExtRecord lays out one 287-byte area record. The statistics tests go the other way, letting
// GroupStats write the file and then reading sizes, strings and counters out of it. Every test
// that touches files works in a temporary directory of its own, so no state passes from one to the
// next.
std::vector<uint8_t> MapFile(std::vector<CharsetMapRecord> recs) {
    std::vector<uint8_t> out(kCharsetMapHeaderSize, 0);
    for (auto& r : recs) out.insert(out.end(), r.raw.begin(), r.raw.end());
    return out;
}

TEST(CharMaps, PairsAndExactNames) {
    test::TempDir dir;
    CharsetMapRecord lower, ibm;
    lower.SetSourceName("ibmpc");
    lower.SetTargetName("LATIN-1");
    // This record comes first and differs from the wanted one only in the case of its name. A
    // lookup that ignored case would stop here and fill the result with L.
    for (int c = 128; c < 256; ++c) lower.SetPair(c, 0, 'L');
    ibm.SetSourceName("IBMPC");
    ibm.SetTargetName("LATIN-1");
    ibm.SetPair(0x81, 0, 0xFC);
    ibm.SetPair(0x84, 0x61, 0x65);
    ibm.SetPair(0x85, 5, 7);
    ibm.SetPair(0x86, 1, 0x84);
    test::WriteFileBytes(dir / "WRITMAPS.DAT", MapFile({lower, ibm}));

    CharsetMap m;
    ASSERT_TRUE(LoadCharsetMap(dir / "WRITMAPS.DAT", m, "IBMPC", "LATIN-1"));
    std::string t = "a\x81\x84\x85\x86\x87z";
    ApplyCharsetMap(m, t);
    // 0x81 gives one byte, 0x84 gives two, 0x85 with its pair (5, 7) and the unset 0x87 give none,
    // and 0x86 gives 0x84, which is not mapped a second time. The literal is split because the a
    // and e after \xFC would be read as further hex digits.
    EXPECT_EQ(t, "a\xFC" "ae\x84z");
    EXPECT_FALSE(LoadCharsetMap(dir / "WRITMAPS.DAT", m, "CP850", "LATIN-1"));
    EXPECT_FALSE(LoadCharsetMap(dir / "NOPE.DAT", m, "IBMPC", "LATIN-1"));

    std::string longText(300, '\x84');
    // The two failed loads above were handed the same m, so it is loaded again before use.
    ASSERT_TRUE(LoadCharsetMap(dir / "WRITMAPS.DAT", m, "IBMPC", "LATIN-1"));
    std::string cut = longText;
    ApplyCharsetMap(m, cut);
    // 300 bytes that each become two would make 600. The short form stops at 255, in the middle of
    // a pair, while the long form returns all 600.
    EXPECT_EQ(cut.size(), 255u);
    ApplyCharsetMapLong(m, longText);
    EXPECT_EQ(longText.size(), 600u);
}

TEST(CharMaps, CacheFollowsTheFile) {
    test::TempDir dir;
    CharMaps maps(dir.path());
    std::string t = "\x81";
    EXPECT_FALSE(maps.MapToLatin1("IBMPC", t));
    EXPECT_EQ(t, "\x81");  // no map: bytes unchanged

    CharsetMapRecord r;
    r.SetSourceName("IBMPC");
    r.SetTargetName("LATIN-1");
    r.SetPair(0x81, 0, 0xFC);
    test::WriteFileBytes(dir / "WRITMAPS.DAT", MapFile({r}));
    maps.Revalidate();
    EXPECT_TRUE(maps.MapToLatin1("IBMPC", t));
    EXPECT_EQ(t, "\xFC");

    r.SetPair(0x81, 0, 'u');
    // Writing the record twice makes the file longer as well as different, so the change shows in
    // its size even if both writes get the same timestamp.
    test::WriteFileBytes(dir / "WRITMAPS.DAT", MapFile({r, r}));
    maps.Revalidate();
    t = "\x81";
    EXPECT_TRUE(maps.MapToLatin1("IBMPC", t));
    EXPECT_EQ(t, "u");
}

// The area goes in low byte first and only its lower 16 bits are stored. The name has a length
// byte at 4 and its text from 5, so more than 128 characters would run into the news flag at 133.
std::vector<uint8_t> ExtRecord(int32_t area, const std::string& group, bool news, uint8_t level) {
    std::vector<uint8_t> r(287, 0);
    r[0] = uint8_t(area);
    r[1] = uint8_t(area >> 8);
    r[4] = uint8_t(group.size());
    std::copy(group.begin(), group.end(), r.begin() + 5);
    r[133] = news ? 1 : 0;
    r[134] = level;
    return r;
}

TEST(GroupIndex, BuildAndFind) {
    test::TempDir dir;
    std::vector<uint8_t> orv;
    for (auto& rec : {ExtRecord(1, "Demo.General", true, 1), ExtRecord(2, "hidden.group", false, 1),
                      ExtRecord(3, "", true, 0), ExtRecord(4, "demo.general", true, 3)})
        orv.insert(orv.end(), rec.begin(), rec.end());
    test::WriteFileBytes(dir / "messages.orv", orv);

    GroupIndex idx(dir / "NWSGROUP.IDX");
    EXPECT_EQ(idx.FindGroupArea("demo.general"), -1);  // no index yet
    std::string err;
    ASSERT_TRUE(idx.Build((dir / "messages.orv").string(), err)) << err;
    auto bytes = test::ReadFileBytes(dir / "NWSGROUP.IDX");
    // 27 bytes are three entries of 9: the key in bytes 0 to 3, the area from byte 4 and the
    // access level in byte 8. Area 2 has no news flag and gets no entry, so byte 17 (9 + 8) is the
    // level of area 3.
    ASSERT_EQ(bytes.size(), 27u);
    EXPECT_EQ(bytes[4], 1);
    EXPECT_EQ(bytes[8], 1);
    EXPECT_EQ(bytes[17], 0);  // the empty name is indexed too
    // The key is stored low byte first and is the same for any case of the name. The top byte is
    // widened before the shift so that it can't reach the sign bit of an int.
    EXPECT_EQ(GroupNameKey("DEMO.GENERAL"), uint32_t(bytes[0] | bytes[1] << 8 | bytes[2] << 16 | uint32_t(bytes[3]) << 24));
    EXPECT_EQ(idx.FindGroupArea("DEMO.general"), 1);  // first of two equal keys
    EXPECT_EQ(idx.FindGroupArea("hidden.group"), -1);
    EXPECT_EQ(idx.FindGroupArea(""), 3);

    EXPECT_FALSE(idx.Build((dir / "missing.orv").string(), err));
    EXPECT_EQ(err, "Unable to open " + (dir / "missing.orv").string());
    EXPECT_EQ(idx.FindGroupArea("demo.general"), 1);  // the old index stays
    size_t files = 0;
    // The two files are messages.orv and the index itself.
    for (auto& e : std::filesystem::directory_iterator(dir.path())) { (void)e; ++files; }
    EXPECT_EQ(files, 2u);  // no temporary left behind
}

TEST(GroupStats, CountsRecordZeroAndReport) {
    test::TempDir dir;
    testsupport::FakeClock clock;
    clock.SetLocal(2025, 3, 4, 12, 30, 5);
    GroupStats st(dir / "NWSGROUP.STA");
    EXPECT_EQ(st.ReadGroupStats("a.b").read, 0);
    st.AddGroupStat("a.b", GroupCounter::Read);
    auto bytes = test::ReadFileBytes(dir / "NWSGROUP.STA");
    // Two records of 288 bytes: record 0 with the start time and date, then the one for a.b. Both
    // strings have their length in front, at bytes 0 and 113.
    ASSERT_EQ(bytes.size(), 576u);
    EXPECT_EQ(std::string(bytes.begin() + 1, bytes.begin() + 1 + bytes[0]), "12:30");
    EXPECT_EQ(std::string(bytes.begin() + 114, bytes.begin() + 114 + bytes[113]), "03-04-2025");
    // Spaces around the name and its case don't matter, so this counts in the record of a.b. Only
    // c.d adds another: 3 * 288 = 864.
    st.AddGroupStat(" A.B ", GroupCounter::Read);
    st.AddGroupStat("a.B", GroupCounter::Deny);
    st.AddGroupStat("c.d", GroupCounter::Write);
    EXPECT_EQ(test::ReadFileBytes(dir / "NWSGROUP.STA").size(), 864u);
    auto c = st.ReadGroupStats("A.b");
    EXPECT_EQ(c.read, 2);
    EXPECT_EQ(c.deny, 1);
    EXPECT_EQ(c.write, 0);
    // A group named like record 0's time is a group of its own.
    st.AddGroupStat("12:30", GroupCounter::Read);
    // The first call creates the record and the second has to find that one again, not record 0,
    // whose first field holds the same text.
    st.AddGroupStat("12:30", GroupCounter::Read);
    EXPECT_EQ(st.ReadGroupStats("12:30").read, 2);

    ASSERT_TRUE(WriteGroupStatistics(dir.path()));
    auto rep = test::ReadFileBytes(dir / "NWSSTATS.TXT");
    std::string text(rep.begin(), rep.end());
    EXPECT_NE(text.find("Orvane QUELLAN Statistics file.\r\n\r\n\r\nStart date: 03-04-2025 12:30\r\nEnd date  : 03-04-2025 12:30\r\n\r\n\r\n"), std::string::npos);
    EXPECT_NE(text.find("Group name" + std::string(40, ' ') + "Read#  Write  Deny#\r\n" + std::string(79, '-')), std::string::npos);
    EXPECT_NE(text.find(StatsReportRow("a.b", "2", "0", "1")), std::string::npos);
    // Reads are 2 for a.b and 2 for 12:30, the one write is from c.d and the one refusal from a.b.
    EXPECT_NE(text.find(StatsReportRow("Totals", "4", "1", "1")), std::string::npos);
    // The read column starts at 50, after "Group name" and 40 spaces. It keeps the first five
    // digits and two blanks, so a longer number loses its last digits.
    EXPECT_EQ(StatsReportRow("g", "1234567", "1", "1").substr(50, 7), "12345  ");

    // A name longer than the 100 characters the file keeps still finds its record.
    std::string longName = "long." + std::string(115, 'x');
    auto before = test::ReadFileBytes(dir / "NWSGROUP.STA").size();
    st.AddGroupStat(longName, GroupCounter::Read);
    st.AddGroupStat(longName, GroupCounter::Read);
    // The name has 120 characters. Two counts add one record only if the second call finds the
    // shortened name.
    EXPECT_EQ(test::ReadFileBytes(dir / "NWSGROUP.STA").size(), before + 288u);
    EXPECT_EQ(st.ReadGroupStats(longName).read, 2);
}

TEST(GroupStats, NoFileNoReport) {
    test::TempDir dir;
    EXPECT_FALSE(WriteGroupStatistics(dir.path()));
    EXPECT_FALSE(std::filesystem::exists(dir / "NWSSTATS.TXT"));
}

TEST(GroupStats, ConcurrentCountsAreNotLost) {
    test::TempDir dir;
    GroupStats st(dir / "NWSGROUP.STA");
    std::vector<std::thread> ts;
    // Four threads count for each name, 50 times each, which makes 200. The lambda copies t
    // because the loop goes on changing it.
    for (int t = 0; t < 8; ++t)
        ts.emplace_back([&st, t] {
            for (int i = 0; i < 50; ++i) st.AddGroupStat(t % 2 ? "odd" : "even", GroupCounter::Read);
        });
    for (auto& t : ts) t.join();
    EXPECT_EQ(st.ReadGroupStats("odd").read, 200);
    EXPECT_EQ(st.ReadGroupStats("even").read, 200);
    // The file itself holds every count once the counting calls returned
    // (another process's report reads it), whichever thread wrote them.
    auto bytes = test::ReadFileBytes(dir / "NWSGROUP.STA");
    ASSERT_EQ(bytes.size(), 3u * 288u);
    // Record 0 is no group. Which name got record 1 depends on the threads, so both are held to
    // the same number.
    for (std::size_t i = 1; i < 3; ++i) {
        GroupStatRecord r;
        std::copy(bytes.begin() + long(i * 288), bytes.begin() + long((i + 1) * 288), r.data());
        EXPECT_EQ(r.ReadCount(), 200) << r.Name();
    }
}

}  // namespace
}  // namespace orv
