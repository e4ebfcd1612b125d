/*
 * Holds what the archive formats share: date and CRC text, signature search, the state reset, the
 * guard on a walk and windowed file reads. A format such as ARC resets the object through InitAs
 * in Detect, clears the counters with StartWalk, and in each step passes BeginStep, reads by
 * ReadBlock and moves on with Advance. ArchiveFile borrows the lister's window, so bytes loaded in
 * one step serve later ones until the file changes.
 */
#include "archive/archiveobj.h"

#include <cstdio>
#include <cstring>

#include "core/fileobj.h"
#include "platform/files.h"
#include "platform/paths.h"

namespace orv {

namespace {

constexpr std::string_view kHeading =
    "Orig   Methode    Comp   Time     Date        CRC      Name             Sec";

// The runs add up to 68 and the 7 blanks between them make 75; each run is as wide as its column
// in kHeading.
std::string MakeSeparator() {
    static constexpr int kRuns[] = {6, 10, 6, 8, 11, 8, 16, 3};
    std::string s;
    for (int run : kRuns) {
        if (!s.empty()) s += ' ';
        s.append(std::size_t(run), '\xCD');
    }
    return s;
}

}  // namespace

// Seconds are stored halved and years count from 1980: 0x1C7148A0 splits into date 0x1C71 (14, 3,
// 17) and time 0x48A0 (9, 5, 0), giving 09:05:00 17-Mar-1994.
std::string DosDateTimeText(uint32_t packed) {
    static constexpr const char* kMonths[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    const uint32_t date = packed >> 16;
    const uint32_t time = packed & 0xFFFF;
    const uint32_t month = (date >> 5) & 0x0F;
    const char* mon = month >= 1 && month <= 12 ? kMonths[month - 1] : "???";
    char buf[32];
    std::snprintf(buf, sizeof buf, "%02u:%02u:%02u %02u-%s-%04u", unsigned(time >> 11),
                  unsigned((time >> 5) & 0x3F), unsigned((time & 0x1F) * 2), unsigned(date & 0x1F),
                  mon, unsigned(1980 + (date >> 9)));
    return buf;
}

std::string Crc32Text(uint32_t crc) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%04X%04X", unsigned(crc >> 16), unsigned(crc & 0xFFFF));
    return buf;
}

std::string Crc16Text(uint16_t crc) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%04X    ", unsigned(crc));
    return buf;
}

bool FindSignature(const ArchiveBuffer& buffer, int32_t /*bytesRead*/, int32_t from, int32_t to,
                   std::string_view signature, int32_t& pos) {
    if (signature.empty()) return false;
    // The last offset where the whole signature fits, 25,595 for 5 bytes. The upper bound is
    // exclusive, so it is cut to last + 1, which keeps memcmp inside the buffer.
    const int32_t last = kArchiveBufferSize - int32_t(signature.size());
    if (from < 0) from = 0;
    if (to > last + 1) to = last + 1;
    const auto first = uint8_t(signature[0]);
    for (int32_t i = from; i < to; ++i) {
        if (buffer[std::size_t(i)] != first) continue;
        if (std::memcmp(buffer.data() + i, signature.data(), signature.size()) == 0) {
            pos = i;
            return true;
        }
    }
    return false;
}

bool IsDosProgram(const ArchiveBuffer& buffer) { return buffer[0] == 'M' && buffer[1] == 'Z'; }

void ArchiveObj::Init() {
    Tag = "UNK";
    TypeName = "* Unknown *";
    FormatId = kArchiveUnknown;
    Position = 0;
    Secured = SelfExtracting = HasDirectories = Encrypted = Solid = Locked = false;
    Version = 0;
    Heading = std::string(kHeading);
    Separator = MakeSeparator();
    Remark.clear();
    Entry = ArchiveEntry{};
    EndOfArchive = SkipEntries = false;
    SavedFileMode = 0;
    BytesRead = 0;
    members_ = blocks_ = 0;
    stopped_ = false;
    window_ = ArchiveWindow{};
}

void ArchiveObj::InitAs(std::string_view tag, std::string_view typeName, uint8_t formatId) {
    Init();
    Tag = std::string(tag);
    TypeName = std::string(typeName);
    FormatId = formatId;
}

void ArchiveObj::Scan() {
    // The walk moves Position, which Detect may have set behind a DOS program, so it is put back
    // for the real listing.
    const int64_t saved = Position;
    SkipEntries = true;
    FindFirst();
    while (!EndOfArchive) FindNext();
    SkipEntries = false;
    Position = saved;
    EndOfArchive = false;
}

void ArchiveObj::StartWalk() {
    members_ = blocks_ = 0;
    stopped_ = false;
}

bool ArchiveObj::BeginStep() {
    // A step that could not move on takes effect only here, so the member it had read is still
    // shown.
    if (stopped_ || members_ >= kMaxArchiveMembers) {
        EndOfArchive = true;
        return false;
    }
    return true;
}

bool ArchiveObj::Advance(uint64_t next, int64_t fileSize) {
    // The sign test comes first because a negative Position would turn huge in the cast. A next
    // equal to the file size passes, and the read there returns 0 bytes.
    if (Position < 0 || next <= uint64_t(Position) || next > uint64_t(fileSize)) {
        stopped_ = true;
        return false;
    }
    Position = int64_t(next);
    return true;
}

int32_t ArchiveObj::ReadBlock(ArchiveFile& file, int64_t pos, void* buf, int32_t n) {
    BytesRead = file.ReadAt(pos, buf, n);
    return BytesRead;
}

std::string ArchiveObj::MemberName(std::string_view raw) {
    const auto z = raw.find('\0');
    if (z != std::string_view::npos) raw = raw.substr(0, z);
    return std::string(raw.substr(0, 127));
}

std::string ArchiveObj::TableMethod(const std::string_view* table, std::size_t n, uint32_t method) {
    return std::string(method < n ? table[method] : kUnknownMethod);
}

ArchiveFile::ArchiveFile(ArchiveWindow& window, std::string_view archiveName) : window_(&window) {
    ArchiveWindow& w = *window_;
    if (w.name != archiveName || w.host.empty()) {
        w = ArchiveWindow{};
        w.name = std::string(archiveName);
        w.host = platform::HostPath(archiveName);
    }
    const platform::HostStat st = platform::StatHost(w.host);
    if (!st.exists || st.isDir) {
        w.known = false;
        w.bytes.clear();
        return;
    }
    // Any difference means the kept bytes may be stale. The offset can stay, as ReadAt ignores an
    // empty window.
    if (!w.known || st.device != w.device || st.inode != w.inode || st.size != w.size || st.mtime != w.mtime) {
        w.known = true;
        w.device = st.device;
        w.inode = st.inode;
        w.size = st.size;
        w.mtime = st.mtime;
        w.bytes.clear();
    }
    exists_ = true;
    size_ = st.size;
}

// The window lasts only as long as this object; own_ is constructed before the delegated
// constructor's body uses it.
ArchiveFile::ArchiveFile(std::string_view archiveName) : ArchiveFile(own_, archiveName) {}

bool ArchiveFile::Load(int64_t pos, int32_t n) {
    ArchiveWindow& w = *window_;
    // Emptied first so that a failed open leaves no old bytes for ReadAt to use.
    w.bytes.clear();
    int fd = -1;
    if (platform::OpenHostFile(w.host, kModeReadDenyNone, platform::OpenAction::kOpenExisting, fd) != 0) return false;
    int64_t at = 0;
    bool ok = platform::SeekFd(fd, pos, SEEK_SET, at) == 0;
    const std::size_t want = std::size_t(n > kWindowSize ? n : kWindowSize);
    w.bytes.resize(want);
    std::size_t total = 0;
    // One read may return less than asked, so go on until the window is full, the file ends or a
    // read fails; what came in is kept.
    while (ok && total < want) {
        std::size_t done = 0;
        if (platform::ReadFd(fd, w.bytes.data() + total, want - total, done) != 0 || done == 0) break;
        total += done;
    }
    platform::CloseFd(fd);
    w.bytes.resize(total);
    w.offset = pos;
    return total > 0;
}

int32_t ArchiveFile::ReadAt(int64_t pos, void* buf, int32_t n) {
    if (!exists_ || n <= 0 || pos < 0 || pos >= size_) return 0;
    ArchiveWindow& w = *window_;
    const bool inside = !w.bytes.empty() && pos >= w.offset &&
                        pos + n <= w.offset + int64_t(w.bytes.size());
    // A window that ends at the end of the file holds everything there is.
    const bool tail = !w.bytes.empty() && pos >= w.offset && w.offset + int64_t(w.bytes.size()) >= size_;
    // For 29 bytes at 99,990 of a 100,000-byte file, inside is false, but a window reaching the
    // end gives the 10 that exist without loading again.
    if (!inside && !tail && !Load(pos, n)) return 0;
    const int64_t avail = w.offset + int64_t(w.bytes.size()) - pos;
    if (pos < w.offset || avail <= 0) return 0;
    const int32_t count = int32_t(avail < n ? avail : n);
    std::memcpy(buf, w.bytes.data() + (pos - w.offset), std::size_t(count));
    return count;
}

}  // namespace orv
