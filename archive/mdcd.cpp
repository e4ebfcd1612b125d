// MDCD: 122-byte member headers, each starting "MDmd", with the path and
// the file name as length-prefixed fields.
#include <array>
#include <string>

#include "archive/formats.h"
#include "core/record.h"

namespace orv {

namespace {

constexpr std::array<std::string_view, 2> kMdcdMethods = {"Stored    ", "LZW13     "};
constexpr int32_t kMdcdHeader = 122;

// A length-prefixed field of `room` characters; a longer length is cut.
std::string PrefixedField(const uint8_t* p, uint8_t room) {
    const uint8_t len = p[0] < room ? p[0] : room;
    return std::string(reinterpret_cast<const char*>(p + 1), len);
}

}  // namespace

MdcdArchiveObj::MdcdArchiveObj() { InitAs("MD", "MDCD", kArchiveMdcd); }

void MdcdArchiveObj::FindFirst() {
    StartWalk();
    FindNext();
}

void MdcdArchiveObj::FindNext() {
    if (!BeginStep()) return;
    ArchiveFile file(window_, ArchiveName);
    std::array<uint8_t, kMdcdHeader> h{};
    if (ReadBlock(file, Position, h.data(), kMdcdHeader) < kMdcdHeader ||
        std::string_view(reinterpret_cast<const char*>(h.data()), 4) != "MDmd")
        return End();
    const uint32_t packed = LoadU32(h.data() + 29);
    if (!SkipEntries) {
        std::string path = PrefixedField(h.data() + 54, 67);
        const std::string name = PrefixedField(h.data() + 41, 12);
        if (!path.empty()) {
            HasDirectories = true;
            if (path.back() != '\\' && path.back() != '/') path += '\\';
        }
        Entry.Name = MemberName(path + name);
        Entry.OriginalSize = LoadU32(h.data() + 25);
        Entry.PackedSize = packed;
        Entry.Method = (LoadU16(h.data() + 33) & 0x10) != 0 ? std::string(kDirMethod)
                                                             : TableMethod(kMdcdMethods, h[24]);
        Entry.Crc = Crc16Text(LoadU16(h.data() + 39));
        Entry.DateTime = DosDateTimeText(LoadU32(h.data() + 35));
        Entry.Security.clear();
        Entry.Remark.clear();
    }
    CountMember();
    Advance(uint64_t(Position) + kMdcdHeader + packed, file.Size());
}

void MdcdArchiveObj::Scan() {
    // Nothing to settle: the state is left as it was.
}

bool MdcdArchiveObj::Detect(const ArchiveBuffer& buffer, int32_t /*bytesRead*/) {
    InitAs("MD", "MDCD", kArchiveMdcd);
    Position = 0;
    return std::string_view(reinterpret_cast<const char*>(buffer.data()), 4) == "MDmd";
}

}  // namespace orv
