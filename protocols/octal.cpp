/*
 * Converts between integers and the octal text of file headers.
 */
#include "protocols/octal.h"

namespace orv {

std::string OctalStr(int64_t value) {
    std::string out(12, '0');
    // Unsigned, so the shifts bring in zeros. A value of -1 gives twelve 7s.
    uint64_t v = static_cast<uint64_t>(value);
    for (int i = 11; i >= 0; --i) {
        out[static_cast<size_t>(i)] = static_cast<char>('0' + (v & 7));
        v >>= 3;
    }
    return out;
}

OctalResult OctalToLong(std::string_view s, int64_t& value) {
    // Stays 0 for kEmpty and kBad, since the result is stored only after the last digit has
    // passed.
    value = 0;
    size_t i = 0;
    while (i < s.size() && s[i] == ' ') ++i;
    size_t end = i;
    while (end < s.size() && s[end] != ' ') ++end;
    std::string_view word = s.substr(i, end - i);
    if (word.empty()) return OctalResult::kEmpty;
    // A word of zeros leaves no digits, so the loop below is skipped and the result is kOk with 0.
    size_t k = 0;
    while (k < word.size() && word[k] == '0') ++k;
    std::string_view digits = word.substr(k);
    // Twelve digits are 36 bits, so v cannot overflow.
    if (digits.size() > 12) return OctalResult::kBad;
    int64_t v = 0;
    for (char c : digits) {
        if (c < '0' || c > '7') return OctalResult::kBad;
        v = v * 8 + (c - '0');
    }
    value = v;
    return OctalResult::kOk;
}

}  // namespace orv
