/*
 * Pins down the free helper functions with fixed tables of inputs and results, and settles the
 * arithmetic ones against outside references. The checksum and calendar tests build a Python
 * program as text, run it through a shell pipe and compare its printed output with lines formed
 * from the C++ results, so they need python3 on the path. The calendar is also walked day by day
 * against std::chrono. The tests share no state, so they can run in any order.
 */
#include "comm/commsupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

using namespace orv;

// A code raised by 10000 gives the same text as the plain one: 12923 reads like 2923. An unknown
// code is printed as it was passed, so 14711 stays 14711 and is not reduced to 4711.
TEST(StatusText, CodesWarningsAndUnknown) {
  const struct {
    int32_t code;
    const char* text;
  } cases[] = {
      {0, "Ok"},
      {10000, "Ok"},
      {2, "File not found"},
      {102, "File not Assigned"},
      {2923, "Timed out waiting for data"},
      {12923, "Timed out waiting for data"},
      {2950, "Unable to open communications port"},
      {18911, "Function not supported by device-layer"},
      {9918, "ASCII receive - Press <ESC> to end"},
      {9925, "Zmodem - got CrcE DataSubpacket"},
      {9966, "Not a ZIP file"},
      {4711, "Unknown error code 4711"},
      {14711, "Unknown error code 14711"},
      {-5, "Unknown error code -5"},
  };
  for (const auto& c : cases) EXPECT_EQ(StatusText(c.code), c.text) << c.code;
}

namespace {

// The register starts with all bits set and is complemented at the end, as zlib does it;
// UpdateCrc32 itself does neither, so a caller must.
uint32_t Crc32Of(const std::vector<uint8_t>& data) {
  uint32_t crc = 0xFFFFFFFFu;
  for (uint8_t b : data) crc = UpdateCrc32(b, crc);
  return ~crc;
}

// The two zero bytes at the end push the last two data bytes through the register. Without them
// the result would not match binascii.crc_hqx. The cast drops the bits above 16, which UpdateCrc16
// leaves in place.
uint16_t Crc16Of(const std::vector<uint8_t>& data) {
  int32_t crc = 0;
  for (uint8_t b : data) crc = UpdateCrc16(b, crc);
  crc = UpdateCrc16(0, crc);
  crc = UpdateCrc16(0, crc);
  return uint16_t(crc);
}

std::string Hex(const std::vector<uint8_t>& data) {
  std::string s;
  // Two hex digits and the terminator.
  char buf[3];
  for (uint8_t b : data) {
    std::snprintf(buf, sizeof buf, "%02x", b);
    s += buf;
  }
  return s;
}

// The program stands between single quotes for the shell, so its text must not contain one; double
// quotes and newlines pass unchanged. The exit status is not looked at: a Python that is missing
// or fails shows up as output that does not match.
std::string RunPython(const std::string& program) {
  std::string cmd = "python3 -c '" + program + "'";
  FILE* p = popen(cmd.c_str(), "r");
  if (!p) return {};
  std::string out;
  char buf[256];
  while (size_t n = fread(buf, 1, sizeof buf, p)) out.append(buf, n);
  pclose(p);
  return out;
}

}  // namespace

TEST(CheckSums, KnownValuesAndTables) {
  std::vector<uint8_t> digits{'1', '2', '3', '4', '5', '6', '7', '8', '9'};
  EXPECT_EQ(Crc32Of(digits), 0xCBF43926u);
  EXPECT_EQ(Crc16Of(digits), 0x31C3);
  EXPECT_EQ(Crc16Table()[1], 0x1021u);
  // The sum is not cut to a byte.
  EXPECT_EQ(UpdateChecksum(200, 100), 300);
  // Kept in 32 bits: the high bits carry on, the low 16 are the CRC.
  EXPECT_EQ(UpdateCrc16(0, 0x12345678) & 0xFFFF, (0x5678 << 8 ^ Crc16Table()[0x56]) & 0xFFFF);
}

// zlib and binascii are the oracles over random blocks of every length class.
TEST(CheckSums, AgreeWithZlibAndBinascii) {
  // The fixed seed gives the same blocks on each run, so a mismatch can be repeated.
  std::mt19937 rng(7);
  // The blocks are gathered into one program, so Python starts once for the seven lengths.
  std::string program = "import zlib,binascii\n";
  std::string expected;
  for (int len : {1, 2, 3, 17, 128, 1000, 4096}) {
    std::vector<uint8_t> data(static_cast<size_t>(len));
    for (auto& b : data) b = uint8_t(rng());
    program += "d=bytes.fromhex(\"" + Hex(data) + "\")\n";
    program += "print(\"%08x %04x\" % (zlib.crc32(d), binascii.crc_hqx(d, 0)))\n";
    char line[32];
    std::snprintf(line, sizeof line, "%08x %04x\n", Crc32Of(data), Crc16Of(data));
    expected += line;
  }
  EXPECT_EQ(RunPython(program), expected);
}

// Day 0 is 1 January 1900, so 28 February is 31 + 27 = 58, and 1 March is 59 because 1900 has no
// leap day. Year 0 counts as 1900, which is why its February has 28 days. The range ends with
// 2078.
TEST(Calendar, EdgeCases) {
  EXPECT_EQ(DMYtoDate(1, 1, 1900), 0);
  EXPECT_EQ(DMYtoDate(28, 2, 1900), 58);
  EXPECT_EQ(DMYtoDate(1, 3, 1900), 59);
  EXPECT_EQ(DMYtoDate(1, 1, 0), 0);
  EXPECT_EQ(DMYtoDate(29, 2, 1900), kInvalidDate);
  EXPECT_EQ(DMYtoDate(1, 1, 2079), kInvalidDate);
  EXPECT_EQ(DMYtoDate(0, 1, 2000), kInvalidDate);
  EXPECT_EQ(DMYtoDate(1, 13, 2000), kInvalidDate);
  EXPECT_EQ(DaysInMonth(2, 0), 28);
  EXPECT_EQ(DaysInMonth(2, 2000), 29);
  EXPECT_EQ(DaysInMonth(13, 2000), 0);
  int32_t d, m, y;
  DateToDMY(kInvalidDate, d, m, y);
  EXPECT_EQ(d + m + y, 0);

  int32_t days, secs;
  // Two days less 50 seconds is one day and 86400 - 50 = 86350 seconds. The order of the two
  // moments does not change the result.
  DateTimeDiff({10, 100}, {12, 50}, days, secs);
  EXPECT_EQ(days, 1);
  EXPECT_EQ(secs, 86350);
  DateTimeDiff({12, 50}, {10, 100}, days, secs);
  EXPECT_EQ(days, 1);
  EXPECT_EQ(secs, 86350);

  DateTimeRecord out;
  // Seconds carry into the day both ways: 100 - 200 = -100 borrows a day and leaves 86300, while
  // 86000 + 1000 = 87000 gives one day more and 600 seconds.
  IncDateTime({10, 100}, out, 0, -200);
  EXPECT_EQ(out, (DateTimeRecord{9, 86300}));
  IncDateTime({10, 86000}, out, 1, 1000);
  EXPECT_EQ(out, (DateTimeRecord{12, 600}));
  IncDateTime({10, 100}, out, 0, -2 * 86400 - 50);
  EXPECT_EQ(out, (DateTimeRecord{8, 50}));

  // Hours past midnight wrap: 25 hours are 90000 seconds, less 86400.
  EXPECT_EQ(HMStoTime(25, 0, 0), 3600);
  uint8_t h, mi, s;
  TimeToHMS(3723, h, mi, s);
  EXPECT_EQ(h * 10000 + mi * 100 + s, 10203);
  TimeToHMS(-1, h, mi, s);
  EXPECT_EQ(h + mi + s, 0);
}

// Every valid date round-trips and counts the days as the civil calendar
// does (std::chrono here; Python's datetime agrees, checked on a sample).
TEST(Calendar, EveryDateRoundTripsAndMatchesCivilDays) {
  using namespace std::chrono;
  const sys_days epoch = year{1900} / January / 1;
  int checked = 0;
  for (int yr = 1900; yr <= 2078; ++yr)
    for (int mo = 1; mo <= 12; ++mo)
      for (int dy = 1; dy <= DaysInMonth(mo, yr); ++dy) {
        int32_t date = DMYtoDate(dy, mo, yr);
        sys_days civil = year{yr} / month{unsigned(mo)} / day{unsigned(dy)};
        ASSERT_EQ(date, (civil - epoch).count()) << dy << "." << mo << "." << yr;
        int32_t d, m, y;
        DateToDMY(date, d, m, y);
        // Packing the parts into one number compares them at once: 29 February 2000 becomes
        // 29022000.
        ASSERT_EQ(d * 1000000 + m * 10000 + y, dy * 1000000 + mo * 10000 + yr);
        ++checked;
      }
  // The loops take their bounds from DaysInMonth, so a month it made too short would just skip
  // dates; the total catches that.
  EXPECT_EQ(checked, (sys_days(year{2079} / January / 1) - epoch).count());
  std::string out = RunPython(
      "import datetime\n"
      "b=datetime.date(1900,1,1)\n"
      "print(*[(datetime.date(*t)-b).days for t in [(1900,3,1),(2000,2,29),(2026,12,26),(2078,12,31)]])");
  EXPECT_EQ(out, std::to_string(DMYtoDate(1, 3, 1900)) + " " + std::to_string(DMYtoDate(29, 2, 2000)) +
                     " " + std::to_string(DMYtoDate(26, 12, 2026)) + " " +
                     std::to_string(DMYtoDate(31, 12, 2078)) + "\n");
}

// A backslash, a slash and a colon each end the path. The separator before the file is dropped
// unless it is the root's, and the colon stays, so "C:\\" is kept whole. Dots are not resolved.
TEST(NameHelpers, PathsAndCase) {
  const struct {
    const char* in;
    const char* path;
    const char* file;
  } cases[] = {
      {"C:\\", "C:\\", ""},
      {"C:\\DIR\\FILE", "C:\\DIR", "FILE"},
      {"FILE", "", "FILE"},
      {"C:FILE", "C:", "FILE"},
      {"\\FILE", "\\", "FILE"},
      {"/home/bbs/up/x.zip", "/home/bbs/up", "x.zip"},
      {"dir/../evil", "dir/..", "evil"},
      {"A:\\B/C", "A:\\B", "C"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(JustPathName(c.in), c.path) << c.in;
    EXPECT_EQ(JustFileName(c.in), c.file) << c.in;
  }
  EXPECT_EQ(JustFileName(std::string(100, 'x')).size(), 64u);
  // A bare drive gets no backslash, as that would turn its current directory into its root. An
  // empty path stays empty for the same reason.
  EXPECT_EQ(AddBackSlashIfNeeded("C:"), "C:");
  EXPECT_EQ(AddBackSlashIfNeeded("DIR"), "DIR\\");
  EXPECT_EQ(AddBackSlashIfNeeded(""), "");
  // Just a to z change; bytes above 127 and the brace right after z are left alone.
  EXPECT_EQ(StUpcase("abz\x84\xe4{}"), "ABZ\x84\xe4{}");
  EXPECT_TRUE(FlagIsSet(0xA077, 0x0002));
  EXPECT_FALSE(FlagIsSet(0xA077, 0x1000));

  void* p = nullptr;
  ASSERT_TRUE(GetMemCheck(p, 100));
  FreeMemCheck(p, 100);
  EXPECT_EQ(p, nullptr);
  FreeMemCheck(p, 100);  // nothing to release
}
