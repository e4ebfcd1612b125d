// The JAM file layout: base header, message header, subfields, index and
// last-read records, attribute bits and the name CRC. All numbers are
// little-endian.
#pragma once

#include <cstdint>
#include <string_view>

#include "core/record.h"

namespace orv {

// The 1024-byte header at the start of ".jhr".
struct JamBaseHeader : FixedRecord<1024> {
    static constexpr std::size_t kSignature = 0;    // "JAM\0"
    static constexpr std::size_t kDateCreated = 4;
    static constexpr std::size_t kModCounter = 8;
    static constexpr std::size_t kActiveMsgs = 12;
    static constexpr std::size_t kPasswordCrc = 16;
    static constexpr std::size_t kBaseMsgNum = 20;

    uint32_t DateCreated() const { return GetU32(kDateCreated); }
    uint32_t ModCounter() const { return GetU32(kModCounter); }
    uint32_t ActiveMsgs() const { return GetU32(kActiveMsgs); }
    uint32_t PasswordCrc() const { return GetU32(kPasswordCrc); }
    uint32_t BaseMsgNum() const { return GetU32(kBaseMsgNum); }
    void SetDateCreated(uint32_t v) { SetU32(kDateCreated, v); }
    void SetModCounter(uint32_t v) { SetU32(kModCounter, v); }
    void SetActiveMsgs(uint32_t v) { SetU32(kActiveMsgs, v); }
    void SetPasswordCrc(uint32_t v) { SetU32(kPasswordCrc, v); }
    void SetBaseMsgNum(uint32_t v) { SetU32(kBaseMsgNum, v); }
    void SetSignature() { raw[0] = 'J'; raw[1] = 'A'; raw[2] = 'M'; raw[3] = 0; }
    bool HasSignature() const { return raw[0] == 'J' && raw[1] == 'A' && raw[2] == 'M' && raw[3] == 0; }
};
static_assert(sizeof(JamBaseHeader) == 1024);

// The 76-byte fixed part of a message header; its subfields follow it.
struct JamMsgHeader : FixedRecord<76> {
    static constexpr std::size_t kSignature = 0;     // "JAM\0"
    static constexpr std::size_t kRevision = 4;      // u16
    static constexpr std::size_t kReservedWord = 6;  // u16
    static constexpr std::size_t kSubfieldLen = 8;
    static constexpr std::size_t kTimesRead = 12;
    static constexpr std::size_t kMsgIdCrc = 16;
    static constexpr std::size_t kReplyCrc = 20;
    static constexpr std::size_t kReplyTo = 24;
    static constexpr std::size_t kReply1st = 28;
    static constexpr std::size_t kReplyNext = 32;
    static constexpr std::size_t kDateWritten = 36;
    static constexpr std::size_t kDateReceived = 40;
    static constexpr std::size_t kDateProcessed = 44;
    static constexpr std::size_t kMessageNumber = 48;
    static constexpr std::size_t kAttribute = 52;
    static constexpr std::size_t kAttribute2 = 56;
    static constexpr std::size_t kTxtOffset = 60;
    static constexpr std::size_t kTxtLen = 64;
    static constexpr std::size_t kPasswordCrc = 68;
    static constexpr std::size_t kCost = 72;

    void SetSignature() { raw[0] = 'J'; raw[1] = 'A'; raw[2] = 'M'; raw[3] = 0; }
    bool HasSignature() const { return raw[0] == 'J' && raw[1] == 'A' && raw[2] == 'M' && raw[3] == 0; }
    uint32_t SubfieldLen() const { return GetU32(kSubfieldLen); }
    uint32_t Attribute() const { return GetU32(kAttribute); }
    void SetAttribute(uint32_t v) { SetU32(kAttribute, v); }
    void SetAttrBit(uint32_t bit, bool on) { SetAttribute(on ? (Attribute() | bit) : (Attribute() & ~bit)); }
    bool AttrBit(uint32_t bit) const { return (Attribute() & bit) != 0; }
};
static_assert(sizeof(JamMsgHeader) == 76);

// Subfield header: LoID (u16), HiID (u16), DatLen (u32), then DatLen bytes.
inline constexpr std::size_t kJamSubfieldHeaderSize = 8;

enum : uint16_t {
    kJamSfOAddress = 0,
    kJamSfDAddress = 1,
    kJamSfSenderName = 2,
    kJamSfReceiverName = 3,
    kJamSfMsgId = 4,
    kJamSfReplyId = 5,
    kJamSfSubject = 6,
    kJamSfPid = 7,
    kJamSfTrace = 8,
    kJamSfEnclosedFile = 9,
    kJamSfEnclosedFileWAlias = 10,
    kJamSfEnclosedFreq = 11,
    kJamSfFtsKludge = 2000,
    kJamSfSeenBy2D = 2001,
    kJamSfPath2D = 2002,
    kJamSfFlags = 2003,
};

// Attribute bits.
enum : uint32_t {
    kJamMsgLocal = 0x00000001,
    kJamMsgInTransit = 0x00000002,
    kJamMsgPrivate = 0x00000004,
    kJamMsgRead = 0x00000008,
    kJamMsgSent = 0x00000010,
    kJamMsgKillSent = 0x00000020,
    kJamMsgArchiveSent = 0x00000040,
    kJamMsgHold = 0x00000080,
    kJamMsgCrash = 0x00000100,
    kJamMsgImmediate = 0x00000200,
    kJamMsgDirect = 0x00000400,
    kJamMsgGate = 0x00000800,
    kJamMsgFileRequest = 0x00001000,
    kJamMsgFileAttach = 0x00002000,
    kJamMsgTruncFile = 0x00004000,
    kJamMsgKillFile = 0x00008000,
    kJamMsgReceiptReq = 0x00010000,
    kJamMsgConfirmReq = 0x00020000,
    kJamMsgOrphan = 0x00040000,
    kJamMsgEncrypt = 0x00080000,
    kJamMsgCompress = 0x00100000,
    kJamMsgEscaped = 0x00200000,
    kJamMsgFPU = 0x00400000,
    kJamMsgTypeLocal = 0x00800000,
    kJamMsgTypeEcho = 0x01000000,
    kJamMsgTypeNet = 0x02000000,
    kJamMsgNoDisp = 0x20000000,
    kJamMsgLocked = 0x40000000,
    kJamMsgDeleted = 0x80000000,
};

// One ".jdx" record: the name CRC of the addressee and the offset of the
// message header in ".jhr". Record n - BaseMsgNum belongs to message n.
inline constexpr std::size_t kJamIndexRecordSize = 8;
// One ".jlr" record: UserCRC, UserID, LastReadMsg, HighReadMsg.
inline constexpr std::size_t kJamLastReadRecordSize = 16;

// The JAM name key: CRC-32 (reflected, standard table) from 0xFFFFFFFF
// without the final inversion, over the text with its ASCII letters
// lower-cased (other characters as they are).
uint32_t JamNameCrc(std::string_view text);

}  // namespace orv
