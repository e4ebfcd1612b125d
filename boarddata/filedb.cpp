/*
 * Keeps the file list of one area in three files: fixed-size header records, index records at the
 * same numbers, and zero-terminated texts that headers point to by offset. Read works without a
 * lock, through a window of cached records. The append and write calls take the lock on the first
 * header record, write, unlock and drop the caches. PackFileBase rebuilds the header, and the
 * index if asked, in temporary files and renames them over the old ones, so whoever gets the lock
 * first checks that its open files are still the named ones.
 */
#include "boarddata/filedb.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "boarddata/config.h"
#include "core/crc.h"
#include "core/filehelpers.h"
#include "core/progstate.h"
#include "core/sharedfile.h"
#include "core/strings.h"
#include "platform/fileerrors.h"
#include "platform/files.h"

namespace pf = orv::platform;

namespace orv {

// Asked when the header lock is refused, and only in a node program: true means try again. Left
// empty, the first refusal is final.
std::function<bool()> FdbLockRefusedQuestion;

namespace {

constexpr int32_t kHdrSize = int32_t(FilesHdrRecord::kSize);
constexpr int32_t kIdxSize = int32_t(FilesIdxRecord::kSize);
constexpr int kLockAttempts = 10;

std::string LowerAscii(std::string_view s) {
    std::string r(s);
    for (char& c : r)
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    return r;
}

// Reads `count` bytes at `pos` into `out`; what the file does not hold is
// zero. The bytes read.
int32_t ReadAt(FileObj* f, int32_t pos, void* out, int32_t count) {
    std::memset(out, 0, std::size_t(count));
    if (!f || !f->IsOpen) return 0;
    f->Seek(pos);
    int32_t got = f->BlkRead(out, count);
    return got < 0 ? 0 : got;
}

bool WriteAt(FileObj* f, int32_t pos, const void* in, int32_t count) {
    if (!f || !f->IsOpen) return false;
    f->Seek(pos);
    return SharedBlockWrite(*f, in, count);
}

}  // namespace

// Area 7 and kind "HDR" in "C:\FDB" give "C:\FDB\HDR\fdb7.hdr"; after a bare "C:" no backslash is
// added.
std::string FdbFileName(const std::string& fdbDir, int32_t area, std::string_view kind) {
    std::string dir = fdbDir;
    if (!dir.empty() && dir.back() != '\\' && dir.back() != '/' && dir.back() != ':') dir += '\\';
    return dir + std::string(kind) + "\\fdb" + NumToStr(area) + "." + LowerAscii(kind);
}

std::string FdbFileName(int32_t area, std::string_view kind) {
    return FdbFileName(GlobalConfigRecord().FileDbDir(), area, kind);
}

// True for a name that breaks the 8.3 form in one of the tested ways: "A.HTML" has four characters
// after its dot, "A.B.C" has two dots.
bool IsLongFileName(std::string_view name) {
    if (name.size() > 12) return true;
    if (name.find(',') != std::string_view::npos) return true;
    std::size_t dot = name.find('.');
    if (dot == std::string_view::npos) return false;
    if (name.find('.', dot + 1) != std::string_view::npos) return true;
    return name.size() - dot - 1 > 3;
}

FdbFileObj::~FdbFileObj() { Done(); }

// Also serves to switch areas: the old files are unlocked and closed first. area_ must be set
// before OpenFiles, which builds the names from it, and create_ is kept for a reopening in
// LockHeader. Opening errors are left in error_.
void FdbFileObj::Init(int32_t area, bool create) {
    Done();
    area_ = area;
    create_ = create;
    error_ = 0;
    DropCaches();
    hdr_.Clear();
    idx_.Clear();
    current_ = 0;
    OpenFiles(create);
}

// Locks are released while the header is still open; afterwards there is no handle to unlock.
void FdbFileObj::Done() {
    while (lockDepth_ > 0) UnlockHeader();
    CloseFiles();
}

bool FdbFileObj::OpenFiles(bool create) {
    auto open = [&](std::unique_ptr<FileObj>& f, std::string_view kind, int32_t mode) {
        std::string name = FdbFileName(area_, kind);
        if (create) MakeDirPath(NoBackslash(DirPart(name)));
        f = std::make_unique<FileObj>(name);
        f->Mode = mode;
        bool ok = create ? f->CreateIfMissing(1) : f->Open(1);
        if (!ok) {
            int32_t e = f->TakeError();
            if (e != 0) error_ = e;
            f.reset();
            return false;
        }
        return true;
    };
    // &= does not short-circuit, so one file that fails does not keep the others from opening. TXT
    // gets two handles, one for appending and one for reading.
    bool ok = true;
    ok &= open(idxFile_, "IDX", mode_);
    ok &= open(hdrFile_, "HDR", mode_);
    ok &= open(txtAppend_, "TXT", mode_);
    ok &= open(txtRead_, "TXT", mode_);
    return ok;
}

void FdbFileObj::CloseFiles() {
    for (auto* f : {&hdrFile_, &idxFile_, &txtAppend_, &txtRead_}) {
        if (*f) {
            (*f)->Close();
            (*f)->TakeError();
            f->reset();
        }
    }
}

// With first_ at -1 the next Read goes to the disk. Needed after a write, or the window would
// serve old records.
void FdbFileObj::DropCaches() {
    first_ = -1;
    last_ = -1;
}

int32_t FdbFileObj::RecordCount() {
    if (!hdrFile_ || !hdrFile_->IsOpen) return 0;
    int32_t size = hdrFile_->FileSize();
    return size < 0 ? 0 : size / kHdrSize;
}

void FdbFileObj::Read(int32_t n) {
    if (n < 0) n = 0;
    // A miss loads kFdbWindow records starting at n, so reading upwards hits the cache while a
    // step below first_ loads again. Records past the end of the file come out as zeros.
    if (first_ < 0 || n < first_ || n > last_) {
        std::array<uint8_t, kHdrSize * kFdbWindow> hb{};
        std::array<uint8_t, kIdxSize * kFdbWindow> ib{};
        ReadAt(hdrFile_.get(), n * kHdrSize, hb.data(), int32_t(hb.size()));
        ReadAt(idxFile_.get(), n * kIdxSize, ib.data(), int32_t(ib.size()));
        for (int i = 0; i < kFdbWindow; ++i) {
            std::memcpy(hdrCache_[i].data(), hb.data() + i * kHdrSize, kHdrSize);
            std::memcpy(idxCache_[i].data(), ib.data() + i * kIdxSize, kIdxSize);
        }
        first_ = n;
        last_ = n + kFdbWindow - 1;
    }
    hdr_ = hdrCache_[std::size_t(n - first_)];
    idx_ = idxCache_[std::size_t(n - first_)];
    current_ = n;
}

std::string FdbFileObj::GetFileName() {
    int32_t off = hdr_.LongNameOffset();
    // 0 and -1 both mean no long name, which is why StoreLongName avoids offset 0.
    if (off == 0 || off == -1) return hdr_.Name();
    char buf[256];
    int32_t got = ReadAt(txtRead_.get(), off, buf, 255);
    buf[got] = 0;
    std::string name(buf, std::strlen(buf));
    return name.empty() ? hdr_.Name() : name;
}

void FdbFileObj::LoadDescription(int32_t offset) {
    descPos_ = -1;
    if (offset == -1) {
        desc_.clear();
        descOffset_ = -1;
        return;
    }
    if (offset < 0) {
        desc_.clear();
        descOffset_ = -1;
        return;
    }
    // An offset inside the loaded text needs no read: with 300 characters from 1000 on, offset
    // 1100 drops the first 100. The buffer was cut at the text's own zero, so it never reaches
    // into the next text.
    if (descOffset_ >= 0 && offset >= descOffset_ &&
        offset < descOffset_ + int32_t(desc_.size())) {
        desc_.erase(0, std::size_t(offset - descOffset_));
    } else {
        std::string buf(kFdbDescBufferSize - 1, '\0');
        int32_t got = ReadAt(txtRead_.get(), offset, buf.data(), kFdbDescBufferSize - 1);
        buf.resize(std::size_t(got));
        desc_ = std::move(buf);
    }
    descOffset_ = offset;
    std::size_t z = desc_.find('\0');
    if (z != std::string::npos) desc_.resize(z);
}

bool FdbFileObj::EndOfDescription() const {
    std::size_t pos = descPos_ < 0 ? 0 : std::size_t(descPos_);
    return pos >= desc_.size();
}

std::string FdbFileObj::CopyDescription() const { return desc_; }

std::string FdbFileObj::GetDescLine(int32_t width) {
    // A width of 0 would never advance, and a caller looping until EndOfDescription would not
    // finish.
    if (width < 1) width = 1;
    std::size_t pos = descPos_ < 0 ? 0 : std::size_t(descPos_);
    // The whole line up to its line feed, and where each kept character
    // stands in the buffer.
    std::string line;
    std::vector<std::size_t> at;
    std::size_t i = pos;
    for (; i < desc_.size() && desc_[i] != '\n'; ++i) {
        if (desc_[i] == '\r') continue;
        line += desc_[i];
        at.push_back(i);
    }
    if (int32_t(line.size()) <= width) {
        descPos_ = int32_t(i < desc_.size() ? i + 1 : i);
        return line;
    }
    // Broken after the last blank within the width; without one, cut hard.
    std::size_t keep = std::size_t(width);
    // At width 10 "hello brave world" finds the blank at 5, so keep is 6: "hello " goes out with
    // its blank and the next call starts at "brave". A blank in column 0 is no break. keep is at
    // most width and the line is longer, so at[keep] exists.
    std::size_t blank = line.rfind(' ', std::size_t(width) - 1);
    if (blank != std::string::npos && blank > 0) keep = blank + 1;
    descPos_ = int32_t(at[keep]);
    line.resize(keep);
    return line;
}

bool FdbFileObj::FilesCurrent() const {
    for (const auto* f : {&hdrFile_, &idxFile_, &txtAppend_}) {
        if (!*f || !(*f)->IsOpen) continue;
        pf::HostStat open = pf::StatFd((*f)->Handle);
        pf::HostStat named = pf::StatHost((*f)->HostName());
        // A file that was renamed over lives on under the open handle, so a differing inode or
        // device shows that the name now leads elsewhere. A missing name does not count as a
        // change.
        if (named.exists && (open.inode != named.inode || open.device != named.device)) return false;
    }
    return true;
}

// Nested calls only count, so a method holding the lock may call another that takes it; each true
// needs its own UnlockHeader. The bytes of the first header record stand for all files of the
// area.
bool FdbFileObj::LockHeader() {
    if (lockDepth_ > 0) {
        ++lockDepth_;
        return true;
    }
    for (int attempt = 0; attempt < kLockAttempts; ++attempt) {
        if (!hdrFile_ || !hdrFile_->IsOpen) return false;
        int32_t r = LockRegion(*hdrFile_, 0, kHdrSize);
        if (r == 0) {
            // A rebuild may have replaced the files while this object waited
            // (or between the opens of its files): then the lock, or a write,
            // would go to an old file. Reopen and lock the new ones.
            if (!FilesCurrent()) {
                UnlockRegion(*hdrFile_, 0, kHdrSize);
                CloseFiles();
                OpenFiles(create_);
                DropCaches();
                --attempt;  // not a refusal
                continue;
            }
            lockDepth_ = 1;
            return true;
        }
        // Other errors are no refusal and end at once. A refused lock is tried at most ten times,
        // and again only when the question says yes.
        if (r != pf::kErrLockViolation && r != pf::kErrAccessDenied) return false;
        if (!(NodeProgram && FdbLockRefusedQuestion && FdbLockRefusedQuestion())) return false;
    }
    return false;
}

void FdbFileObj::UnlockHeader() {
    if (lockDepth_ <= 0) return;
    if (--lockDepth_ == 0 && hdrFile_ && hdrFile_->IsOpen) UnlockRegion(*hdrFile_, 0, kHdrSize);
}

// The caller must hold the lock: the offset is the present end of the file, and two writers
// without it could take the same one. Too long a text is cut to leave room for the zero.
int32_t FdbFileObj::AppendDescriptionLocked(std::string_view text) {
    if (!txtAppend_ || !txtAppend_->IsOpen) return -1;
    if (text.size() >= std::size_t(kFdbDescBufferSize)) text = text.substr(0, kFdbDescBufferSize - 1);
    int32_t offset = txtAppend_->FileSize();
    if (offset < 0) return -1;
    std::string bytes(text);
    bytes.push_back('\0');
    if (!WriteAt(txtAppend_.get(), offset, bytes.data(), int32_t(bytes.size()))) {
        error_ = txtAppend_->LastIoError ? txtAppend_->LastIoError : pf::kErrWriteFault;
        return -1;
    }
    return offset;
}

int32_t FdbFileObj::AppendDescription(std::string_view text) {
    if (text.empty()) return -1;
    if (!LockHeader()) return -1;
    int32_t off = AppendDescriptionLocked(text);
    UnlockHeader();
    DropCaches();
    descOffset_ = -1;
    desc_.clear();
    return off;
}

// For a short name only shortName is set and -1 returned; for a long one shortName is left to the
// caller.
int32_t FdbFileObj::StoreLongName(std::string_view name, std::string& shortName) {
    if (!IsLongFileName(name)) {
        shortName = std::string(name);
        return -1;
    }
    if (!LockHeader()) return -1;
    int32_t off = AppendDescriptionLocked(name);
    // In an empty file the name lands at 0, which GetFileName reads as none, so it is written once
    // more: an 18-character name then gets offset 19.
    if (off == 0) off = AppendDescriptionLocked(name);
    UnlockHeader();
    DropCaches();
    return off;
}

// Takes everything from the header, so an index record can be made again from it. Key 0 stands for
// an empty keyword.
void FdbFileObj::BuildIdxRecord(const FilesHdrRecord& hdr, FilesIdxRecord& idx) {
    idx.Clear();
    idx.SetName(hdr.Name());
    idx.SetUploadDate(hdr.UploadDate());
    for (int i = 0; i < 5; ++i) {
        std::string kw = TrimStr(hdr.Keyword(i));
        idx.SetKeywordKey(i, kw.empty() ? 0 : CrcString(kw));
    }
    idx.SetDescOffset(hdr.DescOffset());
}

bool FdbFileObj::AddRecord(const FilesHdrRecord& hdr) {
    if (!hdrFile_ || !idxFile_) return false;
    if (!LockHeader()) return false;
    // The end is taken under the lock; a torn record left by a crash is
    // overwritten, and the index record goes beside its header.
    int32_t size = hdrFile_->FileSize();
    bool ok = size >= 0;
    if (ok) {
        int32_t recNo = size / kHdrSize;
        FilesIdxRecord idx;
        BuildIdxRecord(hdr, idx);
        // Index first: the header file's size sets the record count, so if the second write fails,
        // the index entry is not counted and the next add overwrites it.
        ok = WriteAt(idxFile_.get(), recNo * kIdxSize, idx.data(), kIdxSize) &&
             WriteAt(hdrFile_.get(), recNo * kHdrSize, hdr.data(), kHdrSize);
        if (!ok) error_ = pf::kErrWriteFault;
    }
    UnlockHeader();
    DropCaches();
    return ok;
}

bool FdbFileObj::WriteHdrRecord(int32_t n, const FilesHdrRecord& hdr) {
    if (!hdrFile_ || n < 0) return false;
    if (!LockHeader()) return false;
    bool ok = WriteAt(hdrFile_.get(), n * kHdrSize, hdr.data(), kHdrSize);
    if (!ok) error_ = pf::kErrWriteFault;
    UnlockHeader();
    DropCaches();
    return ok;
}

namespace {

// Creates the first free "$<area>.000" .. ".003" in `dir` (DOS form, with
// separator).
std::unique_ptr<FileObj> CreateTemp(const std::string& dir, int32_t area) {
    for (int i = 0; i <= 3; ++i) {
        auto f = std::make_unique<FileObj>(dir + "$" + NumToStr(area) + ".00" + char('0' + i));
        if (f->CreateNew(1)) return f;
        f->TakeError();
    }
    return nullptr;
}

void DropTemp(std::unique_ptr<FileObj>& f) {
    if (!f) return;
    std::string host = f->HostName();
    f->Close();
    f->TakeError();
    pf::DeleteHostFile(host);
    f.reset();
}

}  // namespace

// A record survives only when Keep writes it to the new files. The text file is not rebuilt, so
// kept offsets still point at their texts. Whether it succeeds or fails, db ends up reopened on
// the area with missing files created, its position and caches gone.
bool PackFileBase(FdbFileObj& db, const PackCallback& callback, bool withIndex, int32_t area) {
    db.Done();
    db.area_ = area;
    db.error_ = 0;
    db.DropCaches();
    if (!db.OpenFiles(false) || !db.LockHeader()) {
        db.Done();
        db.Init(area, true);
        return false;
    }
    std::string hdrName = FdbFileName(area, "HDR"), idxName = FdbFileName(area, "IDX");
    auto newHdr = CreateTemp(DirPart(hdrName), area);
    std::unique_ptr<FileObj> newIdx;
    if (withIndex) newIdx = CreateTemp(DirPart(idxName), area);
    bool ok = newHdr && (!withIndex || newIdx);
    if (ok) {
        // Counted under the lock, so no other object adds a record during the copy.
        int32_t count = db.RecordCount();
        for (int32_t n = 0; n < count; ++n) {
            FilesHdrRecord hdr;
            FilesIdxRecord idx;
            ReadAt(db.hdrFile_.get(), n * kHdrSize, hdr.data(), kHdrSize);
            if (withIndex) ReadAt(db.idxFile_.get(), n * kIdxSize, idx.data(), kIdxSize);
            std::string desc;
            if (hdr.DescOffset() >= 0) {
                desc.assign(kFdbDescBufferSize, '\0');
                int32_t got = ReadAt(db.txtRead_.get(), hdr.DescOffset(), desc.data(), kFdbDescBufferSize);
                desc.resize(std::size_t(got));
                std::size_t z = desc.find('\0');
                if (z != std::string::npos) desc.resize(z);
            }
            if (callback.Keep) callback.Keep(desc, *newHdr, newIdx.get(), idx, hdr);
        }
        ok = newHdr->LastIoError == 0 && (!newIdx || newIdx->LastIoError == 0);
        newHdr->Flush();
        if (newIdx) newIdx->Flush();
    }
    if (ok) {
        std::string newHdrHost = newHdr->HostName();
        std::string newIdxHost = newIdx ? newIdx->HostName() : std::string();
        std::string oldHdrHost = db.hdrFile_->HostName();
        std::string oldIdxHost = db.idxFile_ ? db.idxFile_->HostName() : std::string();
        newHdr->Close();
        if (newIdx) newIdx->Close();
        // The index goes first, with the old one kept under a second name
        // until the header has been replaced too, so a failure between the
        // two renames can put the old index back.
        std::string keep = oldIdxHost + ".$old";
        bool idxDone = false;
        if (newIdx) {
            pf::DeleteHostFile(keep);
            // A second link and not a rename: the old index stays under its own name until the new
            // one replaces it.
            bool kept = pf::LinkHostFile(oldIdxHost, keep) == 0;
            ok = kept && pf::ReplaceHostFile(newIdxHost, oldIdxHost) == 0;
            idxDone = ok;
            if (!ok && kept) pf::DeleteHostFile(keep);
        }
        if (ok) ok = pf::ReplaceHostFile(newHdrHost, oldHdrHost) == 0;
        // The header failed after the new index went in: renaming the kept link back restores the
        // matching pair.
        if (!ok && idxDone) pf::ReplaceHostFile(keep, oldIdxHost);
        else if (idxDone) pf::DeleteHostFile(keep);
        if (!ok) {
            pf::DeleteHostFile(newHdrHost);
            if (!newIdxHost.empty()) pf::DeleteHostFile(newIdxHost);
        }
        newHdr.reset();
        newIdx.reset();
    } else {
        DropTemp(newHdr);
        DropTemp(newIdx);
    }
    // This releases the lock on the old header file. An object waiting there then gets it, sees in
    // FilesCurrent that the name leads to a new file, and reopens.
    db.UnlockHeader();
    db.Done();
    db.Init(area, true);
    return ok;
}

}  // namespace orv
