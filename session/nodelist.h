// Menu function 56: the caller browses the board's nodelists: the zones,
// the regions and nets of a zone, and the nodes of one net. NODEIDX.RA
// (made by a nodelist compiler) gives the byte offset of every ZONE, REGION
// and NET (HOST) line; NODEINC.RA names the nodelist files. Damaged or short
// files give the not-found line or nothing: nothing is read outside a file.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "core/record.h"

namespace orv {

// NODEIDX.RA, 10 bytes.
struct NodeIndexRecord : FixedRecord<10> {
    uint8_t Kind() const { return GetU8(0); }  // 0 zone, 1 region, 2 net
    uint16_t Number() const { return GetU16(1); }
    uint16_t Zone() const { return GetU16(3); }
    uint8_t FileNumber() const { return GetU8(5); }  // record of NODEINC.RA, from 1
    int32_t Offset() const { return GetI32(6); }
};
static_assert(sizeof(NodeIndexRecord) == 10);

// NODEINC.RA, 17 bytes: the name of nodelist file n in record n-1.
struct NodeIncludeRecord : FixedRecord<17> {
    std::string FileName() const { return GetPStr(0, 16); }
};
static_assert(sizeof(NodeIncludeRecord) == 17);

// One nodelist line split into its first four fields (underscores shown as
// blanks, the keyword upper-cased, HOST as NET).
struct NodelistLine {
    std::string keyword, number, name, location;
};
NodelistLine ParseNodelistLine(std::string_view line);

// Record number (from 1) of the zone's record (net 0) or of the net's record
// within the zone; -1 (with the not-found line when the index ends first).
int32_t FindIndexEntry(int32_t zone, int32_t net);
// Mode 0: every zone; mode 1: the regions and nets of the zone whose
// record is `start`.
void ListIndex(int32_t start, int mode);
void ListNet(const NodeIndexRecord& rec);
void ShowNodelistEntry(std::string_view keyword, std::string_view number, std::string_view name,
                       std::string_view location, std::string_view zone);
void BrowseNodelist();

void RegisterNodelistFunction();

}  // namespace orv
