/*
 * Mostly stateless helpers: each call works on its arguments, and the only data kept are constant
 * lookup tables. Status texts come from a linear search over a code table, and the check-sum steps
 * take the running value and return the next one, so the caller holds the state. The calendar
 * turns dates into day numbers by counting years from March, which puts the leap day at the end of
 * a year, and the time routines carry or borrow whole days of 86400 seconds. The path helpers scan
 * backwards for the last separator, and the allocation pair wraps malloc and free, so its blocks
 * must not be mixed with new and delete.
 */
#include "comm/commsupport.h"

#include <cstdlib>
#include <new>
#include <utility>

#include "core/crc.h"

namespace orv {

namespace {

struct CodeText {
  int32_t code;
  const char* text;
};

// Entries are grouped by subject and not sorted by number (9940 follows 9993), so the search has
// to be linear. Codes must stay below 10000, because StatusText reduces the code before comparing
// and a larger entry would never match.
constexpr CodeText kTexts[] = {
    // File and device errors.
    {2, "File not found"},
    {3, "Path not found"},
    {4, "Too many open files"},
    {5, "File access denied"},
    {6, "Invalid file handle"},
    {8, "Insufficient memory"},
    {15, "Invalid drive"},
    {18, "No more files"},
    {100, "Attempt to read beyond end of file"},
    {101, "Disk is full"},
    {102, "File not Assigned"},
    {103, "File not open"},
    {104, "File not open for input"},
    {105, "File not open for output"},
    {106, "Invalid format for packed window"},
    {150, "Disk is write-protected"},
    {151, "Unknown disk unit"},
    {152, "Drive is not ready"},
    {153, "Unknown command"},
    {154, "Data error"},
    {155, "Bad request structure length"},
    {156, "Seek error"},
    {157, "Unknown media type"},
    {158, "Disk sector not found"},
    {159, "Printer is out of paper"},
    {160, "Device write error"},
    {161, "Device read error"},
    {162, "General failure"},
    // Port layer.
    {2900, "Cannot open port, no slots available"},
    {2901, "UART receiver overrun"},
    {2902, "UART receiver parity error"},
    {2903, "UART receiver framing error"},
    {2910, "Int14 transmit failed"},
    {2911, "Int14 receive failed"},
    {2920, "Block shorter than requested"},
    {2921, "No room for new char in buffer"},
    {2922, "No characters to get"},
    {2923, "Timed out waiting for data"},
    {2924, "String shorter than requested"},
    {2925, "String longer than 255"},
    {2926, "User aborted while waiting"},
    {2930, "No room in table to add new entry"},
    {2931, "Modem - no command registered"},
    {2940, "Failed to open or write to the event file"},
    {2941, "Failed to open or write to the trace file"},
    {2950, "Unable to open communications port"},
    // Device layer.
    {8900, "Out-of-range port number"},
    {8901, "General out-of-range error"},
    {8902, "Port not open"},
    {8903, "Bad baud rate for this device"},
    {8904, "General programming error"},
    {8905, "No device layer installed"},
    {8906, "No UART at this address"},
    {8907, "Bad parity option for this device"},
    {8910, "Operation only allowed on buffered ports"},
    {8911, "Function not supported by device-layer"},
    // Data base.
    {9701, "Key string too long"},
    {9703, "Data string too long"},
    {9704, "No fields defined"},
    {9705, "No index defined"},
    {9706, "Record already exists"},
    {9707, "Record not found"},
    {9708, "Group not found"},
    {9709, "Maximum number of records reached"},
    {9710, "No records in database"},
    {9711, "PrepareIniDatabase not called"},
    // Fax.
    {9800, "Call is VOICE"},
    {9801, "Call is DATA"},
    {9802, "Called modem is busy"},
    {9803, "Could not find font file"},
    {9804, "CASMGR TSR not installed"},
    {9805, "Unexpected response in init"},
    {9806, "Failed to train with remote modem"},
    {9807, "Error during session"},
    // Transfer protocols.
    {9900, "Xmodem init failed"},
    {9901, "Xmodem init was canceled on request"},
    {9902, "Cancel requested"},
    {9903, "Duplicate block received"},
    {9904, "Wrong block number received"},
    {9905, "Directory not found in protocol transmit"},
    {9906, "No matching files in protocol transmit"},
    {9907, "Long packet received during protocol"},
    {9908, "End of transmitted file"},
    {9909, "Protocol handshake in progress"},
    {9910, "Incoming file was renamed"},
    {9911, "Incoming file already exists"},
    {9912, "Header has bad file size"},
    {9913, "Header has bad date/time"},
    {9914, "Unexpected char during protocol"},
    {9915, "Incorrect CRC or checksum received"},
    {9916, "No search mask specified for transmit"},
    {9917, "No filename specified"},
    {9918, "ASCII receive - Press <ESC> to end"},
    {9919, "Received file rejected"},
    {9920, "Too many errors received during protocol"},
    {9921, "No end of list marker found in file list"},
    {9925, "Zmodem - got CrcE DataSubpacket"},
    {9926, "Zmodem - got CrcW DataSubpacket"},
    {9927, "Zmodem - got CrcQ DataSubpacket"},
    {9928, "Zmodem - got CrcG DataSubpacket"},
    {9929, "Zmodem - got garbage from remote"},
    {9930, "Zmodem - skip file"},
    {9931, "Zmodem - bad file position"},
    {9932, "Zmodem - specified file does not exist"},
    {9933, "Zmodem - not allowed to overwrite file"},
    {9934, "Zmodem - never got proper handshake"},
    {9935, "Zmodem - no files to receive"},
    {9950, "Modem returned error (or other misc errors)"},
    {9985, "Resyncing with host"},
    {9986, "Host busy, waiting"},
    {9987, "Unexpected break in connection"},
    {9988, "Host cancelled transfer"},
    {9989, "Attempting resume"},
    {9990, "Host verifying resume request"},
    {9991, "Resuming partial transfer"},
    {9992, "Host refused resume request"},
    {9993, "Unknown packet type received"},
    // Modem responses.
    {9940, "Unexpected data in modem result"},
    {9941, "Modem response - CONNECT"},
    {9942, "Modem response - RING"},
    {9943, "Modem response - NO CARRIER"},
    {9944, "Modem response - NO DIALTONE"},
    {9945, "Modem response - BUSY"},
    {9947, "Modem response - NO ANSWER"},
    {9948, "Modem response - RINGING"},
    {9949, "Modem response - VOICE"},
    // Archives.
    {9960, "Unknown compression method"},
    {9961, "Cannot extract, file is encrypted"},
    {9962, "Bad CRC, file is probably corrupted"},
    {9963, "Unable to create output file"},
    {9964, "Bad archive file format"},
    {9965, "Not an LZH file"},
    {9966, "Not a ZIP file"},
};

std::array<uint32_t, 256> MakeCrc16Table() {
  std::array<uint32_t, 256> t{};
  for (uint32_t i = 0; i < 256; ++i) {
    uint32_t crc = i << 8;
    // Only bit 15 decides whether the polynomial is applied; bits shifted above it pile up and are
    // masked off afterwards. For i = 1, 0x0100 reaches 0x8000 after seven shifts, and the eighth
    // gives 0x11021, which is stored as 0x1021.
    for (int bit = 0; bit < 8; ++bit) crc = (crc & 0x8000) ? ((crc << 1) ^ 0x1021) : (crc << 1);
    t[i] = crc & 0xFFFF;
  }
  return t;
}

// A full year passes through unchanged, so applying this twice, as DMYtoDate and ValidDate do
// between them, does no harm.
int32_t NormalYear(int32_t year) { return year < 100 ? year + 1900 : year; }

bool IsSeparator(char c) { return c == '\\' || c == '/' || c == ':'; }

}  // namespace

std::string StatusText(int32_t code) {
  // The remainder keeps the sign of the code, so a negative code that is not a multiple of 10000
  // finds no entry. 12900 is looked up as 2900, while 10007 has no text and is reported whole.
  int32_t base = code % 10000;
  if (base == 0) return "Ok";
  for (const CodeText& t : kTexts)
    if (t.code == base) return t.text;
  return "Unknown error code " + std::to_string(code);
}

const std::array<uint32_t, 256>& Crc16Table() {
  // The table is built on the first call and shared from then on; the initialisation is
  // thread-safe.
  static const std::array<uint32_t, 256> table = MakeCrc16Table();
  return table;
}

// The addition is done unsigned because overflow of a signed sum would be undefined.
int32_t UpdateChecksum(uint8_t b, int32_t sum) { return int32_t(uint32_t(sum) + b); }

int32_t UpdateCrc16(uint8_t b, int32_t crc) {
  uint32_t c = uint32_t(crc);
  // The new byte enters at the low end and reaches the table index only two steps later, hence the
  // two closing zero bytes. Starting from 0, the bytes 1, 0, 0 give 1, 0x100 and 0x11021, whose
  // low half is 0x1021. Bits above 16 do not disturb later steps, since the index uses bits 8 to
  // 15 only.
  return int32_t((c << 8) ^ Crc16Table()[(c >> 8) & 0xFF] ^ b);
}

// In the reflected form the register shifts right, so the byte is combined with the low end and
// takes effect at once; no closing zero bytes are needed.
uint32_t UpdateCrc32(uint8_t b, uint32_t crc) { return (crc >> 8) ^ Crc32Table()[(crc ^ b) & 0xFF]; }

int32_t DaysInMonth(int32_t month, int32_t year) {
  switch (month) {
    case 1: case 3: case 5: case 7: case 8: case 10: case 12:
      return 31;
    case 4: case 6: case 9: case 11:
      return 30;
    case 2:
      return IsLeapYear(NormalYear(year)) ? 29 : 28;
    default:
      return 0;
  }
}

bool ValidDate(int32_t day, int32_t month, int32_t year) {
  year = NormalYear(year);
  // The upper year matters to the conversions: the rule of a leap day every fourth year holds from
  // 1901 until 2100, and day number 65535, which is kInvalidDate, would fall in 2079.
  if (day < 1 || year < 1900 || year > 2078 || month < 1 || month > 12) return false;
  return day <= DaysInMonth(month, year);
}

int32_t DMYtoDate(int32_t day, int32_t month, int32_t year) {
  year = NormalYear(year);
  if (!ValidDate(day, month, year)) return kInvalidDate;
  // January and February 1900 are counted directly, because the formula below would place them in
  // a March-based year before 1900. They give days 0 to 58.
  if (year == 1900 && month < 3) return month == 1 ? day - 1 : day + 30;
  // Months are renumbered from March = 0 to February = 11, with January and February belonging to
  // the year before.
  if (month > 2) {
    month -= 3;
  } else {
    month += 9;
    --year;
  }
  int32_t y = year - 1900;
  // 1461 is the number of days in four years, and (month * 153 + 2) / 5 is the number of days
  // before a month counted from March. For 1 January 2000, y is 99 and month is 10, so the sum is
  // 36159 + 306 + 1 + 58 = 36524.
  return (y * 1461) / 4 + (month * 153 + 2) / 5 + day + 58;
}

void DateToDMY(int32_t date, int32_t& day, int32_t& month, int32_t& year) {
  if (date == kInvalidDate) {
    day = month = year = 0;
    return;
  }
  if (date <= 58) {
    year = 1900;
    if (date <= 30) {
      month = 1;
      day = date + 1;
    } else {
      month = 2;
      day = date - 30;
    }
    return;
  }
  // This undoes the formula of DMYtoDate, so the constants in both must change together. For
  // 36524, i is 145863, y is 99 and d is 1532, which gives month 10 and day 1; the shift back
  // below makes that January and moves the year on to 2000.
  int32_t i = (date - 58) * 4 - 1;
  int32_t y = i / 1461;
  int32_t d = ((i % 1461) / 4) * 5 + 2;
  month = d / 153;
  day = (d % 153 + 5) / 5;
  if (month < 10) {
    month += 3;
  } else {
    month -= 9;
    ++y;
  }
  year = y + 1900;
}

void DateTimeDiff(DateTimeRecord dt1, DateTimeRecord dt2, int32_t& days, int32_t& secs) {
  // Both stamps are copies, so neither the swap nor the borrow below reaches the caller.
  if (dt1.Date > dt2.Date || (dt1.Date == dt2.Date && dt1.Time > dt2.Time)) std::swap(dt1, dt2);
  days = dt2.Date - dt1.Date;
  // One day is borrowed when the later stamp has the smaller time: from day 10, second 86000, to
  // day 11, second 100, the result is 0 days and 500 seconds.
  if (dt2.Time < dt1.Time) {
    --days;
    dt2.Time += 86400;
  }
  secs = dt2.Time - dt1.Time;
}

void TimeToHMS(int32_t t, uint8_t& h, uint8_t& m, uint8_t& s) {
  if (t == -1) {
    h = m = s = 0;
    return;
  }
  h = uint8_t(t / 3600);
  int32_t rest = t % 3600;
  m = uint8_t(rest / 60);
  s = uint8_t(rest % 60);
}

int32_t HMStoTime(uint8_t h, uint8_t m, uint8_t s) {
  // Hour 24 counts as 0, and the outer remainder wraps a sum that runs past midnight: 23:59:60
  // gives 86400 and so 0.
  return ((h % 24) * 3600 + m * 60 + s) % 86400;
}

void IncDateTime(const DateTimeRecord& dt1, DateTimeRecord& dt2, int32_t days, int32_t secs) {
  // Copying first and not reading dt1 again lets a caller pass the same object for both and move a
  // stamp in place.
  dt2 = dt1;
  dt2.Date += days;
  if (secs >= 0) {
    // The sum is taken in 64 bits because a large secs could overflow 32 bits.
    int64_t t = int64_t(dt2.Time) + secs;
    dt2.Date += int32_t(t / 86400);
    dt2.Time = int32_t(t % 86400);
  } else {
    // Going back works on a positive amount, since remainders of negative numbers are negative in
    // C++. Widening comes before the minus sign, as the lowest 32-bit value has no positive
    // counterpart.
    int64_t s = -int64_t(secs);
    dt2.Date -= int32_t(s / 86400);
    s %= 86400;
    // A day is borrowed if the time would drop below zero: second 50 moved by -100 becomes second
    // 86350 of the day before.
    if (s > dt2.Time) {
      dt2.Date -= 1;
      dt2.Time += 86400;
    }
    dt2.Time -= int32_t(s);
  }
}

std::string StUpcase(std::string_view s) {
  std::string r(s);
  for (char& c : r)
    if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
  return r;
}

std::string AddBackSlashIfNeeded(std::string_view s) {
  // An empty name must stay empty, since a lone backslash would mean the root instead of the
  // current directory.
  if (s.empty() || s.back() == '\\' || s.back() == ':') return std::string(s);
  return std::string(s) + '\\';
}

std::string JustPathName(std::string_view s) {
  size_t pos = std::string_view::npos;
  for (size_t i = s.size(); i-- > 0;)
    if (IsSeparator(s[i])) {
      pos = i;
      break;
    }
  if (pos == std::string_view::npos) return std::string();
  // A separator in first place is the root and is kept. Returning here also keeps s[pos - 1] below
  // within the text.
  if (pos == 0) return std::string(s.substr(0, 1));
  // C:FILE gives C: and C:\FILE gives C:\, while C:\DIR\FILE falls through to the last line and
  // gives C:\DIR.
  if (s[pos] == ':') return std::string(s.substr(0, pos + 1));
  if (s[pos - 1] == ':') return std::string(s.substr(0, pos + 1));
  return std::string(s.substr(0, pos));
}

std::string JustFileName(std::string_view s) {
  size_t start = 0;
  for (size_t i = s.size(); i-- > 0;)
    if (IsSeparator(s[i])) {
      start = i + 1;
      break;
    }
  // If the name ends in a separator, start equals the length, which substr accepts, and the result
  // is empty.
  return std::string(s.substr(start, 64));
}

bool GetMemCheck(void*& p, int32_t size) {
  // A negative size would become a huge size_t, so it fails at once. Size 0 asks for one byte
  // because malloc(0) may return null, which would read as a failure. The old value of p is
  // overwritten, so a block it still holds must be freed first.
  p = size < 0 ? nullptr : std::malloc(size_t(size) ? size_t(size) : 1);
  return p != nullptr;
}

void FreeMemCheck(void*& p, int32_t size) {
  if (p == nullptr) return;
  std::free(p);
  // Clearing the caller's pointer makes a second call on it do nothing; other copies of the
  // pointer are not reset.
  p = nullptr;
}

}  // namespace orv
