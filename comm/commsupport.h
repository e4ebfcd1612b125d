// Small routines under the port layer and the transfer protocols: the text
// of every status code, the running check-sum steps (8-bit sum, CRC-16,
// CRC-32), a calendar counting days from 1 January 1900 with seconds of the
// day, the file-name helpers the protocols use, and checked allocation.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/datetime.h"

namespace orv {

// The text of a status code, chosen by code mod 10000 (a warning, the code
// + 10000, reads as the failure); code mod 10000 = 0 is "Ok"; a code without
// a text gives "Unknown error code " and the whole code in decimal.
std::string StatusText(int32_t code);

// The CRC-16 table (CCITT polynomial 0x1021, entry 1 is 0x1021) and the
// reflected CRC-32 table (0xEDB88320, entry 1 is 0x77073096).
const std::array<uint32_t, 256>& Crc16Table();

// Sum + b.
int32_t UpdateChecksum(uint8_t b, int32_t sum);
// (crc shl 8) xor Table16[(crc shr 8) and 0xFF] xor b, kept in 32 bits;
// callers use the low 16 bits and feed two zero bytes after the data.
int32_t UpdateCrc16(uint8_t b, int32_t crc);
// (crc shr 8) xor Table32[(crc xor b) and 0xFF]; callers start from
// 0xFFFFFFFF and invert at the end.
uint32_t UpdateCrc32(uint8_t b, uint32_t crc);

inline bool FlagIsSet(uint32_t flags, uint32_t mask) { return (flags & mask) != 0; }

// ---- Calendar: day 0 is 1 January 1900, valid up to 31 December 2078 ----
// A year below 100 is taken as 1900 + year throughout.
inline constexpr int32_t kInvalidDate = 0xFFFF;
int32_t DaysInMonth(int32_t month, int32_t year);
bool ValidDate(int32_t day, int32_t month, int32_t year);
// kInvalidDate for an invalid date.
int32_t DMYtoDate(int32_t day, int32_t month, int32_t year);
// kInvalidDate gives 0, 0, 0.
void DateToDMY(int32_t date, int32_t& day, int32_t& month, int32_t& year);
// The distance between two stamps, never negative.
void DateTimeDiff(DateTimeRecord dt1, DateTimeRecord dt2, int32_t& days, int32_t& secs);
// t = -1 gives 0, 0, 0.
void TimeToHMS(int32_t t, uint8_t& h, uint8_t& m, uint8_t& s);
int32_t HMStoTime(uint8_t h, uint8_t m, uint8_t s);
// dt2 := dt1 moved by days and secs.
void IncDateTime(const DateTimeRecord& dt1, DateTimeRecord& dt2, int32_t days, int32_t secs);

// ---- Strings and file names ----
// a to z become A to Z; nothing else changes.
std::string StUpcase(std::string_view s);
// s unchanged when empty or ending in '\' or ':', otherwise s + '\'.
std::string AddBackSlashIfNeeded(std::string_view s);
// The directory part of a name: '\', '/' and ':' separate (a drive root such
// as C:\ keeps its separator; another trailing separator is dropped).
std::string JustPathName(std::string_view s);
// The part after the last '\', '/' or ':', at most 64 characters.
std::string JustFileName(std::string_view s);

// ---- Checked allocation: a failed allocation yields nullptr ----
bool GetMemCheck(void*& p, int32_t size);
void FreeMemCheck(void*& p, int32_t size);

}  // namespace orv
