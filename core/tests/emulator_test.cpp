#include "core/emulator.h"

#include "core/tests/console_fixture.h"

namespace orv {
namespace {

using testing::ConsoleTest;
using EmulatorTest = ConsoleTest;

TEST_F(EmulatorTest, SgrChangesTheCurrentAttribute) {
    struct Case {
        uint8_t start;
        const char* seq;
        uint8_t want;
    } cases[] = {
        {0x07, "\x1b[1;33;44m", 0x1E},
        {0x1E, "\x1b[7m", 0x69},   // colours swap, bright bit stays
        {0x1E, "\x1b[0m", 0x07},
        {0x1E, "\x1b[m", 0x07},
        {0x07, "\x1b[4m", 0x01},   // 4 is blue, not underline
        {0x07, "\x1b[5m", 0x87},
        {0x9F, "\x1b[8m", 0x88},
        {0x07, "\x1b[31;42m", 0x24},
        {0x07, "\x1b[1;99m", 0x0F},   // an unknown value is ignored
    };
    for (const auto& c : cases) {
        EmulateString("\x16\x01");
        EmulateChar(c.start);
        EmulateString(c.seq);
        EXPECT_EQ(EmuCurrentAttr(), c.want) << c.seq;
        EXPECT_EQ(TextAttr(), c.want) << c.seq;
    }
}

TEST_F(EmulatorTest, TextIsDrawnInTheTextAttributeAndWrapsAtOnce) {
    EmulateString("\x1b[1;37;41mHi");
    EXPECT_EQ(Text(1, 1, 2), "Hi");
    EXPECT_EQ(At(1, 1), 0x4F);
    // an 80-character line followed by CR LF leaves an empty row
    EmulateString("\x1b[3;1H");
    EmulateString(std::string(80, 'x') + "\r\nY");
    EXPECT_EQ(Ch(80, 3), 'x');
    EXPECT_EQ(Ch(1, 4), ' ');
    EXPECT_EQ(Ch(1, 5), 'Y');
}

TEST_F(EmulatorTest, WithoutAnsiOrAvatarTextIsGrey) {
    EmuSwitches().SessionAnsi = false;
    EmulateString("\x16\x01\x4F" "A");
    EXPECT_EQ(At(1, 1), 0x07);
}

TEST_F(EmulatorTest, CursorMovesStayInsideTheWindow) {
    EmulateString("\x1b[10;20H");
    EXPECT_EQ(EmuCursorRow(), 10);
    EXPECT_EQ(EmuCursorCol(), 20);
    EmulateString("\x1b[3A\x1b[5D");
    EXPECT_EQ(EmuCursorRow(), 7);
    EXPECT_EQ(EmuCursorCol(), 15);
    EmulateString("\x1b[99B\x1b[C");
    EXPECT_EQ(EmuCursorRow(), 25);
    EXPECT_EQ(EmuCursorCol(), 16);
    EmulateString("\x1b[300C");   // parameters are bytes: 300 is 44
    EXPECT_EQ(EmuCursorCol(), 60);
    EmulateString("\x1b[H");
    EXPECT_EQ(EmuCursorRow(), 1);
    EXPECT_EQ(EmuCursorCol(), 1);
    EmulateString("\x1b[5;5H\x1b[s\x1b[1;1H\x1b[u");
    EXPECT_EQ(EmuCursorRow(), 5);
    EXPECT_EQ(EmuCursorCol(), 5);
}

TEST_F(EmulatorTest, ClearsScreenAndLines) {
    FillScreenRaw('#', 0x07);
    EmulateString("\x1b[1;44m\x1b[2J");
    EXPECT_EQ(Ch(40, 12), ' ');
    EXPECT_EQ(At(40, 12), 0x1B);   // bright on the initial attribute 3
    EXPECT_EQ(At(80, 25), 0x1B);
    EXPECT_EQ(Ch(1, 26), '#');   // outside the window
    EXPECT_EQ(EmuCursorCol(), 1);
    EXPECT_EQ(EmuCursorRow(), 1);

    FillScreenRaw('#', 0x07);
    EmulateString("\x1b[0m\x1b[3;10H\x1b[1K");
    EXPECT_EQ(Text(1, 3, 10), "         #");   // up to the column before the cursor
    EmulateString("\x1b[K");
    EXPECT_EQ(Ch(10, 3), ' ');
    EXPECT_EQ(Ch(80, 3), ' ');
    EXPECT_EQ(Ch(1, 4), '#');
    EmulateString("\x1b[4;5H\x1b[2K");
    EXPECT_EQ(Text(1, 4, 80), std::string(80, ' '));

    FillScreenRaw('#', 0x07);
    EmulateString("\x1b[10;5H\x1b[J");
    EXPECT_EQ(Text(1, 10, 5), "#### ");
    EXPECT_EQ(Ch(1, 11), ' ');
    EXPECT_EQ(Ch(1, 9), '#');
    FillScreenRaw('#', 0x07);
    EmulateString("\x1b[10;5H\x1b[1J");
    EXPECT_EQ(Text(1, 10, 5), "    #");
    EXPECT_EQ(Ch(1, 9), ' ');
    EXPECT_EQ(Ch(1, 11), '#');
}

TEST_F(EmulatorTest, InsertAndDeleteCharactersAndLines) {
    EmulateString("ABCDEF\x1b[1;3H\x1b[2@");
    EXPECT_EQ(Text(1, 1, 8), "AB  CDEF");
    EmulateString("\x1b[3P");
    EXPECT_EQ(Text(1, 1, 6), "ABDEF ");
    EmulateString("\x1b[2;1Hrow2\x1b[3;1Hrow3\x1b[2;1H\x1b[L");
    EXPECT_EQ(Text(1, 2, 4), "    ");
    EXPECT_EQ(Text(1, 3, 4), "row2");
    EXPECT_EQ(Text(1, 4, 4), "row3");
    EmulateString("\x1b[2M");
    EXPECT_EQ(Text(1, 2, 4), "row3");
    EXPECT_EQ(Text(1, 3, 4), "    ");
}

TEST_F(EmulatorTest, OutputBelowTheWindowScrollsIt) {
    SetEmuWindowHeight(5);
    FillScreenRaw('#', 0x07);
    EmulateString("\x1b[0mone\r\n\r\n\r\n\r\nfive\r\nsix");
    EXPECT_EQ(Text(1, 4, 4), "five");
    EXPECT_EQ(Text(1, 5, 4), "six ");
    EXPECT_EQ(Ch(1, 6), '#');   // the row below the window is untouched
    EXPECT_EQ(EmuCursorRow(), 5);
}

TEST_F(EmulatorTest, TabStopsAndControlCharacters) {
    EmulateString("ab\t");
    EXPECT_EQ(EmuCursorCol(), 8);
    EmulateString("\x1b[1;72H\t");
    EXPECT_EQ(EmuCursorCol(), 1);
    EXPECT_EQ(EmuCursorRow(), 2);
    EmulateString("xy\b\bZ\x07");
    EXPECT_EQ(Text(1, 2, 2), "Zy");
    EXPECT_TRUE(platform::Console::Instance().Beeps().empty());   // BEL is ignored
}

TEST_F(EmulatorTest, EscapeNotStartingASequenceIsDrawn) {
    EmulateString("\x1bX");
    EXPECT_EQ(Ch(1, 1), 0x1B);
    EXPECT_EQ(Ch(2, 1), 'X');
    EmulateString("\x1b\x1b[1m");
    EXPECT_EQ(Ch(3, 1), 0x1B);
    EXPECT_EQ(Ch(4, 1), ' ');
    EXPECT_EQ(EmuCurrentAttr(), 0x0B);
    EmulateString("\x1b[5n!");   // an unknown final ends the sequence quietly
    EXPECT_EQ(Ch(4, 1), '!');
    EmulateString("\x1b[?7hQ");   // two characters after "?" are skipped
    EXPECT_EQ(Ch(5, 1), 'Q');
    EXPECT_FALSE(EmulatorInSequence());
}

TEST_F(EmulatorTest, AnsiMusicIsSwallowed) {
    FillScreenRaw('#', 0x07);
    EmulateString("\x1b[1;1H\x1b[MFT120L4CDE\x0e");
    EXPECT_EQ(Text(1, 1, 12), std::string(12, '#'));
    EXPECT_FALSE(EmulatorInSequence());
    EmulateString("\x1b[M cde\rfg\x0eok");
    EXPECT_EQ(Text(1, 1, 2), "ok");
}

TEST_F(EmulatorTest, FormFeedClearsAndResets) {
    FillScreenRaw('#', 0x07);
    EmulateString("\x1b[1;32m\x1b[5;5H\x0c");
    EXPECT_EQ(Ch(5, 5), ' ');
    EXPECT_EQ(At(5, 5), 0x0A);   // cleared in the old attribute
    EXPECT_EQ(EmuCurrentAttr(), 0x03);
    EXPECT_EQ(TextAttr(), 0x03);
}

TEST_F(EmulatorTest, AvatarCommands) {
    EmulateString("\x16\x01\x4F");
    EXPECT_EQ(EmuCurrentAttr(), 0x4F);
    EmulateString(std::string("\x16\x08\x05\x0a", 4));   // row 5, column 10
    EXPECT_EQ(EmuCursorRow(), 5);
    EXPECT_EQ(EmuCursorCol(), 10);
    EmulateString("\x19x\x05");
    EXPECT_EQ(Text(10, 5, 6), "xxxxx ");
    EXPECT_EQ(At(10, 5), 0x4F);
    EmulateString("\x16\x03\x16\x04\x16\x04\x16\x05\x16\x06\x16\x06");
    EXPECT_EQ(EmuCursorRow(), 6);
    EXPECT_EQ(EmuCursorCol(), 16);
    EmulateString("\x16\x02");
    EXPECT_EQ(EmuCurrentAttr(), 0xCF);

    // pattern: length 2 "ab", three times
    EmulateString("\x16\x08\x07\x01\x16\x19\x02" "ab\x03");
    EXPECT_EQ(Text(1, 7, 7), "ababab ");
    // fill an area: attribute 0x1E, '*', 2 rows, 3 columns from (5, 10)
    EmulateString("\x16\x08\x0a\x05\x16\x0d\x1e*\x02\x03");
    EXPECT_EQ(Text(4, 10, 5), " *** ");
    EXPECT_EQ(Text(4, 11, 5), " *** ");
    EXPECT_EQ(Ch(5, 12), ' ');
    EXPECT_EQ(At(5, 10), 0x1E);
    // clear to the end of the row, delete a character
    EmulateString("\x16\x08\x0c\x01" "ABCDE\x16\x08\x0c\x02\x16\x0e");
    EXPECT_EQ(Text(1, 12, 5), "ACDE ");
    EmulateString("\x16\x07");
    EXPECT_EQ(Text(1, 12, 5), "A    ");
}

TEST_F(EmulatorTest, AvatarInsertModeAndScrolls) {
    EmulateString("ABC\x16\x08\x01\x02\x16\x09Z");
    EXPECT_EQ(Text(1, 1, 4), "AZBC");
    EmulateString("\x16\x03");   // any cursor command ends insert mode
    EmulateString("\x16\x08\x01\x01Q");
    EXPECT_EQ(Text(1, 1, 4), "QZBC");

    EmulateString("\x16\x08\x02\x01row2\x16\x08\x03\x01row3");
    // scroll rows 1..3, columns 1..10 up by one line
    EmulateString(std::string("\x16\x0a\x01\x01\x01\x03\x0a", 7));
    EXPECT_EQ(Text(1, 1, 4), "row2");
    EXPECT_EQ(Text(1, 2, 4), "row3");
    EXPECT_EQ(Text(1, 3, 4), "    ");
    EmulateString(std::string("\x16\x0b\x01\x01\x01\x03\x0a", 7));
    EXPECT_EQ(Text(1, 1, 4), "    ");
    EXPECT_EQ(Text(1, 2, 4), "row2");
}

TEST_F(EmulatorTest, OversizedSequencesStayInTheirBuffer) {
    // a pattern longer than the argument buffer is abandoned; the rest of
    // the bytes are ordinary text and nothing is drawn out of place
    std::string seq = "\x16\x19\xff";
    seq += std::string(255, 'p');
    seq += '\x02';
    EmulateString(seq);
    EXPECT_FALSE(EmulatorInSequence());
    // a scroll rectangle reaching row 50 is kept inside the window
    EmulateString(std::string("\x16\x0a\x01\x01\x01\x32\x50", 7));
    // a parameter list with hundreds of entries
    EmulateString("\x1b[" + std::string(400, ';') + "1mX");
    EXPECT_FALSE(EmulatorInSequence());
    // AVATAR cursor positions beyond the screen are clamped
    EmulateString(std::string("\x16\x08\xff\xff", 4) + "E");
    // drawn in the last cell, the wrap scrolls the window up a row
    EXPECT_EQ(Ch(80, 24), 'E');
    EXPECT_EQ(EmuCursorRow(), 25);
    EXPECT_EQ(EmuCursorCol(), 1);
}

TEST_F(EmulatorTest, NoEmulationDrawsSequencesAsText) {
    EmuSwitches().NoEmulation = true;
    EmulateString("\x1b[1mA");
    EXPECT_EQ(EmuCurrentAttr(), 0x03);
}

TEST_F(EmulatorTest, ConsoleWriteFeedsTheEmulatorInANodeSession) {
    SetNodeSessionActive(true);
    ConsoleWriteLn("\x1b[1;31mred");
    SetNodeSessionActive(false);
    EXPECT_EQ(Text(1, 1, 3), "red");
    EXPECT_EQ(At(1, 1), 0x0C);
    EXPECT_EQ(EmuCursorRow(), 2);
    EXPECT_TRUE(LocalScreenChanged());
    ClearLocalScreenChanged();
    EXPECT_FALSE(LocalScreenChanged());
}

TEST(BuildAnsiColour, Table) {
    EXPECT_EQ(BuildAnsiColour(7, 0), "\x1b[0;37;40m");
    EXPECT_EQ(BuildAnsiColour(14, 1), "\x1b[0;1;33;44m");
    EXPECT_EQ(BuildAnsiColour(12, 9), "\x1b[0;1;5;31;44m");
    EXPECT_EQ(BuildAnsiColour(3, 6), "\x1b[0;36;43m");
}

}  // namespace
}  // namespace orv
