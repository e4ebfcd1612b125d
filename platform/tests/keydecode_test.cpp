/*
 * Pins the byte-level contract between a Unix terminal and DOS-style keyboard and screen data:
 * escape sequences and UTF-8 come in as scan codes and code page 437 bytes, and cell buffers go
 * out as ANSI text. Most key cases go through Decode, which feeds a fresh decoder byte by byte,
 * and Ext builds the two-byte result expected for an extended key. The redraw test instead keeps
 * one renderer over three calls, because what a call writes depends on what the earlier ones drew.
 */
#include "platform/keydecode.h"

#include <gtest/gtest.h>

#include "platform/terminal_cp437.h"
#include "platform/terminal_render.h"

namespace orv::platform {
namespace {

// The time-out after the last byte lets input that is still held, such as a lone ESC, reach the
// output.
std::string Decode(std::string_view bytes, bool timeout = true) {
    KeyDecoder d;
    std::string out;
    for (char c : bytes) d.Feed(uint8_t(c), out);
    if (timeout) d.Timeout(out);
    return out;
}

// The explicit length is needed: without it the string would end at the NUL and be empty. Ext(72)
// is the two bytes 00 48 hex.
std::string Ext(uint8_t scan) { return std::string("\0", 1) + char(scan); }

TEST(KeyDecoder, TerminalSequencesToScanCodes) {
    // The number after the semicolon selects the modifier: F1 gives 59 alone, 84 with 2 (Shift),
    // 104 with 3 (Alt) and 94 with 5 (Ctrl). Literals are split before 1, 0 and a because a hex
    // escape would otherwise swallow them as further digits.
    struct Case {
        const char* bytes;
        uint8_t scan;
    } cases[] = {
        {"\x1b[A", 72}, {"\x1b[B", 80}, {"\x1b[C", 77}, {"\x1b[D", 75},
        {"\x1bOA", 72}, {"\x1bOD", 75},
        {"\x1b[H", 71}, {"\x1bOH", 71}, {"\x1b[1~", 71}, {"\x1b[7~", 71},
        {"\x1b[F", 79}, {"\x1bOF", 79}, {"\x1b[4~", 79}, {"\x1b[8~", 79},
        {"\x1b[2~", 82}, {"\x1b[3~", 83}, {"\x1b[5~", 73}, {"\x1b[6~", 81},
        {"\x1b[Z", 15},
        {"\x1bOP", 59}, {"\x1bOS", 62}, {"\x1b[11~", 59}, {"\x1b[[A", 59}, {"\x1b[[E", 63},
        {"\x1b[15~", 63}, {"\x1b[17~", 64}, {"\x1b[21~", 68},
        {"\x1b[23~", 133}, {"\x1b[24~", 134},
        {"\x1b[1;2P", 84}, {"\x1b[1;5P", 94}, {"\x1b[1;3P", 104}, {"\x1b[15;3~", 108},
        {"\x1b[21;2~", 93}, {"\x1b[24;5~", 138},
        {"\x1b[1;5D", 115}, {"\x1b[1;5C", 116}, {"\x1b[1;5F", 117}, {"\x1b[6;5~", 118},
        {"\x1b[1;5H", 119}, {"\x1b[5;5~", 132}, {"\x1b[1;3A", 152},
        {"\x1br", 19}, {"\x1bR", 19}, {"\x1bt", 20}, {"\x1bz", 44}, {"\x1bj", 36},
        {"\x1bm", 50}, {"\x1b" "1", 120}, {"\x1b" "0", 129}, {"\x1bq", 16}, {"\x1b" "a", 30},
    };
    // The + 1 skips the ESC, so a failure message does not send a live control sequence to the
    // terminal.
    for (const auto& c : cases) EXPECT_EQ(Decode(c.bytes), Ext(c.scan)) << c.bytes + 1;
}

TEST(KeyDecoder, PlainKeysAndLoneEscape) {
    EXPECT_EQ(Decode("aZ\r\t"), "aZ\r\t");
    EXPECT_EQ(Decode("\x7f"), "\x08");
    EXPECT_EQ(Decode("\x03\x10\x19"), "\x03\x10\x19");
    EXPECT_EQ(Decode("\x1b"), "\x1b");
    // the ESC is held until the time-out tells it alone
    KeyDecoder d;
    std::string out;
    d.Feed(27, out);
    EXPECT_EQ(out, "");
    EXPECT_TRUE(d.Pending());
    d.Timeout(out);
    EXPECT_EQ(out, "\x1b");
    EXPECT_FALSE(d.Pending());
    // When the byte after ESC forms no ALT key, the held ESC is not lost: both bytes come out in
    // order.
    EXPECT_EQ(Decode("\x1b\x1b"), "\x1b\x1b");
    EXPECT_EQ(Decode("\x1b\r"), "\x1b\r");
    EXPECT_EQ(Decode("\x1b."), "\x1b.");
    // ESC O or ESC [ without more is ALT-O / ALT-[
    EXPECT_EQ(Decode("\x1bO"), Ext(24));
    // UTF-8 characters become code page 437 bytes
    EXPECT_EQ(Decode("\xc3\xa9\xc3\xbc"), "\x82\x81");
    // unknown sequences are dropped whole
    EXPECT_EQ(Decode("\x1b[99~x"), "x");
    // The ? and the parameters belong to the sequence, which ends at the letter c, so only the x
    // is left.
    EXPECT_EQ(Decode("\x1b[?1;2cx"), "x");
}

TEST(Cp437, GlyphsAsUtf8) {
    EXPECT_EQ(Cp437ToUtf8("A\xC9\xCD\xBB"), "A\xE2\x95\x94\xE2\x95\x90\xE2\x95\x97");
    // The length 6 keeps the leading NUL, which is shown as a blank. The other codes become
    // glyphs, not controls.
    EXPECT_EQ(Cp437ToUtf8(std::string("\x00\x07\x18\x19\x1b\x7f", 6)),
              " \xE2\x80\xA2\xE2\x86\x91\xE2\x86\x93\xE2\x86\x90\xE2\x8C\x82");
    EXPECT_EQ(Cp437ToUtf8("\xB0\xB1\xFE"), "\xE2\x96\x91\xE2\x96\x92\xE2\x96\xA0");
    for (int b = 0; b < 256; ++b) {
        std::string s = Cp437ToUtf8(std::string(1, char(b)));
        // Without the casts, UTF-8 bytes above 7F would be negative where char is signed and would
        // count as below 0x20.
        for (char c : s) EXPECT_FALSE(uint8_t(c) < 0x20 || uint8_t(c) == 0x7F) << b;
        // Byte 0 is exempt from the round trip: it is shown as a blank, just as byte 32 is.
        if (b >= 1) {
            EXPECT_EQ(UnicodeToCp437(Cp437ToUnicode(uint8_t(b))), b);
        }
    }
}

TEST(TerminalRenderer, OnlyChangedCellsAreRedrawn) {
    uint8_t cells[80 * 25 * 2];
    for (int i = 0; i < 80 * 25; ++i) {
        cells[i * 2] = ' ';
        cells[i * 2 + 1] = 0x07;
    }
    TerminalRenderer r;
    std::string out;
    r.Render(cells, 25, 1, 1, 14, 15, out);
    EXPECT_NE(out.find("\x1b[2J"), std::string::npos);
    out.clear();
    r.Render(cells, 25, 1, 1, 14, 15, out);
    EXPECT_EQ(out, "");   // nothing changed, nothing written
    // Row 2, column 4 counted from 0 is cell 164, at byte 328. The terminal counts from 1, hence
    // the move to 3;5 expected below.
    cells[(2 * 80 + 4) * 2] = 0xC9;
    cells[(2 * 80 + 4) * 2 + 1] = 0x1E;
    cells[(2 * 80 + 5) * 2] = 0x1B;   // a raw ESC in a cell shows as its glyph
    r.Render(cells, 25, 6, 3, 16, 0, out);
    EXPECT_NE(out.find("\x1b[3;5H"), std::string::npos) << out;
    // The changed cells are neighbours, so the second needs a new colour but no cursor move of its
    // own.
    EXPECT_NE(out.find(AttrToSgr(0x1E) + "\xE2\x95\x94" + AttrToSgr(0x07) + "\xE2\x86\x90"),
              std::string::npos);
    EXPECT_EQ(out.find("\x1b[1;1H"), std::string::npos);
    EXPECT_NE(out.find("\x1b[?25l"), std::string::npos);
    size_t escs = 0;
    // Each sequence starts with one ESC, so this count limits the sequences spent on two changed
    // cells.
    for (char c : out) escs += c == 0x1b;
    EXPECT_LT(escs, 8u);
}

TEST(TerminalRenderer, AttributesAsAnsiColours) {
    EXPECT_EQ(AttrToSgr(0x07), "\x1b[0;37;40m");
    // The low four bits are the foreground, the next three the background. DOS has blue in bit 0
    // where ANSI has red, so background 1 becomes 44, and bright foreground 14 becomes 93.
    EXPECT_EQ(AttrToSgr(0x1E), "\x1b[0;93;44m");
    EXPECT_EQ(AttrToSgr(0x4F), "\x1b[0;97;41m");
    EXPECT_EQ(AttrToSgr(0x8C), "\x1b[0;91;40;5m");
    EXPECT_EQ(AttrToSgr(0x36), "\x1b[0;33;46m");
    // With true, brightness is written as bold plus the base colour, 1;33 in place of 93. A dark
    // colour comes out the same either way.
    EXPECT_EQ(AttrToSgr(0x1E, true), "\x1b[0;1;33;44m");
    EXPECT_EQ(AttrToSgr(0x07, true), "\x1b[0;37;40m");
}

}  // namespace
}  // namespace orv::platform
