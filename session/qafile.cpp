/*
 * Reads a text file line by line through one buffer and can jump to any byte offset. Fill is the
 * only place that reads: it keeps bufStart_ as the file offset of the buffer's first byte, and
 * reading, Eof and Seek all rely on that.
 */
#include "session/qafile.h"

#include <cstdio>

#include "core/cappedstring.h"
#include "platform/files.h"
#include "platform/paths.h"

namespace orv {

namespace pf = orv::platform;

QaTextFile::~QaTextFile() { Close(); }

bool QaTextFile::Open(std::string_view dosName) {
    Close();
    if (dosName.empty()) return false;
    const std::string host = pf::HostPath(dosName);
    const pf::HostStat st = pf::StatHost(host);
    if (!st.exists || st.isDir) return false;
    int fd = -1;
    if (pf::OpenHostFile(host, 0, pf::OpenAction::kOpenExisting, fd) != 0) return false;
    fd_ = fd;
    failed_ = false;
    bufStart_ = 0;
    bufPos_ = bufLen_ = 0;
    return true;
}

void QaTextFile::Close() {
    if (fd_ >= 0) pf::CloseFd(fd_);
    fd_ = -1;
    bufPos_ = bufLen_ = 0;
}

bool QaTextFile::Fill() {
    if (bufPos_ < bufLen_) return true;
    if (fd_ < 0 || failed_) return false;
    // The next block starts where the old one ended. After an error failed_ makes this report the
    // end until a Seek outside the buffer or a new Open.
    bufStart_ += int64_t(bufLen_);
    bufPos_ = bufLen_ = 0;
    int64_t at = 0;
    if (pf::SeekFd(fd_, bufStart_, SEEK_SET, at) != 0) {
        failed_ = true;
        return false;
    }
    std::size_t got = 0;
    if (pf::ReadFd(fd_, buf_.data(), buf_.size(), got) != 0) {
        failed_ = true;
        return false;
    }
    bufLen_ = got;
    return got > 0;
}

bool QaTextFile::Eof() { return !Fill(); }

bool QaTextFile::ReadLine(std::string& line) {
    line.clear();
    if (!Fill()) return false;
    for (;;) {
        if (!Fill()) return true;  // the last line has no line end
        const char c = buf_[bufPos_++];
        if (c == '\n') return true;
        if (c == '\r') {
            // Fill may load a new block here, so a CR LF split between two blocks still ends one
            // line.
            if (Fill() && buf_[bufPos_] == '\n') ++bufPos_;
            return true;
        }
        // Bytes past the limit are read and dropped, so the next call starts at the next line.
        if (line.size() < kMaxShortString) line += c;
    }
}

void QaTextFile::Seek(int64_t pos) {
    if (pos < 0) pos = 0;
    if (pos >= bufStart_ && pos <= bufStart_ + int64_t(bufLen_)) {
        bufPos_ = std::size_t(pos - bufStart_);
        return;
    }
    // Outside the buffer: the next Fill reads from pos.
    bufStart_ = pos;
    bufPos_ = bufLen_ = 0;
    failed_ = false;
}

}  // namespace orv
