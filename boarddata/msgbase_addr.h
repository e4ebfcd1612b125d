// The FidoNet node address as the message bases use it.
//
// NetAddressRecord is the core address type when it is present; until then a
// stand-in with the same fields is used here. The helpers below are the
// message bases' own text conversions (text form zone:net/node[.point]).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#if __has_include("core/netaddr.h")
#include "core/netaddr.h"
#else
namespace orv {
struct NetAddressRecord {
    uint16_t Zone = 0;
    uint16_t Net = 0;
    uint16_t Node = 0;
    uint16_t Point = 0;
};
}  // namespace orv
#endif

namespace orv {

// zone:net/node, with .point when the point is not 0.
std::string MsgAddrToStr(const NetAddressRecord& a);
// zone:net/node.point, the point always written.
std::string MsgAddrToStrFull(const NetAddressRecord& a);
// Reads an address text into `a`: everything from '@' (a domain) on is
// dropped; parts that are missing keep the values `a` had (so "280/1" keeps
// the zone). Returns false when a present part is not a number.
bool MsgStrToAddr(std::string_view text, NetAddressRecord& a);
// True when all four parts are 0.
bool MsgAddrIsZero(const NetAddressRecord& a);

}  // namespace orv
