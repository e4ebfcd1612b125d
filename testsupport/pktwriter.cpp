// The FidoNet type 2+ packet writer for tests.
#include "testsupport/pktwriter.h"

#include <algorithm>
#include <fstream>
#include <stdexcept>

namespace orv::test::pkt {

namespace {
// Low byte first whatever the host's byte order: 0x0102 becomes 02 01.
void W16(std::vector<uint8_t>& b, uint16_t v) {
    b.push_back(uint8_t(v));
    b.push_back(uint8_t(v >> 8));
}
// Cuts s to max bytes and then adds the zero, so a field limited to 35 takes at most 36 bytes.
void Z(std::vector<uint8_t>& b, const std::string& s, std::size_t max) {
    b.insert(b.end(), s.begin(), s.begin() + std::ptrdiff_t(std::min(s.size(), max)));
    b.push_back(0);
}
}  // namespace

// Fields go out strictly in layout order with no offsets, so adding, dropping or moving a line
// shifts everything after it. Parse reads the same layout by fixed offsets and has to change along
// with it.
std::vector<uint8_t> Build(const Packet& p) {
    std::vector<uint8_t> b;
    W16(b, p.orig.node);
    W16(b, p.dest.node);
    W16(b, p.year);
    W16(b, p.month);
    W16(b, p.day);
    W16(b, p.hour);
    W16(b, p.minute);
    W16(b, p.second);
    W16(b, 0);        // baud
    W16(b, 2);        // packet type
    W16(b, p.orig.net);
    W16(b, p.dest.net);
    b.push_back(0xFE);  // product code (low), no registered product
    b.push_back(1);     // revision, major
    // Always eight bytes: a shorter password is filled with zeros, a longer one is cut.
    for (std::size_t i = 0; i < 8; ++i) b.push_back(i < p.password.size() ? uint8_t(p.password[i]) : 0);
    W16(b, p.orig.zone);  // zone (type 2 position)
    W16(b, p.dest.zone);
    W16(b, 0);            // auxiliary net
    // Written low byte first, this gives 00 01, while the capability word below gives 01 00.
    W16(b, 0x0100);       // capability word, byte-swapped copy
    b.push_back(0);       // product code (high)
    b.push_back(0);       // revision, minor
    W16(b, 0x0001);       // capability word: type 2+
    // The zones a second time, at offsets 46 and 48; these are the copies Parse reads.
    W16(b, p.orig.zone);
    W16(b, p.dest.zone);
    W16(b, p.orig.point);
    W16(b, p.dest.point);
    for (int i = 0; i < 4; ++i) b.push_back(0);  // product data
    // Guards the field list above: the messages must begin at offset 58, where Parse looks for
    // them.
    if (b.size() != 58) throw std::logic_error("packet header size");
    for (const auto& m : p.messages) {
        W16(b, 2);
        W16(b, m.orig.node);
        W16(b, m.dest.node);
        W16(b, m.orig.net);
        W16(b, m.dest.net);
        W16(b, m.attribute);
        W16(b, m.cost);
        std::string dt = m.dateTime;
        // Pads or cuts to exactly 19 characters, so the date always takes 20 bytes with its zero.
        dt.resize(19, ' ');
        Z(b, dt, 19);
        Z(b, m.to, 35);
        Z(b, m.from, 35);
        Z(b, m.subject, 71);
        Z(b, m.text, m.text.size());
    }
    // A zero word where the next message's type would stand ends the packet.
    W16(b, 0);
    return b;
}

// Clears out first, so a failure leaves the header and messages read up to that point, not old
// contents. Message zones and points stay 0, as the packed message has no words for them.
bool Parse(const std::vector<uint8_t>& b, Packet& out) {
    out = Packet{};
    auto r16 = [&](std::size_t at) { return uint16_t(b[at] | b[at + 1] << 8); };
    // 60 is the 58-byte header plus the closing zero word; the size test comes first so that
    // r16(18) stays in range.
    if (b.size() < 60 || r16(18) != 2) return false;
    out.orig = {r16(46), r16(20), r16(0), r16(50)};
    out.dest = {r16(48), r16(22), r16(2), r16(52)};
    std::size_t p = 58;
    // Reads up to the next zero and moves p past it; false when the bytes end before a zero is
    // found.
    auto zstr = [&](std::string& s) {
        std::size_t e = p;
        while (e < b.size() && b[e] != 0) ++e;
        if (e >= b.size()) return false;
        s.assign(reinterpret_cast<const char*>(b.data() + p), e - p);
        p = e + 1;
        return true;
    };
    for (;;) {
        if (p + 2 > b.size()) return false;
        uint16_t type = r16(p);
        if (type == 0) return true;
        // 14 bytes of fixed words and 20 of date must be there before the r16 calls below index
        // into them.
        if (type != 2 || p + 14 + 20 > b.size()) return false;
        PackedMessage m;
        m.orig.node = r16(p + 2);
        m.dest.node = r16(p + 4);
        m.orig.net = r16(p + 6);
        m.dest.net = r16(p + 8);
        m.attribute = r16(p + 10);
        m.cost = r16(p + 12);
        p += 14;
        if (!zstr(m.dateTime) || !zstr(m.to) || !zstr(m.from) || !zstr(m.subject) || !zstr(m.text)) return false;
        out.messages.push_back(std::move(m));
    }
}

void WriteFile(const std::filesystem::path& path, const Packet& p) {
    auto bytes = Build(p);
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    if (!f) throw std::runtime_error("cannot write " + path.string());
    f.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

}  // namespace orv::test::pkt
