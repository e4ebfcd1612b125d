// Hyper: 21-byte member headers after a 0x1A marker, each with a
// length-prefixed name.
#include <array>
#include <cstdio>
#include <string>

#include "archive/formats.h"
#include "core/record.h"

namespace orv {

namespace {

constexpr int32_t kHyperFixed = 22;           // 21 bytes and the name length
// The longest header: 21 bytes, the length byte and a name of 255, so one read covers whatever
// length the header gives.
constexpr int32_t kHyperRead = 21 + 256;

}  // namespace

HyperArchiveObj::HyperArchiveObj() { InitAs("HYP", "Hyper", kArchiveHyper); }

void HyperArchiveObj::FindFirst() {
    StartWalk();
    Step(true);
}

void HyperArchiveObj::FindNext() { Step(false); }

// Reads the member at Position and moves past it. Only the first step sets TypeName, from that
// member's version byte.
void HyperArchiveObj::Step(bool first) {
    if (!BeginStep()) return;
    ArchiveFile file(window_, ArchiveName);
    std::array<uint8_t, kHyperRead> h{};
    const int32_t got = ReadBlock(file, Position, h.data(), kHyperRead);
    if (got < kHyperFixed || h[0] != 0x1A) return End();
    const uint8_t nameLen = h[21];
    // The whole name must have been read: a length of 12 needs 34 bytes.
    if (got < kHyperFixed + nameLen) return End();
    const uint32_t packed = LoadU32(h.data() + 4);
    if (!SkipEntries) {
        Entry.Name = MemberName(std::string_view(reinterpret_cast<const char*>(h.data() + 22), nameLen));
        if (Entry.Name.find('\\') != std::string::npos) HasDirectories = true;
        Entry.OriginalSize = LoadU32(h.data() + 8);
        Entry.PackedSize = packed;
        if ((h[20] & 0x10) != 0) Entry.Method = std::string(kDirMethod);
        else Entry.Method = h[1] == 'S' && h[2] == 'T' ? "Stored    " : "Compressed";
        Entry.Crc = Crc32Text(LoadU32(h.data() + 16));
        // The time is at 12 and the date at 14; the date goes into the high half of the packed
        // value.
        Entry.DateTime = DosDateTimeText((uint32_t(LoadU16(h.data() + 14)) << 16) | LoadU16(h.data() + 12));
        Entry.Security.clear();
        Entry.Remark.clear();
    }
    if (first) {
        char v[8];
        // The two hex digits become major and minor version: 0x25 prints as "25" and gives "Hyper
        // 2.5".
        std::snprintf(v, sizeof v, "%02X", unsigned(h[3]));
        TypeName = std::string("Hyper ") + v[0] + '.' + v[1];
    }
    CountMember();
    // A 12-character name and 100 packed bytes move Position on by 22 + 12 + 100 = 134.
    Advance(uint64_t(Position) + kHyperFixed + nameLen + packed, file.Size());
}

// Runs one step without filling Entry, just to settle TypeName, then restores Position and
// EndOfArchive for the real walk.
void HyperArchiveObj::Scan() {
    const int64_t saved = Position;
    SkipEntries = true;
    FindFirst();
    SkipEntries = false;
    Position = saved;
    EndOfArchive = false;
}

bool HyperArchiveObj::Detect(const ArchiveBuffer& buffer, int32_t /*bytesRead*/) {
    InitAs("HYP", "Hyper", kArchiveHyper);
    Position = 0;
    // Both member markers are accepted, since an archive may begin with a stored member ("ST") as
    // well as a compressed one.
    return buffer[0] == 0x1A && ((buffer[1] == 'H' && buffer[2] == 'P') || (buffer[1] == 'S' && buffer[2] == 'T'));
}

}  // namespace orv
