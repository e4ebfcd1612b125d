// Fixed-layout binary records.
//
// Every data-file record of the board has a fixed size and fixed offsets.
// A record type owns its raw bytes and reads and writes them whole; fields are
// reached through typed little-endian accessors at their offsets, so bytes the
// code does not know are kept when a record is rewritten.
//
// A record type is declared as
//     struct UseronRecord : orv::FixedRecord<214> {
//         std::string Name() const { return GetPStr(0, 35); }
//         void SetName(std::string_view s) { SetPStr(0, 35, s); }
//     };
// and its size is checked with static_assert(sizeof(UseronRecord) == 214).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace orv {

// Little-endian loads and stores on raw bytes, used by records and by the
// message-base decoders. Callers check bounds; these do not.
inline uint8_t LoadU8(const uint8_t* p) { return p[0]; }
inline uint16_t LoadU16(const uint8_t* p) { return uint16_t(p[0] | (p[1] << 8)); }
inline uint32_t LoadU32(const uint8_t* p) {
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}
inline int16_t LoadI16(const uint8_t* p) { return int16_t(LoadU16(p)); }
inline int32_t LoadI32(const uint8_t* p) { return int32_t(LoadU32(p)); }
inline void StoreU8(uint8_t* p, uint8_t v) { p[0] = v; }
inline void StoreU16(uint8_t* p, uint16_t v) { p[0] = uint8_t(v); p[1] = uint8_t(v >> 8); }
inline void StoreU32(uint8_t* p, uint32_t v) {
    p[0] = uint8_t(v); p[1] = uint8_t(v >> 8); p[2] = uint8_t(v >> 16); p[3] = uint8_t(v >> 24);
}
inline void StoreI16(uint8_t* p, int16_t v) { StoreU16(p, uint16_t(v)); }
inline void StoreI32(uint8_t* p, int32_t v) { StoreU32(p, uint32_t(v)); }

template <std::size_t N>
struct FixedRecord {
    static constexpr std::size_t kSize = N;
    std::array<uint8_t, N> raw{};

    uint8_t* data() { return raw.data(); }
    const uint8_t* data() const { return raw.data(); }
    static constexpr std::size_t size() { return N; }
    void Clear() { raw.fill(0); }

    uint8_t GetU8(std::size_t off) const { return raw[off]; }
    uint16_t GetU16(std::size_t off) const { return LoadU16(raw.data() + off); }
    uint32_t GetU32(std::size_t off) const { return LoadU32(raw.data() + off); }
    int16_t GetI16(std::size_t off) const { return LoadI16(raw.data() + off); }
    int32_t GetI32(std::size_t off) const { return LoadI32(raw.data() + off); }
    bool GetBool(std::size_t off) const { return raw[off] != 0; }
    void SetU8(std::size_t off, uint8_t v) { raw[off] = v; }
    void SetU16(std::size_t off, uint16_t v) { StoreU16(raw.data() + off, v); }
    void SetU32(std::size_t off, uint32_t v) { StoreU32(raw.data() + off, v); }
    void SetI16(std::size_t off, int16_t v) { StoreI16(raw.data() + off, v); }
    void SetI32(std::size_t off, int32_t v) { StoreI32(raw.data() + off, v); }
    void SetBool(std::size_t off, bool v) { raw[off] = v ? 1 : 0; }

    // Bit `bit` (0 = lowest) of the byte at `off`.
    bool GetBit(std::size_t off, unsigned bit) const { return (raw[off] >> bit) & 1; }
    void SetBit(std::size_t off, unsigned bit, bool v) {
        if (v) raw[off] |= uint8_t(1u << bit); else raw[off] &= uint8_t(~(1u << bit));
    }

    // A length-prefixed string[maxLen] at `off`: one length byte, then up to
    // maxLen characters. A length byte above maxLen (a damaged record) is
    // read as maxLen.
    std::string GetPStr(std::size_t off, std::size_t maxLen) const {
        std::size_t len = raw[off];
        if (len > maxLen) len = maxLen;
        return std::string(reinterpret_cast<const char*>(raw.data() + off + 1), len);
    }
    // Stores at most maxLen characters; the unused bytes become zero.
    void SetPStr(std::size_t off, std::size_t maxLen, std::string_view s) {
        std::size_t len = s.size() < maxLen ? s.size() : maxLen;
        raw[off] = uint8_t(len);
        std::memcpy(raw.data() + off + 1, s.data(), len);
        std::memset(raw.data() + off + 1 + len, 0, maxLen - len);
    }

    // A fixed block of bytes (arrays inside a record, zero-terminated texts).
    void GetBytes(std::size_t off, void* out, std::size_t n) const { std::memcpy(out, raw.data() + off, n); }
    void SetBytes(std::size_t off, const void* in, std::size_t n) { std::memcpy(raw.data() + off, in, n); }
    // A zero-terminated text in a field of `n` bytes.
    std::string GetZStr(std::size_t off, std::size_t n) const {
        const char* p = reinterpret_cast<const char*>(raw.data() + off);
        std::size_t len = 0;
        while (len < n && p[len] != 0) ++len;
        return std::string(p, len);
    }
    // Stores at most n-1 characters and zero-fills the rest of the field.
    void SetZStr(std::size_t off, std::size_t n, std::string_view s) {
        std::size_t len = s.size() < n ? s.size() : n - 1;
        if (n == 0) return;
        if (len >= n) len = n - 1;
        std::memcpy(raw.data() + off, s.data(), len);
        std::memset(raw.data() + off + len, 0, n - len);
    }
};

}  // namespace orv
