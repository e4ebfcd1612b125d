// The independent JAM decoder and writer for tests.
#include "testsupport/jamoracle.h"

#include <fstream>
#include <iterator>
#include <stdexcept>

namespace orv::test::jam {

namespace {

// Little-endian, without a bounds check: the caller must have made sure that at + 4 bytes exist.
uint32_t Get32(const std::vector<uint8_t>& b, std::size_t at) {
    return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 | uint32_t(b[at + 3]) << 24;
}
uint16_t Get16(const std::vector<uint8_t>& b, std::size_t at) { return uint16_t(b[at] | b[at + 1] << 8); }
void Put32(std::vector<uint8_t>& b, uint32_t v) {
    for (int i = 0; i < 4; ++i) b.push_back(uint8_t(v >> (8 * i)));
}
void Put16(std::vector<uint8_t>& b, uint16_t v) {
    b.push_back(uint8_t(v));
    b.push_back(uint8_t(v >> 8));
}
// The length test comes first, so an offset near the end of the file gives false instead of a read
// past it.
bool Sig(const std::vector<uint8_t>& b, std::size_t at) {
    return at + 4 <= b.size() && b[at] == 'J' && b[at + 1] == 'A' && b[at + 2] == 'M' && b[at + 3] == 0;
}
// Appends the extension rather than replacing one, so a stem with a dot in it stays whole: "a.b"
// becomes "a.b.jhr".
std::filesystem::path With(const std::filesystem::path& stem, const char* ext) {
    return std::filesystem::path(stem.string() + ext);
}

}  // namespace

// A subfield with a non-zero hi part never matches, even if its lo part equals the id. Since ""
// also stands for an empty subfield, use Has to tell the two apart.
std::string Message::Field(uint16_t id) const {
    for (const auto& s : subfields)
        if (s.lo == id && s.hi == 0) return s.data;
    return "";
}

bool Message::Has(uint16_t id) const {
    for (const auto& s : subfields)
        if (s.lo == id && s.hi == 0) return true;
    return false;
}

// An empty name skips the loop and gives 0xFFFFFFFF. Taking characters as unsigned keeps bytes
// above 127 from being sign-extended into the CRC.
uint32_t NameCrc(std::string_view s) {
    uint32_t crc = 0xFFFFFFFFu;
    for (unsigned char c : s) {
        if (c >= 'A' && c <= 'Z') c = uint8_t(c + 32);
        crc ^= c;
        for (int k = 0; k < 8; ++k) crc = (crc & 1) ? (crc >> 1) ^ 0xEDB88320u : crc >> 1;
    }
    return crc;
}

// A file that cannot be opened looks the same as an empty one. Decode therefore reports a missing
// .jhr as a short base header, but takes a missing .jdx as a base without messages.
std::vector<uint8_t> ReadAll(const std::filesystem::path& p) {
    std::ifstream f(p, std::ios::binary);
    if (!f) return {};
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

void WriteAll(const std::filesystem::path& p, const std::vector<uint8_t>& bytes) {
    std::ofstream f(p, std::ios::binary | std::ios::trunc);
    if (!f) throw std::runtime_error("cannot write " + p.string());
    f.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// Checks each range before reading from it and stops at the first inconsistency. On an error, out
// keeps whatever was decoded up to that point.
std::optional<std::string> Decode(const std::filesystem::path& stem, Base& out) {
    out = Base{};
    auto jhr = ReadAll(With(stem, ".jhr"));
    auto jdt = ReadAll(With(stem, ".jdt"));
    auto jdx = ReadAll(With(stem, ".jdx"));
    auto jlr = ReadAll(With(stem, ".jlr"));
    if (jhr.size() < 1024) return "base header shorter than 1024 bytes";
    if (!Sig(jhr, 0)) return "base header signature";
    out.dateCreated = Get32(jhr, 4);
    out.modCounter = Get32(jhr, 8);
    out.activeMsgs = Get32(jhr, 12);
    out.passwordCrc = Get32(jhr, 16);
    out.baseMsgNum = Get32(jhr, 20);
    if (jdx.size() % 8 != 0) return "index size not a multiple of 8";
    if (jlr.size() % 16 != 0) return "last-read size not a multiple of 16";
    for (std::size_t i = 0; i + 16 <= jlr.size(); i += 16)
        out.lastRead.push_back({Get32(jlr, i), Get32(jlr, i + 4), Get32(jlr, i + 8), Get32(jlr, i + 12)});
    for (std::size_t slot = 0; slot < jdx.size() / 8; ++slot) {
        Message m;
        m.indexCrc = Get32(jdx, slot * 8);
        m.indexOffset = Get32(jdx, slot * 8 + 4);
        // Message numbers follow from the position in the index: with baseMsgNum 1, slot 2 must
        // hold message 3.
        uint32_t expect = out.baseMsgNum + uint32_t(slot);
        // A deleted slot has no header to read, so its number comes from the position. It is still
        // added to the list, which keeps list positions equal to index slots.
        if (m.indexOffset == 0xFFFFFFFFu) {
            m.indexDeleted = true;
            m.number = expect;
            out.messages.push_back(m);
            continue;
        }
        std::size_t at = m.indexOffset;
        std::string where = "message " + std::to_string(expect) + ": ";
        // The first 1024 bytes belong to the base header, and a message header needs 76 bytes.
        // Once this holds, the fixed fields below can be read without further checks.
        if (at < 1024 || at + 76 > jhr.size()) return where + "header offset outside .jhr";
        if (!Sig(jhr, at)) return where + "header signature";
        m.revision = Get16(jhr, at + 4);
        // The two bytes at offset 6 are skipped; Write stores zero there.
        uint32_t sublen = Get32(jhr, at + 8);
        m.timesRead = Get32(jhr, at + 12);
        m.msgIdCrc = Get32(jhr, at + 16);
        m.replyCrc = Get32(jhr, at + 20);
        m.replyTo = Get32(jhr, at + 24);
        m.reply1st = Get32(jhr, at + 28);
        m.replyNext = Get32(jhr, at + 32);
        m.dateWritten = Get32(jhr, at + 36);
        m.dateReceived = Get32(jhr, at + 40);
        m.dateProcessed = Get32(jhr, at + 44);
        m.number = Get32(jhr, at + 48);
        m.attribute = Get32(jhr, at + 52);
        m.attribute2 = Get32(jhr, at + 56);
        uint32_t txtOff = Get32(jhr, at + 60);
        uint32_t txtLen = Get32(jhr, at + 64);
        m.passwordCrc = Get32(jhr, at + 68);
        m.cost = Get32(jhr, at + 72);
        if (m.number != expect) return where + "header number " + std::to_string(m.number);
        // The sum is made in 64 bits so that a huge length in the file cannot wrap around and pass
        // the test.
        if (uint64_t(at) + 76 + sublen > jhr.size()) return where + "subfields past the end of .jhr";
        std::size_t p = at + 76, end = at + 76 + sublen;
        while (p < end) {
            // Each subfield has an 8-byte header followed by its data, and together they must fill
            // the area exactly. With a length of 20 and a first subfield of 7 data bytes, 15 are
            // used and the 5 left over are too few for another header.
            if (p + 8 > end) return where + "truncated subfield header";
            Subfield s;
            s.lo = Get16(jhr, p);
            s.hi = Get16(jhr, p + 2);
            uint32_t len = Get32(jhr, p + 4);
            if (uint64_t(p) + 8 + len > end) return where + "subfield overruns SubfieldLen";
            s.data.assign(reinterpret_cast<const char*>(jhr.data() + p + 8), len);
            m.subfields.push_back(std::move(s));
            p += 8 + len;
        }
        if (uint64_t(txtOff) + txtLen > jdt.size()) return where + "text past the end of .jdt";
        m.text.assign(reinterpret_cast<const char*>(jdt.data() + txtOff), txtLen);
        out.messages.push_back(std::move(m));
    }
    return std::nullopt;
}

// Builds all four files in memory before the first is written. The numbers and offsets of each
// message come from the buffer sizes and the running counter, so the order of the appends matters.
void Write(const std::filesystem::path& stem, const Base& base) {
    std::vector<uint8_t> jhr, jdt, jdx, jlr;
    uint32_t active = 0;
    // A message counts as inactive either through its index entry or through the top bit of its
    // attribute.
    for (const auto& m : base.messages)
        if (!m.indexDeleted && !(m.attribute & 0x80000000u)) ++active;
    jhr.insert(jhr.end(), {'J', 'A', 'M', 0});
    Put32(jhr, base.dateCreated);
    Put32(jhr, base.modCounter);
    // Zero means "not set", so the computed count is stored in that case.
    Put32(jhr, base.activeMsgs ? base.activeMsgs : active);
    Put32(jhr, base.passwordCrc);
    Put32(jhr, base.baseMsgNum);
    // Pads the base header to its full size, so the first message header starts at offset 1024.
    jhr.resize(1024, 0);
    uint32_t number = base.baseMsgNum;
    for (const auto& m : base.messages) {
        std::vector<uint8_t> sub;
        for (const auto& s : m.subfields) {
            Put16(sub, s.lo);
            Put16(sub, s.hi);
            Put32(sub, uint32_t(s.data.size()));
            sub.insert(sub.end(), s.data.begin(), s.data.end());
        }
        // Taken before the header is appended, because the index must point at its signature.
        uint32_t offset = uint32_t(jhr.size());
        jhr.insert(jhr.end(), {'J', 'A', 'M', 0});
        Put16(jhr, m.revision);
        Put16(jhr, 0);
        Put32(jhr, uint32_t(sub.size()));
        Put32(jhr, m.timesRead);
        Put32(jhr, m.msgIdCrc);
        Put32(jhr, m.replyCrc);
        Put32(jhr, m.replyTo);
        Put32(jhr, m.reply1st);
        Put32(jhr, m.replyNext);
        Put32(jhr, m.dateWritten);
        Put32(jhr, m.dateReceived);
        Put32(jhr, m.dateProcessed);
        // A number set by the caller wins, even one that does not fit the slot; Decode then
        // rejects the base, which lets a test produce that error.
        Put32(jhr, m.number ? m.number : number);
        Put32(jhr, m.attribute);
        Put32(jhr, m.attribute2);
        // The text is appended only further down, so the current size of .jdt is where it will
        // start.
        Put32(jhr, uint32_t(jdt.size()));
        Put32(jhr, uint32_t(m.text.size()));
        Put32(jhr, m.passwordCrc);
        Put32(jhr, m.cost);
        jhr.insert(jhr.end(), sub.begin(), sub.end());
        jdt.insert(jdt.end(), m.text.begin(), m.text.end());
        // Header and text are stored for a deleted message too; only its index record hides them.
        if (m.indexDeleted) {
            Put32(jdx, 0xFFFFFFFFu);
            Put32(jdx, 0xFFFFFFFFu);
        } else {
            // Without a subfield 3 the name is empty and the stored CRC is 0xFFFFFFFF.
            Put32(jdx, NameCrc(m.Field(3)));
            Put32(jdx, offset);
        }
        // Deleted messages use up a number as well, which keeps numbers in step with index slots.
        ++number;
    }
    for (const auto& r : base.lastRead) {
        Put32(jlr, r.userCrc);
        Put32(jlr, r.userId);
        Put32(jlr, r.lastRead);
        Put32(jlr, r.highRead);
    }
    WriteAll(With(stem, ".jhr"), jhr);
    WriteAll(With(stem, ".jdt"), jdt);
    WriteAll(With(stem, ".jdx"), jdx);
    WriteAll(With(stem, ".jlr"), jlr);
}

}  // namespace orv::test::jam
