// FidoNet node addresses: zone:net/node.point, as a record and as text.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace orv {

// One FidoNet address. Stored in files as four little-endian words in the
// order zone, net, node, point (8 bytes).
struct NetAddressRecord {
    uint16_t Zone = 0;
    uint16_t Net = 0;
    uint16_t Node = 0;
    uint16_t Point = 0;

    static constexpr std::size_t kStoredSize = 8;
    // Reads / writes the 8-byte stored form at `p`.
    static NetAddressRecord Load(const uint8_t* p);
    void Store(uint8_t* p) const;

    bool operator==(const NetAddressRecord&) const = default;
};

// "zone:net/node", followed by ".point" when the point is not 0.
std::string AddrToStr(const NetAddressRecord& a);
std::string AddrPartsToStr(uint16_t zone, uint16_t net, uint16_t node, uint16_t point);

// Parses "zone:net/node.point" (a domain from '@' on is dropped); missing
// zone, net or node take the defaults, a missing point is 0. False when a
// part present is not a number; `a` then holds what was parsed so far.
bool StrToAddr(std::string_view s, NetAddressRecord& a, uint16_t defZone, uint16_t defNet,
               uint16_t defNode);

// Reads a partial address ("5", "281/5", "2:280/1.3") into the four variables:
// parts that `s` does not mention keep their values. `s` is rewritten in full
// form afterwards; an empty `s` only receives the text of the variables.
void StrToAddrParts(std::string& s, uint16_t& zone, uint16_t& net, uint16_t& node, uint16_t& point);

}  // namespace orv
