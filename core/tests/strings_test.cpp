/*
 * Pins down the string routines with fixed inputs and exact results, from letter case and word
 * splitting to padding, colour codes and number conversion. Positions and word numbers count from
 * 1, and a search that finds nothing answers 0 or an empty string. Where a long result is tried,
 * it stops at 255 characters. Colour codes inside a text take no visible column, so several
 * routines have to tell bytes from visible characters. The tests stand alone, but the thousands
 * separator is shared state that its test sets before each use.
 */
#include "core/strings.h"

#include <gtest/gtest.h>

#include <string>

using namespace orv;

namespace {
// Takes int values because a byte above 0x7F in a braced list of char would be a narrowing error
// where char is signed.
std::string B(std::initializer_list<int> bytes) {
    std::string s;
    for (int b : bytes) s += char(b);
    return s;
}
}  // namespace

TEST(StringCase, NationalLettersMapBothWays) {
    const std::pair<int, int> pairs[] = {{0x81, 0x9A}, {0x82, 0x90}, {0x84, 0x8E}, {0x86, 0x8F},
                                         {0x87, 0x80}, {0x91, 0x92}, {0x94, 0x99}, {0xA4, 0xA5}};
    for (auto [lo, up] : pairs) {
        // Without the cast a signed char would turn 0x9A into a negative number and not equal 154.
        EXPECT_EQ(uint8_t(UpCaseChar(char(lo))), up) << std::hex << lo;
        EXPECT_EQ(uint8_t(LoCaseChar(char(up))), lo) << std::hex << up;
    }
    // This byte is in none of the pairs, so it passes through in both directions.
    EXPECT_EQ(uint8_t(UpCaseChar(char(0x83))), 0x83);
    EXPECT_EQ(uint8_t(LoCaseChar(char(0x83))), 0x83);
    // Every other byte outside the letters stays as it is.
    int changedUp = 0, changedLo = 0;
    for (int c = 0; c < 256; ++c) {
        changedUp += UpCaseChar(char(c)) != char(c);
        changedLo += LoCaseChar(char(c)) != char(c);
    }
    // The 26 ASCII letters and the 8 pairs above. An extra mapping anywhere in the 256 bytes would
    // raise the count.
    EXPECT_EQ(changedUp, 26 + 8);
    EXPECT_EQ(changedLo, 26 + 8);
    EXPECT_EQ(UpperStr(B({'m', 0x81, 'l', 'l', 'e', 'r'})), B({'M', 0x9A, 'L', 'L', 'E', 'R'}));
    // The Ascii variants leave bytes above 0x7F alone, so 0x81 survives here and 0x9A below.
    EXPECT_EQ(UpperStrAscii(B({'m', 0x81})), B({'M', 0x81}));
    EXPECT_EQ(LowerStr("ABC xyz"), "abc xyz");
    EXPECT_EQ(LoCaseAscii(char(0x9A)), char(0x9A));
    EXPECT_EQ(UpFirstChar("john"), "John");
    EXPECT_EQ(FirstChar(""), '\0');
    EXPECT_EQ(LastChar("ab"), 'b');
    EXPECT_TRUE(SameText(B({0x84, 'x'}), B({0x8E, 'X'})));
    // The match starts at the fourth character, counted from 1, which leaves 0 free to mean no
    // match.
    EXPECT_EQ(PosNoCase("LO", "hello"), 4u);
    EXPECT_EQ(PosNoCase("x", "hello"), 0u);
}

TEST(StringWords, ExtractWordRules) {
    // A run of delimiters counts as one and leading ones are skipped, so ";;a b;;c" has three
    // words. With quotes set, a quoted part is one word and loses its quotes. With keep set, a
    // word brings along the one delimiter that ended it, so "a;b c" splits into "a;", "b " and
    // "c".
    struct Case {
        std::string s;
        int n;
        bool quotes, keep;
        std::string want;
    } cases[] = {
        {";;a b;;c", 1, false, false, "a"},
        {";;a b;;c", 3, false, false, "c"},
        {";;a b;;c", 4, false, false, ""},
        {"one \"two three\" four", 2, true, false, "two three"},
        {"one \"two three\" four", 3, true, false, "four"},
        {"one \"two three\" four", 2, false, false, "\"two"},
        {"a;b c", 1, false, true, "a;"},
        {"a;b c", 2, false, true, "b "},
        {"a;b c", 3, false, true, "c"},
        {"a;b c", 4, false, true, ""},
        {"", 1, false, false, ""},
        {"\tx", 1, false, false, "x"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ExtractWord(c.s, c.n, WordDelims, c.quotes, c.keep), c.want) << c.s << " #" << c.n;
    EXPECT_EQ(WordCount(";;a b;;c", WordDelims), 3);
    EXPECT_EQ(WordCount("one \"two three\" four", WordDelims, true), 3);
    EXPECT_EQ(WordCount("   ", WordDelims), 0);
}

TEST(StringWords, DeleteTakeAndFields) {
    std::string s = "alpha beta gamma";
    // The word goes together with one neighbouring blank, so a single blank is left between alpha
    // and gamma.
    DeleteWord(s, 2, WordDelims);
    EXPECT_EQ(s, "alpha gamma");
    // A word number past the end changes nothing.
    DeleteWord(s, 5, WordDelims);
    EXPECT_EQ(s, "alpha gamma");

    std::string t = "  first second";
    // Leading blanks are skipped and the blank after the word is removed, so the remainder starts
    // right at the next word.
    EXPECT_EQ(TakeFirstWord(t, WordDelims), "first");
    EXPECT_EQ(t, "second");
    EXPECT_EQ(TakeFirstWord(t, WordDelims), "second");
    EXPECT_EQ(t, "");

    // Column 5 lies inside "def". The last argument moves on by that many words, so 1 gives "ghi".
    EXPECT_EQ(WordAtColumn("abc def ghi", 5, 0), "def");
    EXPECT_EQ(WordAtColumn("abc def ghi", 5, 1), "ghi");
    // Unlike words, comma fields may be empty: two commas in a row enclose field 2.
    EXPECT_EQ(CommaField("a,,c", 2), "");
    EXPECT_EQ(CommaField("a,,c", 3), "c");
    EXPECT_EQ(CommaField("a,,c", 4), "");
    EXPECT_EQ(FirstNameOf("John Smith Jr"), "John");
    // Everything after the first word counts as the last name, and a single word has none.
    EXPECT_EQ(LastNameOf("John Smith Jr"), "Smith Jr");
    EXPECT_EQ(LastNameOf("Sysop"), "");
    EXPECT_EQ(FirstNameOf("Sysop"), "Sysop");
    std::string twenty;
    for (int i = 0; i < 20; ++i) twenty += "w" + std::to_string(i) + " ";
    // Twenty words yield 13 initials, the upper limit.
    EXPECT_EQ(Initials(twenty).size(), 13u);
    EXPECT_EQ(Initials("john q public"), "JQP");
    EXPECT_EQ(LastPosOf("a.b.c", '.'), 4);
    EXPECT_EQ(LastPosOf("abc", '.'), 0);
}

TEST(StringWords, OptionsAndReplace) {
    std::string s = "/K=abc /N";
    EXPECT_EQ(GetOptionValue(s, "/k=", false), "abc");
    EXPECT_EQ(s, "/K=abc /N");
    // The last argument decides whether the option is cut out of the string. The blank that
    // followed it stays behind, hence the TrimStr below.
    EXPECT_EQ(GetOptionValue(s, "/k=", true), "abc");
    EXPECT_EQ(TrimStr(s), "/N");
    EXPECT_EQ(GetOptionValue(s, "/X=", true), "");
    EXPECT_EQ(TrimStr(s), "/N");

    std::string r = "Hello World";
    ReplaceFirst(r, "WORLD", "There");
    EXPECT_EQ(r, "Hello There");
    std::string longer(250, 'a');
    // 250 - 1 + 20 would be 269 characters, so the end is cut off at 255.
    ReplaceFirst(longer, "a", std::string(20, 'b'));
    EXPECT_EQ(longer.size(), 255u);
}

TEST(StringPad, JustifyPadCentre) {
    EXPECT_EQ(LeftJustify("ab", 4), "ab  ");
    EXPECT_EQ(RightJustify("ab", 4), "  ab");
    // A text wider than the field is returned whole here, while PadField cuts it.
    EXPECT_EQ(RightJustify("abcdef", 4), "abcdef");
    EXPECT_EQ(LeftJustifyWith("7", 3, '.'), "7..");
    EXPECT_EQ(LeftJustify("x", 300).size(), 255u);
    // The third argument picks blanks (true) or zeros as filler. The fourth picks the side: 1
    // fills in front, 0 behind.
    EXPECT_EQ(PadField("12", 5, false, 1, false), "00012");
    EXPECT_EQ(PadField("12", 5, true, 0, false), "12   ");
    EXPECT_EQ(PadField("abcdef", 3, true, 0, false), "abc");
    // The last argument makes the width count visible characters: the code takes none, "ab" takes
    // 2 of 4, and two blanks go in front.
    EXPECT_EQ(PadField("`A14:ab", 4, true, 1, true), "  `A14:ab");
    // The final character chooses the alignment: '?' left, ',' right, '`' centred, and '.' right
    // or left as the flag says. Width 0 or an unknown character returns the text unchanged.
    EXPECT_EQ(AlignField("12", 5, true, '.'), "   12");
    EXPECT_EQ(AlignField("ab", 5, false, '.'), "ab   ");
    EXPECT_EQ(AlignField("ab", 5, false, ','), "   ab");
    EXPECT_EQ(AlignField("ab", 5, false, '?'), "ab   ");
    EXPECT_EQ(AlignField("ab", 6, false, '`'), "  ab  ");
    EXPECT_EQ(AlignField("abcdefgh", 5, false, '?'), "abcde");
    EXPECT_EQ(AlignField("ab", 0, false, '?'), "ab");
    EXPECT_EQ(AlignField("ab", 5, false, 'z'), "ab");
    // 5 columns are free and 5 / 2 = 2 go in front. The other 3 are added behind only when the
    // flag asks for them.
    EXPECT_EQ(CenterStr("ab", 7, false), "  ab");
    EXPECT_EQ(CenterStr("ab", 7, true), "  ab   ");
    EXPECT_EQ(CenterWith("ab", 6, '*'), "**ab**");
    // The text is trimmed to 2 characters, which leaves 4 columns on either side of 10, so it
    // starts in column 5.
    EXPECT_EQ(CenterCode("  Hi  ", 10), "`X5:Hi");
    EXPECT_EQ(TrimLead("  a  "), "a  ");
    EXPECT_EQ(TrimTrail("  a  "), "  a");
    EXPECT_EQ(TrimStr("  a  "), "a");
    EXPECT_EQ(TrimChar("00100", '0'), "1");
    EXPECT_EQ(DupChar('-', 3), "---");
    EXPECT_EQ(DupChar('-', -1), "");
    std::string s = "ab";
    // A position past the end is reached by padding with blanks: two are added and X becomes the
    // fifth character.
    InsertAtPos(s, "X", 5);
    EXPECT_EQ(s, "ab  X");
    InsertAtPos(s, "Y", 1);
    EXPECT_EQ(s, "Yab  X");
    EXPECT_EQ(UnderscoreToSpace("a_b_"), "a b ");
    std::string k = "a1b2c3";
    KeepChars(k, CharSet("0123456789"));
    EXPECT_EQ(k, "123");
}

TEST(StringCodes, StripAndVisibleLength) {
    std::string s = "`A14:Hello";
    StripCodes(s);
    EXPECT_EQ(s, "Hello");
    EXPECT_EQ(VisibleLength("`A14:Hello"), 5);
    const std::string ctrlK(1, '\x0B');
    // After control-K and '[' two hex digits belong to the code, so "1F" goes and "y" stays. With
    // '!' the code runs through the '|'.
    EXPECT_EQ(WithoutCodes("x" + ctrlK + "[1Fy"), "xy");
    EXPECT_EQ(WithoutCodes("a" + ctrlK + "!file|b"), "ab");
    EXPECT_EQ(WithoutCodes("`X10:`Y3:text"), "text");
    // The second code starts before any colon has ended the first, and both are removed.
    EXPECT_EQ(WithoutCodes("`f12`b1:x"), "x");
    // '#' with digits goes, but a digit that ends the text stays.
    EXPECT_EQ(WithoutCodes("#12 x"), " x");
    // The '#' and the 1 are dropped, but the 2 is the last character of the text and stays.
    EXPECT_EQ(WithoutCodes("Msg #12"), "Msg 2");
    EXPECT_EQ(WithoutCodes("# x"), "# x");
    EXPECT_EQ(WithoutCodes("a`"), "a`");
    // Start and length count visible characters: "llo W" is five of them. The code passed on the
    // way is copied too, while the one before the start is lost.
    EXPECT_EQ(CopyVisible("`A14:Hello `A15:World", 3, 5), "llo `A15:W");
    EXPECT_EQ(CopyVisible("abc", 2, 10), "bc");
    EXPECT_EQ(CopyVisible("`A14:Hello", 1, 3), "`A14:Hel");
    EXPECT_EQ(PadField("`A14:Hello", 3, true, 0, true), "`A14:Hel");
}

TEST(StringCodes, ColourAfterCodes) {
    const std::string ctrlK(1, '\x0B');
    // 3 is the colour of a text that sets none, and a code of 0 gives the same answer.
    EXPECT_EQ(ColorAfterCodes("plain"), 3);
    EXPECT_EQ(ColorAfterCodes("`A14:x"), 14);
    EXPECT_EQ(ColorAfterCodes("`A0:x"), 3);
    EXPECT_EQ(ColorAfterCodes(ctrlK + "[1Ex"), 0x1E);
    // 30 is 0x1E. The foreground code replaces the low half with 12, giving 0x1C, and keeps the
    // background 1.
    EXPECT_EQ(ColorAfterCodes("`A30:`F12:"), 0x1C);
    EXPECT_EQ(ColorAfterCodes("`A142:`F7:"), 0x07);   // blink bit from the new foreground
    // 14 is 0x0E, and the background code puts 4 into the high half.
    EXPECT_EQ(ColorAfterCodes("`A14:`B4:"), 0x4E);
    EXPECT_EQ(MakeAttr(14, 1), 0x1E);
    uint8_t bg = 0, fg = 0;
    // The background comes out first, the reverse of the argument order of MakeAttr.
    SplitAttr(0x1E, bg, fg);
    EXPECT_EQ(bg, 1);
    EXPECT_EQ(fg, 14);
    EXPECT_EQ(HexToByte("1f"), 0x1F);
    // A character that is no hex digit counts as 0, so just the 5 remains.
    EXPECT_EQ(HexToByte("G5"), 0x05);
}

TEST(StringNumbers, ConversionsAndFlags) {
    EXPECT_EQ(LeadingZero(7, 2), "07");
    // The width is a minimum: longer numbers are not cut.
    EXPECT_EQ(LeadingZero(123, 2), "123");
    SetThousandsSeparator(',');
    EXPECT_EQ(FormatThousands(-1200000), "-1,200,000");
    EXPECT_EQ(FormatThousands(999), "999");
    // The sign is no digit for the grouping, so no separator follows it.
    EXPECT_EQ(FormatThousands(-100), "-100");
    EXPECT_EQ(FormatThousands(1000), "1,000");
    SetThousandsSeparator('.');
    EXPECT_EQ(FormatThousands(123456), "123.456");
    // The separator outlives the call, so the comma is put back for later users.
    SetThousandsSeparator(',');
    EXPECT_EQ(SecondsToMinSec(65), "1:05");
    EXPECT_EQ(StrToNum("  42 "), 42);
    EXPECT_EQ(StrToNum("-17"), -17);
    // One bad character makes the whole result 0, not 12. A value too big for 32 bits gives 0 as
    // well.
    EXPECT_EQ(StrToNum("12a"), 0);
    EXPECT_EQ(StrToNum("99999999999"), 0);
    EXPECT_EQ(StrToLong("2147483647"), 2147483647);
    EXPECT_EQ(NumToStr(-5), "-5");
    EXPECT_EQ(HexByte(0xAB), "AB");
    EXPECT_EQ(HexWord(0x1A), "001A");
    EXPECT_EQ(HexLong(0xDEADBEEF), "DEADBEEF");
    EXPECT_EQ(FixBaudRate(11520), 115200);
    EXPECT_EQ(FixBaudRate(2400), 2400);
    // The upper bound is passed before the lower one.
    EXPECT_TRUE(InRange(5, 10, 1));
    EXPECT_FALSE(InRange(11, 10, 1));
    // Bit 0 is the leftmost character: 5 has bits 0 and 2 set, hence "X-X".
    EXPECT_EQ(FlagsToStr(5), "X-X-----");
    EXPECT_EQ(StrToFlags("X-x-----"), 5);
    EXPECT_EQ(StrToFlags(FlagsToStr(0xA7)), 0xA7);
    uint8_t b = 0;
    SetBit(b, 7);
    // Bits run from 0 to 7, so bit 8 leaves the byte as it was.
    SetBit(b, 8);
    EXPECT_EQ(b, 0x80);
    EXPECT_TRUE(ReadBit(b, 7));
    ClearBit(b, 7);
    EXPECT_EQ(b, 0);
}

TEST(StringWrap, WrapLastWord) {
    std::string s = "the quick brown fox";
    std::string rest;
    // The first 12 characters end inside "brown", so the cut moves back to just after the last
    // blank. That blank stays with the first part.
    WrapLastWord(s, rest, 12);
    EXPECT_EQ(s, "the quick ");
    EXPECT_EQ(rest, "brown fox");
    s = "short";
    // A text that fits must also empty rest, which still holds "brown fox" from the call before.
    WrapLastWord(s, rest, 12);
    EXPECT_EQ(s, "short");
    EXPECT_EQ(rest, "");
    s = "abcdefghijklmnop";
    // Without a blank to break at, the word is cut at the limit itself.
    WrapLastWord(s, rest, 10);
    EXPECT_EQ(s, "abcdefghij");
    EXPECT_EQ(rest, "klmnop");
}
