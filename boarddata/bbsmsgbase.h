// The board's shared *.bbs message base: five files in the message-base
// directory (msginfo.bbs, msghdr.bbs, msgtxt.bbs, msgidx.bbs, msgtoidx.bbs)
// holding up to 200 boards together, with lastread.bbs for all users and the
// toss lists echomail.bbs and netmail.bbs. Each object works on one board.
//
// Every change of msginfo.bbs and every append to the other files happens
// under the one-byte lock at offset 406 of msginfo.bbs, with the msginfo
// record re-read under the lock. A save that fails cuts the files back to
// their old sizes and leaves msginfo.bbs as it was.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "boarddata/bbsmsgformat.h"
#include "boarddata/msgbase.h"
#include "boarddata/msgbase_file.h"

namespace orv {

class BbsMsgBaseObj : public MsgBaseObj {
public:
    BbsMsgBaseObj();
    ~BbsMsgBaseObj() override;

    void SetPath(std::string_view location) override;
    int32_t Open() override;
    int32_t Close() override;
    int32_t Create(int32_t maxMsgs, int32_t maxDays) override;
    bool Exists() override;
    bool Lock() override;
    bool Unlock() override;
    void SetDest(const NetAddressRecord& addr) override;
    void SetOrig(const NetAddressRecord& addr) override;
    void SetFrom(std::string_view name) override;
    void SetTo(std::string_view name) override;
    void SetSubject(std::string_view subject) override;
    void SetCost(uint16_t cost) override;
    void SetReplyTo(int32_t number) override;
    void SetFirstReply(int32_t number) override;
    void SetDate(std::string_view date) override;
    void SetTime(std::string_view time) override;
    void SetLocal(bool on) override;
    void SetReceived(bool on) override;
    void SetPrivate(bool on) override;
    void SetCrash(bool on) override;
    void SetKillSent(bool on) override;
    void SetSent(bool on) override;
    void SetFileAttach(bool on) override;
    void SetReceiptReq(bool on) override;
    void SetAuditReq(bool on) override;
    void SetIsReceipt(bool on) override;
    void SetFileReq(bool on) override;
    void WriteText(std::string_view text) override;
    void WriteTextChar(char c) override;
    void WriteTextLine(std::string_view text) override;
    int32_t WriteMsg() override;
    char ReadTextChar() override;
    bool EndOfText() override;
    std::string ReadTextLine(int width) override;
    bool GetStateByte() override;
    std::string GetFrom() override;
    std::string GetTo() override;
    std::string GetSubject() override;
    uint16_t GetCost() override;
    std::string GetDate() override;
    std::string GetTime() override;
    int32_t GetReplyTo() override;
    int32_t GetFirstReply() override;
    int32_t GetMsgNum() override;
    NetAddressRecord GetOrig() override;
    NetAddressRecord GetDest() override;
    bool IsLocal() override;
    bool IsCrash() override;
    bool IsKillSent() override;
    bool IsSent() override;
    bool IsFileAttach() override;
    bool IsReceiptReq() override;
    bool IsAuditReq() override;
    bool IsReturnReceipt() override;
    bool IsFileReq() override;
    bool IsReceived() override;
    bool IsPrivate() override;
    bool IsDeleted() override;
    bool IsEcho() override;
    int32_t GetSeekPos() override;
    void SetSeekPos(int32_t pos) override;
    int32_t ReadHeader() override;
    void StartText() override;
    void NewMsg() override;
    void SeekFirst(int32_t number) override;
    void SeekNext() override;
    void SeekPrior() override;
    bool SeekFound() override;
    void SeekFirstToUser(std::string_view name, std::string_view handle) override;
    void SeekNextToUser() override;
    bool ToUserFound() override;
    int32_t HighMsgNum() override;
    void SetMailType(uint8_t type) override;
    int32_t GetBoard() override;
    int32_t RewriteHeader() override;
    int32_t DeleteMsg() override;
    void SetEcho(bool on) override;
    int32_t MsgCount() override;
    int32_t GetLastRead(int32_t userNumber, uint32_t nameCrc) override;
    void SetLastRead(int32_t userNumber, int32_t msgNumber, uint32_t nameCrc) override;
    int32_t GetTextPos() override;
    void SetTextPos(int32_t pos) override;
    int32_t HighExistingMsg() override;
    bool IsNetmail() override;
    void SetNetmail(bool on) override;
    int32_t GetLastError() override { return lastError_; }
    void KeepStateBetweenRefreshes(bool on) override { keepState_ = on; }
    bool Refresh() override;

    // Operations of the *.bbs base beyond the common interface.
    int32_t SeekToEnds();
    int32_t SeekIndexRecord(int32_t recNo);
    int32_t CheckBaseFiles();                 // 0 consistent, 1 none exists, 2 inconsistent
    int32_t AppendTossList(int32_t recNo, std::string_view listName);
    int32_t IndexCount();
    int32_t TotalMsgs();
    int32_t LowMsgNum();
    void ReadLastReadRecord(BbsLastReadRecord& rec, int32_t userNumber);
    void BoardHighNumbers(std::array<uint16_t, 200>& highs);

    int32_t Board() const { return board_; }
    const std::string& Directory() const { return dir_; }

private:
    std::string FileName(std::string_view name) const;
    int32_t ReadInfo(BbsMsgInfoRecord& info);
    int64_t IndexRecords();
    bool LoadBoardIndex();
    // Recovery of a save that did not finish (a writer killed part-way),
    // called on open under the base's lock; each logs what it did.
    bool LastIndexEntry(int64_t& records, BbsMsgIdxRecord& last);
    bool InfoBehindIndex(const BbsMsgInfoRecord& info);
    bool RollBackUnfinishedSave();
    void CompleteUnfinishedInfo();

    std::string dir_;            // message-base directory, ends in a separator
    int32_t board_ = 0;          // 1..200; 0 when the path named none
    MsgBaseFile info_, txt_, hdr_, toidx_, idx_;
    bool open_ = false;
    bool locked_ = false;
    bool keepState_ = false;
    platform::HostStat infoSeen_;  // msginfo.bbs when the base was opened
    int32_t lastError_ = 0;

    BbsMsgHdrRecord header_;
    BbsMsgInfoRecord msgInfo_;
    int32_t hdrRec_ = -1;        // current msghdr.bbs record (seek position)
    int32_t curNum_ = 0;         // current message number of the walk
    bool notFound_ = true;

    // index of this board: (number, record) pairs in record order
    struct BoardEntry {
        uint16_t number;
        int32_t record;
    };
    std::vector<BoardEntry> boardIdx_;
    bool boardIdxLoaded_ = false;
    int64_t walk_ = -1;          // position of the walk in boardIdx_
    int64_t boardIdxRecords_ = 0;

    // text
    std::vector<uint8_t> text_;  // the blocks read (up to 64 x 256 bytes)
    int64_t textKeptAt_ = -1;    // with state kept: the offset text_ was read from (-1: none)
    int32_t textKeptBlocks_ = 0, textKeptGot_ = 0;
    int32_t textBlocks_ = 0;
    int32_t curBlock_ = 1, curChar_ = 1;
    bool textEnd_ = true;
    bool continued_ = false;
    NetAddressRecord orig_, dest_;

    // addressee search
    std::string toName_, toHandle_;
    int32_t toRec_ = -1;         // next msgtoidx.bbs record to look at
    bool toFound_ = false;

    // writing
    std::vector<std::string> newBlocks_;
    bool echo_ = false;
    bool lastWasCr_ = true;
    uint8_t mailType_ = kMailTypeLocal;
};

}  // namespace orv
