// Archive fixtures: the bytes of every format the listers read, written from
// a table of members.
//
//     std::vector<ArchiveMember> m = {{.name = "A.TXT", .data = "hello"}};
//     ArchiveImage img = BuildZip(m);
//     img.Patch16(img.headers[0] + 26, 0xFFFF);   // an over-long name length
//     img.WriteTo(dir / "a.zip");
//
// Each member's data is stored as it is: the packed size is its length and
// the original size and CRC default to the data's, unless set. Header
// checksums that other archivers check (ARJ header CRC, LHA header sum, RAR
// header CRC) are computed, so the ZIP, ARJ, LHA, RAR and ARC output lists in
// the Debian archivers too. `headers` holds the offset of each member's
// header in `bytes` (for RAR: its block; for DWC: its directory entry), so a
// test can damage a field in place.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace orv::test {

struct ArchiveMember {
    std::string name{};
    std::string data{};                // the member's stored bytes
    uint8_t method = 0;               // the format's method number (RAR: '0'-'5'; 0 means '0')
    std::string lhaMethod = "-lh0-";  // LHA method id
    uint32_t dosTime = 0x1C714920;    // packed DOS date/time (17-Mar-1994 09:09:00)
    uint8_t attr = 0x20;              // DOS attributes (0x10 directory)
    uint8_t version = 0;              // version needed (0: the format's usual value)
    uint8_t hostOs = 0;               // RAR host (0 DOS, 2 Windows, 3 Unix)
    bool deleted = false;             // ZOO deleted flag
    std::optional<uint32_t> original = std::nullopt;  // default: data size
    std::optional<uint32_t> packed = std::nullopt;   // default: data size (the header field only)
    std::optional<uint32_t> crc = std::nullopt;      // default: CRC-32 / CRC-16 of data
};

struct ArchiveOptions {
    std::size_t sfxOffset = 0;   // > 0: a DOS program ("MZ") with the archive at this offset
    uint8_t flags = 0;           // ARJ main-header flags, RAR main-header flags, Squeeze flags
    bool avField = false;        // ZIP: central headers carry the AV extra field (ID 0x0007)
    uint8_t lhaLevel = 0;        // LHA header level 0 or 1
    uint8_t hyperVersion = 0x25;
    std::string volumeLabel{};    // Squeeze: a volume-label block before the members
    std::string zooText = "ZOO 2.10 Archive.\x1A";
    std::string arjExtHeader{};   // ARJ: each file header gets one extended header of these bytes
    bool rarExtraBlock = false;  // RAR: a block with an added size (flag 0x8000) after the main header
    bool endMarker = true;       // ZIP: central directory and end record; others: end marker
};

struct ArchiveImage {
    std::vector<uint8_t> bytes;
    std::vector<std::size_t> headers;

    void Patch8(std::size_t off, uint8_t v) { bytes.at(off) = v; }
    void Patch16(std::size_t off, uint16_t v);
    void Patch32(std::size_t off, uint32_t v);
    void Truncate(std::size_t size) { if (size < bytes.size()) bytes.resize(size); }
    void WriteTo(const std::filesystem::path& p) const;
};

ArchiveImage BuildZip(const std::vector<ArchiveMember>& members, const ArchiveOptions& opt = {});
ArchiveImage BuildArj(const std::vector<ArchiveMember>& members, const ArchiveOptions& opt = {});
ArchiveImage BuildLha(const std::vector<ArchiveMember>& members, const ArchiveOptions& opt = {});
ArchiveImage BuildRar(const std::vector<ArchiveMember>& members, const ArchiveOptions& opt = {});
ArchiveImage BuildArc(const std::vector<ArchiveMember>& members, const ArchiveOptions& opt = {});
ArchiveImage BuildZoo(const std::vector<ArchiveMember>& members, const ArchiveOptions& opt = {});
ArchiveImage BuildSqz(const std::vector<ArchiveMember>& members, const ArchiveOptions& opt = {});
ArchiveImage BuildHyper(const std::vector<ArchiveMember>& members, const ArchiveOptions& opt = {});
ArchiveImage BuildDwc(const std::vector<ArchiveMember>& members, const ArchiveOptions& opt = {});
ArchiveImage BuildMdcd(const std::vector<ArchiveMember>& members, const ArchiveOptions& opt = {});

// The standard CRC-32 (as zip, arj and rar store it) and the CRC-16 of ARC,
// LHA and ZOO.
uint32_t ArchiveCrc32(const void* data, std::size_t n);
uint16_t ArchiveCrc16(const void* data, std::size_t n);

}  // namespace orv::test
