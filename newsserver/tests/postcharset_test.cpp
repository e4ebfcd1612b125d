// Posted text in the board's code page: UTF-8 posts, encoded words, the
// charset parameter and the transfer encodings of a post's body.
#include <gtest/gtest.h>

#include "newsserver/postcharset.h"
#include "platform/terminal_cp437.h"

namespace orv {
namespace {

// READMAPS.DAT as a board has it: every LATIN-1 letter to its code page 437
// character, '?' where the code page has none.
CharMapSet FullReadMap() {
    CharMapSet set;
    CharMapSet::Entry e{"LATIN-1", "IBMPC", {}};
    for (int c = 128; c < 256; ++c) {
        uint8_t back = c >= 0xA0 ? platform::UnicodeToCp437(static_cast<char32_t>(c), '?') : '?';
        e.map[c - 128] = {0, back < 0x20 ? uint8_t('?') : back};
    }
    set.readMaps.push_back(e);
    return set;
}

TEST(PostCharset, Utf8TextBecomesCodePage437) {
    const CharMapSet maps = FullReadMap();
    struct Case { const char* utf8; const char* cp437; };
    const Case cases[] = {
        {"Gr\u00fc\u00dfe aus K\u00f6ln \u00abcaf\u00e9\u00bb \u2500\u253c\u2500",
         "Gr\x81\xE1" "e aus K\x94ln \xAE" "caf\x82\xAF \xC4\xC5\xC4"},
        {"\u03b1\u0393\u03c0\u03a3\u221e\u2264\u2591\u2588", "\xE0\xE2\xE3\xE4\xEC\xF3\xB0\xDB"},  // Greek, math signs, blocks
        {"\u20ac \u4e2d", "? ?"},                                      // not in the code page
        {"\u2192\u263a", "??"},                                        // glyphs of the control range stay out
        {"plain ASCII", "plain ASCII"},
    };
    for (const auto& c : cases) EXPECT_EQ(PostTextToIbmPc(maps, c.utf8, true, true), c.cp437) << c.utf8;

    // Without a map, code points up to U+00FF keep their LATIN-1 byte, as a
    // LATIN-1 post does; the rest still come from the code page.
    const CharMapSet none;
    EXPECT_EQ(PostTextToIbmPc(none, "K\u00f6ln \u2500", true, true), "K\xF6ln \xC4");
    // The cut at 255 applies to the header fields only.
    std::string longText(300, 'a');
    EXPECT_EQ(PostTextToIbmPc(maps, longText, true).size(), 255u);
    EXPECT_EQ(PostTextToIbmPc(maps, longText, true, true).size(), 300u);
}

TEST(PostCharset, MalformedUtf8IsReadAsLatin1) {
    const CharMapSet maps = FullReadMap();
    for (const char* bad : {"K\xF6ln", "\xC0\xAF", "\xE0\x80\xAF", "\xED\xA0\x80", "\xF4\x90\x80\x80",
                            "Gr\xC3", "\xC3\x28", "\xF8\x88\x80\x80\x80"}) {
        EXPECT_FALSE(IsValidUtf8(bad)) << bad;
        EXPECT_EQ(PostTextToIbmPc(maps, bad, true, true), PostTextToIbmPc(maps, bad, false, true)) << bad;
    }
    EXPECT_EQ(PostTextToIbmPc(maps, "K\xF6ln", true, true), "K\x94ln");
    // A post without a UTF-8 charset is LATIN-1 even when its bytes would be UTF-8.
    EXPECT_EQ(PostTextToIbmPc(maps, "\xC3\xBC", false, true), "?\xAC");  // \xC3 has no code page 437 form
}

TEST(PostCharset, EncodedWords) {
    struct Case { const char* in; bool utf8Post; const char* out; bool decoded; };
    const Case cases[] = {
        {"=?UTF-8?B?R3LDvMOfZQ==?=", false, "Gr\u00fc\u00dfe", true},
        {"=?utf-8?b?R3LDvMOfZQ?=", false, "Gr\u00fc\u00dfe", true},  // padding left out
        {"=?ISO-8859-15?Q?=A4_5?=", false, "\u20ac 5", true},
        {"=?iso-8859-1?q?K=F6ln?= =?US-ASCII?Q?er?=", false, "K\u00f6lner", true},  // blanks between words go
        {"a =?UTF-8?Q?=C3=A9?= b", false, "a \u00e9 b", true},
        {"K\xF6ln =?UTF-8?Q?=C3=A9?=", false, "K\u00f6ln \u00e9", true},      // LATIN-1 around the word
        {"K\u00f6ln =?UTF-8?Q?=C3=A9?=", true, "K\u00f6ln \u00e9", true},     // UTF-8 around the word
        {"=?UTF-8?Q?a=01b=0Ac?=", false, "a b c", true},                      // no control characters
        {"=?UTF-8?Q?=3D=3FUTF-8=3FQ=3Fx=3F=3D?=", false, "=?UTF-8?Q?x?=", true},  // not decoded twice
        {"=?UTF-8*en?Q?x?=", false, "x", true},
        // Left as written: other charsets, broken and endless words.
        {"=?KOI8-R?B?8tXT?=", false, "=?KOI8-R?B?8tXT?=", false},
        {"=?UTF-8?Q?=C3?=", false, "=?UTF-8?Q?=C3?=", false},
        {"=?UTF-8?Q?=G1?=", false, "=?UTF-8?Q?=G1?=", false},
        {"=?UTF-8?X?abc?=", false, "=?UTF-8?X?abc?=", false},
        {"=?UTF-8?B?!!!?=", false, "=?UTF-8?B?!!!?=", false},
        {"=?US-ASCII?Q?=FC?=", false, "=?US-ASCII?Q?=FC?=", false},
        {"=?UTF-8?Q?never ends", false, "=?UTF-8?Q?never ends", false},
        {"=??Q?x?=", false, "=??Q?x?=", false},
        {"x =?=?=?", false, "x =?=?=?", false},
    };
    for (const auto& c : cases) {
        bool decoded = !c.decoded;
        EXPECT_EQ(DecodeEncodedWords(c.in, c.utf8Post, decoded), c.out) << c.in;
        EXPECT_EQ(decoded, c.decoded) << c.in;
    }
    // A header of nothing but word starts is passed over in one go.
    std::string hostile;
    for (int i = 0; i < 30000; ++i) hostile += "=?a";
    bool decoded = true;
    EXPECT_EQ(DecodeEncodedWords(hostile, false, decoded), hostile);
    EXPECT_FALSE(decoded);

    const CharMapSet maps = FullReadMap();
    EXPECT_EQ(PostHeaderToIbmPc(maps, "=?UTF-8?B?R3LDvMOfZQ==?= \xE4", false), "Gr\x81\xE1" "e \x84");
    EXPECT_EQ(PostHeaderToIbmPc(maps, "Gr\xFC\xDF" "e", false), "Gr\x81\xE1" "e");
}

TEST(PostCharset, CharsetParameter) {
    struct Case { const char* contentType; const char* charset; bool utf8; };
    const Case cases[] = {
        {"text/plain; charset=UTF-8", "UTF-8", true},
        {"text/plain;charset=\"utf-8\"", "utf-8", true},
        {"text/plain; format=flowed; CHARSET = utf8 ; delsp=yes", "utf8", true},
        {"text/plain; charset=ISO-8859-15", "ISO-8859-15", false},
        {"text/plain", "", false},
        {"text/plain; charset=", "", false},
        {"text/plain; charset=\"", "", false},
        {"text/plain; charset=\"utf-8", "utf-8", true},
        {"text/plain; charset=utf-8x", "utf-8x", false},
        {"text/plain; name=\"a;charset=utf-8\"; charset=us-ascii", "us-ascii", false},
        {";;;charset;;=", "", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ContentTypeCharset(c.contentType), c.charset) << c.contentType;
        EXPECT_EQ(IsUtf8CharsetName(ContentTypeCharset(c.contentType)), c.utf8) << c.contentType;
    }
}

TEST(PostCharset, TransferEncodedBodies) {
    auto decode = [](const char* te, std::vector<std::string> lines) {
        BodyTransferDecoder d(te);
        std::vector<std::string> out;
        for (const auto& l : lines) d.AddLine(l, out);
        d.Finish(out);
        return out;
    };
    using V = std::vector<std::string>;
    EXPECT_EQ(decode("quoted-printable", {"Gr=C3=BC=C3=9Fe =", "aus K=c3=b6ln=20  ", "a=3Db =XY =", ""}),
              (V{"Gr\xC3\xBC\xC3\x9F" "e aus K\xC3\xB6ln ", "a=b =XY "}));
    // Base64 lines of any length; the decoded text is split at its line ends.
    EXPECT_EQ(decode(" Base64 ", {"bGluZSBvbmUNCmxp", "bmUgdHdvDQplbmQ="}), (V{"line one", "line two", "end"}));
    EXPECT_EQ(decode("base64", {"bGluZSBvbmUNCmxp", "bmUgdHdv DQplbmQ", "!!! ***"}),
              (V{"line one", "line two", "end"}));
    EXPECT_EQ(decode("8bit", {"=C3=BC", "bGluZQ=="}), (V{"=C3=BC", "bGluZQ=="}));
    EXPECT_EQ(decode("", {"as it is"}), (V{"as it is"}));
    // Soft breaks without end do not make one endless line.
    BodyTransferDecoder d("quoted-printable");
    std::vector<std::string> out;
    std::string piece(1000, 'x');
    piece += "=";
    for (int i = 0; i < 200; ++i) d.AddLine(piece, out);
    d.Finish(out);
    ASSERT_GE(out.size(), 3u);
    for (const auto& l : out) EXPECT_LE(l.size(), BodyTransferDecoder::kMaxDecodedLine);
}

}  // namespace
}  // namespace orv
