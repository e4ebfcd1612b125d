// Octal numbers of the Ymodem and Zmodem file headers (the date field).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace orv {

// Exactly 12 octal digits with leading zeros (the low 36 bits of value).
std::string OctalStr(int64_t value);

enum class OctalResult {
    kOk,      // value holds the number
    kEmpty,   // nothing but blanks (and zeros give kOk with 0)
    kBad,     // a character other than '0'-'7', or more than 12 digits
};

// Reads the first word of s (leading blanks skipped, the word ends at a blank)
// as an octal number. Leading zeros do not count towards the 12 digits, so
// every value our own OctalStr writes reads back.
OctalResult OctalToLong(std::string_view s, int64_t& value);

}  // namespace orv
