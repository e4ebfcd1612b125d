// The character sets of posted articles: UTF-8 posts and encoded words
// (=?charset?Q?...?= and =?charset?B?...?=) become the board's code page
// 437 text. Posts in LATIN-1 (or without a charset) keep going through the
// LATIN-1 map of READMAPS.DAT alone.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "newsserver/charmaps.h"

namespace orv {

// The charset parameter of a Content-Type value ("text/plain;
// charset=UTF-8", quoted or not), as written; empty when there is none.
std::string ContentTypeCharset(std::string_view contentType);

// True for the names of UTF-8 ("UTF-8", "utf8", any case).
bool IsUtf8CharsetName(std::string_view charset);

// True when `text` is well-formed UTF-8 (no overlong forms, no surrogates,
// nothing above U+10FFFF, no truncated sequence).
bool IsValidUtf8(std::string_view text);

// A posted text in the board's code page. When `utf8` is set and the text
// is well-formed UTF-8, code points up to U+00FF go through the LATIN-1 map
// of READMAPS.DAT (unchanged without one), others become their code page
// 437 character where it has one above 0x7F, else '?'. Otherwise the bytes
// are LATIN-1 and go through the map alone. Without `noCut` the result is
// cut at 255 characters, as the map does.
std::string PostTextToIbmPc(const CharMapSet& maps, std::string_view text, bool utf8, bool noCut = false);

// A Subject or From value with its encoded words (UTF-8, ISO-8859-1,
// ISO-8859-15, US-ASCII) decoded. The result is UTF-8 when at least one word
// was decoded (`decoded` set; the text around the words is read as UTF-8
// when `utf8Post` is set and it is well-formed, else as LATIN-1). Broken
// words, other charsets and words inside decoded text stay as written;
// control characters in decoded text become blanks.
std::string DecodeEncodedWords(std::string_view value, bool utf8Post, bool& decoded);

// From or Subject of a post as the board stores it: encoded words decoded,
// then PostTextToIbmPc.
std::string PostHeaderToIbmPc(const CharMapSet& maps, std::string_view value, bool utf8Post);

// The body of a post under its Content-Transfer-Encoding: quoted-printable
// and base64 bodies are decoded back to their text lines (the served
// article carries no transfer encoding of its own); any other encoding
// passes the lines on as they are. A line never grows beyond
// kMaxDecodedLine bytes: what would is passed on in pieces.
class BodyTransferDecoder {
public:
    static constexpr std::size_t kMaxDecodedLine = 64 * 1024;
    explicit BodyTransferDecoder(std::string_view transferEncoding);
    // One body line (dot-unstuffed); appends the text lines it completes.
    void AddLine(std::string_view line, std::vector<std::string>& out);
    // The end of the body: appends what is still open.
    void Finish(std::vector<std::string>& out);

private:
    void AddBytes(std::string_view bytes, std::vector<std::string>& out);
    enum class Kind { Plain, QuotedPrintable, Base64 } kind_ = Kind::Plain;
    std::string open_;   // decoded bytes of the line not yet ended
    std::string quad_;   // base64 characters not yet decoded (fewer than 4)
    bool hasOpen_ = false;
};

}  // namespace orv
