// The JAM message base: one base per message area, four files named by the
// base path plus ".jhr" (headers), ".jdt" (texts), ".jdx" (index) and ".jlr"
// (last-read records), in the published JAM layout (jamformat.h).
//
// Reading takes no lock. Every change of the base header, ".jhr", ".jdx" or
// ".jdt" happens under the one-byte lock on byte 0 of ".jhr". A save writes
// the text, the header and the index entry (in that order, so a reader never
// sees an index entry whose header is not there yet), raises the base
// header's counters and then writes the toss-list line; when any step fails
// the files are cut back to their old sizes and the counters stay as they
// were.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "boarddata/jamformat.h"
#include "boarddata/msgbase.h"
#include "boarddata/msgbase_file.h"

namespace orv {

class JamMsgBaseObj : public MsgBaseObj {
public:
    JamMsgBaseObj();
    ~JamMsgBaseObj() override;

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
    void WriteKludge(std::string_view line) override;
    int32_t WriteMsg() override;
    char ReadTextChar() override;
    bool EndOfText() override;
    std::string ReadTextLine(int width) override;
    std::string ReadTextLineNoKludge(int width) override;
    bool GetStateByte() override;
    bool ReadWholeText(std::string& text, std::size_t maxBytes) override;
    std::string GetFrom() override;
    std::string GetTo() override;
    std::string GetSubject() override;
    uint16_t GetCost() override;
    std::string GetDate() override;
    std::string GetTime() override;
    int32_t GetReplyTo() override;
    int32_t GetFirstReply() override;
    int32_t GetNextReply() override;
    void SetNextReply(int32_t number) override;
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
    int32_t MsgCount() override;
    int32_t GetLastRead(int32_t userNumber, uint32_t nameCrc) override;
    void SetLastRead(int32_t userNumber, int32_t msgNumber, uint32_t nameCrc) override;
    int32_t GetTextPos() override;
    void SetTextPos(int32_t pos) override;
    bool IsNetmail() override;
    void SetNetmail(bool on) override;
    int32_t GetLastError() override { return lastError_; }
    void SetTossListDir(std::string_view dir) override;

    // Appends "<base path> <number>" CR LF to the toss list `listName` in the
    // toss-list directory; 0 when the directory is empty.
    int32_t AppendTossList(int32_t number, std::string_view listName);

    // The base path (DOS form) and the loaded base header.
    const std::string& BasePath() const { return path_; }
    const JamBaseHeader& BaseHeader() const { return baseHdr_; }

private:
    struct IndexEntry {
        uint32_t crc = 0;
        uint32_t offset = 0;
    };

    int64_t BaseNum() const;
    int64_t IndexCount();                       // records in .jdx now
    bool LoadIndexEntry(int64_t number, IndexEntry& e);
    // Reads the header block of the message whose index entry is e into
    // hdrBlock_ (cached); false when the entry or the header is invalid.
    bool LoadHeaderBlock(int64_t number, const IndexEntry& e);
    bool IsDeletedEntry(int64_t number, const IndexEntry& e);
    void SkipTo(int step);
    bool ReadJdt(int64_t offset, uint8_t* out, std::size_t n, std::size_t& got);
    void ClearWriteState();
    void AddSubfield(uint16_t id, std::string_view data);
    int32_t SpillText();
    int32_t WriteLockedBaseHeader();
    void KeepStateBetweenRefreshes(bool on) override { keepState_ = on; }
    bool Refresh() override;

    // Under the lock: sets ActiveMsgs to the messages of the first `records`
    // index entries that are not deleted (logged when it changes).
    void RecountActiveMsgs(int64_t records);
    void InvalidateCaches();

    std::string path_;        // base path, DOS form, at most 124 characters
    MsgBaseFile jhr_, jdt_, jdx_;
    bool open_ = false;
    bool keepState_ = false;
    int64_t jdxRecords_ = -1;                   // kept .jdx size in records (-1: not known)
    int64_t jdtSize_ = -1;                      // kept .jdt size (-1: not known)
    platform::HostStat jhrSeen_, jdxSeen_;      // .jhr and .jdx as the kept state last saw them
    JamBaseHeader baseHdr_;
    int32_t lockCount_ = 0;
    int32_t lastError_ = 0;

    // current message
    int64_t pos_ = 0;                           // message number (seek position)
    JamMsgHeader hdr_;
    std::vector<uint8_t> subfields_;            // subfields of the current or new header
    std::string from_, to_, subject_, date_, time_;
    NetAddressRecord orig_, dest_;
    std::string kludges_;                       // kludge lines, each ending in CR
    bool headerValid_ = false;

    // reading text
    int64_t textPos_ = 0;                       // negative: inside kludges_
    int64_t textStart_ = 0;                     // first byte of the text in .jdt
    int64_t textEnd_ = -1;                      // last byte of the text in .jdt
    bool continued_ = false;

    // caches of the reading side
    std::vector<IndexEntry> idx_;
    int64_t idxStart_ = -1;                     // record number of idx_[0]
    std::vector<uint8_t> jhrCache_;
    int64_t jhrCacheStart_ = -1;
    std::vector<uint8_t> jdtCache_;
    int64_t jdtCacheStart_ = -1;
    std::size_t idxWindow_ = 0, jhrWindow_ = 0, jdtWindow_ = 0;  // next window sizes
    std::vector<uint8_t> hdrBlock_;             // header block of the last message looked at
    int64_t hdrBlockNum_ = -1;

    // addressee search
    std::string toName_, toHandle_;
    uint32_t toNameCrc_ = 0, toHandleCrc_ = 0;

    // writing
    uint8_t mailType_ = kMailTypeLocal;
    std::string textBlock_;                     // unspooled tail of the new text
    int64_t spooled_ = 0;                       // bytes already in the spool file
    MsgBaseFile spool_;
    std::string spoolName_;
    bool lastWasCr_ = true;
    std::string tossDir_;
};

}  // namespace orv
