// CRC-32 and the string keys of the board.
//
// Names are identified by a 32-bit CRC: user names and handles in
// usersidx.bbs, news group names in the group index, passwords in the user
// record, upload keywords, JAM user names. All keys come from one routine:
// the reflected CRC-32 (polynomial 0xEDB88320, standard table) started from
// a value the caller gives and never inverted at the end. Keys are stored in
// data files as signed 32-bit values, low byte first.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace orv {

// The standard 256-entry table of the reflected CRC-32.
const std::array<uint32_t, 256>& Crc32Table();

// One table step: (crc shr 8) xor Table[(crc xor octet) and 0xFF].
int32_t Crc32Step(uint8_t octet, int32_t crc);

// Crc32Step over the first `len` bytes of `buffer`, starting from `crc`;
// len <= 0 returns crc unchanged.
int32_t Crc32Buffer(const void* buffer, int32_t len, int32_t crc);

// The case-insensitive key of a name: every character upper-cased by the
// national rule (UpCaseChar), then Crc32Buffer from -1. Does not trim: the
// callers trim first where blanks are to be ignored. "" gives -1.
int32_t CrcString(std::string_view s);

}  // namespace orv
