// RAR 1.5-4.x: a chain of blocks after the 7-byte marker; file headers are
// listed, every other block is passed over.
#include <array>
#include <string>

#include "archive/formats.h"
#include "core/record.h"

namespace orv {

namespace {

constexpr std::array<std::string_view, 6> kRarMethods = {
    "Storing   ", "Fastest   ", "Fast      ", "Normal    ", "Good      ", "Best      "};

// The length is given because the marker ends in a zero byte, where a view made from the bare
// literal would stop.
constexpr std::string_view kRarMarker("Rar!\x1A\x07\x00", 7);
constexpr uint8_t kMainHeader = 0x73;
constexpr uint8_t kFileHeader = 0x74;
constexpr int32_t kBlockHeader = 7;
// The fixed fields of a file header after the common 7 bytes; the name starts at 32.
constexpr int32_t kFileFields = 25;

// Hosts whose attribute field holds DOS attributes: MS-DOS, OS/2, Windows.
bool DosAttributes(uint8_t host) { return host <= 2; }

}  // namespace

RarArchiveObj::RarArchiveObj() { InitAs("RAR", "RAR", kArchiveRar); }

void RarArchiveObj::FindFirst() {
    StartWalk();
    Step(true);
}

void RarArchiveObj::FindNext() { Step(false); }

// Follows the block chain from Position until a file header is found, which becomes the entry, or
// the chain ends. The first step also picks up the archive flags on the way.
void RarArchiveObj::Step(bool first) {
    if (!BeginStep()) return;
    ArchiveFile file(window_, ArchiveName);
    for (;;) {
        // Sized for a whole file header, but only the 7 common bytes are read until the type is
        // known. The marker needs no special case: read as a block it has type 0x72 and size 7, so
        // the loop steps over it.
        std::array<uint8_t, kBlockHeader + kFileFields> h{};
        if (ReadBlock(file, Position, h.data(), kBlockHeader) < kBlockHeader) return End();
        const uint8_t type = h[2];
        const uint16_t flags = LoadU16(h.data() + 3);
        const uint16_t size = LoadU16(h.data() + 5);
        // A size below the common header cannot be valid, and a size of 0 with no added data would
        // lead back to the same block.
        if (size < kBlockHeader) return End();
        const int64_t blockPos = Position;

        if (type == kFileHeader) {
            if (size < kBlockHeader + kFileFields ||
                file.ReadAt(blockPos + kBlockHeader, h.data() + kBlockHeader, kFileFields) < kFileFields)
                return End();
            const uint8_t* f = h.data() + kBlockHeader;
            const uint32_t packed = LoadU32(f + 0);
            const uint8_t version = f[17];
            if (!SkipEntries) {
                const uint16_t nameSize = LoadU16(f + 19);
                // What the header leaves for the name: a size of 44 leaves 12 bytes, and a larger
                // nameSize is cut to that.
                const int32_t room = size - kBlockHeader - kFileFields;
                std::string raw(std::size_t(nameSize < room ? nameSize : room), '\0');
                raw.resize(std::size_t(
                    file.ReadAt(blockPos + kBlockHeader + kFileFields, raw.data(), int32_t(raw.size()))));
                Entry.Name = MemberName(raw);
                if (Entry.Name.find_first_of("/\\") != std::string::npos) HasDirectories = true;
                Entry.OriginalSize = LoadU32(f + 4);
                Entry.PackedSize = packed;
                const uint8_t method = f[18];
                // Bit 0x10 means a directory only in DOS attributes, so for other hosts the method
                // is shown instead.
                Entry.Method = (LoadU32(f + 21) & 0x10) != 0 && DosAttributes(f[8])
                                   ? std::string(kDirMethod)
                                   : TableMethod(kRarMethods, method >= '0' ? uint32_t(method - '0') : 0xFF);
                Entry.Crc = Crc32Text(LoadU32(f + 9));
                Entry.DateTime = DosDateTimeText(LoadU32(f + 13));
                Entry.Security = Secured ? "-SE" : "";
                Entry.Remark.clear();
            }
            // The first file replaces whatever value was left before; later files can only raise
            // it.
            if (first || version > Version) Version = version;
            // Holds for the file just read, so it can change with each step.
            Encrypted = (flags & 0x04) != 0;
            CountMember();
            Advance(uint64_t(blockPos) + size + packed, file.Size());
            return;
        }

        uint64_t next = uint64_t(blockPos) + size;
        // This flag says that data follows the block, its length in the 4 bytes after the common
        // header. A size of 11 with 100 added bytes puts the next block 111 further on.
        if ((flags & 0x8000) != 0) {
            uint8_t added[4];
            if (file.ReadAt(blockPos + kBlockHeader, added, 4) < 4) return End();
            next += LoadU32(added);
        }
        // Main header flags are taken only during the first step, before any file is listed, so
        // Secured is settled when Entry.Security is filled.
        if (type == kMainHeader && first) {
            // Encrypted headers: nothing after this block can be read.
            if ((flags & 0x80) != 0) return End();
            Locked = (flags & 0x04) != 0;
            Solid = (flags & 0x08) != 0;
            Secured = (flags & 0x20) != 0;
        }
        // Blocks passed over are counted too, and a refusal from CountBlock or Advance ends the
        // walk. Otherwise the loop reads the block at the new Position.
        if (!CountBlock() || !Advance(next, file.Size())) return End();
    }
}

// Position is left on the marker itself, at 0 or at the hit inside a program, because Step starts
// its chain there.
bool RarArchiveObj::Detect(const ArchiveBuffer& buffer, int32_t bytesRead) {
    InitAs("RAR", "RAR", kArchiveRar);
    Position = 0;
    if (std::string_view(reinterpret_cast<const char*>(buffer.data()), 7) == kRarMarker) return true;
    if (IsDosProgram(buffer)) {
        SelfExtracting = true;
        int32_t pos = 0;
        if (FindSignature(buffer, bytesRead, 6000, 7500, kRarMarker, pos) ||
            FindSignature(buffer, bytesRead, 9000, 9500, kRarMarker, pos)) {
            Position = pos;
            return true;
        }
    }
    return false;
}

}  // namespace orv
