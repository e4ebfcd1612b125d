/*
 * Byte-wise text helpers that rest on lookup tables built at first use. Case changes go through
 * the up and lo tables, and the CRC key folds each byte through the same up table, so two names
 * that differ only by that case rule get the same key. The prefix test does not use the tables and
 * folds ASCII letters alone. Text results are new strings, so the viewed text need not outlive the
 * call.
 */
#include "newsserver/nstext.h"

#include <array>

namespace orv {

namespace {
// Both tables start as the identity, so a byte without a case partner maps to itself.
struct CaseTables {
    std::array<unsigned char, 256> up{}, lo{};
    CaseTables() {
        for (int i = 0; i < 256; ++i) up[i] = lo[i] = static_cast<unsigned char>(i);
        for (int c = 'a'; c <= 'z'; ++c) { up[c] = static_cast<unsigned char>(c - 32); lo[c - 32] = static_cast<unsigned char>(c); }
        const unsigned char pairs[][2] = {{0x81, 0x9A}, {0x82, 0x90}, {0x83, 0x83}, {0x84, 0x8E}, {0x86, 0x8F},
                                          {0x87, 0x80}, {0x91, 0x92}, {0x94, 0x99}, {0xA4, 0xA5}};
        // Each pair is lower, then upper: 0x81 goes up to 0x9A, and 0x9A comes down to 0x81.
        for (auto& p : pairs) { up[p[0]] = p[1]; if (p[0] != p[1]) lo[p[1]] = p[0]; }
    }
};
// A local static is initialised once even when several threads call at the same time, so nobody
// has to set the tables up first.
const CaseTables& Tables() { static const CaseTables t; return t; }

std::array<uint32_t, 256> MakeCrcTable() {
    std::array<uint32_t, 256> t{};
    for (uint32_t i = 0; i < 256; ++i) {
        uint32_t c = i;
        // Low bit first: the polynomial is applied when the bit shifted out was 1. Entry 128
        // shifts down to 1 in seven steps and becomes 0xEDB88320 in the eighth.
        for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        t[i] = c;
    }
    return t;
}
}  // namespace

// The cast to unsigned char matters: where char is signed, a byte from 0x80 up would index before
// the table.
char NsUpCaseChar(char c) { return static_cast<char>(Tables().up[static_cast<unsigned char>(c)]); }
char NsLoCaseChar(char c) { return static_cast<char>(Tables().lo[static_cast<unsigned char>(c)]); }

std::string NsUpperStr(std::string_view s) {
    std::string r(s);
    for (auto& c : r) c = NsUpCaseChar(c);
    return r;
}
std::string NsLowerStr(std::string_view s) {
    std::string r(s);
    for (auto& c : r) c = NsLoCaseChar(c);
    return r;
}

std::string NsTrim(std::string_view s) {
    std::size_t b = 0, e = s.size();
    while (b < e && (s[b] == ' ' || s[b] == '\t')) ++b;
    while (e > b && (s[e - 1] == ' ' || s[e - 1] == '\t')) --e;
    return std::string(s.substr(b, e - b));
}

// A run of delimiters counts as one, so word 2 of "a;; b" is "b". The result is empty when there
// are fewer than n words or n is below 1.
std::string ExtractWordNs(std::string_view s, int n, bool quotes) {
    std::size_t i = 0;
    for (int k = 1;; ++k) {
        while (i < s.size() && IsWordDelim(s[i])) ++i;
        if (i >= s.size()) return std::string();
        std::size_t start = i, end;
        if (quotes && s[i] == '"') {
            start = ++i;
            while (i < s.size() && s[i] != '"') ++i;
            end = i;
            // Steps over the closing quote so that it does not start the next word; without a
            // closing quote the word takes the rest of the text.
            if (i < s.size()) ++i;
        } else {
            while (i < s.size() && !IsWordDelim(s[i])) ++i;
            end = i;
        }
        if (k == n) return std::string(s.substr(start, end - start));
    }
}

int32_t StrToLongNs(std::string_view s) {
    std::string t = NsTrim(s);
    if (t.empty()) return 0;
    std::size_t i = 0;
    bool neg = false;
    if (t[0] == '-' || t[0] == '+') { neg = t[0] == '-'; i = 1; }
    if (i >= t.size()) return 0;
    int64_t v = 0;
    for (; i < t.size(); ++i) {
        if (t[i] < '0' || t[i] > '9') return 0;
        v = v * 10 + (t[i] - '0');
        // Checked after each digit, so v cannot overflow however long the text is. 2147483648 must
        // pass here because it is valid with a minus sign; the range test after the loop turns it
        // into 0 without one.
        if (v > 2147483648LL) return 0;
    }
    if (neg) v = -v;
    if (v > 2147483647LL || v < -2147483648LL) return 0;
    return static_cast<int32_t>(v);
}

bool StartsWithNoCase(std::string_view s, std::string_view p) {
    if (s.size() < p.size()) return false;
    for (std::size_t i = 0; i < p.size(); ++i) {
        char a = s[i], b = p[i];
        if (a >= 'a' && a <= 'z') a = static_cast<char>(a - 32);
        if (b >= 'a' && b <= 'z') b = static_cast<char>(b - 32);
        if (a != b) return false;
    }
    return true;
}

std::string SafeText(std::string_view s) {
    std::string r(s);
    for (auto& c : r) {
        // As a signed char, bytes from 0x80 up would be negative, count as below 0x20 and be lost.
        unsigned char u = static_cast<unsigned char>(c);
        if (u < 0x20 || u == 0x7F) c = '?';
    }
    return r;
}

uint32_t NsCrcString(std::string_view s) {
    static const std::array<uint32_t, 256> kTable = MakeCrcTable();
    uint32_t crc = 0xFFFFFFFFu;
    for (char ch : s) {
        unsigned char o = static_cast<unsigned char>(NsUpCaseChar(ch));
        crc = (crc >> 8) ^ kTable[(crc ^ o) & 0xFF];
    }
    return crc;
}

}  // namespace orv
