#include "session/userflags.h"

#include <string>

#include "core/syslog.h"

namespace orv {

namespace {

// The set (0..3) of a flag letter, or -1.
int SetOf(char c) {
    if (c >= 'a' && c <= 'd') return c - 'a';
    if (c >= 'A' && c <= 'D') return c - 'A';
    return -1;
}

// The bit (0..7) of a flag digit, or -1: a digit outside 1..8 would name a
// bit outside the flag byte.
int BitOf(char c) { return (c >= '1' && c <= '8') ? c - '1' : -1; }

// Calls fn(set, bit) for each letter A-D of the text and the character after it.
template <typename Fn>
void ScanFlags(std::string_view text, Fn fn) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        const int set = SetOf(text[i]);
        if (set < 0) continue;
        const int bit = i + 1 < text.size() ? BitOf(text[i + 1]) : -1;
        if (bit >= 0) fn(set, bit);
    }
}

// Calls fn(set, bit, pair) for each pair of the text taken from its start.
template <typename Fn>
void ScanPairs(std::string_view text, Fn fn) {
    for (std::size_t i = 0; i < text.size(); i += 2) {
        const int set = SetOf(text[i]);
        if (set < 0) continue;
        const int bit = i + 1 < text.size() ? BitOf(text[i + 1]) : -1;
        if (bit >= 0) fn(set, bit, text.substr(i, 2));
    }
}

}  // namespace

bool TestUserFlags(std::string_view flagText, const UserFlagSets& flags) {
    bool all = true;
    for (std::size_t i = 0; i < flagText.size(); ++i) {
        const int set = SetOf(flagText[i]);
        if (set < 0) continue;
        const int bit = i + 1 < flagText.size() ? BitOf(flagText[i + 1]) : -1;
        if (bit >= 0 && !((flags[set] >> bit) & 1)) all = false;
    }
    return all;
}

void SetUserFlags(std::string_view flagText, UserFlagSets& flags) {
    ScanPairs(flagText, [&](int set, int bit, std::string_view pair) {
        flags[set] = uint8_t(flags[set] | (1u << bit));
        LogMsg('>', "Flag " + std::string(pair) + " set ON");
    });
}

void ClearUserFlags(std::string_view flagText, UserFlagSets& flags) {
    ScanPairs(flagText, [&](int set, int bit, std::string_view pair) {
        flags[set] = uint8_t(flags[set] & ~(1u << bit));
        LogMsg('>', "Flag " + std::string(pair) + " set OFF");
    });
}

void ToggleUserFlags(std::string_view flagText, UserFlagSets& flags) {
    ScanFlags(flagText, [&](int set, int bit) { flags[set] = uint8_t(flags[set] ^ (1u << bit)); });
}

void ChangeUserFlags(std::string_view marks, UserFlagSets& flags) {
    for (int n = 0; !marks.empty() && n < 201; ++n) {
        const std::string_view mark = marks.substr(0, 3);
        marks.remove_prefix(marks.size() < 4 ? marks.size() : 4);
        if (mark.size() < 3) continue;
        const std::string_view pair = mark.substr(0, 2);
        switch (mark[2]) {
            case '+': SetUserFlags(pair, flags); break;
            case '-': ClearUserFlags(pair, flags); break;
            case '*': ToggleUserFlags(pair, flags); break;
            default: break;
        }
    }
}

}  // namespace orv
