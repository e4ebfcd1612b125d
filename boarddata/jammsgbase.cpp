// The JAM message base.
#include "boarddata/jammsgbase.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "boarddata/msgbase_text.h"
#include "core/crc.h"
#include "core/datetime.h"
#include "core/sharedfile.h"
#include "core/syslog.h"
#include "platform/files.h"

namespace orv {

namespace {

// Reads and writes a JAM message base: .jhr holds the headers, .jdt the text, .jdx one entry per
// message number and .jlr the last-read marks. After Open, the Seek methods move a position over
// live messages, ReadHeader loads the message there, and StartText makes its text readable.
// Composing runs from NewMsg through the setters and text writers to WriteMsg. Both directions
// share the same header fields, so loading a message replaces the fields of one being composed.
// Saving, rewriting and deleting run between Lock and Unlock, which reread and write back the base
// header.
constexpr std::size_t kMaxPath = 124;
// Equals the 76-byte fixed header plus kMaxSubfields (76 + 4000). The two limits belong together:
// raising only one would make the reader cut subfields that AddSubfield had accepted.
constexpr std::size_t kMaxHeaderBlock = 4076;   // fixed header + subfields read
constexpr std::size_t kMaxSubfields = 4000;
constexpr std::size_t kMaxKludgeText = 2000;
constexpr std::size_t kMaxKludgeValue = 240;
constexpr std::size_t kTextBlock = 4000;        // unspooled text before a spill
// Read windows start small (one article read by number costs little) and
// grow while a walk keeps needing more, up to these sizes.
constexpr std::size_t kIndexWindow = 4096;      // .jdx records read at once
constexpr std::size_t kJhrCacheSize = 64 * 1024;
constexpr std::size_t kJdtCacheSize = 32 * 1024;
// The first read of a cache takes an eighth of its maximum: 512 index records, 8 KiB of headers or
// 4 KiB of text.
constexpr std::size_t kFirstWindowDivisor = 8;

// The toss lists are shared by every base of the board, and each base has
// its own lock: appends of this process go one at a time so two saves into
// different bases never write their lines at the same end of the list.
std::mutex gTossListMutex;

// Appends `line` at the end of the list; a write that fails is cut off again.
int32_t AppendTossLine(const std::string& listName, const std::string& line) {
    std::lock_guard<std::mutex> hold(gTossListMutex);
    MsgBaseFile f;
    int32_t rc = f.Open(listName, MsgBaseFile::Mode::kOpenOrCreate);
    int64_t size = 0;
    if (rc == 0) rc = f.Size(size);
    if (rc == 0) {
        rc = f.WriteAt(size, line.data(), line.size());
        if (rc != 0) f.Truncate(size);
    }
    return rc;
}

// Returns the size for the read at hand and leaves the doubled size for the next one, capped at
// max. With max 4096 and current 0 the results run 512, 1024, 2048, 4096, 4096.
std::size_t Grow(std::size_t& current, std::size_t max) {
    std::size_t now = current == 0 ? max / kFirstWindowDivisor : current;
    current = std::min(max, now * 2);
    return now;
}

std::string Cut(std::string_view s, std::size_t n) { return std::string(s.substr(0, n)); }

std::string_view Trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return s;
}

char AsciiUpper(char c) { return (c >= 'a' && c <= 'z') ? char(c - 'a' + 'A') : c; }

// Only the ASCII letters are folded, the same set JamNameCrc folds, so names that are equal here
// also have equal keys. Other bytes must match exactly.
bool SameAsciiNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (AsciiUpper(a[i]) != AsciiUpper(b[i])) return false;
    return true;
}

// Reduces any int to 0..99 before printing, so a full year can be passed: 2024 gives "24". Adding
// 100 before the second remainder keeps a negative value in range: -1 gives "99".
std::string TwoDigits(int v) {
    int n = ((v % 100) + 100) % 100;
    return std::string{char('0' + n / 10), char('0' + n % 10)};
}

// Local seconds since 1970 of now (the JAM dates carry local time).
uint32_t NowLocalSecs() { return uint32_t(DateTimeToSecs(NowDateTime())); }

// The address part of a MSGID value: before "@", else before the first blank.
std::string_view MsgIdAddressPart(std::string_view v) {
    v = Trim(v);
    auto at = v.find('@');
    // The test for "@" comes first, so a blank matters only in a value without a domain. With
    // neither present the whole trimmed value is returned.
    if (at != std::string_view::npos) return v.substr(0, at);
    auto sp = v.find(' ');
    return sp == std::string_view::npos ? v : v.substr(0, sp);
}

// Reads up to len digits from pos. A character that is no digit gives -1, while a string that ends
// early gives the value of the digits found, so nothing at pos gives 0. WriteMsg checks the ranges
// afterwards and relies on both results.
int DigitsValue(std::string_view s, std::size_t pos, std::size_t len) {
    int v = 0;
    for (std::size_t i = pos; i < pos + len && i < s.size(); ++i) {
        if (s[i] < '0' || s[i] > '9') return -1;
        v = v * 10 + (s[i] - '0');
    }
    return v;
}

}  // namespace

// Lower-casing first makes the key independent of case for index entries, last-read records and
// MSGID links alike. An empty text leaves the start value untouched, so its key is 0xFFFFFFFF,
// which is also the value DeleteMsg stores in an index entry; RecountActiveMsgs has to tell the
// two apart.
uint32_t JamNameCrc(std::string_view text) {
    std::string low(text);
    for (char& c : low)
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    return uint32_t(Crc32Buffer(low.data(), int32_t(low.size()), -1));
}

JamMsgBaseObj::JamMsgBaseObj() { NewMsg(); }

JamMsgBaseObj::~JamMsgBaseObj() { Close(); }

// The path carries no extension; each use appends .jhr, .jdt, .jdx or .jlr. Files that are already
// open stay as they are until the next Open.
void JamMsgBaseObj::SetPath(std::string_view location) { path_ = Cut(location, kMaxPath); }

bool JamMsgBaseObj::Exists() { return MsgBaseFile::Exists(path_ + ".jhr"); }

// Creates an empty base whose first message will get number 1. Neither parameter influences the
// result. Calling it for a base that exists returns 0 and leaves the header file alone.
int32_t JamMsgBaseObj::Create(int32_t, int32_t) {
    if (path_.find_first_of("\\/") != std::string::npos) MsgBaseFile::MakeDirsFor(path_);
    JamBaseHeader h;
    h.SetSignature();
    h.SetBaseMsgNum(1);
    h.SetDateCreated(NowLocalSecs());
    h.SetPasswordCrc(0xFFFFFFFFu);
    // The text, index and last-read files are made without truncating what
    // another process may have made already; the header file comes last and
    // whole, moved into place only while its name is still free, so a base
    // is never seen half made and one made meanwhile is kept as it is.
    int32_t rc = 0;
    for (const char* ext : {".jlr", ".jdt", ".jdx"}) {
        MsgBaseFile g;
        rc = g.Open(path_ + ext, MsgBaseFile::Mode::kOpenOrCreate);
        if (rc != 0) return rc;
    }
    std::string jhrHost = MsgBaseFile::ToHost(path_ + ".jhr");
    if (platform::StatHost(jhrHost).exists) return 0;
    std::string dir;
    if (auto p = path_.find_last_of("\\/"); p != std::string::npos) dir = path_.substr(0, p + 1);
    std::string tmp;
    MsgBaseFile f;
    // The temporary file is made in the base's own directory, so moving it to its final name is a
    // rename within one directory and not a copy that others could see partly written.
    rc = f.CreateUniqueIn(dir, tmp);
    if (rc != 0) return rc;
    rc = f.WriteAt(0, h.data(), h.size());
    f.Close();
    // A move that fails because another process has created the header in the meantime counts as
    // success: the base exists, which is what was asked for. It is an error only when there is
    // still no header file.
    if (rc == 0 && platform::MoveHostFile(tmp, jhrHost) != 0 && !platform::StatHost(jhrHost).exists) rc = 5;
    platform::DeleteHostFile(tmp);
    return rc;
}

// Any earlier base is closed first, and a failure closes whatever was opened, so the object ends
// up either with three open files or with none. The last-read file is not opened here; GetLastRead
// and SetLastRead open it for themselves.
int32_t JamMsgBaseObj::Open() {
    Close();
    lockCount_ = 0;
    int32_t rc = jhr_.Open(path_ + ".jhr");
    if (rc == 0) {
        std::size_t got = 0;
        rc = jhr_.ReadAt(0, baseHdr_.data(), baseHdr_.size(), got);
        if (rc == 0 && (got != baseHdr_.size() || !baseHdr_.HasSignature())) rc = kMsgErrCorrupt;
    }
    if (rc == 0) rc = jdt_.Open(path_ + ".jdt");
    if (rc == 0) rc = jdx_.Open(path_ + ".jdx");
    if (rc != 0) {
        jhr_.Close();
        jdt_.Close();
        jdx_.Close();
        lastError_ = rc;
        return rc;
    }
    open_ = true;
    InvalidateCaches();
    // Refresh compares the files against these two snapshots, both to notice that a file was
    // replaced under its name and to notice new content.
    jhrSeen_ = jhr_.Stat();
    jdxSeen_ = jdx_.Stat();
    // One before the first number, so that the next SeekNext lands on the first live message. With
    // a base number of 1 the position is 0, and SeekFound answers false until a seek has
    // succeeded.
    pos_ = BaseNum() - 1;
    return 0;
}

// Spooled text of an unsaved message is deleted with its file. A lock still counted is simply
// forgotten, without the base header write that Unlock does, so changes made under a lock need
// their Unlock before this call.
int32_t JamMsgBaseObj::Close() {
    if (spool_.IsOpen()) {
        spool_.Close();
        MsgBaseFile::Remove(spoolName_);
    }
    jhr_.Close();
    jdt_.Close();
    jdx_.Close();
    open_ = false;
    lockCount_ = 0;
    InvalidateCaches();
    return 0;
}

// The value -1 marks a size or window as not loaded. This has to run after each change to the
// files, because the windows hold copies of their bytes. The grown window sizes are kept, and so
// are the header fields of the current message.
void JamMsgBaseObj::InvalidateCaches() {
    jdxRecords_ = -1;
    jdtSize_ = -1;
    idx_.clear();
    idxStart_ = -1;
    jhrCache_.clear();
    jhrCacheStart_ = -1;
    jdtCache_.clear();
    jdtCacheStart_ = -1;
    hdrBlock_.clear();
    hdrBlockNum_ = -1;
}

// ---- locking ----

bool JamMsgBaseObj::Lock() {
    if (!open_) {
        lastError_ = 6;
        return false;
    }
    // A nested call only counts. Rereading the base header here would throw away changes the outer
    // holder has made to baseHdr_ but not yet written.
    if (lockCount_ > 0) {
        ++lockCount_;
        return true;
    }
    int32_t rc = jhr_.Lock(0, 1);
    if (rc != 0) {
        lastError_ = rc == 33 ? kMsgErrLocked : rc;
        return false;
    }
    // Another process may have added or deleted messages since the header was last read, so it is
    // read again once the lock is held. It goes into a local copy first; a short or damaged read
    // releases the lock and leaves baseHdr_ as it was.
    JamBaseHeader h;
    std::size_t got = 0;
    rc = jhr_.ReadAt(0, h.data(), h.size(), got);
    if (rc == 0 && (got != h.size() || !h.HasSignature())) rc = kMsgErrCorrupt;
    if (rc != 0) {
        jhr_.Unlock(0, 1);
        lastError_ = rc;
        return false;
    }
    baseHdr_ = h;
    lockCount_ = 1;
    return true;
}

int32_t JamMsgBaseObj::WriteLockedBaseHeader() { return jhr_.WriteAt(0, baseHdr_.data(), baseHdr_.size()); }

// Only the outermost call does any work: it writes baseHdr_ back and then releases the lock, in
// that order, so the next holder reads the new counts. Callers therefore just change baseHdr_
// while locked. The lock is released even when the write fails, and a call without a lock returns
// true.
bool JamMsgBaseObj::Unlock() {
    if (lockCount_ <= 0) return true;
    if (--lockCount_ > 0) return true;
    int32_t rc = WriteLockedBaseHeader();
    int32_t rc2 = jhr_.Unlock(0, 1);
    if (rc == 0) rc = rc2;
    if (rc != 0) lastError_ = rc;
    return rc == 0;
}

// ---- index and headers ----

int64_t JamMsgBaseObj::BaseNum() const { return int64_t(baseHdr_.BaseMsgNum()); }

// Without keepState_ the file size is asked for each time, so entries appended by other processes
// count at once; with it the first answer stays until the caches are dropped. The division ignores
// an incomplete entry at the end: 43 bytes are 5 records.
int64_t JamMsgBaseObj::IndexCount() {
    if (keepState_ && jdxRecords_ >= 0) return jdxRecords_;
    int64_t size = 0;
    if (!open_ || jdx_.Size(size) != 0) return 0;
    int64_t records = size / int64_t(kJamIndexRecordSize);
    if (keepState_) jdxRecords_ = records;
    return records;
}

// False means the caller has to open the base again; true means the object now agrees with the
// files. The caches are dropped only when something differs, so calling this before each use of an
// unchanged base keeps the loaded windows.
bool JamMsgBaseObj::Refresh() {
    if (!open_) return false;
    // A base replaced under its name (rebuilt and renamed into place, or
    // removed) is opened again by the caller.
    platform::HostStat now = platform::StatHost(jhr_.HostName());
    if (!now.exists || now.inode != jhrSeen_.inode || now.device != jhrSeen_.device) return false;
    platform::HostStat idx = platform::StatHost(jdx_.HostName());
    if (!idx.exists || idx.inode != jdxSeen_.inode || idx.device != jdxSeen_.device) return false;
    // Every writer changes the base header or the header file: a new
    // message, a deletion, a rewritten header.
    JamBaseHeader h;
    std::size_t got = 0;
    if (jhr_.ReadAt(0, h.data(), h.size(), got) != 0 || got != h.size() || !h.HasSignature()) return false;
    auto same = [](const platform::HostStat& a, const platform::HostStat& b) {
        return a.size == b.size && a.mtime == b.mtime && a.mtimeNs == b.mtimeNs;
    };
    if (!same(now, jhrSeen_) || !same(idx, jdxSeen_) || h.raw != baseHdr_.raw) {
        baseHdr_ = h;
        InvalidateCaches();
        // These snapshots were taken before the base header was read. A write that falls between
        // the two steps therefore still shows up as a difference at the next call.
        jhrSeen_ = now;
        jdxSeen_ = idx;
    }
    return true;
}

// The last number in the index, whether or not that message is deleted. A base number of 1 with 5
// entries gives 5, and an empty one gives 0.
int32_t JamMsgBaseObj::HighMsgNum() {
    int64_t high = BaseNum() + IndexCount() - 1;
    if (high < 0) return 0;
    return high > INT32_MAX ? INT32_MAX : int32_t(high);
}

bool JamMsgBaseObj::LoadIndexEntry(int64_t number, IndexEntry& e) {
    // An entry is found by its place alone: message n is record n - BaseNum(). In a base that
    // starts at 1, message 7 is record 6, at byte 48.
    int64_t i = number - BaseNum();
    if (!open_ || i < 0) return false;
    if (idxStart_ < 0 || i < idxStart_ || i >= idxStart_ + int64_t(idx_.size())) {
        // Forward walks keep a few records before the one wanted, backward
        // walks read the window that ends at it.
        std::size_t window = Grow(idxWindow_, kIndexWindow);
        // With a window of 512, a step back to record 1000 reads 519 to 1030, so the records
        // before it are ready for the rest of the walk. Any other miss reads from record 970 on.
        // Both leave 30 records of slack for a walk that changes direction.
        int64_t start = (idxStart_ >= 0 && i < idxStart_) ? i - int64_t(window) + 31 : i - 30;
        if (start < 0) start = 0;
        std::vector<uint8_t> buf(window * kJamIndexRecordSize);
        std::size_t got = 0;
        if (jdx_.ReadAt(start * int64_t(kJamIndexRecordSize), buf.data(), buf.size(), got) != 0) return false;
        std::size_t n = got / kJamIndexRecordSize;
        idx_.resize(n);
        for (std::size_t k = 0; k < n; ++k) {
            idx_[k].crc = LoadU32(buf.data() + k * 8);
            idx_[k].offset = LoadU32(buf.data() + k * 8 + 4);
        }
        idxStart_ = start;
        // The window was read but ends before the wanted record, which means the number lies past
        // the end of the index.
        if (i >= idxStart_ + int64_t(idx_.size())) return false;
    }
    e = idx_[std::size_t(i - idxStart_)];
    return true;
}

bool JamMsgBaseObj::LoadHeaderBlock(int64_t number, const IndexEntry& e) {
    // The block is kept by message number, so a deletion test followed by ReadHeader on the same
    // message reads it only once. Code that rewrites a header has to reset hdrBlockNum_ or drop
    // the caches.
    if (hdrBlockNum_ == number && !hdrBlock_.empty()) return true;
    hdrBlock_.clear();
    hdrBlockNum_ = -1;
    int64_t off = int64_t(e.offset);
    // Offsets with the top bit set include the deleted mark 0xFFFFFFFF, and an offset below 1024
    // would point into the base header. Neither can be a message header.
    if (int32_t(e.offset) < 0 || off < int64_t(JamBaseHeader::kSize)) return false;
    auto inCache = [&](int64_t from, std::size_t n) {
        return jhrCacheStart_ >= 0 && from >= jhrCacheStart_ &&
               from + int64_t(n) <= jhrCacheStart_ + int64_t(jhrCache_.size());
    };
    // The fixed header first, then as much of the subfields as is there.
    if (!inCache(off, JamMsgHeader::kSize)) {
        jhrCache_.resize(Grow(jhrWindow_, kJhrCacheSize));
        std::size_t got = 0;
        if (jhr_.ReadAt(off, jhrCache_.data(), jhrCache_.size(), got) != 0) got = 0;
        jhrCache_.resize(got);
        jhrCacheStart_ = off;
        if (got < JamMsgHeader::kSize) return false;
    }
    const uint8_t* p = jhrCache_.data() + (off - jhrCacheStart_);
    if (!(p[0] == 'J' && p[1] == 'A' && p[2] == 'M' && p[3] == 0)) return false;
    // The sum is made in 64 bits because the stored length can be any 32-bit value; in 32 bits a
    // length close to the maximum would wrap round to a small number and pass the limit below.
    uint64_t want = uint64_t(JamMsgHeader::kSize) + LoadU32(p + JamMsgHeader::kSubfieldLen);
    if (want > kMaxHeaderBlock) want = kMaxHeaderBlock;
    if (!inCache(off, std::size_t(want))) {
        jhrCache_.resize(std::max<std::size_t>(Grow(jhrWindow_, kJhrCacheSize), std::size_t(want)));
        std::size_t got = 0;
        if (jhr_.ReadAt(off, jhrCache_.data(), jhrCache_.size(), got) != 0) got = 0;
        jhrCache_.resize(got);
        jhrCacheStart_ = off;
        if (got < JamMsgHeader::kSize) return false;
        p = jhrCache_.data();
    }
    std::size_t avail = std::size_t(jhrCacheStart_ + int64_t(jhrCache_.size()) - off);
    // A file that ends inside the subfields gives a shorter block, but one that holds at least the
    // 76 fixed bytes. Readers must go by the size of hdrBlock_ and not by the stored subfield
    // length.
    std::size_t n = std::min<std::size_t>(std::size_t(want), avail);
    hdrBlock_.assign(p, p + n);
    hdrBlockNum_ = number;
    return true;
}

// When this returns false, hdrBlock_ holds the header of this message. SeekNextToUser depends on
// that and takes the attributes straight from it.
bool JamMsgBaseObj::IsDeletedEntry(int64_t number, const IndexEntry& e) {
    if (int32_t(e.offset) < 0) return true;
    if (!LoadHeaderBlock(number, e)) return true;  // an unreadable header is no message
    return (LoadU32(hdrBlock_.data() + JamMsgHeader::kAttribute) & kJamMsgDeleted) != 0;
}

// ---- seeking ----

int32_t JamMsgBaseObj::GetSeekPos() { return int32_t(pos_); }

// The position is not checked against the base; SeekFound tells whether it is inside. The loaded
// header no longer belongs to the position, so ReadHeader is needed before the text can be read.
void JamMsgBaseObj::SetSeekPos(int32_t pos) {
    pos_ = pos;
    headerValid_ = false;
}

void JamMsgBaseObj::SeekFirst(int32_t number) {
    // Stands one before the wanted number and lets SeekNext step onto it. For 5 the search starts
    // at 4, so message 5 itself is found when it is live, otherwise the next live one after it.
    pos_ = std::max<int64_t>(int64_t(number) - 1, BaseNum() - 1);
    SeekNext();
}

// Skips deleted and unreadable messages. When none is left, the position stays one past the
// highest number, where SeekFound is false and SeekPrior can turn back to the last message.
void JamMsgBaseObj::SeekNext() {
    headerValid_ = false;
    int64_t high = BaseNum() + IndexCount() - 1;
    if (pos_ < BaseNum() - 1) pos_ = BaseNum() - 1;
    while (pos_ <= high) {
        ++pos_;
        if (pos_ > high) break;
        IndexEntry e;
        if (LoadIndexEntry(pos_, e) && !IsDeletedEntry(pos_, e)) return;
    }
    pos_ = high + 1;
}

void JamMsgBaseObj::SeekPrior() {
    headerValid_ = false;
    int64_t high = BaseNum() + IndexCount() - 1;
    // A position far beyond the end is pulled back to one past the last message, so that the first
    // step down tests the last message itself.
    if (pos_ > high + 1) pos_ = high + 1;
    while (pos_ >= BaseNum()) {
        --pos_;
        if (pos_ < BaseNum()) break;
        IndexEntry e;
        if (LoadIndexEntry(pos_, e) && !IsDeletedEntry(pos_, e)) return;
    }
    pos_ = BaseNum() - 1;
}

bool JamMsgBaseObj::SeekFound() {
    return open_ && pos_ >= BaseNum() && pos_ <= BaseNum() + IndexCount() - 1;
}

// The keys are computed once here, and SeekNextToUser goes on using the stored name, handle and
// keys. The search covers the base from its first message on.
void JamMsgBaseObj::SeekFirstToUser(std::string_view name, std::string_view handle) {
    toName_ = Cut(Trim(name), 35);
    toHandle_ = Cut(Trim(handle), 35);
    toNameCrc_ = JamNameCrc(toName_);
    toHandleCrc_ = JamNameCrc(toHandle_);
    pos_ = BaseNum() - 1;
    SeekNextToUser();
}

void JamMsgBaseObj::SeekNextToUser() {
    headerValid_ = false;
    int64_t high = BaseNum() + IndexCount() - 1;
    if (pos_ < BaseNum() - 1) pos_ = BaseNum() - 1;
    // The tests run from cheap to dear: the key from the index window first, then the header for
    // the deleted and read bits, and the full ReadHeader only for an unread message whose key
    // matches.
    while (pos_ < high) {
        ++pos_;
        IndexEntry e;
        if (!LoadIndexEntry(pos_, e) || int32_t(e.offset) < 0) continue;
        // An empty name or handle matches nothing: messages without an
        // addressee are nobody's mail.
        bool byName = !toName_.empty() && e.crc == toNameCrc_;
        bool byHandle = !toHandle_.empty() && e.crc == toHandleCrc_;
        if (!byName && !byHandle) continue;
        if (IsDeletedEntry(pos_, e)) continue;
        uint32_t attr = LoadU32(hdrBlock_.data() + JamMsgHeader::kAttribute);
        if (attr & kJamMsgRead) continue;
        if (ReadHeader() != 0) continue;
        // Different names can share a CRC, so the addressee text decides. On a match the header
        // has already been loaded by ReadHeader, and the caller can go straight to StartText.
        if ((!toName_.empty() && SameAsciiNoCase(to_, toName_)) ||
            (!toHandle_.empty() && SameAsciiNoCase(to_, toHandle_)))
            return;
    }
    pos_ = high + 1;
}

bool JamMsgBaseObj::ToUserFound() { return SeekFound(); }

// ---- reading a header ----

int32_t JamMsgBaseObj::ReadHeader() {
    // The fields are emptied before anything can fail, so an error leaves blanks and not the
    // previous message. headerValid_ turns true only at the very end, and StartText and
    // RewriteHeader refuse to work with the message until then.
    from_.clear();
    to_.clear();
    subject_.clear();
    kludges_.clear();
    lastError_ = 0;
    stateByte_ = false;
    continued_ = false;
    headerValid_ = false;
    orig_ = NetAddressRecord{};
    dest_ = NetAddressRecord{};
    hdr_.Clear();
    subfields_.clear();
    textPos_ = 0;
    textEnd_ = -1;
    if (!SeekFound()) {
        lastError_ = kMsgErrNoMessage;
        return lastError_;
    }
    IndexEntry e;
    if (!LoadIndexEntry(pos_, e) || int32_t(e.offset) < 0) {
        lastError_ = kMsgErrNoMessage;
        return lastError_;
    }
    if (!LoadHeaderBlock(pos_, e)) {
        lastError_ = kMsgErrCorrupt;
        return lastError_;
    }
    std::memcpy(hdr_.data(), hdrBlock_.data(), JamMsgHeader::kSize);

    UnpackedDateTime dt = SecsToDateTime(int64_t(hdr_.GetU32(JamMsgHeader::kDateWritten)));
    date_ = TwoDigits(dt.Month) + "-" + TwoDigits(dt.Day) + "-" + TwoDigits(dt.Year);
    time_ = TwoDigits(dt.Hour) + ":" + TwoDigits(dt.Min);

    const uint8_t* sf = hdrBlock_.data() + JamMsgHeader::kSize;
    // The stored length is trusted only as far as bytes were really loaded. Everything below stays
    // inside limit, which is what keeps the subfield walk within hdrBlock_.
    uint64_t limit = std::min<uint64_t>({uint64_t(hdr_.SubfieldLen()), uint64_t(hdrBlock_.size() - JamMsgHeader::kSize),
                                         uint64_t(kMaxSubfields)});
    subfields_.assign(sf, sf + limit);
    uint32_t attr = hdr_.Attribute();
    // Turns a subfield back into a control line: a 0x01 byte, the prefix, the value and a carriage
    // return. A line that would take the total over 2000 characters is dropped whole, while a
    // shorter one after it may still fit.
    auto addKludge = [&](std::string_view prefix, std::string_view value) {
        std::string line = "\x01" + std::string(prefix) + Cut(value, kMaxKludgeValue) + "\r";
        if (kludges_.size() + line.size() <= kMaxKludgeText) kludges_ += line;
    };
    uint64_t off = 0;
    while (off + kJamSubfieldHeaderSize <= limit) {
        uint16_t lo = LoadU16(sf + off);
        uint16_t hi = LoadU16(sf + off + 2);
        uint64_t len = LoadU32(sf + off + 4);
        uint64_t start = off + kJamSubfieldHeaderSize;
        // With limit 100, start 90 and a stored length of 500, the length becomes 10. The next
        // offset is then exactly limit and the loop ends.
        if (len > limit - start) len = limit - start;  // cut at what was read
        std::string_view data(reinterpret_cast<const char*>(sf + start), std::size_t(len));
        off = start + len;
        // The offset has already moved on, so a subfield with a nonzero high ID is passed over
        // without stopping the walk.
        if (hi != 0) continue;
        switch (lo) {
            case kJamSfOAddress: MsgStrToAddr(data.substr(0, 128), orig_); break;
            case kJamSfDAddress: MsgStrToAddr(data.substr(0, 128), dest_); break;
            case kJamSfSenderName: from_ = Cut(data, 65); break;
            case kJamSfReceiverName: to_ = Cut(data, 65); break;
            case kJamSfMsgId: {
                // The MSGID's address names the origin too, in the order
                // the subfields come (the current origin gives the defaults).
                addKludge("MSGID: ", data);
                NetAddressRecord a = orig_;
                if (MsgStrToAddr(MsgIdAddressPart(data), a)) orig_ = a;
                break;
            }
            case kJamSfReplyId: addKludge("REPLY: ", data); break;
            case kJamSfSubject: subject_ = Cut(data, 100); break;
            case kJamSfPid: addKludge("PID: ", data); break;
            case kJamSfTrace: addKludge("Via ", data); break;
            case kJamSfEnclosedFile:
                // For a file attach the name of the file takes the place of the subject. If a
                // subject subfield is present as well, the one that comes later in the header
                // wins.
                if (attr & kJamMsgFileAttach) subject_ = Cut(data, 100);
                break;
            case kJamSfEnclosedFreq:
                if (attr & kJamMsgFileRequest) subject_ = Cut(data, 100);
                break;
            case kJamSfFtsKludge: addKludge("", data); break;
            case kJamSfSeenBy2D: addKludge("SEEN-BY: ", data); break;
            case kJamSfPath2D: addKludge("PATH: ", data); break;
            case kJamSfFlags: addKludge("FLAGS: ", data); break;
            default: break;
        }
    }
    headerValid_ = true;
    return 0;
}

std::string JamMsgBaseObj::GetFrom() { return from_; }
std::string JamMsgBaseObj::GetTo() { return to_; }
std::string JamMsgBaseObj::GetSubject() { return subject_; }
uint16_t JamMsgBaseObj::GetCost() { return uint16_t(hdr_.GetU32(JamMsgHeader::kCost)); }
std::string JamMsgBaseObj::GetDate() { return date_; }
std::string JamMsgBaseObj::GetTime() { return time_; }
int32_t JamMsgBaseObj::GetReplyTo() { return hdr_.GetI32(JamMsgHeader::kReplyTo); }
int32_t JamMsgBaseObj::GetFirstReply() { return hdr_.GetI32(JamMsgHeader::kReply1st); }
int32_t JamMsgBaseObj::GetNextReply() { return hdr_.GetI32(JamMsgHeader::kReplyNext); }
// Like the other setters that work on hdr_, this changes only the copy in memory. RewriteHeader
// stores it for a message that was read, WriteMsg for a new one.
void JamMsgBaseObj::SetNextReply(int32_t n) { hdr_.SetI32(JamMsgHeader::kReplyNext, n); }
int32_t JamMsgBaseObj::GetMsgNum() { return int32_t(pos_); }
NetAddressRecord JamMsgBaseObj::GetOrig() { return orig_; }
NetAddressRecord JamMsgBaseObj::GetDest() { return dest_; }
bool JamMsgBaseObj::IsLocal() { return hdr_.AttrBit(kJamMsgLocal); }
bool JamMsgBaseObj::IsCrash() { return hdr_.AttrBit(kJamMsgCrash); }
bool JamMsgBaseObj::IsKillSent() { return hdr_.AttrBit(kJamMsgKillSent); }
bool JamMsgBaseObj::IsSent() { return hdr_.AttrBit(kJamMsgSent); }
bool JamMsgBaseObj::IsFileAttach() { return hdr_.AttrBit(kJamMsgFileAttach); }
bool JamMsgBaseObj::IsReceiptReq() { return hdr_.AttrBit(kJamMsgReceiptReq); }
bool JamMsgBaseObj::IsAuditReq() { return hdr_.AttrBit(kJamMsgConfirmReq); }
bool JamMsgBaseObj::IsReturnReceipt() { return false; }
bool JamMsgBaseObj::IsFileReq() { return hdr_.AttrBit(kJamMsgFileRequest); }
bool JamMsgBaseObj::IsReceived() { return hdr_.AttrBit(kJamMsgRead); }
bool JamMsgBaseObj::IsPrivate() { return hdr_.AttrBit(kJamMsgPrivate); }
bool JamMsgBaseObj::IsDeleted() { return hdr_.AttrBit(kJamMsgDeleted); }
// A fixed answer that does not look at the type bits, unlike IsNetmail.
bool JamMsgBaseObj::IsEcho() { return true; }
bool JamMsgBaseObj::IsNetmail() { return hdr_.AttrBit(kJamMsgTypeNet); }
void JamMsgBaseObj::SetNetmail(bool on) { hdr_.SetAttrBit(kJamMsgTypeNet, on); }
int32_t JamMsgBaseObj::GetBoard() { return 0; }
// The count comes from the base header as last read, not from the index. The mask keeps the result
// from turning negative.
int32_t JamMsgBaseObj::MsgCount() { return int32_t(baseHdr_.ActiveMsgs() & 0x7FFFFFFF); }
// Decides two things in WriteMsg: which type bit the message gets and whether its number goes onto
// the echomail or the netmail toss list.
void JamMsgBaseObj::SetMailType(uint8_t type) { mailType_ = type; }
void JamMsgBaseObj::SetTossListDir(std::string_view dir) { tossDir_ = std::string(dir); }
bool JamMsgBaseObj::GetStateByte() { return stateByte_; }

// ---- reading text ----

void JamMsgBaseObj::StartText() {
    stateByte_ = false;
    continued_ = false;
    if (!headerValid_) {
        // An end of -1 lies before the start 0, so EndOfText is true at once and the readers
        // return nothing.
        textStart_ = 0;
        textEnd_ = -1;
        textPos_ = 0;
        return;
    }
    int64_t txtOff = int64_t(hdr_.GetU32(JamMsgHeader::kTxtOffset));
    int64_t txtLen = int64_t(hdr_.GetU32(JamMsgHeader::kTxtLen));
    int64_t size = keepState_ ? jdtSize_ : -1;
    if (size < 0) {
        size = 0;
        jdt_.Size(size);
        if (keepState_) jdtSize_ = size;
    }
    if (txtOff > size) {
        txtOff = size;
        txtLen = 0;
        lastError_ = kMsgErrCorrupt;
    } else if (txtLen > size - txtOff) {
        txtLen = size - txtOff;  // the text is cut where the file ends
        lastError_ = kMsgErrCorrupt;
    }
    textStart_ = txtOff;
    // The end is inclusive. An empty text ends one byte before its start, which EndOfText takes as
    // finished.
    textEnd_ = txtOff + txtLen - 1;
    // One number covers two sources. Negative positions count through the control lines, and the
    // others are absolute offsets in .jdt. With 20 characters of control lines and text at 5000,
    // reading runs from -20 to -1 and then jumps to 5000.
    textPos_ = kludges_.empty() ? txtOff : -int64_t(kludges_.size());
}

bool JamMsgBaseObj::ReadJdt(int64_t offset, uint8_t* out, std::size_t n, std::size_t& got) {
    got = 0;
    // A request that is not wholly inside the window loads a new one starting at offset. The
    // result may still be shorter than n, when n exceeds the window or the file ends, so callers
    // have to go by got and ask again for the rest.
    if (jdtCacheStart_ < 0 || offset < jdtCacheStart_ ||
        offset + int64_t(n) > jdtCacheStart_ + int64_t(jdtCache_.size())) {
        jdtCache_.resize(Grow(jdtWindow_, kJdtCacheSize));
        std::size_t g = 0;
        if (jdt_.ReadAt(offset, jdtCache_.data(), jdtCache_.size(), g) != 0) g = 0;
        jdtCache_.resize(g);
        jdtCacheStart_ = offset;
    }
    int64_t rel = offset - jdtCacheStart_;
    if (rel < 0 || rel >= int64_t(jdtCache_.size())) return false;
    got = std::min<std::size_t>(n, jdtCache_.size() - std::size_t(rel));
    std::memcpy(out, jdtCache_.data() + rel, got);
    return got > 0;
}

char JamMsgBaseObj::ReadTextChar() {
    if (textPos_ < 0) {
        // SetTextPos can set any value, so a position before the first control character is moved
        // up to it before it is used as an index.
        if (-textPos_ > int64_t(kludges_.size())) textPos_ = -int64_t(kludges_.size());
        if (kludges_.empty()) {
            textPos_ = textStart_;
            return ReadTextChar();
        }
        char c = kludges_[std::size_t(int64_t(kludges_.size()) + textPos_)];
        ++textPos_;
        if (textPos_ == 0) textPos_ = textStart_;
        return c;
    }
    if (EndOfText()) return 0;
    uint8_t c = 0;
    std::size_t got = 0;
    if (!ReadJdt(textPos_, &c, 1, got)) {
        lastError_ = kMsgErrCorrupt;
        // Moving past the end makes EndOfText true, so a caller that loops until then stops at a
        // byte that cannot be read.
        textPos_ = textEnd_ + 1;
        return 0;
    }
    ++textPos_;
    return char(c);
}

bool JamMsgBaseObj::EndOfText() {
    if (textPos_ < 0) return false;
    int64_t txtOff = textStart_;
    return !(textPos_ >= txtOff && textPos_ <= textEnd_);
}

std::string JamMsgBaseObj::ReadTextLine(int width) {
    // The line reader works on the members directly: whole groups are read
    // line by line, so the per-character path stays free of virtual calls.
    struct Source {
        JamMsgBaseObj& b;
        int64_t txtOff;
        bool AtEnd() const { return b.textPos_ >= 0 && !(b.textPos_ >= txtOff && b.textPos_ <= b.textEnd_); }
        uint8_t Get() {
            int64_t p = b.textPos_;
            if (p < 0 && -p <= int64_t(b.kludges_.size())) {
                // Inside the control lines (as ReadTextChar steps through them).
                uint8_t c = uint8_t(b.kludges_[std::size_t(int64_t(b.kludges_.size()) + p)]);
                if (++b.textPos_ == 0) b.textPos_ = txtOff;
                return c;
            }
            // Characters inside the loaded window are taken straight from it. Any other position
            // goes through ReadTextChar, which loads the next window and handles the end of the
            // text.
            if (p >= 0 && b.jdtCacheStart_ >= 0 && p >= b.jdtCacheStart_ &&
                p < b.jdtCacheStart_ + int64_t(b.jdtCache_.size())) {
                ++b.textPos_;
                return b.jdtCache_[std::size_t(p - b.jdtCacheStart_)];
            }
            return uint8_t(b.ReadTextChar());
        }
        int64_t Pos() const { return b.textPos_; }
        void SetPos(int64_t p) { b.textPos_ = p; }
    };
    Source src{*this, textStart_};
    std::string line = msgtext::ReadWrappedLine(src, width, continued_);
    stateByte_ = continued_;
    return line;
}

bool JamMsgBaseObj::ReadWholeText(std::string& text, std::size_t maxBytes) {
    text.clear();
    StartText();
    // The control lines (from the header's subfields) come first, then the
    // stored text up to where ReadTextChar would stop.
    std::size_t kludgeBytes = textPos_ < 0 ? kludges_.size() : 0;
    int64_t stored = textPos_ < 0 || !EndOfText() ? std::max<int64_t>(textEnd_ - textStart_ + 1, 0) : 0;
    // The size is checked before any memory is reserved. On false the text is empty and the
    // position is at the start, so the caller can still read the message line by line.
    if (kludgeBytes + uint64_t(stored) > maxBytes) return false;
    text.reserve(kludgeBytes + std::size_t(stored));
    text.append(kludges_, 0, kludgeBytes);
    std::size_t have = text.size();
    text.resize(have + std::size_t(stored));
    for (int64_t pos = textStart_; pos <= textEnd_ && stored > 0;) {
        std::size_t got = 0;
        if (!ReadJdt(pos, reinterpret_cast<uint8_t*>(text.data() + have), std::size_t(textEnd_ - pos + 1), got)) {
            // As ReadTextChar: the text ends at a byte that cannot be read,
            // which reads as a 0 (a character the line reader drops).
            lastError_ = kMsgErrCorrupt;
            text[have] = '\0';
            text.resize(have + 1);
            break;
        }
        have += got;
        pos += int64_t(got);
    }
    // Goes back to the beginning, so the line and character readers are not affected by this call.
    StartText();
    return true;
}

std::string JamMsgBaseObj::ReadTextLineNoKludge(int width) { return MsgBaseObj::ReadTextLineNoKludge(width); }

int32_t JamMsgBaseObj::GetTextPos() { return int32_t(textPos_); }
// Expects a value from GetTextPos for the same message. It is a position in the sense StartText
// sets up, not a count of characters from the start of the text.
void JamMsgBaseObj::SetTextPos(int32_t pos) { textPos_ = pos; }

// ---- writing ----

void JamMsgBaseObj::ClearWriteState() {
    textBlock_.clear();
    spooled_ = 0;
    if (spool_.IsOpen()) {
        spool_.Close();
        MsgBaseFile::Remove(spoolName_);
    }
    spoolName_.clear();
}

void JamMsgBaseObj::NewMsg() {
    ClearWriteState();
    hdr_.Clear();
    // 0xFFFFFFFF is the key of an empty text, so a message without a MSGID or REPLY line carries
    // the CRC of nothing. WriteKludge replaces these values when such a line is added.
    hdr_.SetU32(JamMsgHeader::kMsgIdCrc, 0xFFFFFFFFu);
    hdr_.SetU32(JamMsgHeader::kReplyCrc, 0xFFFFFFFFu);
    hdr_.SetU32(JamMsgHeader::kReplyNext, 0);  // 0: no further reply in the chain
    hdr_.SetU32(JamMsgHeader::kPasswordCrc, 0xFFFFFFFFu);  // no password, as in the base header
    subfields_.clear();
    from_.clear();
    to_.clear();
    subject_.clear();
    kludges_.clear();
    orig_ = NetAddressRecord{};
    dest_ = NetAddressRecord{};
    UnpackedDateTime now = NowDateTime();
    date_ = TwoDigits(now.Month) + "-" + TwoDigits(now.Day) + "-" + TwoDigits(now.Year);
    time_ = TwoDigits(now.Hour) + ":" + TwoDigits(now.Min);
    stateByte_ = false;
    headerValid_ = false;
}

void JamMsgBaseObj::SetDest(const NetAddressRecord& a) { dest_ = a; }
void JamMsgBaseObj::SetOrig(const NetAddressRecord& a) { orig_ = a; }
void JamMsgBaseObj::SetFrom(std::string_view s) { from_ = Cut(s, 65); }
void JamMsgBaseObj::SetTo(std::string_view s) { to_ = Cut(s, 65); }
void JamMsgBaseObj::SetSubject(std::string_view s) { subject_ = Cut(s, 100); }
void JamMsgBaseObj::SetCost(uint16_t c) { hdr_.SetU32(JamMsgHeader::kCost, c); }
void JamMsgBaseObj::SetReplyTo(int32_t n) { hdr_.SetI32(JamMsgHeader::kReplyTo, n); }
void JamMsgBaseObj::SetFirstReply(int32_t n) { hdr_.SetI32(JamMsgHeader::kReply1st, n); }
void JamMsgBaseObj::SetDate(std::string_view s) { date_ = Cut(s, 8); }
void JamMsgBaseObj::SetTime(std::string_view s) { time_ = Cut(s, 5); }
void JamMsgBaseObj::SetLocal(bool on) { hdr_.SetAttrBit(kJamMsgLocal, on); }
void JamMsgBaseObj::SetReceived(bool on) { hdr_.SetAttrBit(kJamMsgRead, on); }
void JamMsgBaseObj::SetPrivate(bool on) { hdr_.SetAttrBit(kJamMsgPrivate, on); }
void JamMsgBaseObj::SetCrash(bool on) { hdr_.SetAttrBit(kJamMsgCrash, on); }
void JamMsgBaseObj::SetKillSent(bool on) { hdr_.SetAttrBit(kJamMsgKillSent, on); }
void JamMsgBaseObj::SetSent(bool on) { hdr_.SetAttrBit(kJamMsgSent, on); }
void JamMsgBaseObj::SetFileAttach(bool on) { hdr_.SetAttrBit(kJamMsgFileAttach, on); }
void JamMsgBaseObj::SetReceiptReq(bool on) { hdr_.SetAttrBit(kJamMsgReceiptReq, on); }
void JamMsgBaseObj::SetAuditReq(bool on) { hdr_.SetAttrBit(kJamMsgConfirmReq, on); }
void JamMsgBaseObj::SetIsReceipt(bool) {}
void JamMsgBaseObj::SetFileReq(bool on) { hdr_.SetAttrBit(kJamMsgFileRequest, on); }

int32_t JamMsgBaseObj::SpillText() {
    // The spool file is created at the first spill and used until the message is saved or dropped.
    // If a spill fails, the block simply keeps growing, and WriteTextChar tries again at the next
    // multiple of 4000 characters: 8000, 12000 and so on.
    if (!spool_.IsOpen()) {
        std::string dir;
        auto p = path_.find_last_of("\\/");
        if (p != std::string::npos) dir = path_.substr(0, p + 1);
        std::string name;
        int32_t rc = spool_.CreateUniqueIn(dir, name);
        if (rc != 0) return rc;
        spoolName_ = name;
    }
    int32_t rc = spool_.WriteAt(spooled_, textBlock_.data(), textBlock_.size());
    if (rc != 0) return rc;
    // The count and the block change only after the write has succeeded. Together they describe
    // the whole text at any time: spooled_ bytes in the file, followed by textBlock_.
    spooled_ += int64_t(textBlock_.size());
    textBlock_.clear();
    return 0;
}

void JamMsgBaseObj::WriteTextChar(char c) {
    // While writing, stateByte_ means that the last line is still open. A carriage return closes
    // it and a line feed changes nothing; WriteMsg ends an open line itself.
    if (c == '\r') stateByte_ = false;
    else if (c != '\n') stateByte_ = true;
    // A spool file that cannot be written leaves the text in memory.
    if (textBlock_.size() >= kTextBlock && (textBlock_.size() % kTextBlock) == 0) SpillText();
    textBlock_.push_back(c);
}

void JamMsgBaseObj::WriteText(std::string_view text) {
    for (char c : text) WriteTextChar(c);
}

void JamMsgBaseObj::WriteTextLine(std::string_view text) {
    WriteText(text);
    WriteTextChar('\r');
}

void JamMsgBaseObj::AddSubfield(uint16_t id, std::string_view data) {
    // A subfield that would bring the total to 4000 bytes or more is left out without an error.
    // With 3900 bytes in use, 91 bytes of data still fit (3999 with the 8-byte header), but 92 do
    // not.
    if (subfields_.size() + kJamSubfieldHeaderSize + data.size() >= kMaxSubfields) return;
    uint8_t h[8];
    StoreU16(h, id);
    StoreU16(h + 2, 0);
    StoreU32(h + 4, uint32_t(data.size()));
    subfields_.insert(subfields_.end(), h, h + 8);
    subfields_.insert(subfields_.end(), data.begin(), data.end());
    // The length in hdr_ follows each addition. WriteMsg adds its own subfields this way and has
    // to put the length back afterwards.
    hdr_.SetU32(JamMsgHeader::kSubfieldLen, uint32_t(subfields_.size()));
}

void JamMsgBaseObj::WriteKludge(std::string_view line) {
    if (!line.empty() && line[0] == '\x01') line.remove_prefix(1);
    std::string_view t = Trim(line);
    // The keyword ends at the first colon or blank. "MSGID: abc 12" gives the key MSGID and the
    // value "abc 12"; a line with neither character is all keyword and has an empty value.
    std::size_t end = t.find_first_of(": ");
    std::string key(t.substr(0, end));
    for (char& c : key) c = AsciiUpper(c);
    std::string_view value;
    if (end != std::string_view::npos) {
        value = t.substr(end);
        if (!value.empty() && value[0] == ':') value.remove_prefix(1);
        value = Trim(value);
    }
    if (key == "PID") {
        AddSubfield(kJamSfPid, value.substr(0, 40));
    } else if (key == "MSGID") {
        value = value.substr(0, 100);
        AddSubfield(kJamSfMsgId, value);
        // The CRC is taken from the shortened value, the same text that goes into the subfield, so
        // the two agree.
        hdr_.SetU32(JamMsgHeader::kMsgIdCrc, JamNameCrc(value));
    } else if (key == "REPLY") {
        value = value.substr(0, 100);
        AddSubfield(kJamSfReplyId, value);
        hdr_.SetU32(JamMsgHeader::kReplyCrc, JamNameCrc(value));
    } else if (key == "PATH") {
        AddSubfield(kJamSfPath2D, value);
    } else if (key == "INTL" || key == "TOPT" || key == "FMPT") {
        // carried by the address fields
    } else {
        // Other lines are kept whole, keyword included, but without the 0x01 byte, which
        // ReadHeader puts back in front.
        AddSubfield(kJamSfFtsKludge, t);
    }
}

int32_t JamMsgBaseObj::AppendTossList(int32_t number, std::string_view listName) {
    // Without a directory no list is kept, and that counts as success. The file name is joined on
    // directly, so the directory has to end with its separator.
    if (tossDir_.empty()) return 0;
    return AppendTossLine(tossDir_ + std::string(listName), path_ + " " + std::to_string(number) + "\r\n");
}

int32_t JamMsgBaseObj::WriteMsg() {
    if (!open_) return lastError_ = 6;
    if (stateByte_) {
        WriteTextChar('\r');
        WriteTextChar('\n');
    }
    // Everything meant only for the stored message goes into this copy. hdr_ keeps the state the
    // caller set up, so a failed save can be repeated.
    JamMsgHeader h = hdr_;
    h.SetSignature();
    h.SetU16(JamMsgHeader::kRevision, 1);
    uint32_t typeBit = mailType_ == kMailTypeEcho ? kJamMsgTypeEcho
                       : mailType_ == kMailTypeNet ? kJamMsgTypeNet
                                                   : kJamMsgTypeLocal;
    h.SetAttribute(h.Attribute() | typeBit);
    h.SetU32(JamMsgHeader::kDateProcessed, NowLocalSecs());
    {
        UnpackedDateTime dt;
        int mm = DigitsValue(date_, 0, 2), dd = DigitsValue(date_, 3, 2), yy = DigitsValue(date_, 6, 2);
        int hh = DigitsValue(time_, 0, 2), mi = DigitsValue(time_, 3, 2);
        // Two-digit years below 80 belong to 2000 and the rest to 1900: "79" is 2079 and "80" is
        // 1980. Parts out of range fall back to January, the first, or zero, so a bad date cannot
        // stop the save.
        dt.Year = yy < 0 ? 1980 : (yy < 80 ? 2000 + yy : 1900 + yy);
        dt.Month = mm < 1 || mm > 12 ? 1 : mm;
        dt.Day = dd < 1 || dd > 31 ? 1 : dd;
        dt.Hour = hh < 0 || hh > 23 ? 0 : hh;
        dt.Min = mi < 0 || mi > 59 ? 0 : mi;
        dt.Sec = 0;
        h.SetU32(JamMsgHeader::kDateWritten, uint32_t(DateTimeToSecs(dt)));
    }

    // The final subfields: the kludges written so far, then the names,
    // subject and addresses. Built on a copy so a save that is tried again
    // does not add them twice.
    std::vector<uint8_t> saved = subfields_;
    if (!to_.empty()) AddSubfield(kJamSfReceiverName, to_);
    if (!from_.empty()) AddSubfield(kJamSfSenderName, from_);
    // A file request stores its subject as the list of requested files, even when it is empty, and
    // gets no subject subfield. ReadHeader turns it back into the subject.
    if (h.AttrBit(kJamMsgFileRequest)) AddSubfield(kJamSfEnclosedFreq, subject_);
    else if (!subject_.empty()) AddSubfield(kJamSfSubject, subject_);
    if (!MsgAddrIsZero(dest_)) AddSubfield(kJamSfDAddress, MsgAddrToStr(dest_));
    if (!MsgAddrIsZero(orig_)) AddSubfield(kJamSfOAddress, MsgAddrToStr(orig_));
    std::vector<uint8_t> sub = std::move(subfields_);
    subfields_ = std::move(saved);
    hdr_.SetU32(JamMsgHeader::kSubfieldLen, uint32_t(subfields_.size()));
    h.SetU32(JamMsgHeader::kSubfieldLen, uint32_t(sub.size()));

    if (!Lock()) return lastError_;

    int64_t jdtSize = 0, jhrSize = 0, jdxSize = 0;
    // The sizes are taken under the lock, so no other writer that uses this lock can append
    // between here and the writes. They serve twice: as the places to append at and as the lengths
    // to cut back to after a failure.
    int32_t rc = jdt_.Size(jdtSize);
    if (rc == 0) rc = jhr_.Size(jhrSize);
    if (rc == 0) rc = jdx_.Size(jdxSize);
    int64_t records = jdxSize / int64_t(kJamIndexRecordSize);
    // The new number follows from the index alone. A base number of 1 with 5 records gives 6,
    // which the index entry written at record 5 then confirms.
    int64_t number = BaseNum() + records;
    // A save killed between its index entry and the base header leaves the
    // active count short: the count is taken again from the index.
    if (rc == 0) RecountActiveMsgs(records);
    int64_t txtLen = spooled_ + int64_t(textBlock_.size());
    // Offsets and lengths are stored in 32 bits and message numbers are handed out as signed ones.
    // A save that would go beyond that is refused before anything has been written.
    if (rc == 0 && (number > INT32_MAX || jdtSize + txtLen > int64_t(UINT32_MAX) ||
                    jhrSize + 76 + int64_t(sub.size()) > int64_t(UINT32_MAX)))
        rc = kMsgErrTextFull;
    // Copied after the recount, so that undoing a failed save takes back the new message but keeps
    // a corrected count.
    const JamBaseHeader before = baseHdr_;

    if (rc == 0) {
        h.SetU32(JamMsgHeader::kTxtOffset, uint32_t(jdtSize));
        h.SetU32(JamMsgHeader::kTxtLen, uint32_t(txtLen));
        h.SetU32(JamMsgHeader::kMessageNumber, uint32_t(number));
        // The text: the spooled part, then the tail in memory.
        int64_t at = jdtSize;
        if (spooled_ > 0) {
            std::vector<uint8_t> buf(64 * 1024);
            int64_t copied = 0;
            while (rc == 0 && copied < spooled_) {
                std::size_t want = std::size_t(std::min<int64_t>(int64_t(buf.size()), spooled_ - copied));
                std::size_t got = 0;
                rc = spool_.ReadAt(copied, buf.data(), want, got);
                if (rc == 0 && got != want) rc = kMsgErrCorrupt;
                if (rc == 0) rc = jdt_.WriteAt(at, buf.data(), got);
                copied += int64_t(got);
                at += int64_t(got);
            }
        }
        if (rc == 0 && !textBlock_.empty()) rc = jdt_.WriteAt(at, textBlock_.data(), textBlock_.size());
    }
    if (rc == 0) {
        // The header goes out only after the text it points to, and the index entry after the
        // header. An interruption before the index write leaves just extra bytes at the ends of
        // files, which no entry refers to.
        std::vector<uint8_t> rec(JamMsgHeader::kSize + sub.size());
        std::memcpy(rec.data(), h.data(), JamMsgHeader::kSize);
        if (!sub.empty()) std::memcpy(rec.data() + JamMsgHeader::kSize, sub.data(), sub.size());
        rc = jhr_.WriteAt(jhrSize, rec.data(), rec.size());
    }
    if (rc == 0) {
        uint8_t rec[8];
        StoreU32(rec, JamNameCrc(to_));
        StoreU32(rec + 4, uint32_t(jhrSize));
        // Written at the record's computed place and not at the end of the file, so an incomplete
        // entry left at the end is overwritten and the later entries stay aligned to 8 bytes.
        rc = jdx_.WriteAt(records * int64_t(kJamIndexRecordSize), rec, sizeof rec);
    }
    if (rc == 0) {
        baseHdr_.SetActiveMsgs(baseHdr_.ActiveMsgs() + 1);
        baseHdr_.SetModCounter(baseHdr_.ModCounter() + 1);
        // Unlock writes this header again, but writing it here shows a failure while the message
        // can still be taken back and before the toss list is touched.
        rc = WriteLockedBaseHeader();
    }
    // The toss line comes last: when it cannot be written, the message is
    // taken back out, so a stored message is always on its list.
    if (rc == 0 && mailType_ == kMailTypeEcho) rc = AppendTossList(int32_t(number), "echomail.jam");
    if (rc == 0 && mailType_ == kMailTypeNet) rc = AppendTossList(int32_t(number), "netmail.jam");
    if (rc != 0) {
        // Put the base back as it was (the unlock writes the old base header).
        jdt_.Truncate(jdtSize);
        jhr_.Truncate(jhrSize);
        jdx_.Truncate(jdxSize);
        baseHdr_ = before;
    }
    InvalidateCaches();
    bool unlocked = Unlock();
    if (rc == 0 && !unlocked) rc = lastError_;
    if (rc != 0) return lastError_ = rc;
    // The message is on disk before the save reports success.
    for (MsgBaseFile* f : {&jdt_, &jhr_, &jdx_}) f->Sync();

    ClearWriteState();
    // From here on the object stands on the message just stored. Its header still counts as
    // unread, so ReadHeader has to come before the text can be read back.
    hdr_ = h;
    subfields_ = std::move(sub);
    pos_ = number;
    headerValid_ = false;
    lastError_ = 0;
    return 0;
}

// Must run under the lock: it counts the live index entries and corrects only baseHdr_ in memory,
// which the later writes of the base header store. If the index cannot be read completely, the old
// count stays.
void JamMsgBaseObj::RecountActiveMsgs(int64_t records) {
    if (records <= 0 && baseHdr_.ActiveMsgs() == 0) return;
    std::vector<uint8_t> buf(std::size_t(records) * kJamIndexRecordSize);
    std::size_t got = 0;
    if (jdx_.ReadAt(0, buf.data(), buf.size(), got) != 0 || got != buf.size()) return;
    uint32_t live = 0;
    for (int64_t k = 0; k < records; ++k) {
        const uint8_t* p = buf.data() + k * int64_t(kJamIndexRecordSize);
        uint32_t crc = LoadU32(p), offset = LoadU32(p + 4);
        if (int32_t(offset) < 0) continue;
        // This key also belongs to a message with an empty addressee, so the key alone proves
        // nothing. The header is read only for such entries, which keeps the recount of a large
        // base down to one pass over the index.
        if (crc == 0xFFFFFFFFu) {
            // Deleted only when its header says so as well.
            JamMsgHeader fixed;
            std::size_t n = 0;
            if (jhr_.ReadAt(int64_t(offset), fixed.data(), fixed.size(), n) == 0 && n == fixed.size() &&
                fixed.HasSignature() && fixed.AttrBit(kJamMsgDeleted))
                continue;
        }
        ++live;
    }
    if (live == baseHdr_.ActiveMsgs()) return;
    LogMsg('!', "Message base " + path_ + ": active message count " + std::to_string(baseHdr_.ActiveMsgs()) +
                    " corrected to " + std::to_string(live));
    baseHdr_.SetActiveMsgs(live);
}

// ---- changing stored messages ----

int32_t JamMsgBaseObj::RewriteHeader() {
    if (!headerValid_) return lastError_ = kMsgErrNoMessage;
    IndexEntry e;
    if (!Lock()) return lastError_;
    int32_t rc = 0;
    idxStart_ = -1;  // read the entry afresh under the lock
    if (!LoadIndexEntry(pos_, e) || int32_t(e.offset) < 0 || int64_t(e.offset) < int64_t(JamBaseHeader::kSize))
        rc = kMsgErrNoMessage;
    // Writes the 76 fixed bytes only; the subfields behind them stay as stored. The subfield
    // length in hdr_ must therefore still be the one ReadHeader loaded, which a WriteKludge in
    // between would change.
    if (rc == 0) rc = jhr_.WriteAt(int64_t(e.offset), hdr_.data(), hdr_.size());
    InvalidateCaches();
    Unlock();
    if (rc != 0) lastError_ = rc;
    return rc;
}

int32_t JamMsgBaseObj::DeleteMsg() {
    if (!SeekFound()) return lastError_ = kMsgErrNoMessage;
    if (!Lock()) return lastError_;
    int32_t rc = 0;
    // Another process may have deleted the message since it was loaded, so the copies are marked
    // as not loaded and the entry is read again under the lock.
    idxStart_ = -1;
    hdrBlockNum_ = -1;
    jhrCacheStart_ = -1;
    IndexEntry e;
    if (!LoadIndexEntry(pos_, e)) rc = kMsgErrNoMessage;
    // A message that is already deleted, by its entry or by its header, gives success without a
    // second change, so the active count goes down only once per message.
    bool already = rc == 0 && int32_t(e.offset) < 0;
    if (rc == 0 && !already && int64_t(e.offset) < int64_t(JamBaseHeader::kSize)) rc = kMsgErrCorrupt;
    JamMsgHeader fixed;
    if (rc == 0 && !already) {
        std::size_t got = 0;
        rc = jhr_.ReadAt(int64_t(e.offset), fixed.data(), fixed.size(), got);
        if (rc == 0 && (got != fixed.size() || !fixed.HasSignature())) rc = kMsgErrCorrupt;
        if (rc == 0 && fixed.AttrBit(kJamMsgDeleted)) already = true;
    }
    if (rc == 0 && !already) {
        // The bit is set in the header just read from disk, not in hdr_, so changes a caller made
        // to hdr_ but did not store are not written along with it.
        fixed.SetAttrBit(kJamMsgDeleted, true);
        rc = jhr_.WriteAt(int64_t(e.offset), fixed.data(), fixed.size());
        if (rc == 0) {
            if (baseHdr_.ActiveMsgs() > 0) baseHdr_.SetActiveMsgs(baseHdr_.ActiveMsgs() - 1);
            baseHdr_.SetModCounter(baseHdr_.ModCounter() + 1);
            // Only the one index entry changes.
            uint8_t rec[8];
            StoreU32(rec, 0xFFFFFFFFu);
            StoreU32(rec + 4, 0xFFFFFFFFu);
            // Both halves of the entry become 0xFFFFFFFF. The offset is then negative as a signed
            // number, which is how the readers here recognize a deleted entry. The entry keeps its
            // place, so the numbers of the later messages do not move.
            rc = jdx_.WriteAt((pos_ - BaseNum()) * int64_t(kJamIndexRecordSize), rec, sizeof rec);
        }
        if (rc == 0) hdr_.SetAttrBit(kJamMsgDeleted, true);
    }
    InvalidateCaches();
    if (!Unlock() && rc == 0) rc = lastError_;
    if (rc != 0) lastError_ = rc;
    return rc;
}

// ---- last-read records ----

int32_t JamMsgBaseObj::GetLastRead(int32_t, uint32_t nameCrc) {
    // The record is found by the name key; the user number is not looked at. A missing file or an
    // unknown user gives 0.
    MsgBaseFile f;
    if (f.Open(path_ + ".jlr") != 0) return 0;
    std::vector<uint8_t> buf(100 * kJamLastReadRecordSize);
    int64_t at = 0;
    for (;;) {
        std::size_t got = 0;
        if (f.ReadAt(at, buf.data(), buf.size(), got) != 0 || got < kJamLastReadRecordSize) return 0;
        std::size_t n = got / kJamLastReadRecordSize;
        int64_t found = -1;
        for (std::size_t k = 0; k < n; ++k)
            if (LoadU32(buf.data() + k * 16) == nameCrc) found = int64_t(k);
        // Byte 12 is the highest message read, not the last one. If a block holds several records
        // for one key, the last of them counts, and SetLastRead picks its record by the same rule.
        if (found >= 0) return LoadI32(buf.data() + found * 16 + 12);
        // Fewer than 100 records means the end of the file was reached, so the search is over.
        if (n < 100) return 0;
        at += int64_t(buf.size());
    }
}

void JamMsgBaseObj::SetLastRead(int32_t userNumber, int32_t msgNumber, uint32_t nameCrc) {
    MsgBaseFile f;
    if (f.Open(path_ + ".jlr") != 0) return;
    std::vector<uint8_t> buf(100 * kJamLastReadRecordSize);
    int64_t at = 0;
    int64_t foundAt = -1;
    for (;;) {
        std::size_t got = 0;
        if (f.ReadAt(at, buf.data(), buf.size(), got) != 0) return;
        std::size_t n = got / kJamLastReadRecordSize;
        for (std::size_t k = 0; k < n; ++k)
            if (LoadU32(buf.data() + k * 16) == nameCrc) foundAt = at + int64_t(k * 16);
        if (foundAt >= 0 || n < 100) break;
        at += int64_t(buf.size());
    }
    uint8_t rec[16];
    if (foundAt >= 0) {
        StoreI32(rec, int32_t(msgNumber));
        StoreI32(rec + 4, int32_t(msgNumber));
        // Byte 8 starts the last-read number and the highest-read number follows it, so one 8-byte
        // write sets both to msgNumber. The key and user number in front stay as they are, and a
        // lower number moves the highest mark back too.
        f.WriteAt(foundAt + 8, rec, 8);
        return;
    }
    int64_t size = 0;
    if (f.Size(size) != 0) return;
    StoreU32(rec, nameCrc);
    StoreI32(rec + 4, userNumber);
    StoreI32(rec + 8, msgNumber);
    StoreI32(rec + 12, msgNumber);
    // Rounds the size down to a whole record, so an incomplete one at the end is overwritten: with
    // 165 bytes the new record goes to 160.
    f.WriteAt(size / 16 * 16, rec, sizeof rec);
}

}  // namespace orv
