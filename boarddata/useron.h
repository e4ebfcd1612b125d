// useron.bbs (who is on line, one 214-byte record per node in the system
// directory) and NODE<n>.RA on-line message files.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/record.h"

namespace orv {

struct UserRecord;

// useron.bbs, record n-1 belongs to node n.
struct UseronRecord : FixedRecord<214> {
    std::string Name() const { return GetPStr(0, 35); }
    std::string Handle() const { return GetPStr(36, 35); }
    uint8_t Line() const { return GetU8(72); }  // node when at most 255, else 0
    uint16_t Baud() const { return GetU16(73); }
    std::string City() const { return GetPStr(75, 25); }
    uint8_t Status() const { return GetU8(101); }
    uint8_t Attribute() const { return GetU8(102); }
    bool Hidden() const { return GetBit(102, 0); }
    bool WantsChat() const { return GetBit(102, 1); }
    bool DoNotDisturb() const { return GetBit(102, 3); }
    bool NotHidden() const { return GetBit(102, 6); }
    std::string StatusText() const { return GetPStr(103, 10); }
    uint16_t NoCalls() const { return GetU16(204); }
    int32_t NodeNumber() const { return GetI32(206); }
    int32_t UpdateTime() const { return GetI32(210); }  // seconds since 1970
};
static_assert(sizeof(UseronRecord) == 214);

std::string UseronFileName();  // system directory + "useron.bbs"

// Every record of useron.bbs (empty when missing).
std::vector<UseronRecord> ReadUseronRecords();
bool ReadUseronRecord(UseronRecord& rec, int node);

// What UpdateUseron needs of the node's session.
struct UseronUpdate {
    int node = 0;
    uint16_t rate = 0;
    bool wantsChat = false;
    uint8_t status = 0;
    std::string statusText{};
    int64_t now = 0;  // seconds since 1970
};
// The fresh record of the node.
UseronRecord MakeUseronRecord(const UseronUpdate& u, const UserRecord& user);
// Writes the node's record (extending the file with zero records first);
// nothing when the user has no name. False when the file could not be
// written.
bool UpdateUseron(const UseronUpdate& u, const UserRecord& user);
// Zeroes the node's record when it holds `userName`.
bool ClearUseron(int node, std::string_view userName);
// Node of the first visible user (not hidden, not do-not-disturb) whose
// name or handle equals `name`, from node 1000 when asked; -1 when none.
int FindUserOnline(std::string_view name, bool from1000);

// NODE<n>.RA in the semaphore directory (else the system directory).
std::string NodeMessageFileName(int node);
// Appends one message: two empty lines, the text, an empty line, and
// ^K "]258" ^A; lines end CR LF. Control characters and backquotes of the
// text are made harmless (the receiving node interprets display codes).
bool SendNodeMessage(int node, std::string_view text);

}  // namespace orv
