// The FidoNet node address as the message bases use it.
//
// The helpers below are the message bases' own text conversions of the core
// address type (text form zone:net/node[.point]).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "core/netaddr.h"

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
