// ARJ: a main header, then one basic header per member, each followed by
// its CRC and a chain of extended headers ending in a size of 0.
#include <algorithm>
#include <array>
#include <string>

#include "archive/formats.h"
#include "core/record.h"

namespace orv {

namespace {

constexpr std::array<std::string_view, 5> kArjMethods = {
    "Stored    ", "ARJ 1     ", "ARJ 2     ", "ARJ 3     ", "ARJ 4     "};

constexpr uint16_t kArjId = 0xEA60;
constexpr int32_t kArjHeader = 34;

// The position after a basic header of `basicSize` bytes that starts at
// `pos`: its 4-byte CRC, then extended headers (size, data, 4-byte CRC)
// until a size of 0. Returns 0 when the chain runs out of the file.
uint64_t AfterBasicHeader(ArchiveFile& file, int64_t pos, uint16_t basicSize) {
    // The 4 added first covers the header id and the basicSize field, the last 4 the CRC. With pos
    // 0 and basicSize 40 the first extended size is read at 48, and a 0 there returns 50.
    uint64_t p = uint64_t(pos) + 4 + basicSize + 4;
    for (uint32_t n = 0; n <= kMaxArchiveMembers; ++n) {
        uint8_t size[2];
        if (file.ReadAt(int64_t(p), size, 2) < 2) return 0;
        p += 2;
        const uint16_t ext = LoadU16(size);
        if (ext == 0) return p;
        // The stored size covers neither its own two bytes nor the CRC after the data, so both are
        // added separately.
        p += uint64_t(ext) + 4;
    }
    return 0;
}

}  // namespace

ArjArchiveObj::ArjArchiveObj() { InitAs("ARJ", "ARJ", kArchiveArj); }

// Reads the main header for the archive-level fields, moves Position past it and its extended
// headers, then lets FindNext read the first member.
void ArjArchiveObj::FindFirst() {
    StartWalk();
    if (!BeginStep()) return;
    {
        // The inner scope ends this ArchiveFile before FindNext builds its own over the same
        // window_.
        ArchiveFile file(window_, ArchiveName);
        std::array<uint8_t, kArjHeader> h{};
        if (ReadBlock(file, Position, h.data(), kArjHeader) < kArjHeader || LoadU16(h.data()) != kArjId)
            return End();
        const uint8_t flags = h[8];
        // Either bit marks the archive as secured; FindNext turns this into the "-SE" of each
        // entry it fills, so it has to be set before the first member is read.
        Secured = (flags & 0x02) != 0 || (flags & 0x40) != 0;
        Version = h[6];
        const uint64_t next = AfterBasicHeader(file, Position, LoadU16(h.data() + 2));
        if (next == 0 || !Advance(next, file.Size())) return End();
    }
    FindNext();
}

void ArjArchiveObj::FindNext() {
    if (!BeginStep()) return;
    ArchiveFile file(window_, ArchiveName);
    std::array<uint8_t, kArjHeader> h{};
    if (ReadBlock(file, Position, h.data(), kArjHeader) < kArjHeader) return End();
    const uint16_t basicSize = LoadU16(h.data() + 2);
    const uint8_t firstSize = h[4];
    // Rejecting firstSize above basicSize keeps areaLen below from going negative.
    if (LoadU16(h.data()) != kArjId || basicSize == 0 || firstSize > basicSize) return End();
    if (!SkipEntries) {
        // The name area: the zero-terminated name, then the comment.
        const int32_t areaLen = basicSize - firstSize;
        // With basicSize 46 and firstSize 30 the area is 16 bytes at Position + 34. A short read
        // shrinks the string to the bytes that were there.
        std::string area(std::size_t(areaLen), '\0');
        area.resize(std::size_t(file.ReadAt(Position + 4 + firstSize, area.data(), areaLen)));
        Entry.Name = MemberName(area);
        if (area.find('/') != std::string::npos) HasDirectories = true;
        Entry.OriginalSize = LoadU32(h.data() + 20);
        Entry.PackedSize = LoadU32(h.data() + 16);
        Entry.Method = TableMethod(kArjMethods, h[9]);
        Entry.Crc = Crc32Text(LoadU32(h.data() + 24));
        Entry.DateTime = DosDateTimeText(LoadU32(h.data() + 12));
        Entry.Security = Secured ? "-SE" : "";
        Entry.Remark.clear();
        // Starts from the main header's value and only rises, ending as the highest version among
        // the entries filled.
        if (h[6] > Version) Version = h[6];
    }
    CountMember();
    const uint64_t next = AfterBasicHeader(file, Position, basicSize);
    // The member itself was readable and is already counted, so only the walk after it stops.
    if (next == 0) {
        StopWalk();
        return;
    }
    // The packed data follows the header chain: next 100 and a packed size of 500 put the next
    // member at 600.
    Advance(next + LoadU32(h.data() + 16), file.Size());
}

// SkipEntries leaves Entry unfilled while FindFirst settles Secured and Version. Position and
// EndOfArchive are then reset so that a real walk can follow.
void ArjArchiveObj::Scan() {
    const int64_t saved = Position;
    SkipEntries = true;
    FindFirst();
    SkipEntries = false;
    Position = saved;
    EndOfArchive = false;
}

bool ArjArchiveObj::Detect(const ArchiveBuffer& buffer, int32_t bytesRead) {
    InitAs("ARJ", "ARJ", kArchiveArj);
    auto headerAt = [&](int32_t pos) {
        return LoadU16(buffer.data() + pos) == kArjId && LoadU16(buffer.data() + pos + 2) < 2900;
    };
    if (IsDosProgram(buffer)) {
        SelfExtracting = true;
        // The bytes of kArjId in file order, low byte first.
        static constexpr std::string_view kId("\x60\xEA", 2);
        int32_t pos = 0;
        // The windows are tried in this order and the first hit decides: if headerAt refuses it,
        // the later windows are not searched.
        if (FindSignature(buffer, bytesRead, 6000, 6300, kId, pos) ||
            FindSignature(buffer, bytesRead, 14000, 15000, kId, pos) ||
            FindSignature(buffer, bytesRead, 10950, 17000, kId, pos)) {
            Position = pos;
            if (Position > 0 && headerAt(pos)) return true;
        }
    }
    Position = 0;
    return headerAt(0);
}

}  // namespace orv
