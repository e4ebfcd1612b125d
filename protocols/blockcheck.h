// Block checks of the transfer protocols: the 8-bit sum, CRC-16 (polynomial
// 0x1021, start 0, as Xmodem and Zmodem use it) and CRC-32 (the reflected
// standard one).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "core/crc.h"

namespace orv {

const std::array<uint16_t, 256>& Crc16LineTable();

// One step of the augmented CRC-16: (crc shl 8) xor Table[(crc shr 8) and
// 0xFF] xor b. Fed the data and then two zero bytes it gives the check.
inline uint32_t UpdateCrc16Augmented(uint8_t b, uint32_t crc) {
    return ((crc << 8) ^ Crc16LineTable()[(crc >> 8) & 0xFF] ^ b) & 0xFFFF;
}

// One step of the direct CRC-16: over the data alone it gives the same check
// as the augmented form over the data and two zero bytes.
inline uint16_t Crc16Step(uint8_t b, uint16_t crc) {
    return static_cast<uint16_t>((crc << 8) ^ Crc16LineTable()[((crc >> 8) ^ b) & 0xFF]);
}

inline uint16_t Crc16Buffer(const uint8_t* p, size_t n, uint16_t crc) {
    const auto& t = Crc16LineTable();
    for (size_t i = 0; i < n; ++i) crc = static_cast<uint16_t>((crc << 8) ^ t[((crc >> 8) ^ p[i]) & 0xFF]);
    return crc;
}

inline uint32_t Crc32Update(uint8_t b, uint32_t crc) {
    return (crc >> 8) ^ Crc32Table()[(crc ^ b) & 0xFF];
}

inline uint32_t Crc32Run(const uint8_t* p, size_t n, uint32_t crc) {
    const auto& t = Crc32Table();
    for (size_t i = 0; i < n; ++i) crc = (crc >> 8) ^ t[(crc ^ p[i]) & 0xFF];
    return crc;
}

inline uint8_t ChecksumBuffer(const uint8_t* p, size_t n) {
    uint32_t sum = 0;
    for (size_t i = 0; i < n; ++i) sum += p[i];
    return static_cast<uint8_t>(sum);
}

}  // namespace orv
