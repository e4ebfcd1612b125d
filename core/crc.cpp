/*
 * Computes a reflected CRC-32 byte by byte through a table built at compile time. The buffer and
 * string routines share the same Step, so a name's key equals the CRC of its upper-cased bytes
 * started from -1.
 */
#include "core/crc.h"

#include "core/strings.h"

namespace orv {
namespace {

constexpr std::array<uint32_t, 256> MakeTable() {
    std::array<uint32_t, 256> t{};
    for (uint32_t i = 0; i < 256; ++i) {
        uint32_t c = i;
        for (int k = 0; k < 8; ++k) c = (c & 1) ? (c >> 1) ^ 0xEDB88320u : c >> 1;
        t[i] = c;
    }
    return t;
}

constexpr std::array<uint32_t, 256> kTable = MakeTable();
static_assert(kTable[1] == 0x77073096u && kTable[255] == 0x2D02EF8Du);

// Works unsigned because shifting a negative int32_t right would bring in sign bits and change the
// key; the public functions convert at their edges.
inline uint32_t Step(uint8_t octet, uint32_t crc) {
    return (crc >> 8) ^ kTable[(crc ^ octet) & 0xFF];
}

}  // namespace

const std::array<uint32_t, 256>& Crc32Table() { return kTable; }

int32_t Crc32Step(uint8_t octet, int32_t crc) { return int32_t(Step(octet, uint32_t(crc))); }

int32_t Crc32Buffer(const void* buffer, int32_t len, int32_t crc) {
    if (len <= 0 || buffer == nullptr) return crc;
    auto* p = static_cast<const uint8_t*>(buffer);
    uint32_t c = uint32_t(crc);
    for (int32_t i = 0; i < len; ++i) c = Step(p[i], c);
    return int32_t(c);
}

int32_t CrcString(std::string_view s) {
    uint32_t c = 0xFFFFFFFFu;
    for (char ch : s) c = Step(uint8_t(UpCaseChar(ch)), c);
    return int32_t(c);
}

}  // namespace orv
