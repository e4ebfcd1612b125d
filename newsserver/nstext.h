// Small text helpers of the news server: the national case rule, trimming,
// words and numbers as the command handlers need them.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace orv {

inline bool IsWordDelim(char c) { return c == '\t' || c == ' ' || c == ';'; }

// Upper and lower case by the national rule: ASCII letters and nine code
// page 437 letters.
char NsUpCaseChar(char c);
char NsLoCaseChar(char c);
std::string NsUpperStr(std::string_view s);
std::string NsLowerStr(std::string_view s);

// Without leading and trailing blanks (and TABs, which clients send).
std::string NsTrim(std::string_view s);

// Word n (1-based) by the delimiters TAB, blank and ';'; with quotes a word
// that starts with '"' runs to the next '"'.
std::string ExtractWordNs(std::string_view s, int n, bool quotes = false);

// Signed decimal value of a trimmed text; 0 when it is not a number.
int32_t StrToLongNs(std::string_view s);

// Case-insensitive (ASCII) prefix test.
bool StartsWithNoCase(std::string_view s, std::string_view prefix);

// Client text made safe for the log and the screen: bytes below 0x20 and
// 0x7F become '?'.
std::string SafeText(std::string_view s);

// The key of a name: CRC-32 (reflected, standard table) of the upper-cased
// text, start value -1, no final inversion.
uint32_t NsCrcString(std::string_view s);

}  // namespace orv
