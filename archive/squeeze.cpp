// Squeeze (HLSQZ): an 8-byte archive header, then blocks: special blocks
// (volume label and others) and file headers, up to a zero byte.
#include <array>
#include <string>

#include "archive/formats.h"
#include "core/cappedstring.h"
#include "core/record.h"

namespace orv {

namespace {

// Indexed by the method byte of the file header. The names are padded to ten characters.
constexpr std::array<std::string_view, 5> kSqzMethods = {
    "Stored    ", "Meth. 1   ", "Meth. 2   ", "Meth. 3   ", "Meth. 4   "};
constexpr int32_t kSqzHeader = 8;
constexpr int32_t kSqzBlock = 257;  // the longest file header: h = 255, + 2

}  // namespace

SqzArchiveObj::SqzArchiveObj() { InitAs("SQZ", "Squeeze", kArchiveSqueeze); }

void SqzArchiveObj::FindFirst() {
    StartWalk();
    if (!BeginStep()) return;
    ArchiveFile file(window_, ArchiveName);
    std::array<uint8_t, kSqzHeader> h{};
    // Fewer than eight bytes means there is no complete archive header, and the listing ends
    // without a member.
    if (ReadBlock(file, Position, h.data(), kSqzHeader) < kSqzHeader) return End();
    Secured = (h[7] & 0x04) != 0;
    Encrypted = (h[7] & 0x08) != 0;
    if (!Advance(uint64_t(Position) + kSqzHeader, file.Size())) return End();
    ReadBlocks(file);
}

void SqzArchiveObj::FindNext() {
    if (!BeginStep()) return;
    ArchiveFile file(window_, ArchiveName);
    ReadBlocks(file);
}

void SqzArchiveObj::ReadBlocks(ArchiveFile& file) {
    for (;;) {
        // Cleared on each pass, so after a short read the bytes past the file's end are zero and
        // not left over from the block before.
        std::array<uint8_t, kSqzBlock> b{};
        const int32_t got = ReadBlock(file, Position, b.data(), kSqzBlock);
        if (got < 1 || b[0] == 0) return End();
        const uint8_t kind = b[0];
        // The first byte tells the blocks apart: 0 ends the archive, 1 to 18 is a special block,
        // and from 19 on it is the length of a file header. 19 is the smallest length that leaves
        // a name, as the name takes h - 18 bytes.
        if (kind <= 18) {
            if (got < 3) return End();
            const uint16_t s = LoadU16(b.data() + 1);
            // s >= 9 keeps s - 9 from going negative. With s = 15 the label has 6 characters; with
            // s = 400 and all 257 bytes read, 245 are taken, and the cut to 132 leaves 120 after
            // the 12-character prefix.
            if (kind == 5 && s >= 9) {
                // The label: s - 9 bytes from offset 12, as far as they were read.
                const int32_t avail = got > 12 ? got - 12 : 0;
                const int32_t len = s - 9 < avail ? s - 9 : avail;
                Remark = "Vol. Label: " + std::string(reinterpret_cast<const char*>(b.data() + 12), std::size_t(len));
                if (Remark.size() > 132) Remark.resize(132);
            }
            if (!CountBlock() || !Advance(uint64_t(Position) + 3 + s, file.Size())) return End();
            continue;
        }
        const int32_t h = kind;
        if (got < h + 2) return End();
        const uint32_t packed = LoadU32(b.data() + 3);
        // With SkipEntries set no row is built, but the member is still counted and stepped over.
        if (!SkipEntries) {
            Entry.Name = MemberName(std::string_view(reinterpret_cast<const char*>(b.data() + 20), std::size_t(h - 18)));
            if (Entry.Name.find('\\') != std::string::npos) HasDirectories = true;
            Entry.OriginalSize = LoadU32(b.data() + 7);
            Entry.PackedSize = packed;
            Entry.Method = (b[15] & 0x10) != 0 ? std::string(kDirMethod) : TableMethod(kSqzMethods, b[2]);
            Entry.Crc = Crc32Text(LoadU32(b.data() + 16));
            Entry.DateTime = DosDateTimeText(LoadU32(b.data() + 11));
            Entry.Security = Secured ? "-SE" : "";
            Entry.Remark.clear();
        }
        CountMember();
        // The header takes h + 2 bytes and the packed data follows it. An 11-character name gives
        // h = 29, so with 2 packed bytes the next block is 33 bytes on. The 64-bit sum cannot wrap
        // on a huge packed size.
        Advance(uint64_t(Position) + uint64_t(h) + 2 + packed, file.Size());
        return;
    }
}

bool SqzArchiveObj::Detect(const ArchiveBuffer& buffer, int32_t bytesRead) {
    // Set up afresh for each file, because the same object is offered one file after another.
    InitAs("SQZ", "Squeeze", kArchiveSqueeze);
    if (IsDosProgram(buffer)) {
        SelfExtracting = true;
        int32_t pos = 0;
        if (FindSignature(buffer, bytesRead, 20550, 25000, "HLSQZ", pos)) {
            Position = pos;
            return true;
        }
    }
    Position = 0;
    return std::string_view(reinterpret_cast<const char*>(buffer.data()), 5) == "HLSQZ";
}

}  // namespace orv
