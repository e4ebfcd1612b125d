// Short strings of the board: at most 255 characters.
//
// The board's texts are length-prefixed strings of up to 255 characters; a
// result that would be longer is cut at 255. Routines that build such a text
// end with Cap255 (or append with AppendCapped) so the cut cannot be
// forgotten. Unbounded "long" strings are plain std::string.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace orv {

inline constexpr std::size_t kMaxShortString = 255;

// `s` cut to its first 255 characters.
inline std::string Cap255(std::string s) {
    if (s.size() > kMaxShortString) s.resize(kMaxShortString);
    return s;
}
inline std::string Cap255(std::string_view s) {
    return std::string(s.substr(0, kMaxShortString));
}
inline std::string Cap255(const char* s) { return Cap255(std::string_view(s)); }

// Appends `tail` to `s`, keeping `s` at 255 characters at most.
inline void AppendCapped(std::string& s, std::string_view tail) {
    if (s.size() >= kMaxShortString) {
        if (s.size() > kMaxShortString) s.resize(kMaxShortString);
        return;
    }
    s.append(tail.substr(0, kMaxShortString - s.size()));
}

}  // namespace orv
