#include "protocols/protocol.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <climits>
#include <cstdio>
#include <ctime>

#include "comm/comobj.h"
#include "core/ports.h"
#include "platform/clock.h"
#include "platform/fileerrors.h"
#include "platform/files.h"
#include "platform/paths.h"
#include "protocols/blockcheck.h"
#include "protocols/receivedname.h"

namespace orv {

namespace {

const char* const kKindNames[] = {"Xmodem",    "XmodemCRC", "Xmodem1K", "Xmodem1KG", "Ymodem",
                                  "YmodemG",   "Zmodem",    "Kermit",   "Ascii",     "BPlus",
                                  "UserProt1", "UserProt2", "UserProt3"};
const char* const kCheckNames[] = {"No check ", "Checksum ", "Checksum2",
                                   "Crc16    ", "Crc32    ", "CrcKermit"};

// The name part of a path (after the last '/', '\' or ':').
std::string_view NamePart(std::string_view s) {
    size_t cut = s.find_last_of("/\\:");
    return cut == std::string_view::npos ? s : s.substr(cut + 1);
}

// A disk error as the protocols report it: a full disk is a short write.
int32_t DiskCode(int32_t code) { return code == platform::kErrDiskFull ? kStWriteFault : code; }

}  // namespace

const char* ProtocolKindName(uint8_t kind) { return kind <= 12 ? kKindNames[kind] : ""; }
const char* CheckKindName(uint8_t kind) { return kind <= 5 ? kCheckNames[kind] : ""; }

ProtocolObj::ProtocolObj(PortObj* port, uint32_t options) : port_(port), options_(options) {
    PortStatus = 0;
    if (port_ && port_->Record()) charsPerSecond_ = port_->Record()->Baud / 10;
    if (charsPerSecond_ <= 0) {
        if (ComObj* com = SessionComObj()) charsPerSecond_ = com->GetBpsRate() / 10;
    }
    fileBuffer_.assign(kFileBufferSize, 0);
    nextFileFunc_ = &ProtocolObj::NextFileFromMask;
    lineWait_ = [](int32_t ms) {
        if (ComObj* com = SessionComObj()) {
            com->WaitCharAvailable(ms);
        } else {
            DelayMs(1);
        }
    };
}

ProtocolObj::~ProtocolObj() {
    if (fd_ >= 0) platform::CloseFd(fd_);
}

// ---------------------------------------------------------------------------
// Slots a protocol does not provide.

void ProtocolObj::PrepareTransmit() { SetStatus(kStInternal); }
int ProtocolObj::TransmitStep() {
    SetStatus(kStInternal);
    return kStepDone;
}
void ProtocolObj::PrepareReceive() { SetStatus(kStInternal); }
int ProtocolObj::ReceiveStep() {
    SetStatus(kStInternal);
    return kStepDone;
}
void ProtocolObj::UpdateBlockCheck(uint8_t) { SetStatus(kStInternal); }
void ProtocolObj::SendBlockCheck() { SetStatus(kStInternal); }
bool ProtocolObj::ReceiveBlockCheck() {
    SetStatus(kStInternal);
    return false;
}
void ProtocolObj::CancelTransfer() { SetStatus(kStInternal); }
int32_t ProtocolObj::FirstBlockNumber() {
    SetStatus(kStInternal);
    return 1;
}
uint8_t ProtocolObj::HandshakeChar() {
    SetStatus(kStInternal);
    return 0;
}
bool ProtocolObj::ProcessHandshake() {
    SetStatus(kStInternal);
    return false;
}
bool ProtocolObj::GetBlockAck() {
    SetStatus(kStInternal);
    return false;
}
bool ProtocolObj::SendBlock() {
    SetStatus(kStInternal);
    return false;
}
void ProtocolObj::SendEot(bool) { SetStatus(kStInternal); }
void ProtocolObj::SendReplyChar(uint8_t) { SetStatus(kStInternal); }
bool ProtocolObj::CheckBlock(uint8_t&, int32_t&, uint8_t*) {
    SetStatus(kStInternal);
    return false;
}
void ProtocolObj::AbortTransfer() { SetStatus(kStInternal); }
void ProtocolObj::BuildFileInfo() { SetStatus(kStInternal); }

// ---------------------------------------------------------------------------
// Driving loops.

int32_t ProtocolObj::RunLoop(bool transmit) {
    if (transmit) {
        PrepareTransmit();
    } else {
        PrepareReceive();
    }
    if (status_ != 0 && status_ != kStHandshake) {
        PublishStatus();
        return status_;
    }
    int idleSteps = 0;
    for (;;) {
        int r = transmit ? TransmitStep() : ReceiveStep();
        PublishStatus();
        if (r == kStepDone) break;
        if (r != kStepWaiting) {
            idleSteps = 0;
            continue;
        }
        if (userStatusProc_) userStatusProc_(*this);
        // A step that moved on reports waiting too: step once more before
        // sleeping. Then let the output drain, or sleep until a byte arrives
        // or a tick has passed, so an idle line costs nothing.
        if (++idleSteps < 2 || !port_) continue;
        if (OutUsed() > 1) {
            port_->DrainOutBuffer(5);
            continue;
        }
        if (!port_->CharReady()) lineWait_(55);
    }
    PublishStatus();
    return status_;
}

int32_t ProtocolObj::Transmit() { return RunLoop(true); }
int32_t ProtocolObj::Receive() { return RunLoop(false); }

void ProtocolObj::PublishStatus() {
    if (port_) {
        port_->GotError(status_);
    } else {
        PortStatus = status_;
    }
}

void ProtocolObj::SetProtocolActive(bool on) {
    if (port_ && port_->Record()) port_->Record()->ProtocolActive = on ? 1 : 0;
}

void ProtocolObj::CommonTransmitPrep() {
    findFirstPending_ = true;
    fileListPos_ = 0;
    SetProtocolActive(true);
    ClearStatus();
}

void ProtocolObj::CommonReceivePrep() {
    SetProtocolActive(true);
    ClearStatus();
}

void ProtocolObj::ResetStats() {
    bytesTransferred_ = 0;
    blockErrors_ = 0;
    blockNumber_ = 0;
    totalErrors_ = 0;
    elapsedTicks_ = 0;
    if (statusNesting_ == 0) {
        fileSize_ = 0;
        bytesRemaining_ = 0;
    }
}

void ProtocolObj::BeginStatus() {
    ShowStatus(statusNesting_ == 0, false);
    ++statusNesting_;
}

void ProtocolObj::EndStatus() {
    if (statusNesting_ > 0) {
        --statusNesting_;
        ShowStatus(false, statusNesting_ == 0);
    }
}

void ProtocolObj::ShowStatus(bool starting, bool ending) {
    int32_t saved = status_;
    PublishStatus();
    if (showStatusProc_) showStatusProc_(*this, starting, ending);
    status_ = saved;
}

void ProtocolObj::PeriodicStatus() {
    if (forceStatus_ || TimerExpired(statusTimer_)) {
        StartTimer(statusTimer_, StatusInterval);
        forceStatus_ = false;
        ShowStatus(false, false);
    }
}

bool ProtocolObj::CheckUserAbort() {
    if (port_ && port_->UserAbort()) {
        SetStatus(kStatusUserAbort);
        AbortTransfer();
        return true;
    }
    return false;
}

void ProtocolObj::LogFile(uint8_t event) {
    if (logFileProc_) {
        PublishStatus();
        logFileProc_(event, *this);
    }
}

// ---------------------------------------------------------------------------
// Line helpers.

bool ProtocolObj::CharWaiting() { return port_ && port_->CharReady(); }

bool ProtocolObj::ReadChar(uint8_t& ch) {
    if (!port_) return false;
    port_->GetChar(ch);
    return PortStatus == 0;
}

void ProtocolObj::PutLine(const void* data, size_t n) {
    if (!port_ || n == 0) return;
    const auto* p = static_cast<const uint8_t*>(data);
    while (n > 0) {
        int32_t chunk = static_cast<int32_t>(std::min<size_t>(n, 1 << 20));
        int32_t written = 0;
        port_->PutBlock(p, chunk, written);
        if (written <= 0) break;  // the line is gone
        p += written;
        n -= static_cast<size_t>(written);
    }
}

int32_t ProtocolObj::OutUsed() { return port_ ? port_->OutBuffUsed() : 0; }
int32_t ProtocolObj::OutFree() { return port_ ? port_->OutBuffFree() : 0; }
void ProtocolObj::FlushIn() {
    if (port_) port_->FlushInBuffer();
}
void ProtocolObj::FlushOut() {
    if (port_) port_->FlushOutBuffer();
}

// ---------------------------------------------------------------------------
// Setters and accessors.

void ProtocolObj::SetFileList(std::vector<char> list) { fileList_ = std::move(list); }

bool ProtocolObj::AllocFileList(int32_t size) {
    if (size <= 0) {
        SetStatus(kStNoMemory);
        return false;
    }
    fileList_.assign(static_cast<size_t>(size), 0);
    nextFileFunc_ = &ProtocolObj::NextFileFromList;
    return true;
}

void ProtocolObj::FreeFileList() { fileList_.clear(); }

bool ProtocolObj::AddToFileList(std::string_view name) {
    auto zero = std::find(fileList_.begin(), fileList_.end(), '\0');
    if (zero == fileList_.end()) {
        SetStatus(kStNoListEnd);
        return false;
    }
    size_t at = static_cast<size_t>(zero - fileList_.begin());
    size_t need = name.size() + (at == 0 ? 0 : 1) + 1;
    if (at + need > fileList_.size()) {
        SetStatus(kStNoMemory + kWarning);
        return false;
    }
    if (at != 0) fileList_[at++] = ';';
    std::memcpy(fileList_.data() + at, name.data(), name.size());
    fileList_[at + name.size()] = '\0';
    return true;
}

void ProtocolObj::SetDestDir(std::string_view dir) { destDir_ = std::string(dir); }

void ProtocolObj::SetReceiveFileName(std::string_view name) {
    if (!destDir_.empty() && name.find_first_of("/\\:") == std::string_view::npos) {
        std::string d = destDir_;
        if (d.back() != '/' && d.back() != '\\') d += '/';
        fileName_ = d + std::string(name);
    } else {
        fileName_ = std::string(name);
    }
}

void ProtocolObj::SetHandshakeWait(int32_t ticks, uint8_t retries) {
    if (ticks != 0) HandshakeWait = ticks;
    if (retries != 0) HandshakeRetries = retries;
}

std::string ProtocolObj::GetFileName() const {
    std::string n(NamePart(fileName_));
    if (n.size() > 64) n.resize(64);
    return n;
}

int64_t ProtocolObj::GetBytesTransferred() const {
    if (!port_ || blockSize_ <= 0) return bytesTransferred_;
    int32_t used = port_->OutBuffUsed();
    if (used >= blockSize_) {
        int64_t v = bytesTransferred_ - (used - (used / blockSize_) * blockOverhead_);
        return std::max<int64_t>(v, 0);
    }
    return bytesTransferred_;
}

int64_t ProtocolObj::GetBytesRemaining() const {
    return std::max<int64_t>(fileSize_ - GetBytesTransferred(), 0);
}

int32_t ProtocolObj::EstimateTime(int64_t bytes) {
    if (bytes == 0) return 0;
    if (blockSize_ + blockOverhead_ <= 0) return 0;
    int64_t denom = blockSize_ + blockOverhead_ + int64_t(turnaroundMs_) * charsPerSecond_ / 1000;
    if (denom <= 0) return 0;
    int64_t effective = (int64_t(blockSize_) * 100 / denom) * charsPerSecond_ / 100;
    if (effective <= 0) return 0;
    return static_cast<int32_t>(bytes / effective);
}

// ---------------------------------------------------------------------------
// Dates.

int64_t ProtocolObj::DateToUnix(int32_t packed) {
    uint32_t p = static_cast<uint32_t>(packed);
    uint32_t date = p >> 16, time = p & 0xFFFF;
    std::tm tm{};
    tm.tm_year = int((date >> 9) & 0x7F) + 80;
    tm.tm_mon = int((date >> 5) & 0x0F) - 1;
    tm.tm_mday = int(date & 0x1F);
    tm.tm_hour = int((time >> 11) & 0x1F);
    tm.tm_min = int((time >> 5) & 0x3F);
    tm.tm_sec = int(time & 0x1F) * 2;
    return static_cast<int64_t>(timegm(&tm));
}

int32_t ProtocolObj::UnixToDate(int64_t secs) {
    time_t t = static_cast<time_t>(secs);
    std::tm tm{};
    gmtime_r(&t, &tm);
    int year = tm.tm_year + 1900;
    if (year < 1980) return (1 << 5 | 1) << 16;  // 1980-01-01 00:00
    uint32_t date = uint32_t(year - 1980) << 9 | uint32_t(tm.tm_mon + 1) << 5 | uint32_t(tm.tm_mday);
    uint32_t time = uint32_t(tm.tm_hour) << 11 | uint32_t(tm.tm_min) << 5 | uint32_t(tm.tm_sec / 2);
    return static_cast<int32_t>(date << 16 | time);
}

int64_t ProtocolObj::CurrentUnixTime() { return platform::NowUnixSeconds(); }

// ---------------------------------------------------------------------------
// Choosing files to send.

bool ProtocolObj::NextFile() {
    if (!nextFileFunc_) return false;
    std::string name;
    if (!nextFileFunc_(*this, name)) return false;
    fileName_ = name;
    return true;
}

bool ProtocolObj::NextFileFromMask(ProtocolObj& p, std::string& name) {
    if (p.fileMask_.empty()) {
        p.SetStatus(kStNoMask);
        return false;
    }
    bool found;
    constexpr uint8_t attrs = platform::kAttrReadOnly | platform::kAttrHidden |
                              platform::kAttrSystem | platform::kAttrArchive;
    size_t cut = p.fileMask_.find_last_of("/\\:");
    std::string dir = cut == std::string::npos ? std::string() : p.fileMask_.substr(0, cut + 1);
    if (p.findFirstPending_) {
        p.findFirstPending_ = false;
        found = p.search_.First(p.fileMask_, attrs);
        if (!found) {
            if (!dir.empty()) {
                platform::HostStat st = platform::StatHost(platform::HostPath(dir));
                if (!st.exists || !st.isDir) {
                    p.SetStatus(kStDirNotFound);
                    return false;
                }
            }
            p.SetStatus(kStNoMatchingFiles);
            return false;
        }
    } else {
        found = p.search_.Next();
        if (!found) return false;
    }
    name = dir + p.search_.Entry().name;
    return true;
}

bool ProtocolObj::NextFileFromList(ProtocolObj& p, std::string& name) {
    const auto& list = p.fileList_;
    size_t pos = static_cast<size_t>(p.fileListPos_);
    if (pos >= list.size() || list[pos] == '\0') return false;
    if (pos != 0 && list[pos] == ';') ++pos;
    size_t start = pos;
    size_t limit = std::min<size_t>({list.size(), start + 256, 65536});
    while (pos < limit && list[pos] != ';' && list[pos] != '\0') ++pos;
    if (pos >= limit) {
        p.SetStatus(kStNoListEnd);
        return false;
    }
    name.assign(list.data() + start, pos - start);
    p.fileListPos_ = static_cast<int32_t>(pos);
    return true;
}

// ---------------------------------------------------------------------------
// Sending a file.

bool ProtocolObj::OpenSendFile() {
    if (fileOpen_) return true;
    if (fileName_.empty()) {
        SetStatus(platform::kErrFileNotFound);
        return false;
    }
    std::string host = platform::HostPath(fileName_);
    int fd = -1;
    int32_t rc = platform::OpenHostFile(host, 0x40, platform::OpenAction::kOpenExisting, fd);
    if (rc != 0) {
        SetStatus(rc);
        return false;
    }
    platform::HostStat st = platform::StatHost(host);
    if (st.isDir) {
        platform::CloseFd(fd);
        SetStatus(platform::kErrAccessDenied);
        return false;
    }
    fd_ = fd;
    fileSize_ = st.size;
    bytesRemaining_ = st.size;
    fileDate_ = st.mtime;
    ShowStatus(false, false);
    windowStart_ = windowEnd_ = lastPosition_ = 0;
    eofInWindow_ = false;
    fileOpen_ = true;
    return true;
}

bool ProtocolObj::ReadSendBlock(int32_t& count, uint8_t* buffer) {
    if (!fileOpen_) {
        SetStatus(kStFileNotOpen);
        count = 0;
        return true;
    }
    if (filePosition_ > windowEnd_) windowEnd_ = filePosition_;
    if (filePosition_ < lastPosition_) windowEnd_ = filePosition_;
    if (filePosition_ + count > windowEnd_) {
        int64_t keep = windowEnd_ - filePosition_;
        if (keep > 0) {
            std::memmove(fileBuffer_.data(), fileBuffer_.data() + (filePosition_ - windowStart_),
                         static_cast<size_t>(keep));
        } else {
            keep = 0;
        }
        size_t want = static_cast<size_t>(kFileBufferSize - keep);
        size_t got = 0;
        int64_t at = windowEnd_;
        if (at < filePosition_) at = filePosition_;
        int64_t newPos = 0;
        int32_t rc = platform::SeekFd(fd_, at, SEEK_SET, newPos);
        while (rc == 0 && got < want) {
            size_t done = 0;
            rc = platform::ReadFd(fd_, fileBuffer_.data() + keep + got, want - got, done);
            if (rc != 0 || done == 0) break;
            got += done;
        }
        if (rc != 0) {
            SetStatus(rc);
            count = 0;
            return true;
        }
        windowStart_ = filePosition_;
        windowEnd_ = filePosition_ + kFileBufferSize;
        if (got < want) {
            eofPosition_ = windowStart_ + keep + static_cast<int64_t>(got);
            std::memset(fileBuffer_.data() + keep + got, 0x1A, want - got);
            eofInWindow_ = true;
        } else {
            eofInWindow_ = false;
        }
    }
    std::memcpy(buffer, fileBuffer_.data() + (filePosition_ - windowStart_), static_cast<size_t>(count));
    lastPosition_ = filePosition_;
    if (eofInWindow_ && filePosition_ + count >= eofPosition_) {
        count = static_cast<int32_t>(std::max<int64_t>(eofPosition_ - filePosition_, 0));
        return true;
    }
    return false;
}

void ProtocolObj::CloseSendFile() {
    if (fileOpen_ && fd_ >= 0) {
        platform::CloseFd(fd_);
        fd_ = -1;
    }
    fileOpen_ = false;
}

// ---------------------------------------------------------------------------
// Receiving a file.

bool ProtocolObj::ReceivedPath(std::string_view sent, std::string& path) {
    auto name = SanitizeReceivedName(sent);
    if (!name) return false;
    auto p = ReceivedFilePath(destDir_, *name);
    if (!p) return false;
    path = *p;
    return true;
}

bool ProtocolObj::CreateReceiveFile(int64_t appendAt, bool overwrite) {
    std::string host = platform::HostPath(fileName_);
    int fd = -1;
    int32_t rc;
    createdFile_ = false;
    if (appendAt >= 0) {
        // Continue an existing file: never truncated.
        rc = platform::OpenHostFile(host, 0x42, platform::OpenAction::kOpenExisting, fd);
        writePath_ = host;
    } else if (overwrite) {
        // Replacing a file: the new data goes to a name of its own and takes
        // the old name only when the file has arrived whole.
        std::string dir = platform::HostDirOf(host);
        std::string base(NamePart(host));
        rc = platform::kErrFileExists;
        for (int n = 0; n < 1000 && rc == platform::kErrFileExists; ++n) {
            writePath_ = (dir.empty() ? std::string() : dir + "/") + "." + base + ".part" + std::to_string(n);
            rc = platform::OpenHostFile(writePath_, 0x42, platform::OpenAction::kCreateNew, fd);
        }
    } else {
        writePath_ = host;
        rc = platform::OpenHostFile(host, 0x42, platform::OpenAction::kCreateNew, fd);
        if (rc == 0) createdFile_ = true;
    }
    if (rc != 0) {
        SetStatus(DiskCode(rc));
        return false;
    }
    fd_ = fd;
    int64_t start = appendAt >= 0 ? appendAt : 0;
    windowStart_ = start;
    lastPosition_ = start;
    windowEnd_ = start + kFileBufferSize;
    fileOpen_ = true;
    return true;
}

bool ProtocolObj::OpenReceiveFile() {
    std::string host = platform::HostPath(fileName_);
    platform::HostStat st = platform::StatHost(host);
    bool overwrite = false;
    if (st.exists) {
        if (st.isDir) {
            SetStatus(platform::kErrAccessDenied);
            return false;
        }
        if (ExistsMode == 0) {
            SetStatus(kStFileExists + kWarning);
            return false;
        }
        if (ExistsMode == 1) {
            // '$' in place of the first character of the name part; when that
            // name is taken too, a number before the extension.
            std::string dir = platform::HostDirOf(host);
            std::string name(NamePart(host));
            std::string renamed = "$" + name.substr(1);
            std::string ext, stem = renamed;
            size_t dot = renamed.rfind('.');
            if (dot != std::string::npos && dot > 0) {
                stem = renamed.substr(0, dot);
                ext = renamed.substr(dot);
            }
            std::string prefix = dir.empty() ? std::string() : dir + "/";
            std::string candidate = prefix + renamed;
            for (int n = 1; platform::StatHost(candidate).exists; ++n) {
                if (n > 999) {
                    SetStatus(kStFileExists + kWarning);
                    return false;
                }
                candidate = prefix + stem + "_" + std::to_string(n) + ext;
            }
            fileName_ = candidate;
            SetStatus(kStFileRenamed + kWarning);
            ShowStatus(false, false);
        } else {
            overwrite = true;
        }
    }
    ShowStatus(false, false);
    ClearStatus();
    return CreateReceiveFile(-1, overwrite);
}

int32_t ProtocolObj::WriteAt(int64_t pos, const uint8_t* data, size_t n) {
    int64_t newPos = 0;
    int32_t rc = platform::SeekFd(fd_, pos, SEEK_SET, newPos);
    size_t done = 0;
    while (rc == 0 && done < n) {
        size_t w = 0;
        rc = platform::WriteFd(fd_, data + done, n - done, w);
        // A write that takes fewer bytes than asked is a full disk.
        if (rc == 0 && w < n - done) rc = kStWriteFault;
        done += w;
    }
    return DiskCode(rc);
}

bool ProtocolObj::FlushWindow(int64_t count) {
    if (count <= 0) return true;
    bool moved = false;
    if ((options_ & kOptRtsWhileWriting) && port_ && !rtsHeld_) {
        bool hw = port_->Record() && port_->Record()->HWFlowOptions != 0;
        port_->SetRts(hw);
        rtsHeld_ = true;
        moved = true;
    }
    int32_t rc = WriteAt(windowStart_, fileBuffer_.data(), static_cast<size_t>(count));
    if (moved) {
        bool hw = port_->Record() && port_->Record()->HWFlowOptions != 0;
        port_->SetRts(!hw);
        rtsHeld_ = false;
    }
    if (rc != 0) {
        SetStatus(rc);
        return false;
    }
    return true;
}

bool ProtocolObj::WriteReceiveBlock(int32_t count, const uint8_t* buffer) {
    if (!fileOpen_) {
        SetStatus(kStFileNotOpen);
        return false;
    }
    if (filePosition_ < lastPosition_) {
        if (filePosition_ > windowStart_) {
            if (!FlushWindow(filePosition_ - windowStart_)) return false;
        } else {
            windowStart_ = filePosition_;
            windowEnd_ = filePosition_ + kFileBufferSize;
            lastPosition_ = filePosition_;
        }
    }
    if (filePosition_ + count > windowEnd_) {
        if (!FlushWindow(filePosition_ - windowStart_)) return false;
        windowStart_ = filePosition_;
        windowEnd_ = filePosition_ + kFileBufferSize;
        lastPosition_ = filePosition_;
    }
    if (count > kFileBufferSize) {
        // Larger than the window: straight to the file.
        int32_t rc = WriteAt(filePosition_, buffer, static_cast<size_t>(count));
        if (rc != 0) {
            SetStatus(rc);
            return false;
        }
        windowStart_ = filePosition_ + count;
        windowEnd_ = windowStart_ + kFileBufferSize;
        lastPosition_ = windowStart_;
        return true;
    }
    std::memcpy(fileBuffer_.data() + (filePosition_ - windowStart_), buffer, static_cast<size_t>(count));
    lastPosition_ = filePosition_ + count;
    return true;
}

void ProtocolObj::DiscardReceiveFile() {
    if (fd_ >= 0) {
        platform::CloseFd(fd_);
        fd_ = -1;
    }
    fileOpen_ = false;
    // A replacement that did not arrive whole leaves the old file as it was.
    std::string host = platform::HostPath(fileName_);
    if (!writePath_.empty() && writePath_ != host) platform::DeleteHostFile(writePath_);
    writePath_.clear();
}

void ProtocolObj::CloseReceiveFile() {
    if (!fileOpen_) return;
    bool flushed = FlushWindow(filePosition_ - windowStart_);
    int64_t len = 0;
    platform::FileLengthFd(fd_, len);
    fileSize_ = len;
    int64_t mt = 0;
    if (platform::GetMTimeFd(fd_, mt) == 0) fileDate_ = mt;
    bool good = flushed && (status_ == 0 || status_ == kStEndOfFile);
    std::string host = platform::HostPath(fileName_);
    if (!good && !writePath_.empty() && writePath_ != host) {
        DiscardReceiveFile();
        return;
    }
    int32_t rc = platform::CloseFd(fd_);
    fd_ = -1;
    fileOpen_ = false;
    if (rc != 0 && status_ == 0) SetStatus(rc);
    if (!writePath_.empty() && writePath_ != host) {
        if (std::rename(writePath_.c_str(), host.c_str()) != 0) {
            SetStatus(platform::FileErrorFromErrno(errno));
            platform::DeleteHostFile(writePath_);
        }
    }
    writePath_.clear();
}

void ProtocolObj::ReportDiskError(int32_t code) { SetStatus(DiskCode(code)); }

bool ProtocolObj::FileCrc32(int64_t count, uint32_t& crc) {
    std::vector<uint8_t> buf(kFileBufferSize);
    int fd = -1;
    int32_t rc = platform::OpenHostFile(platform::HostPath(fileName_), 0x40,
                                        platform::OpenAction::kOpenExisting, fd);
    if (rc != 0) {
        SetStatus(rc + kWarning);
        return false;
    }
    uint32_t c = 0xFFFFFFFFu;
    int64_t left = count > 0 ? count : INT64_MAX;
    while (left > 0) {
        size_t want = static_cast<size_t>(std::min<int64_t>(left, kFileBufferSize));
        size_t got = 0;
        if (platform::ReadFd(fd, buf.data(), want, got) != 0 || got == 0) break;
        c = Crc32Run(buf.data(), got, c);
        left -= static_cast<int64_t>(got);
    }
    platform::CloseFd(fd);
    crc = c;
    return true;
}

}  // namespace orv
