#include "core/strings.h"

#include <array>
#include <atomic>
#include <charconv>
#include <cstdio>

#include "platform/numericlocale.h"

namespace orv {
namespace {

// The national case rule: lower-case code page 437 letters and their
// upper-case forms (0x83 has none and maps to itself).
constexpr std::array<std::pair<uint8_t, uint8_t>, 9> kNational{{
    {0x81, 0x9A}, {0x82, 0x90}, {0x83, 0x83}, {0x84, 0x8E}, {0x86, 0x8F},
    {0x87, 0x80}, {0x91, 0x92}, {0x94, 0x99}, {0xA4, 0xA5},
}};

constexpr std::array<uint8_t, 256> MakeUpper() {
    std::array<uint8_t, 256> t{};
    for (int i = 0; i < 256; ++i) t[i] = uint8_t(i);
    for (int c = 'a'; c <= 'z'; ++c) t[c] = uint8_t(c - 32);
    for (auto [lo, up] : kNational) t[lo] = up;
    return t;
}
constexpr std::array<uint8_t, 256> MakeLower() {
    std::array<uint8_t, 256> t{};
    for (int i = 0; i < 256; ++i) t[i] = uint8_t(i);
    for (int c = 'A'; c <= 'Z'; ++c) t[c] = uint8_t(c + 32);
    for (auto [lo, up] : kNational) t[up] = lo;
    return t;
}
constexpr std::array<uint8_t, 256> kUpper = MakeUpper();
constexpr std::array<uint8_t, 256> kLower = MakeLower();

constexpr bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Characters that may follow a backquote in an inline code.
constexpr bool IsBackquoteCodeChar(char c) {
    char u = (c >= 'a' && c <= 'z') ? char(c - 32) : c;
    return u == '$' || u == '+' || u == ',' || u == '-' || IsDigit(u) || (u >= 'A' && u <= 'H') ||
           u == 'L' || u == 'S' || u == 'X' || u == 'Y';
}

constexpr char kCtrlK = 0x0B;

// Length of the inline code that starts at s[i], 0 when s[i] is visible.
std::size_t CodeLengthAt(std::string_view s, std::size_t i) {
    const std::size_t n = s.size();
    char c = s[i];
    if (c == '`') {
        std::size_t j = i + 1;
        while (j < n && IsBackquoteCodeChar(s[j])) ++j;
        if (j == i + 1) return 0;
        if (j < n && s[j] == ':') ++j;
        return j - i;
    }
    if (c == kCtrlK) {
        if (i + 1 < n && s[i + 1] == '!') {
            for (std::size_t j = i + 2; j < n && j <= i + 1 + 15; ++j)
                if (s[j] == '|') return j + 1 - i;
        }
        return std::min<std::size_t>(4, n - i);
    }
    if (c == '#' && i + 1 < n && IsDigit(s[i + 1])) {
        // The digits after '#' go with it, except a digit that ends the text.
        std::size_t j = i + 1;
        while (j + 1 < n && IsDigit(s[j])) ++j;
        return j - i;
    }
    return 0;
}

std::string Fill(char ch, int32_t n) {
    if (n <= 0) return {};
    return std::string(std::size_t(n), ch);
}

// 0 until set: the locale's separator is taken on first use.
std::atomic<char> g_thousands{0};

// Start and end (one past) of word n, by the ExtractWord rules. For a
// quoted word, start and end include the quote characters. False when S
// has fewer than n words.
struct WordSpan {
    std::size_t begin, end;       // the word's text (without quotes)
    std::size_t outerBegin, outerEnd;  // with the quotes
};
bool FindWord(std::string_view s, int32_t n, const CharSet& delims, bool quotes, WordSpan& out) {
    if (n < 1) return false;
    std::size_t i = 0;
    const std::size_t len = s.size();
    for (int32_t w = 1;; ++w) {
        while (i < len && delims.Has(s[i])) ++i;
        if (i >= len) return false;
        WordSpan span{};
        span.outerBegin = i;
        if (quotes && s[i] == '"') {
            span.begin = i + 1;
            std::size_t j = span.begin;
            while (j < len && s[j] != '"') ++j;
            span.end = j;
            span.outerEnd = j < len ? j + 1 : j;
        } else {
            std::size_t j = i;
            while (j < len && !delims.Has(s[j])) ++j;
            span.begin = i;
            span.end = j;
            span.outerEnd = j;
        }
        if (w == n) {
            out = span;
            return true;
        }
        i = span.outerEnd;
    }
}

}  // namespace

// ---- Case and characters ----------------------------------------------

char UpCaseChar(char ch) { return char(kUpper[uint8_t(ch)]); }
char LoCaseChar(char ch) { return char(kLower[uint8_t(ch)]); }

std::string UpperStr(std::string_view s) {
    std::string r(s);
    for (char& c : r) c = UpCaseChar(c);
    return r;
}
std::string LowerStr(std::string_view s) {
    std::string r(s);
    for (char& c : r) c = LoCaseChar(c);
    return r;
}
std::string UpperStrAscii(std::string_view s) {
    std::string r(s);
    for (char& c : r)
        if (c >= 'a' && c <= 'z') c = char(c - 32);
    return r;
}
char LoCaseAscii(char ch) { return (ch >= 'A' && ch <= 'Z') ? char(ch + 32) : ch; }

std::string UpFirstChar(std::string_view s) {
    std::string r(s);
    if (!r.empty()) r[0] = UpCaseChar(r[0]);
    return r;
}
char FirstChar(std::string_view s) { return s.empty() ? '\0' : s.front(); }
char LastChar(std::string_view s) { return s.empty() ? '\0' : s.back(); }

CharSet StrToCharSet(std::string_view s) { return CharSet(s); }

void KeepChars(std::string& s, const CharSet& allowed) {
    std::string r;
    r.reserve(s.size());
    for (char c : s)
        if (allowed.Has(c)) r += c;
    s = std::move(r);
}

std::string UnderscoreToSpace(std::string_view s) {
    std::string r(s);
    for (char& c : r)
        if (c == '_') c = ' ';
    return r;
}

bool SameText(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (UpCaseChar(a[i]) != UpCaseChar(b[i])) return false;
    return true;
}

std::size_t PosNoCase(std::string_view needle, std::string_view s) {
    if (needle.empty() || needle.size() > s.size()) return 0;
    for (std::size_t i = 0; i + needle.size() <= s.size(); ++i) {
        std::size_t k = 0;
        while (k < needle.size() && UpCaseChar(s[i + k]) == UpCaseChar(needle[k])) ++k;
        if (k == needle.size()) return i + 1;
    }
    return 0;
}

// ---- Padding, trimming, centring --------------------------------------

std::string LeftJustify(std::string_view s, int32_t w) { return LeftJustifyWith(s, w, ' '); }
std::string RightJustify(std::string_view s, int32_t w) { return RightJustifyWith(s, w, ' '); }

std::string LeftJustifyWith(std::string_view s, int32_t w, char ch) {
    std::string r(s);
    if (int64_t(r.size()) < w) r += Fill(ch, w - int32_t(r.size()));
    return Cap255(std::move(r));
}
std::string RightJustifyWith(std::string_view s, int32_t w, char ch) {
    if (int64_t(s.size()) >= w) return Cap255(s);
    return Cap255(Fill(ch, w - int32_t(s.size())) + std::string(s));
}

std::string PadField(std::string_view s, int32_t w, bool blankFill, int32_t align, bool countCodes) {
    if (w < 0) w = 0;
    int32_t len = countCodes ? VisibleLength(s) : int32_t(s.size());
    char fill = blankFill ? ' ' : '0';
    std::string r;
    if (len > w) {
        r = countCodes ? CopyVisible(s, 1, w) : std::string(s.substr(0, std::size_t(w)));
    } else if (align == 1) {
        r = Fill(fill, w - len) + std::string(s);
    } else {
        r = std::string(s) + Fill(fill, w - len);
    }
    return Cap255(std::move(r));
}

std::string AlignField(std::string_view s, int32_t w, bool numeric, char mode) {
    if (w <= 0) return std::string(s);
    std::string r;
    switch (mode) {
        case '.': r = numeric ? RightJustify(s, w) : LeftJustify(s, w); break;
        case ',': r = RightJustify(s, w); break;
        case '?': r = LeftJustify(s, w); break;
        case '`': r = CenterStr(s, w, true); break;
        default: return std::string(s);
    }
    if (int64_t(r.size()) > w) r.resize(std::size_t(w));
    return r;
}

std::string CenterStr(std::string_view s, int32_t w, bool fill) {
    int32_t len = int32_t(s.size());
    if (len >= w) return Cap255(s);
    int32_t left = (w - len) / 2;
    std::string r = Fill(' ', left) + std::string(s);
    if (fill) r += Fill(' ', w - len - left);
    return Cap255(std::move(r));
}

std::string CenterWith(std::string_view s, int32_t w, char ch) {
    int32_t len = int32_t(s.size());
    if (len >= w) return Cap255(s);
    int32_t left = (w - len) / 2;
    return Cap255(Fill(ch, left) + std::string(s) + Fill(ch, w - len - left));
}

std::string CenterCode(std::string_view s, int32_t w) {
    std::string t = TrimStr(s);
    int32_t vis = VisibleLength(t);
    int32_t col = vis >= w ? 1 : (w - vis) / 2 + 1;
    return Cap255("`X" + std::to_string(col) + ":" + t);
}

std::string TrimLead(std::string_view s) { return TrimLeadChar(s, ' '); }
std::string TrimTrail(std::string_view s) { return TrimTrailChar(s, ' '); }
std::string TrimStr(std::string_view s) { return TrimChar(s, ' '); }

std::string TrimLeadChar(std::string_view s, char ch) {
    std::size_t i = 0;
    while (i < s.size() && s[i] == ch) ++i;
    return std::string(s.substr(i));
}
std::string TrimTrailChar(std::string_view s, char ch) {
    std::size_t n = s.size();
    while (n > 0 && s[n - 1] == ch) --n;
    return std::string(s.substr(0, n));
}
std::string TrimChar(std::string_view s, char ch) { return TrimTrailChar(TrimLeadChar(s, ch), ch); }

std::string DupChar(char ch, int32_t n) { return Fill(ch, std::min<int32_t>(n, kMaxShortString)); }
std::string RepeatChar(char ch, int32_t n) { return DupChar(ch, n); }

void InsertAtPosLong(std::string& s, std::string_view t, int32_t p) {
    if (p < 1) p = 1;
    if (int64_t(s.size()) < p - 1) s.append(std::size_t(p - 1) - s.size(), ' ');
    s.insert(std::size_t(p - 1), t);
}
void InsertAtPos(std::string& s, std::string_view t, int32_t p) {
    InsertAtPosLong(s, t, std::min<int32_t>(p, int32_t(kMaxShortString) + 1));
    if (s.size() > kMaxShortString) s.resize(kMaxShortString);
}

// ---- Words and fields --------------------------------------------------

std::string ExtractWord(std::string_view s, int32_t n, const CharSet& delims, bool quotes,
                        bool keepDelim) {
    WordSpan w;
    if (!FindWord(s, n, delims, quotes, w)) return {};
    std::string r(s.substr(w.begin, w.end - w.begin));
    if (keepDelim && w.outerEnd < s.size() && delims.Has(s[w.outerEnd])) r += s[w.outerEnd];
    return r;
}

int32_t WordCount(std::string_view s, const CharSet& delims, bool quotes) {
    int32_t n = 0;
    WordSpan w;
    while (FindWord(s, n + 1, delims, quotes, w)) ++n;
    return n;
}

void DeleteWordLong(std::string& s, int32_t n, const CharSet& delims, bool quotes) {
    WordSpan w;
    if (!FindWord(s, n, delims, quotes, w)) return;
    std::size_t end = w.outerEnd;
    if (end < s.size() && delims.Has(s[end])) ++end;
    s.erase(w.outerBegin, end - w.outerBegin);
}
void DeleteWord(std::string& s, int32_t n, const CharSet& delims, bool quotes) {
    DeleteWordLong(s, n, delims, quotes);
}

std::string TakeFirstWordLong(std::string& s, const CharSet& delims) {
    std::string w = TrimStr(ExtractWord(s, 1, delims));
    WordSpan second;
    if (!FindWord(s, 2, delims, false, second)) {
        s.clear();
    } else {
        // The rest begins with the next word.
        std::size_t i = 0;
        while (i < s.size() && delims.Has(s[i])) ++i;
        s.erase(0, i);
        DeleteWordLong(s, 1, delims);
    }
    return w;
}
std::string TakeFirstWord(std::string& s, const CharSet& delims) {
    return TakeFirstWordLong(s, delims);
}

std::string WordAtColumn(std::string_view s, int32_t col, int32_t n) {
    if (col < 1) col = 1;
    if (std::size_t(col - 1) >= s.size()) return {};
    return ExtractWord(s.substr(std::size_t(col - 1)), n + 1, WordDelims);
}

std::string CommaField(std::string_view s, int32_t n) {
    if (n < 1) return {};
    std::size_t start = 0;
    for (int32_t f = 1;; ++f) {
        std::size_t comma = s.find(',', start);
        if (f == n) return std::string(s.substr(start, comma == std::string_view::npos ? s.npos : comma - start));
        if (comma == std::string_view::npos) return {};
        start = comma + 1;
    }
}

std::string GetOptionValue(std::string& s, std::string_view key, bool remove) {
    std::size_t pos = PosNoCase(key, s);
    if (pos == 0) return {};
    std::size_t vbeg = pos - 1 + key.size();
    std::size_t vend = s.find(' ', vbeg);
    if (vend == std::string::npos) vend = s.size();
    std::string value = s.substr(vbeg, vend - vbeg);
    if (remove) s.erase(pos - 1, vend - (pos - 1));
    return value;
}

void ReplaceFirst(std::string& s, std::string_view oldText, std::string_view newText) {
    std::size_t pos = PosNoCase(oldText, s);
    if (pos == 0) return;
    s.replace(pos - 1, oldText.size(), newText);
    if (s.size() > kMaxShortString) s.resize(kMaxShortString);
}

std::string FirstNameOf(std::string_view s) {
    std::size_t b = s.find(' ');
    return std::string(b == s.npos ? s : s.substr(0, b));
}
std::string LastNameOf(std::string_view s) {
    std::size_t b = s.find(' ');
    return b == s.npos ? std::string() : std::string(s.substr(b + 1));
}

std::string Initials(std::string_view s) {
    std::string r;
    WordSpan w;
    for (int32_t n = 1; r.size() < 13 && FindWord(s, n, WordDelims, false, w); ++n)
        r += UpCaseChar(s[w.begin]);
    return r;
}

void WrapLastWord(std::string& s, std::string& rest, int32_t w) {
    rest.clear();
    if (w < 1 || int64_t(s.size()) <= w) return;
    std::size_t p = std::size_t(w);
    while (p > 0 && !WrapDelims.Has(s[p - 1])) --p;
    // No break character within the width: cut hard at the width so the
    // line never stays wider than asked.
    if (p == 0) p = std::size_t(w);
    rest = s.substr(p);
    s.resize(p);
}

int32_t LastPosOf(std::string_view s, char ch) {
    std::size_t p = s.rfind(ch);
    return p == s.npos ? 0 : int32_t(p + 1);
}

// ---- Inline codes and colours -----------------------------------------

void StripCodes(std::string& s) { s = WithoutCodes(s); }

std::string WithoutCodes(std::string_view s) {
    std::string r;
    r.reserve(s.size());
    for (std::size_t i = 0; i < s.size();) {
        std::size_t code = CodeLengthAt(s, i);
        if (code > 0) {
            i += code;
        } else {
            r += s[i++];
        }
    }
    return r;
}

int32_t VisibleLength(std::string_view s) { return int32_t(WithoutCodes(s).size()); }

std::string CopyVisible(std::string_view s, int32_t start, int32_t len) {
    if (start < 1) start = 1;
    std::string r;
    if (len <= 0) return r;
    int32_t visible = 0;  // visible characters seen so far
    int32_t taken = 0;
    for (std::size_t i = 0; i < s.size() && taken < len;) {
        std::size_t code = CodeLengthAt(s, i);
        if (code > 0) {
            // Codes after the character before the part belong to it.
            if (visible >= start - 1) r.append(s.substr(i, code));
            i += code;
            continue;
        }
        ++visible;
        if (visible >= start) {
            r += s[i];
            ++taken;
        }
        ++i;
    }
    return r;
}

uint8_t ColorAfterCodes(std::string_view s) {
    uint8_t attr = 3;
    const std::size_t n = s.size();
    for (std::size_t i = 0; i < n; ++i) {
        if (s[i] == kCtrlK && i + 3 < n && s[i + 1] == '[') {
            attr = HexToByte(s.substr(i + 2, 2));
            i += 3;
        } else if (s[i] == '`' && i + 1 < n && (s[i + 1] == 'A' || s[i + 1] == 'F' || s[i + 1] == 'B')) {
            std::size_t j = i + 2;
            uint32_t v = 0;
            while (j < n && IsDigit(s[j]) && j < i + 6) v = v * 10 + uint32_t(s[j++] - '0');
            if (j == i + 2 || j >= n || s[j] != ':') continue;
            uint8_t num = uint8_t(v);
            switch (s[i + 1]) {
                case 'A': attr = num; break;
                case 'F': attr = uint8_t((attr & 0x70) | (num & 0x8F)); break;
                case 'B': attr = uint8_t((attr & 0x0F) | ((num & 0x0F) << 4)); break;
            }
            i = j;
        }
    }
    return attr == 0 ? 3 : attr;
}

uint8_t MakeAttr(uint8_t fg, uint8_t bg) { return uint8_t((bg << 4) | fg); }
void SplitAttr(uint8_t a, uint8_t& bg, uint8_t& fg) {
    bg = uint8_t(a >> 4);
    fg = uint8_t(a & 0x0F);
}
uint8_t FgOfAttr(uint8_t a) { return uint8_t(a & 0x0F); }
uint8_t BgOfAttr(uint8_t a) { return uint8_t(a >> 4); }

uint8_t HexToByte(std::string_view s) {
    auto digit = [](char c) -> uint8_t {
        if (c >= '0' && c <= '9') return uint8_t(c - '0');
        if (c >= 'A' && c <= 'F') return uint8_t(c - 'A' + 10);
        if (c >= 'a' && c <= 'f') return uint8_t(c - 'a' + 10);
        return 0;
    };
    uint8_t hi = s.size() > 0 ? digit(s[0]) : 0;
    uint8_t lo = s.size() > 1 ? digit(s[1]) : 0;
    return uint8_t(hi << 4 | lo);
}

// ---- Numbers and bits --------------------------------------------------

std::string NumToStr(int32_t n) { return std::to_string(n); }
std::string LongToStr(int32_t n) { return std::to_string(n); }

int32_t StrToNum(std::string_view s) {
    // Blanks around the number are ignored (as TrimStr removes them).
    while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
    while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
    if (s.empty()) return 0;
    const char* b = s.data();
    const char* e = s.data() + s.size();
    if (*b == '+') ++b;
    int32_t v = 0;
    auto res = std::from_chars(b, e, v);
    if (res.ec != std::errc() || res.ptr != e) return 0;
    return v;
}
int32_t StrToLong(std::string_view s) { return StrToNum(s); }

std::string LeadingZero(int64_t n, int32_t w) { return RightJustifyWith(std::to_string(n), w, '0'); }

char ThousandsSeparator() {
    char c = g_thousands.load(std::memory_order_relaxed);
    if (c != 0) return c;
    static const char fromLocale = platform::LocaleThousandsSeparator();
    return fromLocale;
}
void SetThousandsSeparator(char ch) { g_thousands.store(ch, std::memory_order_relaxed); }

std::string FormatThousands(int64_t n) {
    std::string digits = std::to_string(n);
    std::string sign;
    if (!digits.empty() && digits[0] == '-') {
        sign = "-";
        digits.erase(0, 1);
    }
    const char sep = ThousandsSeparator();
    std::string r;
    const std::size_t len = digits.size();
    for (std::size_t i = 0; i < len; ++i) {
        if (i > 0 && (len - i) % 3 == 0) r += sep;
        r += digits[i];
    }
    return sign + r;
}

std::string SecondsToMinSec(int64_t s) { return std::to_string(s / 60) + ":" + LeadingZero(s % 60, 2); }

std::string HexByte(uint8_t b) {
    char buf[3];
    std::snprintf(buf, sizeof buf, "%02X", unsigned(b));
    return buf;
}
std::string HexWord(uint16_t w) {
    char buf[5];
    std::snprintf(buf, sizeof buf, "%04X", unsigned(w));
    return buf;
}
std::string HexLong(uint32_t l) {
    char buf[9];
    std::snprintf(buf, sizeof buf, "%08X", unsigned(l));
    return buf;
}

int32_t FixBaudRate(int32_t rate) { return rate == 11520 ? 115200 : rate; }

bool InRange(int64_t n, int64_t a, int64_t b) { return (a <= n && n <= b) || (b <= n && n <= a); }
int32_t MinLong(int32_t a, int32_t b) { return a < b ? a : b; }
int32_t MaxLong(int32_t a, int32_t b) { return a > b ? a : b; }

void SetBit(uint8_t& b, int32_t n) {
    if (n >= 0 && n <= 7) b = uint8_t(b | (1u << n));
}
void ClearBit(uint8_t& b, int32_t n) {
    if (n >= 0 && n <= 7) b = uint8_t(b & ~(1u << n));
}
bool ReadBit(uint8_t b, int32_t n) { return n >= 0 && n <= 7 && ((b >> n) & 1); }

std::string FlagsToStr(uint8_t b) {
    std::string r(8, '-');
    for (int i = 0; i < 8; ++i)
        if ((b >> i) & 1) r[std::size_t(i)] = 'X';
    return r;
}

uint8_t StrToFlags(std::string_view s) {
    uint8_t b = 0;
    for (std::size_t i = 0; i < 8 && i < s.size(); ++i)
        if (s[i] == 'X' || s[i] == 'x') b = uint8_t(b | (1u << i));
    return b;
}

}  // namespace orv
