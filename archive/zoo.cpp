// ZOO: an archive header, then a chain of directory entries whose offsets
// count from the start of the archive; a packed size of 0 ends the chain.
#include <array>
#include <string>

#include "archive/formats.h"
#include "core/record.h"

namespace orv {

namespace {

constexpr std::array<std::string_view, 2> kZooMethods = {"Stored", "LZW-compr."};
constexpr int32_t kZooHeader = 34;
constexpr int32_t kZooEntry = 51;

}  // namespace

ZooArchiveObj::ZooArchiveObj() { InitAs("ZOO", "ZOO", kArchiveZoo); }

void ZooArchiveObj::FindFirst() {
    StartWalk();
    if (!BeginStep()) return;
    ArchiveFile file(window_, ArchiveName);
    std::array<uint8_t, kZooHeader> h{};
    if (ReadBlock(file, Position, h.data(), kZooHeader) < kZooHeader) return End();
    TypeName = std::string(reinterpret_cast<const char*>(h.data()), 8);
    archiveStart_ = Position;
    if (!Advance(uint64_t(archiveStart_) + LoadU32(h.data() + 24), file.Size())) return End();
    ReadEntry(file);
}

void ZooArchiveObj::FindNext() {
    if (!BeginStep()) return;
    ArchiveFile file(window_, ArchiveName);
    ReadEntry(file);
}

void ZooArchiveObj::ReadEntry(ArchiveFile& file) {
    std::array<uint8_t, kZooEntry> e{};
    if (ReadBlock(file, Position, e.data(), kZooEntry) < kZooEntry) return End();
    const uint32_t packed = LoadU32(e.data() + 24);
    if (packed == 0) return End();
    if (!SkipEntries) {
        Entry.Name = MemberName(std::string_view(reinterpret_cast<const char*>(e.data() + 38), 13));
        Entry.OriginalSize = LoadU32(e.data() + 20);
        Entry.PackedSize = packed;
        Entry.Method = TableMethod(kZooMethods, e[5]);
        Entry.Crc = Crc16Text(LoadU16(e.data() + 18));
        // The date word comes first in a ZOO entry.
        Entry.DateTime = DosDateTimeText((uint32_t(LoadU16(e.data() + 14)) << 16) | LoadU16(e.data() + 16));
        Entry.Security.clear();
        Entry.Remark = e[30] != 0 ? "Deleted" : "";
    }
    CountMember();
    // An offset that points back (or at this entry) would repeat members.
    Advance(uint64_t(archiveStart_) + LoadU32(e.data() + 6), file.Size());
}

bool ZooArchiveObj::Detect(const ArchiveBuffer& buffer, int32_t bytesRead) {
    InitAs("ZOO", "ZOO", kArchiveZoo);
    if (IsDosProgram(buffer)) {
        SelfExtracting = true;
        int32_t pos = 0;
        if (FindSignature(buffer, bytesRead, 2400, 2500, "ZOO", pos)) {
            Position = pos;
            return true;
        }
    }
    Position = 0;
    return buffer[0] == 'Z' && buffer[1] == 'O' && buffer[2] == 'O';
}

}  // namespace orv
