/*
 * Checks conversion of network addresses to text, to eight raw bytes and back from text. Two
 * parsers are covered: one fills missing parts from defaults passed by the caller and reports bad
 * input, the other updates four existing parts and rewrites the text in full.
 */
#include "core/netaddr.h"

#include <gtest/gtest.h>

namespace orv {
namespace {

TEST(NetAddress, ToText) {
    EXPECT_EQ(AddrToStr({2, 280, 1, 0}), "2:280/1");
    EXPECT_EQ(AddrToStr({2, 280, 1, 5}), "2:280/1.5");
    EXPECT_EQ(AddrPartsToStr(65535, 0, 0, 65535), "65535:0/0.65535");
    uint8_t raw[8];
    // Each 16-bit field is stored low byte first, so 0x0102 becomes 2, 1.
    NetAddressRecord{0x0102, 0x0304, 0x0506, 0x0708}.Store(raw);
    const uint8_t want[8] = {2, 1, 4, 3, 6, 5, 8, 7};
    EXPECT_TRUE(std::equal(raw, raw + 8, want));
    EXPECT_EQ(NetAddressRecord::Load(raw), (NetAddressRecord{0x0102, 0x0304, 0x0506, 0x0708}));
}

TEST(NetAddress, FromText) {
    struct Case { const char* text; bool ok; NetAddressRecord want; } cases[] = {
        {"1:2/3.4@fidonet.org", true, {1, 2, 3, 4}},
        {"280/1", true, {2, 280, 1, 0}},
        {"  2:280/1  ", true, {2, 280, 1, 0}},
        {"7", true, {2, 5, 7, 0}},
        {".3", true, {2, 5, 9, 3}},
        {"3:", true, {3, 5, 9, 0}},
        {"2:x/1", false, {}},
        {"2:280/1.y", false, {}},
        {"99999:1/1", false, {}},
        {"2:280/ 1 ", true, {2, 280, 1, 0}},
    };
    for (const auto& c : cases) {
        NetAddressRecord a;
        // Missing zone, net and node come from 2, 5 and 9, and a missing point is 0: ".3" gives
        // 2:5/9.3.
        bool ok = StrToAddr(c.text, a, 2, 5, 9);
        EXPECT_EQ(ok, c.ok) << c.text;
        if (c.ok && ok) {
            EXPECT_EQ(a, c.want) << c.text << " -> " << AddrToStr(a);
        }
    }
}

TEST(NetAddress, PartialText) {
    struct Case { const char* text; NetAddressRecord before, after; const char* rewritten; } cases[] = {
        {"5", {2, 280, 1, 0}, {2, 280, 5, 0}, "2:280/5"},
        {"281/5", {2, 280, 1, 0}, {2, 281, 5, 0}, "2:281/5"},
        {"3:4/5.6", {2, 280, 1, 0}, {3, 4, 5, 6}, "3:4/5.6"},
        {".7", {2, 280, 1, 3}, {2, 280, 1, 7}, "2:280/1.7"},
        {"9:", {2, 280, 1, 3}, {9, 0, 1, 0}, "9:0/1"},
        {"", {2, 280, 1, 3}, {2, 280, 1, 3}, "2:280/1.3"},
        {"a1b/c2", {2, 280, 1, 0}, {2, 1, 2, 0}, "2:1/2"},
    };
    for (const auto& c : cases) {
        std::string s = c.text;
        NetAddressRecord a = c.before;
        // The old parts serve as defaults, yet "9:" sets net to 0 and keeps node 1. Non-digits are
        // dropped, so "a1b/c2" reads as 1/2.
        StrToAddrParts(s, a.Zone, a.Net, a.Node, a.Point);
        EXPECT_EQ(a, c.after) << c.text << " -> " << AddrToStr(a);
        EXPECT_EQ(s, c.rewritten) << c.text;
    }
}

}  // namespace
}  // namespace orv
