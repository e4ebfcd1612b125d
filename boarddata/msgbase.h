// The message-base interface.
//
// Every message area keeps its messages in a JAM base or in the board's shared
// *.bbs base. All code that lists, reads, writes, marks or deletes messages goes
// through MsgBaseObj, created from an area's base-type string by
// CreateMsgBaseObj (or OpenMsgBase / OpenOrCreateMsgBase) for one operation or
// one command and disposed after it. One object is used by one thread at a
// time; any number of objects (threads, processes) may work on one base: every
// change happens under the base's byte-range lock.
//
// The base-type string is a type letter followed by the base's location:
//   'H' or 'h': the *.bbs base; board number in three digits, then the
//               message-base directory ("H007/bbs/msgbase/");
//   'J' or 'j': a JAM base; the base path without extension.
//
// Conventions: message numbers are positive, 0 meaning none; dates are text
// "MM-DD-YY" and times "HH:MM"; kludge (control) lines begin with the
// character 1 (^A). Operations returning int32_t return an error code, 0 for
// success (5: the base could not be locked; other codes in jammsgbase.h and
// bbsmsgbase.h).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "boarddata/msgbase_addr.h"

namespace orv {

// Mail types of SetMailType: they select the attributes and the toss list.
enum : uint8_t {
    kMailTypeLocal = 0,
    kMailTypeEcho = 1,
    kMailTypeNet = 2,
};

// Error codes shared by both implementations.
enum : int32_t {
    kMsgErrNone = 0,
    kMsgErrLocked = 5,        // base not lockable
    kMsgErrTextFull = 99,     // *.bbs text file full, or message numbers exhausted
    kMsgErrNoMemory = 500,
    kMsgErrIndexRead = 1000,  // *.bbs index read failed
    kMsgErrShortText = 1111,  // *.bbs short text read
    kMsgErrTextSeek = 2222,   // *.bbs text seek failed
    kMsgErrCorrupt = 4000,    // a header, index entry or length read from the files is invalid
    kMsgErrNoMessage = 4001,  // no message at the seek position
    kMsgErrInconsistent = 5000,  // *.bbs files disagree
};

// The abstract message base. The virtual operations are declared in the order
// of the board's original method table.
class MsgBaseObj {
public:
    MsgBaseObj() = default;
    MsgBaseObj(const MsgBaseObj&) = delete;
    MsgBaseObj& operator=(const MsgBaseObj&) = delete;

    virtual ~MsgBaseObj();                                   // Done
    virtual void SetPath(std::string_view location) = 0;     // JAM: base path; *.bbs: board + directory
    virtual int32_t Open() = 0;
    virtual int32_t Close() = 0;
    virtual int32_t Create(int32_t maxMsgs, int32_t maxDays) = 0;  // both numbers ignored
    virtual bool Exists() = 0;
    virtual bool Lock() = 0;
    virtual bool Unlock() = 0;
    virtual void SetDest(const NetAddressRecord& addr) = 0;
    virtual void SetOrig(const NetAddressRecord& addr) = 0;
    virtual void SetFrom(std::string_view name) = 0;
    virtual void SetTo(std::string_view name) = 0;
    virtual void SetSubject(std::string_view subject) = 0;
    virtual void SetCost(uint16_t cost) = 0;
    virtual void SetReplyTo(int32_t number) = 0;
    virtual void SetFirstReply(int32_t number) = 0;
    virtual void SetDate(std::string_view date) = 0;         // "MM-DD-YY"
    virtual void SetTime(std::string_view time) = 0;         // "HH:MM"
    virtual void SetLocal(bool on) = 0;
    virtual void SetReceived(bool on) = 0;
    virtual void SetPrivate(bool on) = 0;
    virtual void SetCrash(bool on) = 0;
    virtual void SetKillSent(bool on) = 0;
    virtual void SetSent(bool on) = 0;
    virtual void SetFileAttach(bool on) = 0;
    virtual void SetReceiptReq(bool on) = 0;
    virtual void SetAuditReq(bool on) = 0;
    virtual void SetIsReceipt(bool on) = 0;
    virtual void SetFileReq(bool on) = 0;
    virtual void WriteText(std::string_view text) = 0;
    virtual void WriteTextChar(char c) = 0;
    virtual void WriteTextLine(std::string_view text) = 0;   // text and a CR
    virtual void WriteKludge(std::string_view line);         // default: WriteTextLine
    virtual int32_t WriteMsg() = 0;                          // stores the new message
    virtual char ReadTextChar() = 0;
    virtual bool EndOfText() = 0;
    virtual std::string ReadTextLine(int width) = 0;         // next line, wrapped at width
    virtual std::string ReadTextLineNoKludge(int width);     // next line that is not a kludge
    virtual bool GetStateByte() = 0;                         // true: the last line read was wrapped
    // The whole text of the current message in one read: every character
    // ReadTextChar would hand out from the start of the text (control lines
    // first), the text started afresh afterwards. False (and nothing read)
    // when the base offers no such read, or for a text longer than maxBytes:
    // its lines are then read one by one.
    virtual bool ReadWholeText(std::string& text, std::size_t maxBytes);  // default: false
    virtual std::string GetFrom() = 0;
    virtual std::string GetTo() = 0;
    virtual std::string GetSubject() = 0;
    virtual uint16_t GetCost() = 0;
    virtual std::string GetDate() = 0;
    virtual std::string GetTime() = 0;
    virtual int32_t GetReplyTo() = 0;
    virtual int32_t GetFirstReply() = 0;
    virtual int32_t GetNextReply();                          // default 0
    virtual void SetNextReply(int32_t number);               // default: no effect
    virtual int32_t GetMsgNum() = 0;
    virtual NetAddressRecord GetOrig() = 0;
    virtual NetAddressRecord GetDest() = 0;
    virtual bool IsLocal() = 0;
    virtual bool IsCrash() = 0;
    virtual bool IsKillSent() = 0;
    virtual bool IsSent() = 0;
    virtual bool IsFileAttach() = 0;
    virtual bool IsReceiptReq() = 0;
    virtual bool IsAuditReq() = 0;
    virtual bool IsReturnReceipt() = 0;
    virtual bool IsFileReq() = 0;
    virtual bool IsReceived() = 0;
    virtual bool IsPrivate() = 0;
    virtual bool IsDeleted() = 0;
    virtual bool IsEcho() = 0;
    virtual int32_t GetSeekPos() = 0;                        // JAM: message number; *.bbs: header record
    virtual void SetSeekPos(int32_t pos) = 0;
    virtual int32_t ReadHeader() = 0;                        // reads the current message's header; error
    virtual void StartText() = 0;                            // prepares reading the text
    virtual void NewMsg() = 0;                               // clears all fields for a new message
    virtual void SeekFirst(int32_t number) = 0;              // first existing message numbered >= number
    virtual void SeekNext() = 0;
    virtual void SeekPrior() = 0;
    virtual bool SeekFound() = 0;
    virtual void SeekFirstToUser(std::string_view name, std::string_view handle) = 0;
    virtual void SeekNextToUser() = 0;
    virtual bool ToUserFound() = 0;
    virtual int32_t HighMsgNum() = 0;
    virtual void SetMailType(uint8_t type) = 0;              // kMailTypeLocal / Echo / Net
    virtual int32_t GetBoard() = 0;                          // JAM: 0
    virtual int32_t RewriteHeader() = 0;                     // writes the current header back; error
    virtual int32_t DeleteMsg() = 0;                         // marks the current message deleted; error
    virtual void SetEcho(bool on);                           // default: no effect
    virtual int32_t MsgCount() = 0;
    virtual int32_t GetLastRead(int32_t userNumber, uint32_t nameCrc) = 0;
    virtual void SetLastRead(int32_t userNumber, int32_t msgNumber, uint32_t nameCrc) = 0;
    virtual int32_t GetMsgDisplayNum();                      // default: GetMsgNum
    virtual int32_t GetTextPos() = 0;
    virtual void SetTextPos(int32_t pos) = 0;
    virtual int32_t HighExistingMsg();                       // 0 when none
    virtual bool IsNetmail() = 0;
    virtual void SetNetmail(bool on) = 0;

    // Additions of this build: the last error an operation recorded (0 none),
    // and the directory where the toss lists are written (empty: none).
    virtual int32_t GetLastError() = 0;
    virtual void SetTossListDir(std::string_view dir);       // default: no effect

    // For a caller that keeps a base open across many requests (the news
    // server keeps the selected group's base open): with state kept, what
    // the object learnt of the files' sizes and the windows it read stay
    // valid until the next Refresh, which checks cheaply whether another
    // writer changed the base and drops what is stale. Refresh gives false
    // when the base must be opened again (its files were replaced or
    // removed). Without state kept (the default) every operation looks at
    // the files afresh.
    virtual void KeepStateBetweenRefreshes(bool on);         // default: no effect
    virtual bool Refresh();                                  // default: true

protected:
    bool stateByte_ = false;  // true while the text read or written is mid-line
};

using MsgBasePtr = std::unique_ptr<MsgBaseObj>;

// Creates the object for a base-type string: 'H' (any case) a *.bbs base, 'J'
// a JAM base; the object receives characters 2 to 129 of the string as its
// path. Any other letter (or an empty string) gives false and a null object.
bool CreateMsgBaseObj(MsgBasePtr& obj, std::string_view baseType);
// Creates and opens; on failure the object is disposed (null) and false given.
bool OpenMsgBase(MsgBasePtr& obj, std::string_view baseType);
// Creates, creates the base when it does not exist, then opens; on failure the
// object is closed, disposed and false given.
bool OpenOrCreateMsgBase(MsgBasePtr& obj, std::string_view baseType);
// The same with the reason: 0, the open's error, or 87 for a base type that
// names no kind of base.
int32_t OpenOrCreateMsgBaseRc(MsgBasePtr& obj, std::string_view baseType);
// Closes and disposes; false for a null object or a failed close.
bool CloseMsgBase(MsgBasePtr& obj);
// Disposes (null); always true.
bool DisposeMsgBaseObj(MsgBasePtr& obj);

}  // namespace orv
