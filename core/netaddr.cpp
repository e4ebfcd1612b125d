/*
 * Converts node addresses between the record, its 8-byte stored form and text. There are two
 * parsers: StrToAddr is strict, fills gaps from defaults and reports failure, while StrToAddrParts
 * accepts any text, changes the caller's variables in place and writes the full address back
 * through AddrPartsToStr.
 */
#include "core/netaddr.h"

#include <cctype>

#include "core/record.h"

namespace orv {
namespace {

// Removes spaces only; a tab stays and makes ParseWord fail.
std::string TrimBlanks(std::string_view s) {
    std::size_t b = 0, e = s.size();
    while (b < e && s[b] == ' ') ++b;
    while (e > b && s[e - 1] == ' ') --e;
    return std::string(s.substr(b, e - b));
}

// A trimmed decimal number of at most five digits that fits a word.
bool ParseWord(std::string_view text, uint16_t& out) {
    std::string t = TrimBlanks(text);
    // Five digits reach at most 99999, so v cannot overflow, and the later test refuses 65536 and
    // up. On failure, out is untouched.
    if (t.empty() || t.size() > 5) return false;
    uint32_t v = 0;
    for (char c : t) {
        if (c < '0' || c > '9') return false;
        v = v * 10 + uint32_t(c - '0');
    }
    if (v > 65535) return false;
    out = uint16_t(v);
    return true;
}

}  // namespace

NetAddressRecord NetAddressRecord::Load(const uint8_t* p) {
    return {LoadU16(p), LoadU16(p + 2), LoadU16(p + 4), LoadU16(p + 6)};
}

void NetAddressRecord::Store(uint8_t* p) const {
    StoreU16(p, Zone);
    StoreU16(p + 2, Net);
    StoreU16(p + 4, Node);
    StoreU16(p + 6, Point);
}

std::string AddrPartsToStr(uint16_t zone, uint16_t net, uint16_t node, uint16_t point) {
    std::string s = std::to_string(zone) + ":" + std::to_string(net) + "/" + std::to_string(node);
    if (point != 0) s += "." + std::to_string(point);
    return s;
}

std::string AddrToStr(const NetAddressRecord& a) { return AddrPartsToStr(a.Zone, a.Net, a.Node, a.Point); }

bool StrToAddr(std::string_view input, NetAddressRecord& a, uint16_t defZone, uint16_t defNet,
               uint16_t defNode) {
    std::string s;
    for (char c : input) s += char(std::toupper(static_cast<unsigned char>(c)));
    s = TrimBlanks(s);
    // For "2:280/1.3@x" this leaves "2:280/1.3", which the steps below split at ':', '/' and '.'
    // in that order into 2, 280, 1 and 3.
    if (auto at = s.find('@'); at != std::string::npos) s.erase(at);
    std::string_view rest = s;
    a = NetAddressRecord{defZone, defNet, defNode, 0};
    if (auto c = rest.find(':'); c != std::string_view::npos) {
        if (!ParseWord(rest.substr(0, c), a.Zone)) return false;
        rest.remove_prefix(c + 1);
    }
    if (auto sl = rest.find('/'); sl != std::string_view::npos) {
        if (!ParseWord(rest.substr(0, sl), a.Net)) return false;
        rest.remove_prefix(sl + 1);
    }
    std::string_view nodePart = rest, pointPart;
    bool hasPoint = false;
    if (auto d = rest.find('.'); d != std::string_view::npos) {
        nodePart = rest.substr(0, d);
        pointPart = rest.substr(d + 1);
        hasPoint = true;
    }
    // A blank node keeps its default, so "281/" is accepted. A zone, net or point that is blank
    // beside its separator fails.
    if (!TrimBlanks(nodePart).empty() && !ParseWord(nodePart, a.Node)) return false;
    if (hasPoint && !ParseWord(pointPart, a.Point)) return false;
    return true;
}

void StrToAddrParts(std::string& s, uint16_t& zone, uint16_t& net, uint16_t& node, uint16_t& point) {
    if (!s.empty()) {
        enum Due { kNode, kNet, kNodeAfterNet, kPoint } due = kNode;
        uint32_t num = 0;
        bool have = false;
        // Hands over the number collected so far and resets it for the next part.
        auto take = [&]() { uint16_t v = uint16_t(num); num = 0; have = false; return v; };
        for (char c : s) {
            if (c >= '0' && c <= '9') {
                num = num * 10 + uint32_t(c - '0');
                // Capping at each digit holds 70000 at 65535 and keeps num from overflowing on
                // long input.
                if (num > 65535) num = 65535;
                have = true;
            } else if (c == ':') {
                // A separator without digits before it leaves that part unchanged: "/5" keeps the
                // net.
                if (have) zone = take();
                point = 0;
                due = kNet;
            } else if (c == '/') {
                if (have) net = take();
                point = 0;
                due = kNodeAfterNet;
            } else if (c == '.') {
                if (have) node = take();
                point = 0;
                due = kPoint;
            }
        }
        // The last number goes to the part the last separator announced: "5" sets the node,
        // "2:280" the net. With no digits after it, that part becomes 0. Unless a point is given,
        // it is set to 0.
        uint16_t v = have ? uint16_t(num) : 0;
        switch (due) {
            case kNode: node = v; point = 0; break;
            case kNet: net = v; point = 0; break;
            case kNodeAfterNet: node = v; point = 0; break;
            case kPoint: point = v; break;
        }
    }
    s = AddrPartsToStr(zone, net, node, point);
}

}  // namespace orv
