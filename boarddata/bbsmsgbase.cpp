// The shared *.bbs message base.
#include "boarddata/bbsmsgbase.h"

#include <algorithm>
#include <cstring>

#include "boarddata/msgbase_text.h"
#include "core/sharedfile.h"
#include "platform/fileerrors.h"
#include "platform/files.h"
#include "core/strings.h"
#include "core/syslog.h"

namespace orv {

namespace {

// Stored names and the names searched for both pass through here, so case and outer blanks do not
// matter and two names equal in their first 35 characters match.
std::string Normalised(std::string_view s) {
    std::string t = TrimStr(s);
    if (t.size() > 35) t.resize(35);
    for (char& c : t) c = UpCaseChar(c);
    return t;
}

// Board 0 is what SetPath leaves for a malformed location, so this test also catches an object
// without a usable path.
bool ValidBoard(int32_t b) { return b >= 1 && b <= kBbsMaxBoards; }

}  // namespace

// NewMsg() gives newBlocks_ its first block, which WriteTextChar relies on.
BbsMsgBaseObj::BbsMsgBaseObj() { NewMsg(); }

BbsMsgBaseObj::~BbsMsgBaseObj() { Close(); }

// The location is three board digits followed by the directory: "012C:\msg" gives board 12 and
// "C:\msg\". Fewer than three digits or another character among them gives board 0, which Open,
// Create and WriteMsg refuse. At most 60 characters of directory are taken before the separator is
// added.
void BbsMsgBaseObj::SetPath(std::string_view location) {
    board_ = 0;
    std::string_view digits = location.substr(0, 3);
    bool ok = digits.size() == 3;
    int32_t b = 0;
    for (char c : digits) {
        if (c < '0' || c > '9') ok = false;
        else b = b * 10 + (c - '0');
    }
    board_ = ok ? b : 0;
    dir_ = std::string(location.size() > 3 ? location.substr(3, 60) : std::string_view());
    if (!dir_.empty() && dir_.back() != '\\' && dir_.back() != '/') dir_ += '\\';
}

std::string BbsMsgBaseObj::FileName(std::string_view name) const { return dir_ + std::string(name); }

// Returns 0 for a matching set of files, 1 for no base yet and 2 for files that disagree. Records
// are counted by whole division, so a partial record at the end of a file does not count. Ten
// headers with nine index entries give 2. A file that cannot be opened counts as missing.
int32_t BbsMsgBaseObj::CheckBaseFiles() {
    static const char* const kNames[] = {"msginfo.bbs", "msgtxt.bbs", "msghdr.bbs", "msgtoidx.bbs", "msgidx.bbs"};
    int found = 0;
    int64_t sizes[5] = {};
    for (int i = 0; i < 5; ++i) {
        std::string host = MsgBaseFile::ToHost(FileName(kNames[i]));
        MsgBaseFile f;
        if (f.OpenHost(host, MsgBaseFile::Mode::kOpenExisting) == 0) {
            ++found;
            f.Size(sizes[i]);
        }
    }
    if (found == 0) return 1;
    // Empty data files without msginfo.bbs: a base being created.
    if (found != 5 && sizes[0] == 0 && sizes[1] == 0 && sizes[2] == 0 && sizes[3] == 0 && sizes[4] == 0 &&
        !MsgBaseFile::Exists(FileName("msginfo.bbs")))
        return 1;
    if (found != 5) return 2;
    if (sizes[0] != int64_t(BbsMsgInfoRecord::kSize)) return 2;
    int64_t hdrs = sizes[2] / int64_t(BbsMsgHdrRecord::kSize);
    if (sizes[4] / int64_t(BbsMsgIdxRecord::kSize) != hdrs) return 2;
    if (sizes[3] / int64_t(BbsMsgToIdxRecord::kSize) != hdrs) return 2;
    return 0;
}

// A base whose files disagree still exists; callers must not take true to mean that Open() will
// succeed.
bool BbsMsgBaseObj::Exists() { return CheckBaseFiles() != 1; }

// Both parameters are ignored. The call may be repeated: existing data files are opened and left
// as they are, and an existing msginfo.bbs ends it with success.
int32_t BbsMsgBaseObj::Create(int32_t, int32_t) {
    if (!ValidBoard(board_)) return 87;
    if (dir_.empty()) return 3;
    MakeDirPath(dir_);
    // The four data files are made without truncating what another process
    // may have made already; msginfo.bbs comes last and whole, moved into
    // place under its name only when that name is still free.
    int32_t rc = 0;
    for (const char* name : {"msgtxt.bbs", "msghdr.bbs", "msgtoidx.bbs", "msgidx.bbs"}) {
        MsgBaseFile g;
        rc = g.Open(FileName(name), MsgBaseFile::Mode::kOpenOrCreate);
        if (rc != 0) return rc;
    }
    std::string infoHost = MsgBaseFile::ToHost(FileName("msginfo.bbs"));
    if (platform::StatHost(infoHost).exists) return 0;
    BbsMsgInfoRecord info;
    info.SetLowMsg(1);
    std::string tmp;
    MsgBaseFile f;
    rc = f.CreateUniqueIn(dir_, tmp);
    if (rc != 0) return rc;
    rc = f.WriteAt(0, info.data(), info.size());
    // Closed before the move, because some platforms refuse to rename an open file.
    f.Close();
    // A failed move is no error if msginfo.bbs exists by now: another process finished creating
    // the same base first, and its file is kept.
    if (rc == 0 && platform::MoveHostFile(tmp, infoHost) != 0 && !platform::StatHost(infoHost).exists) rc = 5;
    // Clears up the temporary file when the move did not happen.
    platform::DeleteHostFile(tmp);
    return rc;
}

// Creates a missing base, opens the five files and, if they look out of step, examines them again
// under the base's lock and repairs the trace of one interrupted save. If anything fails the files
// are closed again, so Open() can be repeated. A second call on an open base does nothing.
int32_t BbsMsgBaseObj::Open() {
    if (open_) return 0;
    if (!ValidBoard(board_) || dir_.empty()) return lastError_ = 87;
    int32_t check = CheckBaseFiles();
    if (check == 1) {
        int32_t rc = Create(0, 0);
        if (rc != 0) return lastError_ = rc;
        check = CheckBaseFiles();
    }
    bool needsLockedLook = check == 2;
    int32_t rc = idx_.Open(FileName("msgidx.bbs"));
    if (rc == 0) rc = toidx_.Open(FileName("msgtoidx.bbs"));
    if (rc == 0) rc = txt_.Open(FileName("msgtxt.bbs"));
    if (rc == 0) rc = hdr_.Open(FileName("msghdr.bbs"));
    if (rc == 0) rc = info_.Open(FileName("msginfo.bbs"));
    if (rc == platform::kErrFileNotFound && check == 2) rc = kMsgErrInconsistent;  // some files missing
    if (rc == 0 && check != 2) {
        rc = ReadInfo(msgInfo_);
        // A save that stopped after its index entries but before msginfo.bbs
        // leaves the highest number behind the index.
        if (rc == 0 && InfoBehindIndex(msgInfo_)) needsLockedLook = true;
    }
    if (rc == 0 && needsLockedLook) {
        // Another writer may be in the middle of a save: look again while
        // holding the base's lock, under which every save completes; what is
        // still there then is a save that never finished.
        if (info_.Lock(int64_t(BbsMsgInfoRecord::kSize), 1) == 0) {
            // The lock is taken on info_ directly. Lock() refuses while open_ is false, and
            // Unlock() would write msgInfo_ back over the counts that CompleteUnfinishedInfo() has
            // just stored.
            check = CheckBaseFiles();
            if (check == 2 && RollBackUnfinishedSave()) check = CheckBaseFiles();
            if (check == 0) CompleteUnfinishedInfo();
            info_.Unlock(int64_t(BbsMsgInfoRecord::kSize), 1);
        }
        // Without the lock, check keeps its earlier value: disagreeing files are then refused,
        // while a base whose number merely lags behind the index is still opened.
        if (check == 2) rc = kMsgErrInconsistent;
        // Read again because the repair, or another writer that finished meanwhile, may have
        // changed the record.
        if (rc == 0) rc = ReadInfo(msgInfo_);
    }
    if (rc != 0) {
        idx_.Close();
        toidx_.Close();
        txt_.Close();
        hdr_.Close();
        info_.Close();
        return lastError_ = rc;
    }
    open_ = true;
    // The list and text kept from an earlier opening may belong to other files.
    boardIdxLoaded_ = false;
    textKeptAt_ = -1;
    // Remembers which file was opened, so that Refresh() can tell when another one has taken its
    // name.
    infoSeen_ = info_.Stat();
    return 0;
}

// Gives the number of whole entries and the last of them. Entries take 3 bytes, so a 31-byte file
// has 10 entries and the last starts at 27. False for an empty index or a failed read.
bool BbsMsgBaseObj::LastIndexEntry(int64_t& records, BbsMsgIdxRecord& last) {
    int64_t size = 0;
    if (idx_.Size(size) != 0) return false;
    records = size / int64_t(BbsMsgIdxRecord::kSize);
    if (records == 0) return false;
    std::size_t got = 0;
    return idx_.ReadAt((records - 1) * int64_t(BbsMsgIdxRecord::kSize), last.data(), last.size(), got) == 0 &&
           got == last.size();
}

// Tells whether the index has a message that msginfo.bbs does not know: a last entry of 58 against
// a highest number of 57. A deleted last entry has lost its number and proves nothing, so it gives
// false.
bool BbsMsgBaseObj::InfoBehindIndex(const BbsMsgInfoRecord& info) {
    int64_t records = 0;
    BbsMsgIdxRecord last;
    if (!LastIndexEntry(records, last)) return false;
    return last.MsgNum() != kBbsDeletedNumber && last.MsgNum() > info.HighMsg();
}

// The caller must hold the base's lock; otherwise a save still running in another process would
// look like an abandoned one and be cut off. True means the files were changed and should be
// checked again.
bool BbsMsgBaseObj::RollBackUnfinishedSave() {
    // A save appends msgtxt.bbs, msghdr.bbs, msgtoidx.bbs, the toss list and
    // msgidx.bbs in this order, then rewrites msginfo.bbs. One that stopped
    // part-way leaves msghdr.bbs (and perhaps msgtoidx.bbs) one record ahead
    // of msgidx.bbs: that message is taken out again. Any other disagreement
    // is not such a trace and is left for the caller to refuse.
    int64_t sizes[5] = {};
    MsgBaseFile* files[5] = {&info_, &txt_, &hdr_, &toidx_, &idx_};
    for (int i = 0; i < 5; ++i)
        if (files[i]->Size(sizes[i]) != 0) return false;
    if (sizes[0] != int64_t(BbsMsgInfoRecord::kSize)) return false;
    int64_t h = sizes[2] / int64_t(BbsMsgHdrRecord::kSize);
    int64_t t = sizes[3] / int64_t(BbsMsgToIdxRecord::kSize);
    int64_t x = sizes[4] / int64_t(BbsMsgIdxRecord::kSize);
    // With 10 index entries this accepts 11 headers and 10 or 11 addressee entries, the states a
    // save can leave before its index entry is written.
    if (h != x + 1 || t < x || t > h) return false;
    BbsMsgInfoRecord info;
    if (ReadInfo(info) != 0) return false;
    BbsMsgHdrRecord hdr;
    std::size_t got = 0;
    if (h > x && (hdr_.ReadAt(x * int64_t(BbsMsgHdrRecord::kSize), hdr.data(), hdr.size(), got) != 0 ||
                  got != hdr.size() || hdr.MsgNum() <= info.HighMsg()))
        return false;  // not the next message of the base: not a save of ours
    // msgtxt.bbs is not shortened. Its extra blocks belong to no message, and the next save takes
    // its first block from the file's size, so it writes behind them.
    if (hdr_.Truncate(x * int64_t(BbsMsgHdrRecord::kSize)) != 0) return false;
    if (toidx_.Truncate(x * int64_t(BbsMsgToIdxRecord::kSize)) != 0) return false;
    idx_.Truncate(x * int64_t(BbsMsgIdxRecord::kSize));  // a part-written entry
    // The message may already be on a toss list: take it off again.
    for (const char* list : {"echomail.bbs", "netmail.bbs"}) {
        MsgBaseFile f;
        int64_t size = 0;
        uint8_t r4[4];
        if (f.Open(FileName(list)) != 0 || f.Size(size) != 0 || size < 4) continue;
        // Start of the last whole 4-byte entry: a size of 14 gives 12 - 4 = 8.
        int64_t at = size / 4 * 4 - 4;
        // The unfinished message would have been record x, counting from 0. The list is cut only
        // if its last entry names that record, so entries of earlier messages stay.
        if (f.ReadAt(at, r4, 4, got) == 0 && got == 4 && LoadI32(r4) == int32_t(x)) f.Truncate(at);
    }
    for (MsgBaseFile* f : {&hdr_, &toidx_, &idx_}) f->Sync();
    LogMsg('!', "Message base " + dir_ + ": unfinished save of message #" + std::to_string(hdr.MsgNum()) +
                    " (board " + std::to_string(hdr.Board()) + ") rolled back");
    return true;
}

// Handles the later interruption, where the index entry was written but msginfo.bbs was not. Needs
// the base's lock, since the counts are read, raised and written back. It changes the file and not
// msgInfo_; Open() reads the record again afterwards.
void BbsMsgBaseObj::CompleteUnfinishedInfo() {
    BbsMsgInfoRecord info;
    if (ReadInfo(info) != 0 || !InfoBehindIndex(info)) return;
    int64_t records = 0;
    BbsMsgIdxRecord last;
    if (!LastIndexEntry(records, last)) return;
    // Only the trace of one save is completed: its message is the next
    // number, whole in every file; the counts then take it in.
    if (last.MsgNum() != info.HighMsg() + 1 || !ValidBoard(last.Board())) return;
    info.SetHighMsg(last.MsgNum());
    info.SetTotalMsgs(uint16_t(info.TotalMsgs() + 1));
    info.SetActiveMsgs(last.Board(), uint16_t(info.ActiveMsgs(last.Board()) + 1));
    if (info_.WriteAt(0, info.data(), info.size()) != 0) return;
    info_.Sync();
    LogMsg('!', "Message base " + dir_ + ": unfinished save of message #" + std::to_string(last.MsgNum()) +
                    " (board " + std::to_string(last.Board()) + ") completed");
}

int32_t BbsMsgBaseObj::Close() {
    if (!open_) return 0;
    // Must come before the files are closed, because Unlock() writes msgInfo_ through info_.
    if (locked_) Unlock();
    int32_t rc = 0;
    for (MsgBaseFile* f : {&idx_, &toidx_, &txt_, &hdr_, &info_}) {
        int32_t r = f->Close();
        // The first error is kept, but the remaining files are closed all the same.
        if (rc == 0) rc = r;
    }
    open_ = false;
    return rc;
}

// A record shorter than expected is turned into an error, so callers never work with a partly read
// one.
int32_t BbsMsgBaseObj::ReadInfo(BbsMsgInfoRecord& info) {
    std::size_t got = 0;
    int32_t rc = info_.ReadAt(0, info.data(), info.size(), got);
    if (rc == 0 && got != info.size()) rc = 1;
    return rc;
}

// Makes this object the one writer of the base by locking a single byte just behind the
// msginfo.bbs record. Locks are not counted: a second Lock() succeeds, but one Unlock() releases
// it. Methods that lock for themselves therefore note whether they took the lock and leave a
// caller's lock in place.
bool BbsMsgBaseObj::Lock() {
    if (!open_) {
        lastError_ = 6;
        return false;
    }
    if (locked_) return true;
    int32_t rc = info_.Lock(int64_t(BbsMsgInfoRecord::kSize), 1);
    if (rc != 0) {
        lastError_ = rc == 33 ? kMsgErrLocked : rc;
        return false;
    }
    // Read after locking, so that new numbers and counts start from what the last writer stored
    // and not from an older copy.
    BbsMsgInfoRecord info;
    rc = ReadInfo(info);
    if (rc != 0) {
        info_.Unlock(int64_t(BbsMsgInfoRecord::kSize), 1);
        lastError_ = rc;
        return false;
    }
    msgInfo_ = info;
    locked_ = true;
    return true;
}

// Writes msgInfo_ back before releasing the byte; in the other order another writer could read the
// old counts and its update would be overwritten. Whatever msgInfo_ holds at this moment becomes
// the stored record, so a failed operation must restore it first.
bool BbsMsgBaseObj::Unlock() {
    if (!locked_) return true;
    int32_t rc = info_.WriteAt(0, msgInfo_.data(), msgInfo_.size());
    int32_t rc2 = info_.Unlock(int64_t(BbsMsgInfoRecord::kSize), 1);
    locked_ = false;
    if (rc == 0) rc = rc2;
    if (rc != 0) lastError_ = rc;
    return rc == 0;
}

// ---- the board's index ----

int64_t BbsMsgBaseObj::IndexRecords() {
    int64_t size = 0;
    if (!open_ || idx_.Size(size) != 0) return 0;
    return size / int64_t(BbsMsgIdxRecord::kSize);
}

// Collects the entries of this board from the whole of msgidx.bbs. They are kept in file order, so
// the record numbers rise; the binary searches here and in SetSeekPos() depend on that.
bool BbsMsgBaseObj::LoadBoardIndex() {
    boardIdx_.clear();
    boardIdxLoaded_ = true;
    int64_t n = IndexRecords();
    boardIdxRecords_ = n;
    std::vector<uint8_t> buf(std::size_t(n) * BbsMsgIdxRecord::kSize);
    std::size_t got = 0;
    if (n > 0 && idx_.ReadAt(0, buf.data(), buf.size(), got) != 0) {
        lastError_ = kMsgErrIndexRead;
        return false;
    }
    std::size_t recs = got / BbsMsgIdxRecord::kSize;
    for (std::size_t r = 0; r < recs; ++r) {
        // An entry is a 16-bit message number followed by the board byte. Number 0 and the deleted
        // mark are left out.
        const uint8_t* p = buf.data() + r * 3;
        uint16_t num = LoadU16(p);
        if (num == kBbsDeletedNumber || num == 0 || p[2] != board_) continue;
        boardIdx_.push_back({num, int32_t(r)});
    }
    // Keep the walk where it was: entries deleted meanwhile are gone from
    // the list, so the current record is looked up again.
    if (hdrRec_ >= 0) {
        auto it = std::lower_bound(boardIdx_.begin(), boardIdx_.end(), hdrRec_,
                                   [](const BoardEntry& e, int32_t rec) { return e.record < rec; });
        walk_ = int64_t(it - boardIdx_.begin());
        // If the current record is gone, the walk stands on the entry before the gap, so
        // SeekNext() goes on with the one after it. With records 4, 9 and 12, losing 9 puts the
        // walk on 4 and the next candidate is 12.
        if (it == boardIdx_.end() || it->record != hdrRec_) --walk_;
    }
    return true;
}

// Brings the cached state up to date with other processes. False means the caller has to close and
// reopen the base; true means it can go on, with the board list and the kept text dropped if
// anything changed.
bool BbsMsgBaseObj::Refresh() {
    if (!open_) return false;
    // Files replaced under their names (a base rebuilt and renamed into
    // place, or removed) are opened again by the caller.
    platform::HostStat now = platform::StatHost(info_.HostName());
    if (!now.exists || now.inode != infoSeen_.inode || now.device != infoSeen_.device) return false;
    // Every save and deletion rewrites msginfo.bbs; msgidx.bbs grows with
    // every save.
    BbsMsgInfoRecord info;
    if (ReadInfo(info) != 0) return false;
    int64_t size = 0;
    if (idx_.Size(size) != 0) return false;
    // Both signs are compared, the whole msginfo.bbs record and the number of index entries, since
    // a save changes the index before it changes the record.
    if (info.raw != msgInfo_.raw || size / int64_t(BbsMsgIdxRecord::kSize) != boardIdxRecords_) {
        msgInfo_ = info;
        boardIdxLoaded_ = false;
        textKeptAt_ = -1;
    }
    return true;
}

// Finds the first message numbered number or higher. SeekFirst(10) sets curNum_ to 9, and with
// messages 7 and 12 on the board SeekNext() stops at 12. The list is loaded afresh unless
// keepState_ allows the present one to be used again.
void BbsMsgBaseObj::SeekFirst(int32_t number) {
    if (!keepState_ || !boardIdxLoaded_) LoadBoardIndex();
    // Set after loading, because LoadBoardIndex() places the walk at the current record.
    walk_ = -1;
    curNum_ = std::max<int32_t>(number - 1, 0);
    SeekNext();
}

// Moves to the next entry with a number above curNum_. Testing the number as well as the position
// skips entries that are out of numeric order. When nothing is found hdrRec_ keeps its old value,
// so callers must ask SeekFound() before reading a header.
void BbsMsgBaseObj::SeekNext() {
    if (!boardIdxLoaded_) LoadBoardIndex();
    for (int64_t i = walk_ + 1; i < int64_t(boardIdx_.size()); ++i) {
        if (boardIdx_[std::size_t(i)].number > curNum_) {
            walk_ = i;
            curNum_ = boardIdx_[std::size_t(i)].number;
            hdrRec_ = boardIdx_[std::size_t(i)].record;
            notFound_ = false;
            return;
        }
    }
    // Past the end: a prior seek from here finds the board's last message.
    walk_ = int64_t(boardIdx_.size());
    // One more than a 16-bit number can hold, so the "less than" test in SeekPrior() accepts the
    // last entry.
    curNum_ = 0x10000;
    notFound_ = true;
}

// Mirror of SeekNext(). Running off the front leaves walk_ at -1 and curNum_ at 0, from where
// SeekNext() finds the board's first message again.
void BbsMsgBaseObj::SeekPrior() {
    if (!boardIdxLoaded_) LoadBoardIndex();
    int64_t from = std::min<int64_t>(walk_, int64_t(boardIdx_.size()));
    for (int64_t i = from - 1; i >= 0; --i) {
        if (boardIdx_[std::size_t(i)].number < curNum_) {
            walk_ = i;
            curNum_ = boardIdx_[std::size_t(i)].number;
            hdrRec_ = boardIdx_[std::size_t(i)].record;
            notFound_ = false;
            return;
        }
    }
    walk_ = -1;
    curNum_ = 0;
    notFound_ = true;
}

bool BbsMsgBaseObj::SeekFound() { return !notFound_; }

int32_t BbsMsgBaseObj::GetSeekPos() { return hdrRec_; }

void BbsMsgBaseObj::SetSeekPos(int32_t pos) {
    // Set before loading, since LoadBoardIndex() uses hdrRec_ to place the walk. A record that is
    // not in this board's list still becomes the current record, but curNum_ and the found state
    // stay as they were.
    hdrRec_ = pos;
    if (!boardIdxLoaded_) LoadBoardIndex();
    auto it = std::lower_bound(boardIdx_.begin(), boardIdx_.end(), pos,
                               [](const BoardEntry& e, int32_t r) { return e.record < r; });
    if (it != boardIdx_.end() && it->record == pos) {
        walk_ = int64_t(it - boardIdx_.begin());
        curNum_ = it->number;
        notFound_ = false;
    }
}

// Takes the maximum over the whole list instead of its last entry, so the result does not depend
// on numeric order. Gives 0 for a board without messages, unlike HighMsgNum(), which covers the
// whole base.
int32_t BbsMsgBaseObj::HighExistingMsg() {
    if (!keepState_ || !boardIdxLoaded_) LoadBoardIndex();
    int32_t high = 0;
    for (const auto& e : boardIdx_) high = std::max<int32_t>(high, e.number);
    return high;
}

// ---- addressee search ----

void BbsMsgBaseObj::SeekFirstToUser(std::string_view name, std::string_view handle) {
    toName_ = Normalised(name);
    toHandle_ = Normalised(handle);
    toRec_ = 0;
    toFound_ = false;
    SeekNextToUser();
}

// Searches the addressee index from toRec_ on, 100 entries per read, for a message to the name or
// handle that is neither received nor deleted. It covers the whole base and not just board_;
// GetBoard() tells where the find belongs. On success its header is already loaded.
void BbsMsgBaseObj::SeekNextToUser() {
    toFound_ = false;
    if (!open_) return;
    constexpr std::size_t kBlock = 100;
    std::vector<uint8_t> buf(kBlock * BbsMsgToIdxRecord::kSize);
    for (;;) {
        std::size_t got = 0;
        if (toidx_.ReadAt(int64_t(toRec_) * int64_t(BbsMsgToIdxRecord::kSize), buf.data(), buf.size(), got) != 0)
            return;
        std::size_t n = got / BbsMsgToIdxRecord::kSize;
        if (n == 0) return;
        for (std::size_t k = 0; k < n; ++k) {
            int32_t rec = toRec_ + int32_t(k);
            BbsMsgToIdxRecord r;
            std::memcpy(r.data(), buf.data() + k * r.size(), r.size());
            std::string who = Normalised(r.Name());
            if (who.empty()) continue;
            if (who != toName_ && (toHandle_.empty() || who != toHandle_)) continue;
            // ReadHeader() works on hdrRec_, so the current record and header change even for
            // candidates that are then rejected.
            hdrRec_ = rec;
            if (ReadHeader() != 0) continue;
            if (header_.MsgBit(BbsMsgHdrRecord::kReceived) || header_.MsgBit(BbsMsgHdrRecord::kDeleted)) continue;
            // A hit at record 37 sets toRec_ to 38, so the next call starts there and does not
            // find the same message twice.
            toRec_ = rec + 1;
            toFound_ = true;
            curNum_ = header_.MsgNum();
            return;
        }
        toRec_ += int32_t(n);
        // Fewer entries than a full block means the end of the index was reached.
        if (n < kBlock) return;
    }
}

bool BbsMsgBaseObj::ToUserFound() { return toFound_; }

// ---- header ----

int32_t BbsMsgBaseObj::ReadHeader() {
    orig_ = NetAddressRecord{};
    dest_ = NetAddressRecord{};
    stateByte_ = false;
    continued_ = false;
    textBlocks_ = 0;
    textEnd_ = true;
    header_.Clear();
    if (!open_ || hdrRec_ < 0) return lastError_ = kMsgErrNoMessage;
    std::size_t got = 0;
    int32_t rc = hdr_.ReadAt(int64_t(hdrRec_) * int64_t(BbsMsgHdrRecord::kSize), header_.data(), header_.size(), got);
    if (rc == 0 && got != header_.size()) rc = kMsgErrNoMessage;
    if (rc != 0) {
        header_.Clear();
        return lastError_ = rc;
    }
    // Zone, net and node come from the header. A sender's point number can be added later by
    // ReadTextLine().
    orig_.Zone = header_.OrigZone();
    orig_.Net = header_.OrigNet();
    orig_.Node = header_.OrigNode();
    dest_.Zone = header_.DestZone();
    dest_.Net = header_.DestNet();
    dest_.Node = header_.DestNode();
    lastError_ = 0;
    return 0;
}

std::string BbsMsgBaseObj::GetFrom() { return header_.WhoFrom(); }
std::string BbsMsgBaseObj::GetTo() { return header_.WhoTo(); }
std::string BbsMsgBaseObj::GetSubject() { return header_.Subject(); }
uint16_t BbsMsgBaseObj::GetCost() { return header_.Cost(); }
std::string BbsMsgBaseObj::GetDate() { return header_.PostDate(); }
std::string BbsMsgBaseObj::GetTime() { return header_.PostTime(); }
int32_t BbsMsgBaseObj::GetReplyTo() { return header_.ReplyTo(); }
int32_t BbsMsgBaseObj::GetFirstReply() { return header_.SeeAlso(); }
int32_t BbsMsgBaseObj::GetMsgNum() { return header_.MsgNum(); }
NetAddressRecord BbsMsgBaseObj::GetOrig() { return orig_; }
NetAddressRecord BbsMsgBaseObj::GetDest() { return dest_; }
bool BbsMsgBaseObj::IsLocal() { return header_.MsgBit(BbsMsgHdrRecord::kLocal); }
bool BbsMsgBaseObj::IsCrash() { return header_.NetBit(BbsMsgHdrRecord::kCrash); }
bool BbsMsgBaseObj::IsKillSent() { return header_.NetBit(BbsMsgHdrRecord::kKillSent); }
bool BbsMsgBaseObj::IsSent() { return header_.NetBit(BbsMsgHdrRecord::kSent); }
bool BbsMsgBaseObj::IsFileAttach() { return header_.NetBit(BbsMsgHdrRecord::kFileAttach); }
bool BbsMsgBaseObj::IsReceiptReq() { return header_.NetBit(BbsMsgHdrRecord::kReceiptReq); }
bool BbsMsgBaseObj::IsAuditReq() { return header_.NetBit(BbsMsgHdrRecord::kAuditReq); }
bool BbsMsgBaseObj::IsReturnReceipt() { return header_.NetBit(BbsMsgHdrRecord::kIsReturnReceipt); }
bool BbsMsgBaseObj::IsFileReq() { return header_.NetBit(BbsMsgHdrRecord::kFileReq); }
bool BbsMsgBaseObj::IsReceived() { return header_.MsgBit(BbsMsgHdrRecord::kReceived); }
bool BbsMsgBaseObj::IsPrivate() { return header_.MsgBit(BbsMsgHdrRecord::kPrivate); }
bool BbsMsgBaseObj::IsDeleted() { return header_.MsgBit(BbsMsgHdrRecord::kDeleted); }
bool BbsMsgBaseObj::IsEcho() { return echo_; }
bool BbsMsgBaseObj::IsNetmail() { return header_.MsgBit(BbsMsgHdrRecord::kNetMail); }
void BbsMsgBaseObj::SetNetmail(bool on) { header_.SetMsgBit(BbsMsgHdrRecord::kNetMail, on); }
int32_t BbsMsgBaseObj::GetBoard() { return header_.Board(); }
int32_t BbsMsgBaseObj::HighMsgNum() { return msgInfo_.HighMsg(); }
void BbsMsgBaseObj::SetMailType(uint8_t type) { mailType_ = type; }
void BbsMsgBaseObj::SetEcho(bool on) { echo_ = on; }
bool BbsMsgBaseObj::GetStateByte() { return stateByte_; }

// Reads msginfo.bbs anew and so sees other processes' saves and deletions. TotalMsgs(),
// HighMsgNum() and LowMsgNum() answer from msgInfo_, which is as old as the last Open(), Lock() or
// Refresh().
int32_t BbsMsgBaseObj::MsgCount() {
    if (!open_ || !ValidBoard(board_)) return 0;
    BbsMsgInfoRecord info;
    if (ReadInfo(info) != 0) return 0;
    return info.ActiveMsgs(board_);
}

int32_t BbsMsgBaseObj::TotalMsgs() { return msgInfo_.TotalMsgs(); }
int32_t BbsMsgBaseObj::LowMsgNum() { return msgInfo_.LowMsg(); }
int32_t BbsMsgBaseObj::IndexCount() { return dir_.empty() ? 0 : int32_t(IndexRecords()); }

// ---- text ----

void BbsMsgBaseObj::StartText() {
    stateByte_ = false;
    continued_ = false;
    textBlocks_ = 0;
    curBlock_ = 1;
    curChar_ = 1;
    textEnd_ = true;
    int32_t n = std::min<int32_t>(header_.NumBlocks(), kBbsMaxTextBlocks);
    if (n <= 0) return;
    int64_t at = int64_t(header_.StartBlock()) * int64_t(kBbsTextBlockSize);
    if (keepState_ && textKeptAt_ == at && textKeptBlocks_ == n) {
        // The same text again (a caller reading it more than once).
        textBlocks_ = textKeptGot_;
        // Sets the same error as the first reading did, so a shortened text is reported each time.
        if (textKeptGot_ < n) lastError_ = kMsgErrShortText;
    } else {
        text_.assign(std::size_t(n) * kBbsTextBlockSize, 0);
        int64_t size = 0;
        txt_.Size(size);
        if (at >= size) {
            lastError_ = kMsgErrTextSeek;
            return;
        }
        std::size_t got = 0;
        if (txt_.ReadAt(at, text_.data(), text_.size(), got) != 0) got = 0;
        if (got < text_.size()) lastError_ = kMsgErrShortText;
        // Only blocks read completely are used; the rest of a shortened text is dropped and the
        // error set above tells the caller.
        textBlocks_ = int32_t(got / kBbsTextBlockSize);
        textKeptAt_ = keepState_ ? at : -1;
        textKeptBlocks_ = n;
        textKeptGot_ = textBlocks_;
    }
    textEnd_ = false;
    // Settle on the first character (skipping empty blocks).
    while (curBlock_ <= textBlocks_ && curChar_ > text_[std::size_t(curBlock_ - 1) * kBbsTextBlockSize]) {
        ++curBlock_;
        curChar_ = 1;
    }
    textEnd_ = curBlock_ > textBlocks_;
}

// While textEnd_ is false the position names an existing character, so it can be read without a
// further check. The loop afterwards restores that rule: in a block of length 3, position 4 moves
// on to the next block that is not empty. At the end the result is 0, which a text could also
// contain, so use EndOfText() to detect it.
char BbsMsgBaseObj::ReadTextChar() {
    if (textEnd_) return 0;
    std::size_t base = std::size_t(curBlock_ - 1) * kBbsTextBlockSize;
    char c = char(text_[base + std::size_t(curChar_)]);
    ++curChar_;
    while (curBlock_ <= textBlocks_ && curChar_ > text_[std::size_t(curBlock_ - 1) * kBbsTextBlockSize]) {
        ++curBlock_;
        curChar_ = 1;
    }
    textEnd_ = curBlock_ > textBlocks_;
    return c;
}

bool BbsMsgBaseObj::EndOfText() { return textEnd_; }

// Packs block and character into one number: block 2, character 5 is 2 * 65536 + 5 = 131077, and
// SetTextPos() takes it apart again.
int32_t BbsMsgBaseObj::GetTextPos() { return curBlock_ * 65536 + curChar_; }

void BbsMsgBaseObj::SetTextPos(int32_t pos) {
    curBlock_ = pos / 65536;
    curChar_ = pos % 65536;
    // A position of 0 or below means the start of the text.
    if (curBlock_ < 1) {
        curBlock_ = 1;
        curChar_ = 1;
    }
    if (curChar_ < 1) curChar_ = 1;
    // A position behind a block's last character moves to the next block with text, or to the end,
    // as in ReadTextChar().
    while (curBlock_ <= textBlocks_ && curChar_ > text_[std::size_t(curBlock_ - 1) * kBbsTextBlockSize]) {
        ++curBlock_;
        curChar_ = 1;
    }
    textEnd_ = curBlock_ > textBlocks_;
}

namespace {
// Gives msgtext::ReadWrappedLine the character access it works with. Positions are the packed
// values of GetTextPos(), so they fit when narrowed to int32_t again.
struct BbsTextSource {
    BbsMsgBaseObj& b;
    bool AtEnd() { return b.EndOfText(); }
    uint8_t Get() { return uint8_t(b.ReadTextChar()); }
    int64_t Pos() { return b.GetTextPos(); }
    void SetPos(int64_t p) { b.SetTextPos(int32_t(p)); }
};
}  // namespace

// Returns the next line, wrapped to width, and carries the wrapping state in continued_ from call
// to call. A MSGID line passing by also refines the sender's address.
std::string BbsMsgBaseObj::ReadTextLine(int width) {
    BbsTextSource src{*this};
    std::string line = msgtext::ReadWrappedLine(src, width, continued_);
    stateByte_ = continued_;
    if (line.size() > 7 && line[0] == '\x01') {
        std::string key = line.substr(1, 6);
        for (char& c : key) c = UpCaseChar(c);
        if (key == "MSGID:") {
            std::string v = TrimStr(line.substr(7));
            // The address ends at the '@' or, if there is none, at the first blank.
            auto at = v.find('@');
            if (at != std::string::npos) v.resize(at);
            else if (auto sp = v.find(' '); sp != std::string::npos) v.resize(sp);
            // Parsed into a copy that starts from the header's address, so a text that cannot be
            // parsed leaves orig_ unchanged.
            NetAddressRecord a = orig_;
            if (MsgStrToAddr(v, a)) orig_ = a;
        }
    }
    return line;
}

// ---- writing ----

void BbsMsgBaseObj::NewMsg() {
    // There is at least one block at all times, so newBlocks_.back() is valid for the first
    // character.
    newBlocks_.assign(1, std::string());
    header_.Clear();
    echo_ = false;
    header_.SetPostTime("00:00");
    header_.SetPostDate("00-00-00");
    header_.SetWhoTo("* Blank *");
    header_.SetWhoFrom("* Blank *");
    header_.SetSubject("* Blank *");
    // An empty text counts as ended, so WriteMsg() adds no carriage return to it.
    lastWasCr_ = true;
    stateByte_ = false;
    orig_ = NetAddressRecord{};
    dest_ = NetAddressRecord{};
}

// The header has no place for the point, so for netmail it goes into the text as a control line:
// point 5 writes TOPT 5. The netmail mark or mail type must therefore be set before this call, and
// the line lands wherever the text has got to, which makes it a call to make before writing the
// body.
void BbsMsgBaseObj::SetDest(const NetAddressRecord& a) {
    header_.SetDestZone(uint8_t(a.Zone));
    header_.SetDestNet(a.Net);
    header_.SetDestNode(a.Node);
    dest_ = a;
    if ((IsNetmail() || mailType_ == kMailTypeNet) && a.Point != 0)
        WriteTextLine("\x01TOPT " + std::to_string(a.Point));
}

void BbsMsgBaseObj::SetOrig(const NetAddressRecord& a) {
    header_.SetOrigZone(uint8_t(a.Zone));
    header_.SetOrigNet(a.Net);
    header_.SetOrigNode(a.Node);
    orig_ = a;
    // The literal is split because F is a hexadecimal digit: in one piece, "\x01F" would be read
    // as a single longer escape.
    if ((IsNetmail() || mailType_ == kMailTypeNet) && a.Point != 0)
        WriteTextLine("\x01" "FMPT " + std::to_string(a.Point));
}

void BbsMsgBaseObj::SetFrom(std::string_view s) { header_.SetWhoFrom(s); }
void BbsMsgBaseObj::SetTo(std::string_view s) { header_.SetWhoTo(s); }
void BbsMsgBaseObj::SetSubject(std::string_view s) { header_.SetSubject(s); }
void BbsMsgBaseObj::SetCost(uint16_t c) { header_.SetCost(c); }
void BbsMsgBaseObj::SetReplyTo(int32_t n) { header_.SetReplyTo(uint16_t(n)); }
void BbsMsgBaseObj::SetFirstReply(int32_t n) { header_.SetSeeAlso(uint16_t(n)); }

// Forces the shape of eight characters with dashes at positions 2 and 5: "1/02/99" is padded to
// "01/02/99" and stored as "01-02-99". Longer texts are cut.
void BbsMsgBaseObj::SetDate(std::string_view s) {
    std::string d(s);
    if (d.size() < 8) d.insert(0, 8 - d.size(), '0');
    d.resize(8);
    d[2] = '-';
    d[5] = '-';
    header_.SetPostDate(d);
}

// Same approach for five characters: "9:05" becomes "09:05", and "10:30:15" is cut to "10:30".
void BbsMsgBaseObj::SetTime(std::string_view s) {
    std::string t(s);
    if (t.size() < 5) t.insert(0, 5 - t.size(), '0');
    t.resize(5);
    t[2] = ':';
    header_.SetPostTime(t);
}

void BbsMsgBaseObj::SetLocal(bool on) { header_.SetMsgBit(BbsMsgHdrRecord::kLocal, on); }
void BbsMsgBaseObj::SetReceived(bool on) { header_.SetMsgBit(BbsMsgHdrRecord::kReceived, on); }
void BbsMsgBaseObj::SetPrivate(bool on) { header_.SetMsgBit(BbsMsgHdrRecord::kPrivate, on); }
void BbsMsgBaseObj::SetCrash(bool on) { header_.SetNetBit(BbsMsgHdrRecord::kCrash, on); }
void BbsMsgBaseObj::SetKillSent(bool on) { header_.SetNetBit(BbsMsgHdrRecord::kKillSent, on); }
void BbsMsgBaseObj::SetSent(bool on) { header_.SetNetBit(BbsMsgHdrRecord::kSent, on); }
void BbsMsgBaseObj::SetFileAttach(bool on) { header_.SetNetBit(BbsMsgHdrRecord::kFileAttach, on); }
void BbsMsgBaseObj::SetReceiptReq(bool on) { header_.SetNetBit(BbsMsgHdrRecord::kReceiptReq, on); }
void BbsMsgBaseObj::SetAuditReq(bool on) { header_.SetNetBit(BbsMsgHdrRecord::kAuditReq, on); }
void BbsMsgBaseObj::SetIsReceipt(bool on) { header_.SetNetBit(BbsMsgHdrRecord::kIsReturnReceipt, on); }
void BbsMsgBaseObj::SetFileReq(bool on) { header_.SetNetBit(BbsMsgHdrRecord::kFileReq, on); }

// Splits the text into blocks of at most 255 characters, the most a length byte can express: 300
// characters make blocks of 255 and 45. Once the last permitted block is full, further characters
// are dropped without an error.
void BbsMsgBaseObj::WriteTextChar(char c) {
    if (newBlocks_.back().size() >= 255) {
        if (int32_t(newBlocks_.size()) >= kBbsMaxTextBlocks) return;  // the message is full
        newBlocks_.emplace_back();
    }
    newBlocks_.back().push_back(c);
    if (c == '\r') {
        lastWasCr_ = true;
        stateByte_ = false;
    } else if (c != '\n' && char(c) != char(0x8D)) {
        lastWasCr_ = false;
        stateByte_ = true;
    }
}

void BbsMsgBaseObj::WriteText(std::string_view text) {
    for (char c : text) WriteTextChar(c);
}

void BbsMsgBaseObj::WriteTextLine(std::string_view text) {
    WriteText(text);
    WriteTextChar('\r');
}

// Appends a record number to a toss list as a 4-byte entry. Rounding the size down to a multiple
// of 4 overwrites a partial entry at the end, which would otherwise shift all later ones.
int32_t BbsMsgBaseObj::AppendTossList(int32_t recNo, std::string_view listName) {
    MsgBaseFile f;
    int32_t rc = f.Open(FileName(listName), MsgBaseFile::Mode::kOpenOrCreate);
    if (rc != 0) return rc;
    int64_t size = 0;
    rc = f.Size(size);
    if (rc != 0) return rc;
    uint8_t rec[4];
    StoreI32(rec, recNo);
    return f.WriteAt(size / 4 * 4, rec, sizeof rec);
}

// Appends the prepared message to all files as one save: lock, measure, write, then update the
// counts. The write order matters, because the index entry makes the message visible to readers
// and the repair in Open() recognises an interrupted save by which files are ahead. On failure the
// files are cut back and header_ stays unchanged.
int32_t BbsMsgBaseObj::WriteMsg() {
    if (!open_) return lastError_ = 6;
    if (!ValidBoard(board_)) return lastError_ = 87;
    int64_t txtSize = 0;
    int32_t rc = txt_.Size(txtSize);
    if (rc != 0) return lastError_ = rc;
    // An early refusal before locking; the exact test follows under the lock.
    if (txtSize / int64_t(kBbsTextBlockSize) > kBbsMaxTextFileBlocks) return lastError_ = kMsgErrTextFull;
    if (!lastWasCr_) WriteTextChar('\r');
    if (newBlocks_.size() > 1 && newBlocks_.back().empty()) newBlocks_.pop_back();

    // The flags, board and number go into a copy that replaces header_ only after the save has
    // succeeded.
    BbsMsgHdrRecord h = header_;
    h.SetNumBlocks(uint16_t(newBlocks_.size()));
    switch (mailType_) {
        case kMailTypeLocal:
            h.SetMsgBit(BbsMsgHdrRecord::kNetPending, false);
            h.SetMsgBit(BbsMsgHdrRecord::kNetMail, false);
            h.SetMsgBit(BbsMsgHdrRecord::kEchoPending, false);
            break;
        case kMailTypeEcho:
            h.SetMsgBit(BbsMsgHdrRecord::kNetPending, false);
            h.SetMsgBit(BbsMsgHdrRecord::kNetMail, false);
            if (echo_) h.SetMsgBit(BbsMsgHdrRecord::kEchoPending, true);
            break;
        case kMailTypeNet:
            h.SetMsgBit(BbsMsgHdrRecord::kEchoPending, false);
            h.SetMsgBit(BbsMsgHdrRecord::kNetMail, true);
            if (echo_) h.SetMsgBit(BbsMsgHdrRecord::kNetPending, true);
            break;
        default: break;
    }
    h.SetBoard(uint8_t(board_));

    bool tookLock = !locked_;
    if (tookLock && !Lock()) return lastError_;

    int64_t hdrSize = 0, idxSize = 0, toSize = 0;
    // Measured again under the lock, since another process may have appended since the first look.
    // These sizes are also what a failed save is cut back to.
    rc = txt_.Size(txtSize);
    if (rc == 0) rc = hdr_.Size(hdrSize);
    if (rc == 0) rc = idx_.Size(idxSize);
    if (rc == 0) rc = toidx_.Size(toSize);
    int64_t firstBlock = txtSize / int64_t(kBbsTextBlockSize);
    // The header count gives the record number for the addressee and index entries too, which
    // keeps record n of the three files on the same message.
    int64_t rec = hdrSize / int64_t(BbsMsgHdrRecord::kSize);
    const BbsMsgInfoRecord before = msgInfo_;
    // Numbers are words and 0xFFFF marks a deleted entry: stop before it.
    if (rc == 0 && (firstBlock + int64_t(newBlocks_.size()) > 0xFFFF || msgInfo_.HighMsg() >= 0xFFFE))
        rc = kMsgErrTextFull;
    // The highest number ever given out is 0xFFFE: a highest number of 0xFFFD still passes the
    // test above, 0xFFFE does not.
    uint16_t number = uint16_t(msgInfo_.HighMsg() + 1);
    int64_t tossOffset = -1;
    std::string tossName;

    if (rc == 0) {
        h.SetStartBlock(uint16_t(firstBlock));
        h.SetMsgNum(number);
        std::vector<uint8_t> blocks(newBlocks_.size() * kBbsTextBlockSize, 0);
        for (std::size_t b = 0; b < newBlocks_.size(); ++b) {
            // Each block starts with its length and the text follows from the second byte. The
            // rest stays zero.
            blocks[b * kBbsTextBlockSize] = uint8_t(newBlocks_[b].size());
            std::memcpy(blocks.data() + b * kBbsTextBlockSize + 1, newBlocks_[b].data(), newBlocks_[b].size());
        }
        rc = txt_.WriteAt(firstBlock * int64_t(kBbsTextBlockSize), blocks.data(), blocks.size());
    }
    if (rc == 0) rc = hdr_.WriteAt(rec * int64_t(BbsMsgHdrRecord::kSize), h.data(), h.size());
    if (rc == 0) {
        BbsMsgToIdxRecord t;
        t.SetName(h.WhoTo());
        rc = toidx_.WriteAt(rec * int64_t(BbsMsgToIdxRecord::kSize), t.data(), t.size());
    }
    if (rc == 0 && echo_ && (mailType_ == kMailTypeEcho || mailType_ == kMailTypeNet)) {
        // The list holds record numbers, so this can follow only after rec is fixed under the
        // lock.
        tossName = FileName(mailType_ == kMailTypeEcho ? "echomail.bbs" : "netmail.bbs");
        MsgBaseFile f;
        rc = f.Open(tossName, MsgBaseFile::Mode::kOpenOrCreate);
        int64_t size = 0;
        if (rc == 0) rc = f.Size(size);
        if (rc == 0) {
            uint8_t r4[4];
            StoreI32(r4, int32_t(rec));
            rc = f.WriteAt(size / 4 * 4, r4, sizeof r4);
            // Remembered so that a later failure can take the entry off again; -1 means that
            // nothing was added.
            if (rc == 0) tossOffset = size / 4 * 4;
            else f.Truncate(size);
        }
    }
    if (rc == 0) {
        BbsMsgIdxRecord x;
        x.SetMsgNum(number);
        x.SetBoard(uint8_t(board_));
        rc = idx_.WriteAt(rec * int64_t(BbsMsgIdxRecord::kSize), x.data(), x.size());
    }
    if (rc == 0) {
        msgInfo_.SetHighMsg(number);
        msgInfo_.SetTotalMsgs(uint16_t(msgInfo_.TotalMsgs() + 1));
        msgInfo_.SetActiveMsgs(board_, uint16_t(msgInfo_.ActiveMsgs(board_) + 1));
        rc = info_.WriteAt(0, msgInfo_.data(), msgInfo_.size());
    }
    if (rc != 0) {
        // Put the shared files back as they were.
        txt_.Truncate(txtSize);
        hdr_.Truncate(hdrSize);
        toidx_.Truncate(toSize);
        idx_.Truncate(idxSize);
        // Has to happen before Unlock(), which writes msgInfo_ to the file and would otherwise
        // store counts that include the failed message.
        msgInfo_ = before;
        if (tossOffset >= 0) {
            MsgBaseFile f;
            int64_t size = 0;
            // The entry is removed only if it is still the last one; a list that has grown or
            // shrunk since then is left alone.
            if (f.Open(tossName) == 0 && f.Size(size) == 0 && size == tossOffset + 4) f.Truncate(tossOffset);
        }
    }
    if (tookLock) {
        bool ok = Unlock();
        if (rc == 0 && !ok) rc = kMsgErrLocked;
    }
    if (rc != 0) return lastError_ = rc;
    for (MsgBaseFile* f : {&idx_, &toidx_, &txt_, &hdr_, &info_}) f->Sync();
    // The object now stands on the saved message, as if it had been sought and read. The text is
    // emptied but the header is kept, so call NewMsg() before composing another message.
    header_ = h;
    hdrRec_ = int32_t(rec);
    curNum_ = number;
    boardIdxLoaded_ = false;
    textKeptAt_ = -1;
    newBlocks_.assign(1, std::string());
    lastError_ = 0;
    return 0;
}

// ---- changing stored messages ----

int32_t BbsMsgBaseObj::SeekIndexRecord(int32_t recNo) {
    (void)recNo;
    return open_ ? 0 : 6;
}

int32_t BbsMsgBaseObj::SeekToEnds() { return open_ ? 0 : 6; }

// Stores header_ over the current record and brings the addressee and index entries into line with
// it. A received message gets the received name there, so SeekNextToUser() no longer matches it.
// The counts in msginfo.bbs are not adjusted; for a deletion use DeleteMsg().
int32_t BbsMsgBaseObj::RewriteHeader() {
    if (!open_ || hdrRec_ < 0) return lastError_ = kMsgErrNoMessage;
    bool tookLock = !locked_;
    if (tookLock && !Lock()) return lastError_;
    int64_t hdrSize = 0;
    int32_t rc = hdr_.Size(hdrSize);
    // A write behind the last header would lengthen msghdr.bbs and put it out of step with the
    // index files.
    if (rc == 0 && int64_t(hdrRec_) >= hdrSize / int64_t(BbsMsgHdrRecord::kSize)) rc = kMsgErrNoMessage;
    if (rc == 0) rc = hdr_.WriteAt(int64_t(hdrRec_) * int64_t(BbsMsgHdrRecord::kSize), header_.data(), header_.size());
    if (rc == 0) {
        BbsMsgToIdxRecord t;
        if (IsDeleted()) t.SetName(kBbsDeletedName);
        else if (IsReceived()) t.SetName(kBbsReceivedName);
        else t.SetName(header_.WhoTo());
        rc = toidx_.WriteAt(int64_t(hdrRec_) * int64_t(BbsMsgToIdxRecord::kSize), t.data(), t.size());
    }
    if (rc == 0) {
        BbsMsgIdxRecord x;
        x.SetMsgNum(IsDeleted() ? kBbsDeletedNumber : header_.MsgNum());
        x.SetBoard(header_.Board());
        rc = idx_.WriteAt(int64_t(hdrRec_) * int64_t(BbsMsgIdxRecord::kSize), x.data(), x.size());
    }
    if (tookLock) Unlock();
    boardIdxLoaded_ = boardIdxLoaded_ && !IsDeleted();
    if (rc != 0) lastError_ = rc;
    return rc;
}

// Marks the message as deleted in the header, addressee and index files and lowers the counts. No
// record is removed, so the record numbers of other messages stay valid.
int32_t BbsMsgBaseObj::DeleteMsg() {
    if (!open_ || hdrRec_ < 0) return lastError_ = kMsgErrNoMessage;
    bool tookLock = !locked_;
    if (tookLock && !Lock()) return lastError_;
    BbsMsgHdrRecord h;
    std::size_t got = 0;
    // Read from the file under the lock instead of using header_: another process may have deleted
    // the message already, and it must not be counted twice. In that case the call succeeds
    // without changing anything.
    int32_t rc = hdr_.ReadAt(int64_t(hdrRec_) * int64_t(BbsMsgHdrRecord::kSize), h.data(), h.size(), got);
    if (rc == 0 && got != h.size()) rc = kMsgErrNoMessage;
    if (rc == 0 && !h.MsgBit(BbsMsgHdrRecord::kDeleted)) {
        // Guarded against 0, since subtracting from it would store 65535. The lowered counts reach
        // the file when the lock is released, here or by the caller who holds it.
        if (msgInfo_.TotalMsgs() > 0) msgInfo_.SetTotalMsgs(uint16_t(msgInfo_.TotalMsgs() - 1));
        int b = h.Board();
        if (ValidBoard(b) && msgInfo_.ActiveMsgs(b) > 0) msgInfo_.SetActiveMsgs(b, uint16_t(msgInfo_.ActiveMsgs(b) - 1));
        h.SetMsgBit(BbsMsgHdrRecord::kDeleted, true);
        rc = hdr_.WriteAt(int64_t(hdrRec_) * int64_t(BbsMsgHdrRecord::kSize), h.data(), h.size());
        if (rc == 0) {
            BbsMsgToIdxRecord t;
            t.SetName(kBbsDeletedName);
            rc = toidx_.WriteAt(int64_t(hdrRec_) * int64_t(BbsMsgToIdxRecord::kSize), t.data(), t.size());
        }
        if (rc == 0) {
            BbsMsgIdxRecord x;
            x.SetMsgNum(kBbsDeletedNumber);
            x.SetBoard(h.Board());
            rc = idx_.WriteAt(int64_t(hdrRec_) * int64_t(BbsMsgIdxRecord::kSize), x.data(), x.size());
        }
        if (rc == 0) header_ = h;
    }
    if (tookLock && !Unlock() && rc == 0) rc = lastError_;
    boardIdxLoaded_ = false;
    if (rc != 0) lastError_ = rc;
    return rc;
}

// ---- last-read records ----

int32_t BbsMsgBaseObj::GetLastRead(int32_t userNumber, uint32_t) {
    if (!ValidBoard(board_) || userNumber < 0) return 0;
    MsgBaseFile f;
    if (f.Open(FileName("lastread.bbs")) != 0) return 0;
    BbsLastReadRecord r;
    std::size_t got = 0;
    if (f.ReadAt(int64_t(userNumber) * int64_t(r.size()), r.data(), r.size(), got) != 0 || got != r.size()) return 0;
    return r.Board(board_);
}

void BbsMsgBaseObj::ReadLastReadRecord(BbsLastReadRecord& rec, int32_t userNumber) {
    rec.Clear();
    if (userNumber < 0) return;
    MsgBaseFile f;
    if (f.Open(FileName("lastread.bbs")) != 0) return;
    std::size_t got = 0;
    if (f.ReadAt(int64_t(userNumber) * int64_t(rec.size()), rec.data(), rec.size(), got) != 0 || got != rec.size())
        rec.Clear();
}

void BbsMsgBaseObj::SetLastRead(int32_t userNumber, int32_t msgNumber, uint32_t) {
    if (!ValidBoard(board_) || userNumber < 0) return;
    MsgBaseFile f;
    if (f.Open(FileName("lastread.bbs"), MsgBaseFile::Mode::kOpenOrCreate) != 0) return;
    BbsLastReadRecord r;
    int64_t at = int64_t(userNumber) * int64_t(r.size());
    int64_t size = 0;
    if (f.Size(size) != 0) return;
    // Fills the file with zeros up to and including this user's record. In an empty file, user 3
    // needs four records. Users in between then read as 0, and the read below finds a whole
    // record.
    if (size < at + int64_t(r.size())) {
        std::vector<uint8_t> zeros(std::size_t(at + int64_t(r.size()) - size), 0);
        if (f.WriteAt(size, zeros.data(), zeros.size()) != 0) return;
    }
    std::size_t got = 0;
    if (f.ReadAt(at, r.data(), r.size(), got) != 0 || got != r.size()) return;
    // The record is read, changed for this board alone and written back, so the user's other
    // boards keep their values.
    r.SetBoard(board_, uint16_t(msgNumber));
    f.WriteAt(at, r.data(), r.size());
}

// Finds the highest message number of each board in one pass over the index. Board b is stored at
// highs[b - 1], and a board without messages stays 0.
void BbsMsgBaseObj::BoardHighNumbers(std::array<uint16_t, 200>& highs) {
    highs.fill(0);
    int64_t n = IndexRecords();
    std::vector<uint8_t> buf(std::size_t(n) * BbsMsgIdxRecord::kSize);
    std::size_t got = 0;
    if (n <= 0 || idx_.ReadAt(0, buf.data(), buf.size(), got) != 0) return;
    for (std::size_t r = 0; r + 3 <= got; r += 3) {
        uint16_t num = LoadU16(buf.data() + r);
        uint8_t b = buf[r + 2];
        // The deleted mark has to be skipped, or it would win every maximum. The board test also
        // keeps b - 1 from going below 0.
        if (num == kBbsDeletedNumber || !ValidBoard(b)) continue;
        highs[b - 1] = std::max(highs[b - 1], num);
    }
}

}  // namespace orv
