/*
 * Turns posted header values and texts into the board's code page and undoes the transfer encoding
 * of bodies. Header values go through DecodeEncodedWords, which turns each encoded word into code
 * points and then UTF-8, and on to PostTextToIbmPc, which validates the whole text before
 * converting it. Bodies take another path: BodyTransferDecoder receives lines in order, carries
 * unfinished lines and base64 groups from one AddLine to the next, and needs Finish to release the
 * last of them. Both paths share the hex and base64 digit helpers.
 */
#include "newsserver/postcharset.h"

#include <vector>

#include "newsserver/nstext.h"
#include "platform/terminal_cp437.h"

namespace orv {

namespace {

char AsciiUpper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c; }

// Folds ASCII letters only; any byte above 0x7F must match exactly.
bool EqualsNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (AsciiUpper(a[i]) != AsciiUpper(b[i])) return false;
    return true;
}

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// Decodes one UTF-8 sequence at `i`; false for a malformed one.
bool NextCodePoint(std::string_view s, std::size_t& i, char32_t& cp) {
    auto b = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
    unsigned char c = b(i);
    if (c < 0x80) {
        cp = c;
        ++i;
        return true;
    }
    int len;
    char32_t min;
    // 0xC0 and 0xC1 could only start overlong forms, and bytes above 0xF4 would exceed U+10FFFF,
    // so neither is a lead byte here. min is the smallest code point that needs the length. E2 82
    // AC starts with 2, grows to 0x82 and ends as 0x20AC.
    if (c >= 0xC2 && c <= 0xDF) { len = 2; cp = c & 0x1F; min = 0x80; }
    else if (c >= 0xE0 && c <= 0xEF) { len = 3; cp = c & 0x0F; min = 0x800; }
    else if (c >= 0xF0 && c <= 0xF4) { len = 4; cp = c & 0x07; min = 0x10000; }
    else return false;
    // Has to come before the loop, which reads the following bytes without a bounds check.
    if (i + static_cast<std::size_t>(len) > s.size()) return false;
    for (int k = 1; k < len; ++k) {
        unsigned char d = b(i + static_cast<std::size_t>(k));
        if ((d & 0xC0) != 0x80) return false;
        cp = (cp << 6) | (d & 0x3F);
    }
    // Refuses what the lead byte alone cannot: E0 80 80 has the right shape but yields 0, below
    // its minimum of 0x800.
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
    // The position moves only on success; after a failure it still points at the bad sequence,
    // while cp may hold a partial value.
    i += static_cast<std::size_t>(len);
    return true;
}

std::string Latin1ToUtf8(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    // A LATIN-1 byte is its own code point. The unsigned loop variable keeps bytes from 0x80 up
    // from being sign-extended.
    for (unsigned char c : s) platform::AppendUtf8(out, c);
    return out;
}

// ISO-8859-15 differs from LATIN-1 in these eight positions; other bytes are their own code point.
char32_t Iso885915(unsigned char c) {
    switch (c) {
        case 0xA4: return 0x20AC;
        case 0xA6: return 0x0160;
        case 0xA8: return 0x0161;
        case 0xB4: return 0x017D;
        case 0xB8: return 0x017E;
        case 0xBC: return 0x0152;
        case 0xBD: return 0x0153;
        case 0xBE: return 0x0178;
        default: return c;
    }
}

int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    c = AsciiUpper(c);
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

bool DecodeQ(std::string_view text, std::string& out) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        // In the Q form of encoded words an underscore stands for a blank; the quoted-printable
        // body code in AddLine leaves it alone.
        if (c == '_') {
            out.push_back(' ');
        } else if (c == '=') {
            // A cut or non-hex escape fails the whole word, which then stays as written. AddLine
            // is more lenient and keeps the stray '='.
            if (i + 2 >= text.size()) return false;
            int hi = HexValue(text[i + 1]), lo = HexValue(text[i + 2]);
            if (hi < 0 || lo < 0) return false;
            out.push_back(static_cast<char>(hi * 16 + lo));
            i += 2;
        } else {
            out.push_back(c);
        }
    }
    return true;
}

int Base64Value(char c) {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
}

// Base64 of one encoded word or one body line; padding may be missing.
bool DecodeB64(std::string_view text, std::string& out) {
    uint32_t acc = 0;
    int bits = 0;
    std::size_t i = 0;
    for (; i < text.size() && text[i] != '='; ++i) {
        int v = Base64Value(text[i]);
        if (v < 0) return false;
        acc = (acc << 6) | static_cast<uint32_t>(v);
        bits += 6;
        // A byte is emitted as soon as 8 bits are there. "QQ==" gives 16 and 16, so acc is 1040
        // with 12 bits; shifted right by 4 that is 65, 'A', and the 4 bits left over are dropped.
        // Old bits running off the top of acc do no harm, as only the newest are read.
        if (bits >= 8) {
            bits -= 8;
            out.push_back(static_cast<char>((acc >> bits) & 0xFF));
        }
    }
    // After the first '=' nothing but more padding may follow.
    for (; i < text.size(); ++i)
        if (text[i] != '=') return false;
    return true;
}

// The decoded text (UTF-8) of the encoded word at `p` ("=?"); `end` is the
// position after its "?=". False for a broken word or another charset.
bool ParseEncodedWord(std::string_view s, std::size_t p, std::size_t& end, std::string& utf8) {
    std::size_t j = p + 2;
    // The name ends at '?', and a blank, an empty name or more than 64 characters make it no
    // encoded word, so a stray "=?" in ordinary text is given up early.
    std::size_t cs = j;
    while (j < s.size() && s[j] != '?' && !IsBlank(s[j]) && j - cs < 64) ++j;
    if (j >= s.size() || s[j] != '?' || j == cs) return false;
    std::string_view charset = s.substr(cs, j - cs);
    // A language tag after '*' is dropped: "UTF-8*en" is compared as "UTF-8".
    if (auto star = charset.find('*'); star != std::string_view::npos) charset = charset.substr(0, star);
    ++j;
    if (j + 1 >= s.size() || s[j + 1] != '?') return false;
    char enc = AsciiUpper(s[j]);
    if (enc != 'Q' && enc != 'B') return false;
    j += 2;
    std::size_t ts = j;
    while (j < s.size() && s[j] != '?' && !IsBlank(s[j])) ++j;
    if (j + 1 >= s.size() || s[j] != '?' || s[j + 1] != '=') return false;
    std::string_view text = s.substr(ts, j - ts);
    // Set before the text is decoded, so it means nothing to the caller when the result is false.
    end = j + 2;

    std::string bytes;
    if (!(enc == 'Q' ? DecodeQ(text, bytes) : DecodeB64(text, bytes))) return false;
    std::u32string cps;
    if (EqualsNoCase(charset, "UTF-8")) {
        std::size_t i = 0;
        char32_t cp;
        while (i < bytes.size()) {
            if (!NextCodePoint(bytes, i, cp)) return false;
            cps.push_back(cp);
        }
    } else if (EqualsNoCase(charset, "ISO-8859-1")) {
        for (unsigned char c : bytes) cps.push_back(c);
    } else if (EqualsNoCase(charset, "ISO-8859-15")) {
        for (unsigned char c : bytes) cps.push_back(Iso885915(c));
    } else if (EqualsNoCase(charset, "US-ASCII")) {
        for (unsigned char c : bytes) {
            if (c > 0x7F) return false;
            cps.push_back(c);
        }
    } else {
        return false;
    }
    utf8.clear();
    // Done after decoding, so an escape such as =0A cannot bring a line break into a header value.
    for (char32_t cp : cps) platform::AppendUtf8(utf8, (cp < 0x20 || cp == 0x7F) ? U' ' : cp);
    return true;
}

}  // namespace

std::string ContentTypeCharset(std::string_view ct) {
    // Everything before the first ';' is the media type and is skipped; each round of the loop
    // then reads one parameter.
    std::size_t i = ct.find(';');
    while (i != std::string_view::npos && i < ct.size()) {
        ++i;
        while (i < ct.size() && IsBlank(ct[i])) ++i;
        std::size_t ns = i;
        while (i < ct.size() && ct[i] != '=' && ct[i] != ';') ++i;
        std::string_view name = ct.substr(ns, i - ns);
        while (!name.empty() && IsBlank(name.back())) name.remove_suffix(1);
        std::string value;
        if (i < ct.size() && ct[i] == '=') {
            ++i;
            while (i < ct.size() && IsBlank(ct[i])) ++i;
            if (i < ct.size() && ct[i] == '"') {
                // Inside quotes a ';' belongs to the value, and a backslash makes the next
                // character literal.
                for (++i; i < ct.size() && ct[i] != '"'; ++i) {
                    if (ct[i] == '\\' && i + 1 < ct.size()) ++i;
                    value.push_back(ct[i]);
                }
                if (i < ct.size()) ++i;
            } else {
                while (i < ct.size() && ct[i] != ';' && !IsBlank(ct[i])) value.push_back(ct[i++]);
            }
        }
        // The first charset parameter decides, even when its value is empty.
        if (EqualsNoCase(name, "charset")) return value;
        i = ct.find(';', i);
    }
    return std::string();
}

bool IsUtf8CharsetName(std::string_view charset) {
    return EqualsNoCase(charset, "UTF-8") || EqualsNoCase(charset, "UTF8");
}

bool IsValidUtf8(std::string_view text) {
    std::size_t i = 0;
    char32_t cp;
    while (i < text.size())
        if (!NextCodePoint(text, i, cp)) return false;
    return true;
}

std::string PostTextToIbmPc(const CharMapSet& maps, std::string_view text, bool utf8, bool noCut) {
    // All or nothing: one malformed sequence makes the whole text LATIN-1, so the loop below never
    // stops halfway through.
    if (!utf8 || !IsValidUtf8(text)) {
        std::string s(text);
        maps.MapToIbmPc("LATIN-1", s, noCut);
        return s;
    }
    // run gathers neighbouring code points up to U+00FF as LATIN-1 bytes. It must be flushed
    // before any other character is appended, or the output would be out of order.
    std::string out, run;
    auto flush = [&] {
        if (run.empty()) return;
        // Mapped without a cut, because the 255 limit applies to the whole result and not to each
        // run.
        maps.MapToIbmPc("LATIN-1", run, true);
        out += run;
        run.clear();
    };
    std::size_t i = 0;
    char32_t cp;
    while (i < text.size() && NextCodePoint(text, i, cp)) {
        if (cp <= 0xFF) {
            run.push_back(static_cast<char>(cp));
            continue;
        }
        flush();
        // Only the upper half: the code page's glyphs in the control range
        // (arrows among them) are control bytes in a message text.
        uint8_t b = platform::UnicodeToCp437(cp, '?');
        out.push_back(static_cast<char>(b >= 0x80 ? b : '?'));
    }
    flush();
    // Cut only after conversion, when no multi-byte sequence can be split.
    if (!noCut && out.size() > 255) out.resize(255);
    return out;
}

std::string DecodeEncodedWords(std::string_view value, bool utf8Post, bool& decoded) {
    decoded = false;
    // The value is split into decoded words and the raw text between them, so that the blanks
    // between two words can be judged once both neighbours are known.
    struct Piece {
        bool word;
        std::string_view raw;
        std::string text;
    };
    std::vector<Piece> pieces;
    std::size_t plainStart = 0, at = 0;
    while ((at = value.find("=?", at)) != std::string_view::npos) {
        std::size_t end = 0;
        std::string text;
        if (!ParseEncodedWord(value, at, end, text)) {
            // plainStart stays where it is, so the broken word becomes part of the surrounding raw
            // text.
            at += 2;
            continue;
        }
        if (at > plainStart) pieces.push_back({false, value.substr(plainStart, at - plainStart), {}});
        pieces.push_back({true, {}, std::move(text)});
        decoded = true;
        // The search goes on behind the word in the original value; a "=?" that appears in decoded
        // text is therefore not parsed again.
        plainStart = at = end;
    }
    // Without a decoded word the bytes come back unconverted, so the caller needs the flag to know
    // how to read them.
    if (!decoded) return std::string(value);
    if (plainStart < value.size()) pieces.push_back({false, value.substr(plainStart), {}});
    std::string out;
    for (std::size_t k = 0; k < pieces.size(); ++k) {
        const Piece& p = pieces[k];
        if (p.word) {
            out += p.text;
            continue;
        }
        // Blanks between two encoded words are not part of the text.
        bool blanksOnly = true;
        for (char c : p.raw)
            if (!IsBlank(c)) blanksOnly = false;
        // Blanks at either end of the value, or next to plain text or a broken word, are kept.
        if (blanksOnly && k > 0 && k + 1 < pieces.size() && pieces[k - 1].word && pieces[k + 1].word) continue;
        out += (utf8Post && IsValidUtf8(p.raw)) ? std::string(p.raw) : Latin1ToUtf8(p.raw);
    }
    return out;
}

std::string PostHeaderToIbmPc(const CharMapSet& maps, std::string_view value, bool utf8Post) {
    bool decoded = false;
    std::string text = DecodeEncodedWords(value, utf8Post, decoded);
    // One decoded word makes the whole text UTF-8, whatever charset the post declared.
    return PostTextToIbmPc(maps, text, decoded || utf8Post);
}

BodyTransferDecoder::BodyTransferDecoder(std::string_view te) {
    std::string v = NsTrim(te);
    // Drops a parameter or comment, so "base64; x" is still base64. An unknown or empty encoding
    // leaves kind_ at Plain.
    if (auto cut = v.find_first_of(" \t;("); cut != std::string::npos) v.resize(cut);
    if (EqualsNoCase(v, "quoted-printable")) kind_ = Kind::QuotedPrintable;
    else if (EqualsNoCase(v, "base64")) kind_ = Kind::Base64;
}

// Splits decoded bytes into lines at '\n', independent of how the body was split; bytes after the
// last '\n' wait in open_ for the next call.
void BodyTransferDecoder::AddBytes(std::string_view bytes, std::vector<std::string>& out) {
    for (char c : bytes) {
        if (c == '\n') {
            if (!open_.empty() && open_.back() == '\r') open_.pop_back();
            out.push_back(std::move(open_));
            // A moved-from string has no specified content, so it is cleared before it is reused.
            open_.clear();
            hasOpen_ = false;
            continue;
        }
        open_.push_back(c);
        hasOpen_ = true;
        // Bounds memory for a body without line ends: the piece is passed on once it reaches the
        // limit.
        if (open_.size() >= kMaxDecodedLine) {
            out.push_back(std::move(open_));
            open_.clear();
            hasOpen_ = false;
        }
    }
}

void BodyTransferDecoder::AddLine(std::string_view line, std::vector<std::string>& out) {
    switch (kind_) {
        case Kind::Plain:
            out.emplace_back(line);
            return;
        case Kind::QuotedPrintable: {
            while (!line.empty() && IsBlank(line.back())) line.remove_suffix(1);
            // Trailing blanks had to go first, since padding added in transit would hide the '='
            // of a soft line break.
            bool soft = !line.empty() && line.back() == '=';
            if (soft) line.remove_suffix(1);
            std::string bytes;
            for (std::size_t i = 0; i < line.size(); ++i) {
                int hi = -1, lo = -1;
                // "caf=E9" yields "caf" and the byte 0xE9; an '=' with fewer than two characters
                // after it is copied.
                if (line[i] == '=' && i + 2 < line.size()) {
                    hi = HexValue(line[i + 1]);
                    lo = HexValue(line[i + 2]);
                }
                if (hi >= 0 && lo >= 0) {
                    bytes.push_back(static_cast<char>(hi * 16 + lo));
                    i += 2;
                } else {
                    bytes.push_back(line[i]);  // a stray '=' stays as written
                }
            }
            // A hard line end goes through AddBytes as '\n', like a decoded =0A. After a soft
            // break there is none, so the next line continues the same text line.
            if (!soft) bytes.push_back('\n');
            AddBytes(bytes, out);
            return;
        }
        // Line ends of a base64 body carry no meaning: a group may span two lines, and text lines
        // come only from '\n' in the decoded bytes.
        case Kind::Base64: {
            std::string bytes;
            for (char c : line) {
                if (c == '=') {
                    // Padding ends a group: decode what it holds.
                    if (!quad_.empty()) DecodeB64(quad_, bytes);
                    quad_.clear();
                    continue;
                }
                if (Base64Value(c) < 0) continue;  // blanks and stray characters
                quad_.push_back(c);
                if (quad_.size() == 4) {
                    // Cannot fail, as only valid base64 characters were put into quad_.
                    DecodeB64(quad_, bytes);
                    quad_.clear();
                }
            }
            AddBytes(bytes, out);
            return;
        }
    }
}

void BodyTransferDecoder::Finish(std::vector<std::string>& out) {
    // Unpadded rest: two or three characters still give one or two bytes, a single one gives none.
    // This has to precede the flush below, because these bytes may extend or end the open line.
    if (kind_ == Kind::Base64 && !quad_.empty()) {
        std::string bytes;
        DecodeB64(quad_, bytes);
        quad_.clear();
        AddBytes(bytes, out);
    }
    // Passes on a last line that had no line end. After a final '\n' nothing is open, so no empty
    // line is added.
    if (hasOpen_) {
        out.push_back(std::move(open_));
        open_.clear();
        hasOpen_ = false;
    }
}

}  // namespace orv
