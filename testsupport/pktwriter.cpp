// The FidoNet type 2+ packet writer for tests.
#include "testsupport/pktwriter.h"

#include <algorithm>
#include <fstream>
#include <stdexcept>

namespace orv::test::pkt {

namespace {
void W16(std::vector<uint8_t>& b, uint16_t v) {
    b.push_back(uint8_t(v));
    b.push_back(uint8_t(v >> 8));
}
void Z(std::vector<uint8_t>& b, const std::string& s, std::size_t max) {
    b.insert(b.end(), s.begin(), s.begin() + std::ptrdiff_t(std::min(s.size(), max)));
    b.push_back(0);
}
}  // namespace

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
    for (std::size_t i = 0; i < 8; ++i) b.push_back(i < p.password.size() ? uint8_t(p.password[i]) : 0);
    W16(b, p.orig.zone);  // zone (type 2 position)
    W16(b, p.dest.zone);
    W16(b, 0);            // auxiliary net
    W16(b, 0x0100);       // capability word, byte-swapped copy
    b.push_back(0);       // product code (high)
    b.push_back(0);       // revision, minor
    W16(b, 0x0001);       // capability word: type 2+
    W16(b, p.orig.zone);
    W16(b, p.dest.zone);
    W16(b, p.orig.point);
    W16(b, p.dest.point);
    for (int i = 0; i < 4; ++i) b.push_back(0);  // product data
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
        dt.resize(19, ' ');
        Z(b, dt, 19);
        Z(b, m.to, 35);
        Z(b, m.from, 35);
        Z(b, m.subject, 71);
        Z(b, m.text, m.text.size());
    }
    W16(b, 0);
    return b;
}

void WriteFile(const std::filesystem::path& path, const Packet& p) {
    auto bytes = Build(p);
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    if (!f) throw std::runtime_error("cannot write " + path.string());
    f.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

}  // namespace orv::test::pkt
