// String and number helpers of the whole system.
//
// Texts are code page 437 bytes held in std::string. Operations that can
// make a text longer (padding, centring, insertion, replacement, repetition)
// cut their result at 255 characters (core/cappedstring.h); the "...Long"
// twins work on unbounded strings. Operations that only map or remove
// characters keep the length of their input. Positions, word numbers and
// field numbers are 1-based, as the board's texts count them.
//
// Upper and lower case follow one national rule for every comparison: the
// ASCII letters plus nine code page 437 letters (UpCaseChar / LoCaseChar).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "core/cappedstring.h"

namespace orv {

// A set of byte values.
class CharSet {
public:
    constexpr CharSet() = default;
    constexpr explicit CharSet(std::string_view chars) {
        for (char c : chars) Add(c);
    }
    constexpr void Add(char c) {
        auto u = uint8_t(c);
        bits_[u >> 6] |= uint64_t(1) << (u & 63);
    }
    constexpr void Remove(char c) {
        auto u = uint8_t(c);
        bits_[u >> 6] &= ~(uint64_t(1) << (u & 63));
    }
    constexpr bool Has(char c) const {
        auto u = uint8_t(c);
        return (bits_[u >> 6] >> (u & 63)) & 1;
    }
    constexpr bool operator==(const CharSet&) const = default;
    // The characters of either set.
    constexpr CharSet operator|(const CharSet& o) const {
        CharSet r;
        for (int i = 0; i < 4; ++i) r.bits_[i] = bits_[i] | o.bits_[i];
        return r;
    }

private:
    uint64_t bits_[4]{};
};

// Word delimiters of command lines, option strings and date texts.
inline constexpr CharSet WordDelims{std::string_view("\t ;")};
// Characters after which a long line may be broken.
inline constexpr CharSet WrapDelims{std::string_view("\0\n !)*,.?]_", 11)};

// ---- Case and characters ----------------------------------------------
char UpCaseChar(char ch);              // ASCII + the nine national letters
char LoCaseChar(char ch);              // reverse of UpCaseChar
std::string UpperStr(std::string_view s);
std::string LowerStr(std::string_view s);
std::string UpperStrAscii(std::string_view s);
char LoCaseAscii(char ch);
std::string UpFirstChar(std::string_view s);
char FirstChar(std::string_view s);    // '\0' for an empty string
char LastChar(std::string_view s);     // '\0' for an empty string
CharSet StrToCharSet(std::string_view s);
void KeepChars(std::string& s, const CharSet& allowed);
std::string UnderscoreToSpace(std::string_view s);
// Case-insensitive equality by the national rule.
bool SameText(std::string_view a, std::string_view b);
// 1-based position of the first case-insensitive occurrence of `needle` in
// `s` (national rule), 0 when absent; an empty needle gives 0.
std::size_t PosNoCase(std::string_view needle, std::string_view s);

// ---- Padding, trimming, centring --------------------------------------
std::string LeftJustify(std::string_view s, int32_t w);
std::string RightJustify(std::string_view s, int32_t w);
std::string LeftJustifyWith(std::string_view s, int32_t w, char ch);
std::string RightJustifyWith(std::string_view s, int32_t w, char ch);
// align 1: pad on the left; 0: pad on the right. blankFill: blanks, else '0'.
std::string PadField(std::string_view s, int32_t w, bool blankFill, int32_t align, bool countCodes);
std::string AlignField(std::string_view s, int32_t w, bool numeric, char mode);
std::string CenterStr(std::string_view s, int32_t w, bool fill);
std::string CenterWith(std::string_view s, int32_t w, char ch);
std::string CenterCode(std::string_view s, int32_t w);
std::string TrimLead(std::string_view s);
std::string TrimTrail(std::string_view s);
std::string TrimStr(std::string_view s);
std::string TrimLeadChar(std::string_view s, char ch);
std::string TrimTrailChar(std::string_view s, char ch);
std::string TrimChar(std::string_view s, char ch);
std::string DupChar(char ch, int32_t n);
std::string RepeatChar(char ch, int32_t n);
// Inserts t at 1-based position p, padding s with blanks up to p first.
void InsertAtPos(std::string& s, std::string_view t, int32_t p);
void InsertAtPosLong(std::string& s, std::string_view t, int32_t p);

// ---- Words and fields --------------------------------------------------
std::string ExtractWord(std::string_view s, int32_t n, const CharSet& delims, bool quotes = false,
                        bool keepDelim = false);
int32_t WordCount(std::string_view s, const CharSet& delims, bool quotes = false);
void DeleteWord(std::string& s, int32_t n, const CharSet& delims, bool quotes = false);
void DeleteWordLong(std::string& s, int32_t n, const CharSet& delims, bool quotes = false);
std::string TakeFirstWord(std::string& s, const CharSet& delims);
std::string TakeFirstWordLong(std::string& s, const CharSet& delims);
std::string WordAtColumn(std::string_view s, int32_t col, int32_t n);
std::string CommaField(std::string_view s, int32_t n);
std::string GetOptionValue(std::string& s, std::string_view key, bool remove);
void ReplaceFirst(std::string& s, std::string_view oldText, std::string_view newText);
std::string FirstNameOf(std::string_view s);
std::string LastNameOf(std::string_view s);
std::string Initials(std::string_view s);
void WrapLastWord(std::string& s, std::string& rest, int32_t w);
int32_t LastPosOf(std::string_view s, char ch);

// ---- Inline codes and colours -----------------------------------------
void StripCodes(std::string& s);
std::string WithoutCodes(std::string_view s);   // StripCodes on a copy
int32_t VisibleLength(std::string_view s);
std::string CopyVisible(std::string_view s, int32_t start, int32_t len);
uint8_t ColorAfterCodes(std::string_view s);
uint8_t MakeAttr(uint8_t fg, uint8_t bg);
void SplitAttr(uint8_t a, uint8_t& bg, uint8_t& fg);
uint8_t FgOfAttr(uint8_t a);
uint8_t BgOfAttr(uint8_t a);
uint8_t HexToByte(std::string_view s);

// ---- Numbers and bits --------------------------------------------------
std::string NumToStr(int32_t n);
std::string LongToStr(int32_t n);
int32_t StrToNum(std::string_view s);
int32_t StrToLong(std::string_view s);
std::string LeadingZero(int64_t n, int32_t w);
std::string FormatThousands(int64_t n);
// The thousands separator: the one set, else that of the locale's numeric
// settings (the country information), ',' when the locale has none.
char ThousandsSeparator();
// Sets the separator (0: the locale's again).
void SetThousandsSeparator(char ch);
std::string SecondsToMinSec(int64_t s);
std::string HexByte(uint8_t b);
std::string HexWord(uint16_t w);
std::string HexLong(uint32_t l);
int32_t FixBaudRate(int32_t rate);
bool InRange(int64_t n, int64_t a, int64_t b);
int32_t MinLong(int32_t a, int32_t b);
int32_t MaxLong(int32_t a, int32_t b);
void SetBit(uint8_t& b, int32_t n);
void ClearBit(uint8_t& b, int32_t n);
bool ReadBit(uint8_t b, int32_t n);
std::string FlagsToStr(uint8_t b);
uint8_t StrToFlags(std::string_view s);

}  // namespace orv
