// LHA (LHArc, LArc): one header per member. Levels 0 and 1 keep the name in
// the base header; level 2 keeps it in an extended header and stamps the
// member with seconds since 1970.
#include <algorithm>
#include <array>
#include <ctime>
#include <string>

#include "archive/formats.h"
#include "core/record.h"

namespace orv {

namespace {

constexpr int32_t kLhaBase = 22;
// Room for the longest level 0 or 1 name, 255 bytes, and the 2-byte CRC behind it.
constexpr int32_t kLhaRead = kLhaBase + 255 + 2;

// The packed DOS date and time, in local time, of seconds since 1970.
uint32_t LocalPacked(uint32_t unixTime) {
    const std::time_t t = std::time_t(unixTime);
    std::tm tm{};
    if (localtime_r(&t, &tm) == nullptr) return 0;
    int year = tm.tm_year + 1900;
    // The packed form has no year before 1980, so earlier times become its first day: year offset
    // 0, month 1, day 1.
    if (year < 1980) return (1u << 21) | (1u << 16);  // 01-Jan-1980
    // The year has seven bits, which end at 1980 + 127 = 2107.
    if (year > 2107) year = 2107;
    // tm_mon counts from 0 and the packed month from 1. Seconds are kept in steps of two, so 45 is
    // stored as 22.
    return (uint32_t(year - 1980) << 25) | (uint32_t(tm.tm_mon + 1) << 21) | (uint32_t(tm.tm_mday) << 16) |
           (uint32_t(tm.tm_hour) << 11) | (uint32_t(tm.tm_min) << 5) | uint32_t(tm.tm_sec / 2);
}

bool HasSeparator(const std::string& name) {
    return name.find('\\') != std::string::npos || name.find('/') != std::string::npos;
}

}  // namespace

LhaArchiveObj::LhaArchiveObj() { InitAs("LHA", "LHArc/LA", kArchiveLha); }

// There is no archive header to pass, so the first member is read like the others.
void LhaArchiveObj::FindFirst() {
    StartWalk();
    FindNext();
}

void LhaArchiveObj::FindNext() {
    if (!BeginStep()) return;
    ArchiveFile file(window_, ArchiveName);
    std::array<uint8_t, kLhaRead> h{};
    const int32_t got = ReadBlock(file, Position, h.data(), kLhaRead);
    if (got < kLhaBase || h[0] == 0) return End();
    const uint8_t level = h[20];
    const uint32_t packed = LoadU32(h.data() + 7);
    const uint32_t original = LoadU32(h.data() + 11);
    const std::string method(reinterpret_cast<const char*>(h.data() + 2), 5);

    if (level == 0 || level == 1) {
        const uint8_t nameLen = h[21];
        // The name and the CRC after it must lie within the bytes read: a 12-character name needs
        // 22 + 12 + 2 = 36.
        if (got < kLhaBase + nameLen + 2) return End();
        if (!SkipEntries) {
            std::string raw(reinterpret_cast<const char*>(h.data() + kLhaBase), nameLen);
            Entry.Name = MemberName(raw.substr(0, 120));
            if (HasSeparator(Entry.Name)) HasDirectories = true;
            Entry.OriginalSize = original;
            Entry.PackedSize = packed;
            Entry.Method = (h[19] & 0x10) != 0 ? std::string(kDirMethod) : method;
            Entry.Crc = Crc16Text(LoadU16(h.data() + kLhaBase + nameLen));
            Entry.DateTime = DosDateTimeText(LoadU32(h.data() + 15));
            Entry.Security.clear();
            Entry.Remark.clear();
        }
        // Set outside the SkipEntries test, so a walk that fills no entries also refines the type
        // name.
        if (level > 0) TypeName = "LHA";
        CountMember();
        // The header-size byte counts from offset 2; extensions of a level-1
        // header are part of the packed size.
        Advance(uint64_t(Position) + 2 + h[0] + packed, file.Size());
        return;
    }
    if (level != 2) return End();

    // Level 2: a 2-byte total header size at offset 0, the CRC at 21, and
    // extended headers (size, type, data) from offset 24 on.
    const uint16_t headerSize = LoadU16(h.data());
    // The 24 fixed bytes and the first extended size; anything smaller would make the read at a +
    // 24 overrun the area.
    if (headerSize < 26) return End();
    TypeName = "LHA";
    std::string name, dir;
    uint16_t attr = 0;
    std::string area(headerSize, '\0');
    area.resize(std::size_t(file.ReadAt(Position, area.data(), headerSize)));
    if (area.size() < headerSize) return End();
    const auto* a = reinterpret_cast<const uint8_t*>(area.data());
    // off points at an extension's type byte. The size of the first one sits just before it, at
    // 24.
    uint32_t off = 26;
    uint32_t extSize = LoadU16(a + 24);
    for (uint32_t n = 0; extSize != 0; ++n) {
        // extSize counts the type byte, the data and the 2-byte size of the next extension, hence
        // at least 3. The second test keeps the reads below inside the area.
        if (extSize < 3 || off + extSize > headerSize || n > 0xFFFF) return End();
        const uint8_t type = a[off];
        // A size of 8 leaves 5 data bytes from off + 1, with the next size at off + 6.
        const std::string data(area.data() + off + 1, extSize - 3);
        if (type == 0x01) name = data;
        else if (type == 0x02) dir = data;
        else if (type == 0x40 && data.size() >= 2) attr = LoadU16(a + off + 1);
        const uint32_t next = LoadU16(a + off + extSize - 2);
        off += extSize;
        extSize = next;
    }
    if (!SkipEntries) {
        // Directory parts are separated by 0xFF bytes here: "src", 0xFF, "lib" with the name "a.c"
        // becomes "src/lib/a.c".
        for (char& c : dir)
            if (uint8_t(c) == 0xFF) c = '/';
        if (!dir.empty() && dir.back() != '/') dir += '/';
        Entry.Name = MemberName(dir + name);
        if (HasSeparator(Entry.Name)) HasDirectories = true;
        Entry.OriginalSize = original;
        Entry.PackedSize = packed;
        Entry.Method = (attr & 0x10) != 0 || method == "-lhd-" ? std::string(kDirMethod) : method;
        Entry.Crc = Crc16Text(LoadU16(h.data() + 21));
        Entry.DateTime = DosDateTimeText(LocalPacked(LoadU32(h.data() + 15)));
        Entry.Security.clear();
        Entry.Remark.clear();
    }
    CountMember();
    // headerSize already includes the extensions, so unlike level 1 only the packed data is added.
    Advance(uint64_t(Position) + headerSize + packed, file.Size());
}

bool LhaArchiveObj::Detect(const ArchiveBuffer& buffer, int32_t bytesRead) {
    InitAs("LHA", "LHArc/LA", kArchiveLha);
    int32_t pos = 0;
    if (IsDosProgram(buffer) || FindSignature(buffer, bytesRead, 0, 1000, "LARC V", pos)) {
        SelfExtracting = true;
        // The method text sits 2 bytes into a header, so the member starts 2 before the hit: a hit
        // at 1500 gives Position 1498. The test for pos >= 2 keeps that from going negative.
        if ((FindSignature(buffer, bytesRead, 0, 1000, "-lz", pos) ||
             FindSignature(buffer, bytesRead, 0, 2000, "-lh", pos)) &&
            pos >= 2) {
            Position = pos - 2;
            return true;
        }
    }
    Position = 0;
    // Bytes 4 and 5 are left open, so "-lh5-", "-lz5-" and "-lhd-" all pass.
    return buffer[2] == '-' && buffer[3] == 'l' && buffer[6] == '-';
}

}  // namespace orv
