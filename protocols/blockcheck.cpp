/*
 * Builds the CRC-16 lookup table at compile time and hands out a reference to the single copy.
 */
#include "protocols/blockcheck.h"

namespace orv {
namespace {

constexpr std::array<uint16_t, 256> MakeTable() {
    std::array<uint16_t, 256> t{};
    for (uint32_t i = 0; i < 256; ++i) {
        uint32_t c = i << 8;
        // Works from the high bit down. Bits pushed above bit 15 stay in c and are dropped by the
        // cast below.
        for (int k = 0; k < 8; ++k) c = (c & 0x8000) ? (c << 1) ^ 0x1021 : c << 1;
        t[i] = static_cast<uint16_t>(c);
    }
    return t;
}

constexpr std::array<uint16_t, 256> kTable = MakeTable();
// Entry 1 starts as 0x0100, reaches 0x8000 after seven shifts, and the eighth leaves just the
// polynomial.
static_assert(kTable[1] == 0x1021);

}  // namespace

const std::array<uint16_t, 256>& Crc16LineTable() { return kTable; }

}  // namespace orv
