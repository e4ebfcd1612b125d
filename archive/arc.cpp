// ARC (and its PAK and ARC7 variants): 29-byte member headers, each after a
// 0x1A marker; a method of 0 ends the archive.
#include <array>
#include <string>

#include "archive/formats.h"
#include "core/record.h"

namespace orv {

namespace {

// Indexed by the method byte. Entry 0 is never looked up, since a 0 there ends the walk.
constexpr std::array<std::string_view, 12> kArcMethods = {
    kUnknownMethod, "Stored    ", "Stored    ", "Packed    ", "Squeezed  ", "Crunched  ",
    "Crunched  ",   "Crunched  ", "Crunched  ", "Squased   ", "Crushed   ", "Distill   "};

// Marker 1, method 1, name 13, packed size 4, date 2, time 2, CRC 2 and original size 4 bytes.
constexpr int32_t kArcHeader = 29;

}  // namespace

ArcArchiveObj::ArcArchiveObj() { InitAs("ARC", "ARC/PAK/ARC7", kArchiveArc); }

void ArcArchiveObj::FindFirst() {
    StartWalk();
    FindNext();
}

void ArcArchiveObj::FindNext() {
    if (!BeginStep()) return;
    ArchiveFile file(window_, ArchiveName);
    std::array<uint8_t, kArcHeader> h{};
    const int32_t got = ReadBlock(file, Position, h.data(), kArcHeader);
    if (got < 2 || h[0] != 0x1A || h[1] == 0 || got < kArcHeader) return End();
    const uint8_t method = h[1];
    const uint32_t packed = LoadU32(h.data() + 15);
    if (!SkipEntries) {
        Entry.Name = MemberName(std::string_view(reinterpret_cast<const char*>(h.data() + 2), 13));
        Entry.OriginalSize = LoadU32(h.data() + 25);
        Entry.PackedSize = packed;
        Entry.Method = TableMethod(kArcMethods, method);
        Entry.Crc = Crc16Text(LoadU16(h.data() + 23));
        // The date word comes first in an ARC header.
        Entry.DateTime = DosDateTimeText((uint32_t(LoadU16(h.data() + 19)) << 16) | LoadU16(h.data() + 21));
        Entry.Security.clear();
        Entry.Remark.clear();
    }
    // Set even while SkipEntries is on, so Scan settles the name before the listing starts.
    if (method == 10) TypeName = "PAK";
    if (method == 11) TypeName = "ARC7";
    CountMember();
    // Summed in 64 bits so a huge packed size cannot wrap: from Position 0 with 1000 packed bytes
    // the next header is at 1029.
    Advance(uint64_t(Position) + kArcHeader + packed, file.Size());
}

bool ArcArchiveObj::Detect(const ArchiveBuffer& buffer, int32_t bytesRead) {
    InitAs("ARC", "ARC/PAK/ARC7", kArchiveArc);
    if (IsDosProgram(buffer)) {
        int32_t pos = 0;
        // The length is given because the signature holds a zero byte. Its fifth byte is the first
        // member's 0x1A, so a match at 8500 puts Position at 8504.
        if (FindSignature(buffer, bytesRead, 8400, 9000, std::string_view("it?\0\x1A", 5), pos)) {
            SelfExtracting = true;
            Position = pos + 4;
            return true;
        }
    }
    Position = 0;
    // The marker byte alone is not enough: 0x1A followed by HP or ST is turned down.
    const bool hyper = buffer[0] == 0x1A && ((buffer[1] == 'H' && buffer[2] == 'P') ||
                                             (buffer[1] == 'S' && buffer[2] == 'T'));
    return buffer[0] == 0x1A && !hyper;
}

}  // namespace orv
