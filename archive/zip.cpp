// ZIP: local headers walked from the archive start up to the first central
// directory header, which gives the version and the AV mark.
#include <algorithm>
#include <array>
#include <string>

#include "archive/formats.h"
#include "core/record.h"

namespace orv {

namespace {

// In the order of the ZIP method numbers, from 0 for stored to 8 for deflate.
constexpr std::array<std::string_view, 10> kZipMethods = {
    "Stored    ", "Shrunk    ", "Reduced 1 ", "Reduced 2 ", "Reduced 3 ",
    "Reduced 4 ", "Imploded  ", "Tokenized ", "DeflateN  ", ""};

constexpr uint32_t kLocalSig = 0x04034B50;    // PK 03 04
constexpr uint32_t kCentralSig = 0x02014B50;  // PK 01 02
// A local header has only 30 bytes, but the signature is not known before the read, so both kinds
// are read at the longer length. In a whole archive the central directory follows the last member,
// so the extra bytes are there.
constexpr int32_t kHeaderRead = 46;           // signature + central header
constexpr uint32_t kZip64Mark = 0xFFFFFFFF;

// The sizes of a local header whose 32-bit fields hold the ZIP64 mark come
// from the ZIP64 extra field (ID 0x0001): original size first, then packed
// size, 8 bytes each, present only for the fields that hold the mark.
void Zip64Sizes(ArchiveFile& file, int64_t extraPos, uint32_t extraLen, uint64_t& original,
                uint64_t& packed) {
    std::array<uint8_t, 1024> extra{};
    const int32_t n = file.ReadAt(extraPos, extra.data(), int32_t(std::min<uint32_t>(extraLen, 1024)));
    int32_t off = 0;
    // Each field is an ID and a length of 2 bytes each, then its data. If a 9-byte field comes
    // first, off goes from 0 to 4 to 13, where the next ID is read.
    while (off + 4 <= n) {
        const uint16_t id = LoadU16(extra.data() + off);
        const uint16_t len = LoadU16(extra.data() + off + 2);
        off += 4;
        if (id == 0x0001) {
            int32_t p = off;
            // Bounded by both the field's own length and the bytes read. A size that does not fit
            // keeps the mark.
            const int32_t end = std::min<int32_t>(off + len, n);
            if (original == kZip64Mark && p + 8 <= end) {
                original = uint64_t(LoadU32(extra.data() + p)) | (uint64_t(LoadU32(extra.data() + p + 4)) << 32);
                p += 8;
            }
            // p has moved only if the original size was taken, so when packed alone holds the mark
            // it is read from the first 8 bytes.
            if (packed == kZip64Mark && p + 8 <= end)
                packed = uint64_t(LoadU32(extra.data() + p)) | (uint64_t(LoadU32(extra.data() + p + 4)) << 32);
            return;
        }
        off += len;
    }
}

// A ZIP64 size of 5,000,000,000 is listed as 4,294,967,295.
uint32_t Clamp32(uint64_t v) { return v > 0xFFFFFFFFu ? 0xFFFFFFFFu : uint32_t(v); }

}  // namespace

ZipArchiveObj::ZipArchiveObj() { InitAs("ZIP2", "PK(un)zip", kArchiveZip); }

void ZipArchiveObj::FindFirst() {
    StartWalk();
    highestVersion_ = 0;
    Step(true);
}

void ZipArchiveObj::FindNext() { Step(false); }

void ZipArchiveObj::Step(bool first) {
    if (!BeginStep()) return;
    ArchiveFile file(window_, ArchiveName);
    std::array<uint8_t, kHeaderRead> h{};
    if (ReadBlock(file, Position, h.data(), kHeaderRead) < kHeaderRead) return End();
    const uint8_t* p = h.data() + 4;  // offsets count after the signature
    const uint32_t sig = LoadU32(h.data());
    if (sig == kLocalSig) {
        const uint16_t version = LoadU16(p + 0);
        const uint16_t nameLen = LoadU16(p + 22);
        const uint16_t extraLen = LoadU16(p + 24);
        uint64_t packed = LoadU32(p + 14);
        uint64_t original = LoadU32(p + 18);
        if (packed == kZip64Mark || original == kZip64Mark)
            Zip64Sizes(file, Position + 30 + nameLen, extraLen, original, packed);
        // Without entries the step still counts the member, notes its version and moves on, so
        // Scan can use the same walk.
        if (!SkipEntries) {
            std::string raw(nameLen, '\0');
            const int32_t got = file.ReadAt(Position + 30, raw.data(), nameLen);
            raw.resize(std::size_t(got));
            Entry.Name = MemberName(raw);
            if (Entry.Name.find('/') != std::string::npos) HasDirectories = true;
            Entry.OriginalSize = Clamp32(original);
            Entry.PackedSize = Clamp32(packed);
            Entry.Method = TableMethod(kZipMethods, LoadU16(p + 4));
            Entry.Crc = Crc32Text(LoadU32(p + 10));
            Entry.DateTime = DosDateTimeText(LoadU32(p + 6));
            // A walk reaches the central header only after the local ones, so a mark found there
            // can show here only on a later walk.
            Entry.Security = Secured ? "-AV" : "";
            Entry.Remark.clear();
        }
        if (version > highestVersion_) highestVersion_ = version;
        CountMember();
        // Checked before the sum below, which a huge ZIP64 size could overflow. Otherwise a header
        // at 0 with a 10-byte name, no extra field and 100 packed bytes puts the next one at 140.
        if (packed > uint64_t(file.Size())) StopWalk();  // the data cannot be in this file
        else Advance(uint64_t(Position) + 30 + nameLen + extraLen + packed, file.Size());
        return;
    }
    // A central header met on the first step has no member before it, so it ends the walk without
    // being read.
    if (sig == kCentralSig && !first) {
        const uint16_t version = LoadU16(p + 2);
        Version = uint8_t(version);
        std::string digits = std::to_string(version);
        // Padding to two digits leaves one in front of the point: 20 becomes 2.0 and 5 becomes
        // 0.5.
        if (digits.size() < 2) digits.insert(0, 2 - digits.size(), '0');
        digits.insert(digits.size() - 1, 1, '.');
        TypeName = "PK(un)zip " + digits;
        const uint16_t nameLen = LoadU16(p + 24);
        const uint16_t extraLen = LoadU16(p + 26);
        if (extraLen > 0) {
            uint8_t id[2] = {0, 0};
            // Only the ID of the first extra field is read, and 0x0007 there sets the AV mark.
            if (file.ReadAt(Position + 46 + nameLen, id, 2) == 2) Secured = LoadU16(id) == 0x0007;
            else Secured = false;
        }
    }
    End();
}

void ZipArchiveObj::Scan() {
    ArchiveObj::Scan();
    // Set after the base Scan, whose walk fills highestVersion_.
    Tag = highestVersion_ == 20 ? "ZIP2" : "ZIP1";
}

bool ZipArchiveObj::Detect(const ArchiveBuffer& buffer, int32_t bytesRead) {
    InitAs("ZIP2", "PK(un)zip", kArchiveZip);
    static constexpr std::string_view kSig("PK\x03\x04", 4);
    if (IsDosProgram(buffer)) {
        SelfExtracting = true;
        int32_t pos = 0;
        // If the range holds no signature, the test at offset 0 below decides.
        if (FindSignature(buffer, bytesRead, 14000, 16000, kSig, pos)) {
            Position = pos;
            return true;
        }
    }
    Position = 0;
    return LoadU32(buffer.data()) == kLocalSig;
}

}  // namespace orv
