/*
 * Writes small archives in ten formats from a table of members, with the data unchanged and the
 * headers built around it. Each builder fills a byte buffer, notes the offset at which each
 * member's header begins, and hands both to Finish. Sizes and CRCs go through shared helpers that
 * prefer a member's override, so a header can disagree with the data after it. Formats whose
 * header carries its own length or checksum assemble it in a second buffer first, because those
 * values are written ahead of, or computed over, finished bytes.
 */
#include "testsupport/archivebuilder.h"

#include <array>
#include <fstream>
#include <stdexcept>

#include "testsupport/bytes.h"

namespace orv::test {

namespace {

uint32_t Original(const ArchiveMember& m) { return m.original.value_or(uint32_t(m.data.size())); }
uint32_t Packed(const ArchiveMember& m) { return m.packed.value_or(uint32_t(m.data.size())); }
uint32_t Crc32Of(const ArchiveMember& m) { return m.crc.value_or(ArchiveCrc32(m.data.data(), m.data.size())); }
// An override is cut to its low 16 bits, so the same crc field serves both CRC widths.
uint16_t Crc16Of(const ArchiveMember& m) {
    return uint16_t(m.crc.value_or(ArchiveCrc16(m.data.data(), m.data.size())));
}
// The date is the high word and the time the low one: 0x1C714920 gives 0x1C71 and 0x4920. Formats
// that store the date first, such as ARC and ZOO, need them apart, since a little-endian 32-bit
// write puts the time first.
uint16_t DosDate(const ArchiveMember& m) { return uint16_t(m.dosTime >> 16); }
uint16_t DosTime(const ArchiveMember& m) { return uint16_t(m.dosTime & 0xFFFF); }

// The start of an image: a DOS program of sfxOffset bytes when asked for.
ByteWriter Start(const ArchiveOptions& opt) {
    ByteWriter w;
    if (opt.sfxOffset > 0) {
        w.raw("MZ");
        // Padding up to the offset makes the archive proper begin exactly there.
        w.padTo(opt.sfxOffset);
    }
    return w;
}

// Moves the bytes out of the writer, so w must not be used afterwards.
ArchiveImage Finish(ByteWriter& w, std::vector<std::size_t> headers) {
    return ArchiveImage{std::move(w.bytes), std::move(headers)};
}

}  // namespace

uint32_t ArchiveCrc32(const void* data, std::size_t n) {
    // Built once, on the first call. Entry i is the effect of eight shifts on byte i: 128 is
    // shifted down to 1 in seven steps, and the eighth gives 0xEDB88320.
    static const auto table = [] {
        std::array<uint32_t, 256> t{};
        for (uint32_t i = 0; i < 256; ++i) {
            uint32_t c = i;
            for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[i] = c;
        }
        return t;
    }();
    // Starts with all bits set and is inverted at the end, so empty input gives 0. The usual check
    // text "123456789" gives 0xCBF43926.
    uint32_t crc = 0xFFFFFFFFu;
    const auto* p = static_cast<const uint8_t*>(data);
    for (std::size_t i = 0; i < n; ++i) crc = table[(crc ^ p[i]) & 0xFF] ^ (crc >> 8);
    return crc ^ 0xFFFFFFFFu;
}

uint16_t ArchiveCrc16(const void* data, std::size_t n) {
    // Unlike the CRC-32, this starts at 0 and has no final inversion. "123456789" gives 0xBB3D,
    // and empty input gives 0.
    uint16_t crc = 0;
    const auto* p = static_cast<const uint8_t*>(data);
    for (std::size_t i = 0; i < n; ++i) {
        crc ^= p[i];
        for (int k = 0; k < 8; ++k) crc = (crc & 1) ? uint16_t(0xA001 ^ (crc >> 1)) : uint16_t(crc >> 1);
    }
    return crc;
}

void ArchiveImage::Patch16(std::size_t off, uint16_t v) {
    // Low byte first, as the headers store it: 0x1234 becomes 34 12. at() throws past the end
    // instead of growing the image.
    bytes.at(off) = uint8_t(v);
    bytes.at(off + 1) = uint8_t(v >> 8);
}

void ArchiveImage::Patch32(std::size_t off, uint32_t v) {
    Patch16(off, uint16_t(v));
    Patch16(off + 2, uint16_t(v >> 16));
}

void ArchiveImage::WriteTo(const std::filesystem::path& p) const {
    std::ofstream f(p, std::ios::binary | std::ios::trunc);
    f.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    // A failed open is caught here too, because writing to an unopened stream leaves it in a
    // failed state.
    if (!f) throw std::runtime_error("cannot write " + p.string());
}

ArchiveImage BuildZip(const std::vector<ArchiveMember>& members, const ArchiveOptions& opt) {
    ByteWriter w = Start(opt);
    std::vector<std::size_t> headers;
    // Unless the member sets a version, deflate (method 8) asks for 2.0, written as 20, and other
    // methods for 1.0.
    auto version = [](const ArchiveMember& m) -> uint16_t { return m.version ? m.version : (m.method == 8 ? 20 : 10); };
    for (const auto& m : members) {
        // Counted from the start of the image, so a DOS stub is included; the central directory
        // reuses this value as the local header offset.
        headers.push_back(w.size());
        w.u32(0x04034B50).u16(version(m)).u16(0).u16(m.method).u32(m.dosTime).u32(Crc32Of(m));
        // The fixed fields take 30 bytes, so the name starts at header + 30. The data is written
        // whole even when the packed size is overridden.
        w.u32(Packed(m)).u32(Original(m)).u16(uint16_t(m.name.size())).u16(0).raw(m.name).raw(m.data);
    }
    if (opt.endMarker) {
        const std::size_t cd = w.size();
        for (std::size_t i = 0; i < members.size(); ++i) {
            const auto& m = members[i];
            w.u32(0x02014B50).u16(20).u16(version(m)).u16(0).u16(m.method).u32(m.dosTime).u32(Crc32Of(m));
            // The extra length of 4 must match the field written after the name: a two-byte ID and
            // a two-byte size of 0.
            w.u32(Packed(m)).u32(Original(m)).u16(uint16_t(m.name.size())).u16(opt.avField ? 4 : 0);
            w.u16(0).u16(0).u16(0).u32(m.attr).u32(uint32_t(headers[i])).raw(m.name);
            if (opt.avField) w.u16(0x0007).u16(0);
        }
        // Taken before the end record is written, so that it covers the central headers alone.
        const std::size_t cdSize = w.size() - cd;
        w.u32(0x06054B50).u16(0).u16(0).u16(uint16_t(members.size())).u16(uint16_t(members.size()));
        w.u32(uint32_t(cdSize)).u32(uint32_t(cd)).u16(0);
    }
    return Finish(w, headers);
}

ArchiveImage BuildArj(const std::vector<ArchiveMember>& members, const ArchiveOptions& opt) {
    ByteWriter w = Start(opt);
    std::vector<std::size_t> headers;
    // A basic header: id, size, the header bytes, their CRC, no extension.
    auto header = [&](const ByteWriter& basic, bool file) {
        // Both the size and the CRC cover only the basic header, not the id and size words in
        // front of it.
        w.u16(0xEA60).u16(uint16_t(basic.size())).raw(basic.bytes);
        w.u32(ArchiveCrc32(basic.data(), basic.size()));
        if (file && !opt.arjExtHeader.empty()) {
            w.u16(uint16_t(opt.arjExtHeader.size())).raw(opt.arjExtHeader);
            w.u32(ArchiveCrc32(opt.arjExtHeader.data(), opt.arjExtHeader.size()));
        }
        // A size of zero closes the chain of extended headers, and is needed even when there are
        // none.
        w.u16(0);
    };
    ByteWriter main;
    // The leading 30 is the length of the fixed fields up to the name: 8 single bytes, 16 bytes of
    // 32-bit values and 6 more. The file headers below keep the same 30, so adding a field means
    // changing it.
    main.u8(30).u8(11).u8(1).u8(0).u8(opt.flags).u8(0).u8(2).u8(0);
    main.u32(0x1C714920).u32(0x1C714920).u32(0).u32(0).u16(0).u16(0).u8(0).u8(0);
    // The second zero is an empty comment; both strings must be terminated.
    main.raw("FIXTURE.ARJ").u8(0).u8(0);
    header(main, false);
    for (const auto& m : members) {
        headers.push_back(w.size());
        ByteWriter b;
        b.u8(30).u8(11).u8(m.version ? m.version : 1).u8(0).u8(0).u8(m.method).u8(0).u8(0);
        b.u32(m.dosTime).u32(Packed(m)).u32(Original(m)).u32(Crc32Of(m)).u16(0).u16(m.attr).u16(0);
        b.raw(m.name).u8(0).u8(0);
        header(b, true);
        w.raw(m.data);
    }
    // A basic header of size 0 ends the archive.
    if (opt.endMarker) w.u16(0xEA60).u16(0);
    return Finish(w, headers);
}

ArchiveImage BuildLha(const std::vector<ArchiveMember>& members, const ArchiveOptions& opt) {
    ByteWriter w = Start(opt);
    std::vector<std::size_t> headers;
    for (const auto& m : members) {
        headers.push_back(w.size());
        ByteWriter h;  // the header from offset 2 on
        std::string method = m.lhaMethod;
        // Forces the id to five characters, so the fields behind it keep their offsets: "-lh"
        // would become "-lh--".
        method.resize(5, '-');
        h.raw(method).u32(Packed(m)).u32(Original(m)).u32(m.dosTime);
        h.u8(opt.lhaLevel == 0 ? m.attr : 0x20).u8(opt.lhaLevel).u8(uint8_t(m.name.size())).raw(m.name);
        h.u16(Crc16Of(m));
        // Level 1 adds an OS id and the size of the next extended header, where 0 means none.
        if (opt.lhaLevel == 1) h.u8('M').u16(0);
        uint8_t sum = 0;
        for (uint8_t b : h.bytes) sum = uint8_t(sum + b);
        // The size byte leaves out itself and the sum. At level 0 the header is 22 bytes plus the
        // name, so "A.TXT" gives 27, and a name must stay within 233 bytes to fit.
        w.u8(uint8_t(h.size())).u8(sum).raw(h.bytes).raw(m.data);
    }
    if (opt.endMarker) w.u8(0);
    return Finish(w, headers);
}

ArchiveImage BuildRar(const std::vector<ArchiveMember>& members, const ArchiveOptions& opt) {
    ByteWriter w = Start(opt);
    std::vector<std::size_t> headers;
    // A block: CRC (low word of the CRC-32 from the type byte on), then the rest.
    auto block = [&](const ByteWriter& rest) {
        w.u16(uint16_t(ArchiveCrc32(rest.data(), rest.size()))).raw(rest.bytes);
    };
    // The explicit length keeps the closing zero byte, which a plain literal would lose.
    w.raw(std::string("Rar!\x1A\x07\x00", 7));
    ByteWriter main;
    // 13 is the full block size: CRC 2, type 1, flags 2, size 2 and 6 reserved bytes.
    main.u8(0x73).u16(opt.flags).u16(13).zeros(6);
    block(main);
    if (opt.rarExtraBlock) {
        ByteWriter extra;  // a sub-block (type 0x7A) whose 10 data bytes follow as its added size
        extra.u8(0x7A).u16(0x8000).u16(11).u32(10);
        block(extra);
        w.raw("0123456789");
    }
    for (const auto& m : members) {
        headers.push_back(w.size());
        ByteWriter f;
        // The fixed part is 32 bytes with the CRC included, and the name comes on top. Flag 0x8000
        // says that the packed size, the next field, is data following the block.
        f.u8(0x74).u16(0x8000).u16(uint16_t(32 + m.name.size()));
        f.u32(Packed(m)).u32(Original(m)).u8(m.hostOs).u32(Crc32Of(m)).u32(m.dosTime);
        f.u8(m.version ? m.version : 20).u8(m.method ? m.method : '0').u16(uint16_t(m.name.size()));
        f.u32(m.attr).raw(m.name);
        block(f);
        w.raw(m.data);
    }
    if (opt.endMarker) w.raw(std::string("\xC4\x3D\x7B\x00\x40\x07\x00", 7));
    return Finish(w, headers);
}

ArchiveImage BuildArc(const std::vector<ArchiveMember>& members, const ArchiveOptions& opt) {
    ByteWriter w;
    if (opt.sfxOffset > 0) {
        w.raw("MZ").padTo(opt.sfxOffset - 4);
        // These four bytes must stand directly before the first header, so the shared Start is not
        // used. A non-zero offset has to be at least 6 to hold them and "MZ".
        w.raw(std::string("it?\0", 4));
    }
    std::vector<std::size_t> headers;
    for (const auto& m : members) {
        headers.push_back(w.size());
        // Method 0 is replaced by 2 because 0x1A followed by 0 is the end marker.
        w.u8(0x1A).u8(m.method ? m.method : 2).zstr(13, m.name).u32(Packed(m));
        w.u16(DosDate(m)).u16(DosTime(m)).u16(Crc16Of(m)).u32(Original(m)).raw(m.data);
    }
    if (opt.endMarker) w.u8(0x1A).u8(0);
    return Finish(w, headers);
}

ArchiveImage BuildZoo(const std::vector<ArchiveMember>& members, const ArchiveOptions& opt) {
    ByteWriter w = Start(opt);
    // ZOO offsets count from the archive's own start, so the length of a DOS stub is subtracted
    // from each.
    const std::size_t start = w.size();
    std::vector<std::size_t> headers;
    // This header is 34 bytes long, which is also the offset of the first entry; the negated copy
    // lets a reader verify it.
    w.zstr(20, opt.zooText).u32(0xFDC4A7DC).u32(34).u32(uint32_t(-34)).u8(2).u8(0);
    // Each entry, then its data; the next entry follows the data.
    for (const auto& m : members) {
        const std::size_t at = w.size();
        headers.push_back(at);
        // An entry is 51 bytes. With five data bytes and no stub, the first entry is at 34, its
        // data at 85 and the next entry at 90. The real data length is used, so an overridden
        // packed size does not break the chain.
        const uint32_t next = uint32_t(at + 51 + m.data.size() - start);
        w.u32(0xFDC4A7DC).u8(1).u8(m.method).u32(next).u32(uint32_t(at + 51 - start));
        w.u16(DosDate(m)).u16(DosTime(m)).u16(Crc16Of(m)).u32(Original(m)).u32(Packed(m));
        w.u8(2).u8(1).u8(m.deleted ? 1 : 0).u8(0).u32(0).u16(0).zstr(13, m.name).raw(m.data);
    }
    // An entry of the usual 51 bytes whose next offset is 0 ends the chain.
    if (opt.endMarker) w.u32(0xFDC4A7DC).zeros(47);
    return Finish(w, headers);
}

ArchiveImage BuildSqz(const std::vector<ArchiveMember>& members, const ArchiveOptions& opt) {
    ByteWriter w = Start(opt);
    std::vector<std::size_t> headers;
    w.raw("HLSQZ").u8('1').u8(0).u8(opt.flags);
    if (!opt.volumeLabel.empty()) {
        // Type 5: the label starts 12 bytes into the block and is s - 9 long.
        w.u8(5).u16(uint16_t(9 + opt.volumeLabel.size())).zeros(9).raw(opt.volumeLabel);
    }
    for (const auto& m : members) {
        headers.push_back(w.size());
        ByteWriter h;  // from offset 2 on
        h.u8(m.method).u32(Packed(m)).u32(Original(m)).u32(m.dosTime).u8(m.attr).u32(Crc32Of(m)).raw(m.name);
        uint8_t sum = 0;
        for (uint8_t b : h.bytes) sum = uint8_t(sum + b);
        // The size byte counts what follows the sum: 18 fixed bytes plus the name, so 23 for
        // "A.TXT". A size of 0 in this place ends the archive.
        w.u8(uint8_t(h.size())).u8(sum).raw(h.bytes).raw(m.data);
    }
    if (opt.endMarker) w.u8(0);
    return Finish(w, headers);
}

ArchiveImage BuildHyper(const std::vector<ArchiveMember>& members, const ArchiveOptions& opt) {
    ByteWriter w = Start(opt);
    std::vector<std::size_t> headers;
    for (const auto& m : members) {
        headers.push_back(w.size());
        w.u8(0x1A).raw(m.method == 0 ? "ST" : "HP").u8(opt.hyperVersion).u32(Packed(m)).u32(Original(m));
        // Time before date gives the same four bytes as writing dosTime whole.
        w.u16(DosTime(m)).u16(DosDate(m)).u32(Crc32Of(m)).u8(m.attr).u8(uint8_t(m.name.size())).raw(m.name);
        w.raw(m.data);
    }
    // No end marker is written here, so opt.endMarker has no effect.
    return Finish(w, headers);
}

ArchiveImage BuildDwc(const std::vector<ArchiveMember>& members, const ArchiveOptions& opt) {
    ByteWriter w = Start(opt);
    // The data comes first and the directory after it, so the data offsets must be collected in a
    // pass of their own.
    std::vector<std::size_t> dataAt, headers;
    for (const auto& m : members) {
        dataAt.push_back(w.size());
        w.raw(m.data);
    }
    for (std::size_t i = 0; i < members.size(); ++i) {
        const auto& m = members[i];
        headers.push_back(w.size());
        // Each entry is 34 bytes and the trailer 27, the two numbers that open the trailer;
        // changing a field here means changing them.
        w.zstr(13, m.name).u32(Original(m)).u32(0x2D5A1A40).u32(Packed(m)).u32(uint32_t(dataAt[i]));
        w.u8(m.method ? m.method : 1).u8(0).u8(0).u16(Crc16Of(m));
    }
    // Trailer: directory fields, the entry count 7 bytes from the end, "DWC".
    w.u16(27).u16(34).zeros(16).u32(uint32_t(members.size())).raw("DWC");
    return Finish(w, headers);
}

ArchiveImage BuildMdcd(const std::vector<ArchiveMember>& members, const ArchiveOptions& opt) {
    ByteWriter w = Start(opt);
    std::vector<std::size_t> headers;
    for (const auto& m : members) {
        headers.push_back(w.size());
        // The last backslash separates the two name fields: "DOC\A.TXT" gives path "DOC" and file
        // "A.TXT". Without one the path is empty.
        const auto cut = m.name.find_last_of('\\');
        const std::string path = cut == std::string::npos ? "" : m.name.substr(0, cut);
        const std::string file = cut == std::string::npos ? m.name : m.name.substr(cut + 1);
        w.raw("MDmd").zeros(20).u8(m.method).u32(Original(m)).u32(Packed(m)).u16(m.attr).u32(m.dosTime);
        w.u16(Crc16Of(m)).pstr(12, file).pstr(67, path).raw(m.data);
    }
    return Finish(w, headers);
}

}  // namespace orv::test
