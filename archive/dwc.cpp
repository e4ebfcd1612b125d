// DWC: the directory sits at the end of the file, before a 27-byte trailer
// that ends in "DWC" and holds the entry count 7 bytes before the end.
#include <array>
#include <string>

#include "archive/formats.h"
#include "core/record.h"

namespace orv {

namespace {

constexpr std::array<std::string_view, 4> kDwcMethods = {kUnknownMethod, "Meth. 1   ", "Meth. 2   ",
                                                         "Meth. 3   "};
constexpr int32_t kDwcTrailer = 27;
constexpr int32_t kDwcEntry = 34;

}  // namespace

DwcArchiveObj::DwcArchiveObj() { InitAs("DWC", "DWC", kArchiveDwc); }

void DwcArchiveObj::FindFirst() {
    StartWalk();
    if (!BeginStep()) return;
    ArchiveFile file(window_, ArchiveName);
    const int64_t size = file.Size();
    std::array<uint8_t, kDwcTrailer> t{};
    if (size < kDwcTrailer || ReadBlock(file, size - kDwcTrailer, t.data(), kDwcTrailer) < kDwcTrailer)
        return End();
    const uint64_t count = LoadU32(t.data() + kDwcTrailer - 7);
    if (count > uint64_t(size - kDwcTrailer) / kDwcEntry) return End();
    Position = size - kDwcTrailer - int64_t(count) * kDwcEntry;
    ReadEntry(file);
}

void DwcArchiveObj::FindNext() {
    if (!BeginStep()) return;
    ArchiveFile file(window_, ArchiveName);
    ReadEntry(file);
}

void DwcArchiveObj::ReadEntry(ArchiveFile& file) {
    std::array<uint8_t, kDwcEntry> e{};
    // The trailer is shorter than an entry: a short read means the
    // directory has been read to its end.
    if (ReadBlock(file, Position, e.data(), kDwcEntry) < kDwcEntry) return End();
    if (!SkipEntries) {
        Entry.Name = MemberName(std::string_view(reinterpret_cast<const char*>(e.data()), 13));
        Entry.OriginalSize = LoadU32(e.data() + 13);
        Entry.PackedSize = LoadU32(e.data() + 21);
        Entry.Method = TableMethod(kDwcMethods, e[29]);
        Entry.Crc = Crc16Text(LoadU16(e.data() + 32));
        Entry.DateTime = std::string(kUnsupportedDate);
        Entry.Security.clear();
        Entry.Remark.clear();
    }
    CountMember();
    Advance(uint64_t(Position) + kDwcEntry, file.Size());
}

bool DwcArchiveObj::Detect(const ArchiveBuffer& buffer, int32_t /*bytesRead*/) {
    InitAs("DWC", "DWC", kArchiveDwc);
    SelfExtracting = IsDosProgram(buffer);
    ArchiveFile file(ArchiveName);
    uint8_t tail[3] = {0, 0, 0};
    return file.Size() >= 3 && file.ReadAt(file.Size() - 3, tail, 3) == 3 && tail[0] == 'D' && tail[1] == 'W' &&
           tail[2] == 'C';
}

}  // namespace orv
