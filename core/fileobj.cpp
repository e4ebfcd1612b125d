/*
 * Implements a record-oriented file object on top of the platform's descriptor calls. Each way of
 * opening ends in OpenWith, which sets the handle, its lock copy and LastError together; reads,
 * writes and seeks then leave the file alone unless IsOpen is set. Record positions become byte
 * offsets through RecSize, while BytePos, SetBytePos and ReadLn work in bytes. The destructor
 * closes the handle, so a copy of Handle must not be used after the object is gone.
 */
#include "core/fileobj.h"

#include <climits>
#include <cstdio>

#include "core/filestamp.h"
#include "platform/fileerrors.h"
#include "platform/files.h"
#include "platform/paths.h"

namespace orv {

namespace pf = orv::platform;

namespace {

constexpr std::size_t kMaxName = 255;
constexpr int kActionOpen = 0;
constexpr int kActionCreate = 1;
constexpr int kActionCreateNew = 2;
constexpr int kActionCreateIfMissing = 3;

pf::OpenAction ActionFor(int action) {
    switch (action) {
        case kActionCreate: return pf::OpenAction::kCreateTruncate;
        case kActionCreateNew: return pf::OpenAction::kCreateNew;
        case kActionCreateIfMissing: return pf::OpenAction::kOpenOrCreate;
        default: return pf::OpenAction::kOpenExisting;
    }
}

}  // namespace

FileObj::~FileObj() { Close(); }

void FileObj::Assign(std::string_view name) {
    Name.assign(name.substr(0, kMaxName));
    NameZ = Name;
}

std::string FileObj::HostName() const { return pf::HostPath(NameZ); }

// Creating closes an open file first, while a plain Open gets its new descriptor before the old
// one is released. Either way a failed attempt leaves the object closed with the code in
// LastError. An empty name returns early and changes only RecSize.
bool FileObj::OpenWith(int32_t recSize, int action) {
    RecSize = recSize;
    if (Name.empty()) return false;
    if (action != kActionOpen && IsOpen) Close();
    int fd = -1;
    int32_t rc = pf::OpenHostFile(HostName(), Mode, ActionFor(action), fd);
    // An Open over an open object replaces its handle; the old descriptor
    // is released rather than lost.
    if (IsOpen && Handle >= 0) pf::CloseFd(Handle);
    LastError = rc;
    IsOpen = rc == 0;
    Handle = IsOpen ? fd : -1;
    LockHandle = Handle;
    LastIoError = 0;
    return IsOpen;
}

bool FileObj::Create(int32_t recSize) { return OpenWith(recSize, kActionCreate); }
bool FileObj::Open(int32_t recSize) { return OpenWith(recSize, kActionOpen); }

bool FileObj::CreateNew(int32_t recSize) { return OpenWith(recSize, kActionCreateNew); }
bool FileObj::CreateIfMissing(int32_t recSize) { return OpenWith(recSize, kActionCreateIfMissing); }

bool FileObj::OpenOrCreate(int32_t recSize) {
    if (Open(recSize)) return true;
    return Create(recSize);
}

int32_t FileObj::BlkRead(void* buffer, int32_t count) {
    if (!IsOpen || count <= 0 || RecSize <= 0) return 0;
    // Only whole records are counted: with RecSize 128, 300 bytes read return 2, though the last
    // 44 bytes are in the buffer too and the file pointer has passed them.
    std::size_t want = std::size_t(count) * std::size_t(RecSize);
    std::size_t done = 0;
    int32_t rc = pf::ReadFd(Handle, buffer, want, done);
    LastIoError = rc;
    return int32_t(done / std::size_t(RecSize));
}

int32_t FileObj::BlkWrite(const void* buffer, int32_t count) {
    LastIoError = 0;
    if (!IsOpen) {
        LastIoError = pf::kErrInvalidHandle;
        return 0;
    }
    if (count <= 0 || RecSize <= 0) return 0;
    std::size_t want = std::size_t(count) * std::size_t(RecSize);
    std::size_t done = 0;
    int32_t rc = pf::WriteFd(Handle, buffer, want, done);
    // A write that stops short without an error code is recorded as a write fault, so LastIoError
    // is nonzero after an incomplete transfer.
    if (rc != 0)
        LastIoError = rc;
    else if (done < want)
        LastIoError = pf::kErrWriteFault;
    return int32_t(done / std::size_t(RecSize));
}

void FileObj::Seek(int32_t recNo) {
    if (!IsOpen) return;
    int64_t pos = 0;
    int64_t rs = RecSize > 0 ? RecSize : 0;
    // The product is taken in 64 bits: record 3,000,000 of 1024 bytes starts at 3,072,000,000,
    // beyond an int32_t.
    pf::SeekFd(Handle, int64_t(recNo) * rs, SEEK_SET, pos);
}

int32_t FileObj::FilePos() {
    if (!IsOpen || RecSize <= 0) return 0;
    int64_t pos = 0;
    if (pf::SeekFd(Handle, 0, SEEK_CUR, pos) != 0) return 0;
    int64_t records = pos / RecSize;
    return records > INT32_MAX ? INT32_MAX : int32_t(records);
}

int32_t FileObj::FileSize() {
    if (!IsOpen || RecSize <= 0) return 0;
    // Measuring moves the file pointer to the end, so the position is saved and put back. It is
    // saved in whole records, which is exact only on a record boundary.
    int32_t rec = FilePos();
    int64_t length = 0;
    pf::SeekFd(Handle, 0, SEEK_END, length);
    Seek(rec);
    int64_t records = length / RecSize;
    return records > INT32_MAX ? INT32_MAX : int32_t(records);
}

bool FileObj::Eof() { return FileSize() <= FilePos(); }

bool FileObj::Erase() {
    if (IsOpen) Close();
    if (Name.empty()) return false;
    return pf::DeleteHostFile(HostName()) == 0;
}

void FileObj::Write(std::string_view s) { BlkWrite(s.data(), int32_t(s.size())); }

void FileObj::WriteLn(std::string_view s) {
    std::string line(s.substr(0, 255));
    line += "\r\n";
    Seek(FileSize());
    // One write, so the line reaches the end of the file whole.
    Write(line);
}

// Reads a piece of up to 255 bytes, cuts it at the line end and sets the pointer just behind that.
// For "AB", CR, LF, "CD" at offset 0, the LF has index 3, so next is 4 and the line is "AB". A
// longer line comes back in pieces, 300 characters as 255 and 45. End of file and an empty line
// both give an empty string; Eof tells them apart.
void FileObj::ReadLn(std::string& s) {
    s.clear();
    if (!IsOpen) return;
    int64_t before = 0;
    if (pf::SeekFd(Handle, 0, SEEK_CUR, before) != 0) return;
    char buf[255];
    std::size_t n = 0;
    pf::ReadFd(Handle, buf, sizeof buf, n);
    s.assign(buf, n);

    auto p = s.find('\n');
    if (p == std::string::npos) p = s.find('\r');
    int64_t pos = 0;
    if (p != std::string::npos) {
        int64_t next = before + int64_t(p) + 1;
        // A CR that is the last byte read may be the first half of CR LF;
        // take its LF too, so the line is not followed by an empty one.
        bool crAtEnd = s[p] == '\r' && p + 1 == n;
        s.resize(p + 1);
        if (!s.empty() && s.back() == '\r') s.pop_back();
        if (!s.empty() && s.back() == '\n') s.pop_back();
        if (!s.empty() && s.back() == '\r') s.pop_back();
        // With 254 characters before CR LF, the piece ends on the CR and next is 255; the LF read
        // here makes it 256.
        if (crAtEnd) {
            char c = 0;
            std::size_t got = 0;
            if (pf::ReadFd(Handle, &c, 1, got) == 0 && got == 1 && c == '\n') ++next;
        }
        pf::SeekFd(Handle, next, SEEK_SET, pos);
    } else if (n == sizeof buf) {
        // A full piece: when the line ends right after it, its line end
        // belongs to this piece and not to an empty line of its own.
        char c[2] = {0, 0};
        std::size_t got = 0;
        int64_t next = before + int64_t(n);
        if (pf::ReadFd(Handle, c, 2, got) == 0 && got >= 1) {
            if (c[0] == '\n')
                next += 1;
            else if (c[0] == '\r')
                next += (got == 2 && c[1] == '\n') ? 2 : 1;
        }
        pf::SeekFd(Handle, next, SEEK_SET, pos);
    }
}

// A repeated call finds nothing to close, so the destructor may follow an explicit Close.
// LastError is kept for TakeError.
bool FileObj::Close() {
    if (IsOpen) {
        if (Handle >= 0) pf::CloseFd(Handle);
        Handle = -1;
    }
    IsOpen = false;
    LockHandle = -1;
    return true;
}

int32_t FileObj::TakeError() {
    int32_t e = LastError;
    LastError = 0;
    return e;
}

void FileObj::Flush() {
    if (IsOpen) pf::SyncFd(Handle);
}

void FileObj::SetFileTime(int32_t stamp) {
    if (!IsOpen) return;
    int64_t old = 0;
    if (pf::GetMTimeFd(Handle, old) != 0) return;
    pf::SetMTimeFd(Handle, UnpackFileTime(stamp));
}

int32_t FileObj::GetFileTime() {
    if (!IsOpen) return 0;
    int64_t mtime = 0;
    if (pf::GetMTimeFd(Handle, mtime) != 0) return 0;
    return PackFileTime(mtime);
}

bool FileObj::Rename(std::string_view newName) {
    bool ok = false;
    if (!Name.empty() && !newName.empty()) ok = pf::MoveHostFile(HostName(), pf::HostPath(newName)) == 0;
    // The object takes the new name even when the move failed, unlike in MoveFileObj, so a caller
    // that still needs the old name must keep it.
    Assign(newName);
    return ok;
}

int64_t FileObj::BytePos() {
    int64_t pos = 0;
    if (IsOpen) pf::SeekFd(Handle, 0, SEEK_CUR, pos);
    return pos;
}

void FileObj::SetBytePos(int64_t pos) {
    int64_t ignored = 0;
    if (IsOpen) pf::SeekFd(Handle, pos, SEEK_SET, ignored);
}

}  // namespace orv
