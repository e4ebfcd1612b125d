// The record layouts of the shared *.bbs message base. Numbers are
// little-endian and unsigned; string[n] is a length byte and n characters.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "core/record.h"

namespace orv {

// Board numbers run from 1 to 200. The limit is built into the file sizes: the info record has 6
// bytes of totals plus 200 words, 406 bytes, and the last-read record has 200 words, 400 bytes.
inline constexpr int32_t kBbsMaxBoards = 200;
// With 255 characters to a block, one message holds at most 64 * 255 = 16320 characters.
inline constexpr int32_t kBbsMaxTextBlocks = 64;       // blocks of one message
// This is 0xFF00, so a block number within the limit still fits the 16-bit start block of a
// header.
inline constexpr int32_t kBbsMaxTextFileBlocks = 65280;
// This value marks a deleted index entry, so a live message must keep its number below 65535.
inline constexpr uint16_t kBbsDeletedNumber = 0xFFFF;

// msginfo.bbs: one record.
struct BbsMsgInfoRecord : FixedRecord<406> {
    uint16_t LowMsg() const { return GetU16(0); }
    uint16_t HighMsg() const { return GetU16(2); }
    uint16_t TotalMsgs() const { return GetU16(4); }
    // board 1..200
    uint16_t ActiveMsgs(int board) const { return GetU16(6 + 2 * std::size_t(board - 1)); }
    void SetLowMsg(uint16_t v) { SetU16(0, v); }
    void SetHighMsg(uint16_t v) { SetU16(2, v); }
    void SetTotalMsgs(uint16_t v) { SetU16(4, v); }
    // Board 1 sits at offset 6 and board 200 at 6 + 2 * 199 = 404, the last word of the record.
    // Board 0 would work out to offset 4, the total, so callers must have a board from 1 to 200
    // before they come here.
    void SetActiveMsgs(int board, uint16_t v) { SetU16(6 + 2 * std::size_t(board - 1), v); }
};
// The record fills bytes 0 to 405, which puts the lock byte at offset 406 directly behind it. A
// larger record would run into the lock.
static_assert(sizeof(BbsMsgInfoRecord) == 406);

// msghdr.bbs: one record per message, in the order written.
struct BbsMsgHdrRecord : FixedRecord<187> {
    // message attribute bits (offset 24)
    enum : uint8_t {
        kDeleted = 0x01, kNetPending = 0x02, kNetMail = 0x04, kPrivate = 0x08,
        kReceived = 0x10, kEchoPending = 0x20, kLocal = 0x40,
    };
    // network attribute bits (offset 25)
    enum : uint8_t {
        kKillSent = 0x01, kSent = 0x02, kFileAttach = 0x04, kCrash = 0x08,
        kReceiptReq = 0x10, kAuditReq = 0x20, kIsReturnReceipt = 0x40, kFileReq = 0x80,
    };
    uint16_t MsgNum() const { return GetU16(0); }
    uint16_t ReplyTo() const { return GetU16(2); }
    // Bytes 6 and 7, after this field, have no accessor. Change a header by reading it whole and
    // setting fields, so that they keep their contents.
    uint16_t SeeAlso() const { return GetU16(4); }
    uint16_t StartBlock() const { return GetU16(8); }
    uint16_t NumBlocks() const { return GetU16(10); }
    uint16_t DestNet() const { return GetU16(12); }
    uint16_t DestNode() const { return GetU16(14); }
    uint16_t OrigNet() const { return GetU16(16); }
    uint16_t OrigNode() const { return GetU16(18); }
    // A zone has one byte here while net and node have two, so a zone above 255 does not fit.
    uint8_t DestZone() const { return GetU8(20); }
    uint8_t OrigZone() const { return GetU8(21); }
    uint16_t Cost() const { return GetU16(22); }
    uint8_t MsgAttr() const { return GetU8(24); }
    uint8_t NetAttr() const { return GetU8(25); }
    uint8_t Board() const { return GetU8(26); }
    // A string[n] takes n + 1 bytes, and the strings lie without gaps from here to the end: 27 + 6
    // = 33, 33 + 9 = 42, 42 + 36 = 78, 78 + 36 = 114 and 114 + 73 = 187, the record size.
    std::string PostTime() const { return GetPStr(27, 5); }
    std::string PostDate() const { return GetPStr(33, 8); }
    std::string WhoTo() const { return GetPStr(42, 35); }
    std::string WhoFrom() const { return GetPStr(78, 35); }
    std::string Subject() const { return GetPStr(114, 72); }

    void SetMsgNum(uint16_t v) { SetU16(0, v); }
    void SetReplyTo(uint16_t v) { SetU16(2, v); }
    void SetSeeAlso(uint16_t v) { SetU16(4, v); }
    void SetStartBlock(uint16_t v) { SetU16(8, v); }
    void SetNumBlocks(uint16_t v) { SetU16(10, v); }
    void SetDestNet(uint16_t v) { SetU16(12, v); }
    void SetDestNode(uint16_t v) { SetU16(14, v); }
    void SetOrigNet(uint16_t v) { SetU16(16, v); }
    void SetOrigNode(uint16_t v) { SetU16(18, v); }
    void SetDestZone(uint8_t v) { SetU8(20, v); }
    void SetOrigZone(uint8_t v) { SetU8(21, v); }
    void SetCost(uint16_t v) { SetU16(22, v); }
    void SetMsgAttr(uint8_t v) { SetU8(24, v); }
    void SetNetAttr(uint8_t v) { SetU8(25, v); }
    void SetBoard(uint8_t v) { SetU8(26, v); }
    void SetPostTime(std::string_view s) { SetPStr(27, 5, s); }
    void SetPostDate(std::string_view s) { SetPStr(33, 8, s); }
    void SetWhoTo(std::string_view s) { SetPStr(42, 35, s); }
    void SetWhoFrom(std::string_view s) { SetPStr(78, 35, s); }
    void SetSubject(std::string_view s) { SetPStr(114, 72, s); }
    // The two attribute bytes reuse the same values: 0x08 is kPrivate here but kCrash in NetBit.
    // Both enums convert to uint8_t, so the compiler accepts a constant from the wrong set.
    bool MsgBit(uint8_t b) const { return (MsgAttr() & b) != 0; }
    bool NetBit(uint8_t b) const { return (NetAttr() & b) != 0; }
    // The other bits stay as they are. From 0x48 (local, private), switching kReceived on gives
    // 0x58, and then switching kPrivate off gives 0x50.
    void SetMsgBit(uint8_t b, bool on) { SetMsgAttr(uint8_t(on ? (MsgAttr() | b) : (MsgAttr() & ~b))); }
    void SetNetBit(uint8_t b, bool on) { SetNetAttr(uint8_t(on ? (NetAttr() | b) : (NetAttr() & ~b))); }
};
static_assert(sizeof(BbsMsgHdrRecord) == 187);

// msgidx.bbs: message number (0xFFFF when deleted) and board.
struct BbsMsgIdxRecord : FixedRecord<3> {
    uint16_t MsgNum() const { return GetU16(0); }
    uint8_t Board() const { return GetU8(2); }
    void SetMsgNum(uint16_t v) { SetU16(0, v); }
    void SetBoard(uint8_t v) { SetU8(2, v); }
};
static_assert(sizeof(BbsMsgIdxRecord) == 3);

// msgtoidx.bbs: the addressee, "* Received *" or "* Deleted *".
struct BbsMsgToIdxRecord : FixedRecord<36> {
    // The maximum matches WhoTo in the header, so a name is cut at the same length in both files.
    std::string Name() const { return GetPStr(0, 35); }
    void SetName(std::string_view s) { SetPStr(0, 35, s); }
};
static_assert(sizeof(BbsMsgToIdxRecord) == 36);

// lastread.bbs: record n for user record n, 200 words (board 1..200).
struct BbsLastReadRecord : FixedRecord<400> {
    // Board 1 is at offset 0 and board 200 at 398, so the board must be from 1 to 200 here too.
    uint16_t Board(int board) const { return GetU16(2 * std::size_t(board - 1)); }
    void SetBoard(int board, uint16_t v) { SetU16(2 * std::size_t(board - 1), v); }
};
static_assert(sizeof(BbsLastReadRecord) == 400);

// msgtxt.bbs: 256-byte blocks, each a string[255].
inline constexpr std::size_t kBbsTextBlockSize = 256;

// Such a marker takes the place of the addressee's name, so a search of this index by user name no
// longer matches the record.
inline constexpr std::string_view kBbsReceivedName = "* Received *";
inline constexpr std::string_view kBbsDeletedName = "* Deleted *";

}  // namespace orv
