// The emulation sequences for ANSI, AVATAR and plain terminals, byte by
// byte, and what a real terminal (pyte) makes of the ANSI ones.
#include <gtest/gtest.h>

#include "core/emulator.h"
#include "terminal/output.h"
#include "testsupport/pyterender.h"
#include "testsupport/terminalsession.h"

namespace orv {
namespace {

using testsupport::TerminalSession;

enum class Term { Ansi, Avatar, Plain };

void Use(TerminalSession& ts, Term t) {
    if (t == Term::Ansi) ts.Ansi();
    else if (t == Term::Avatar) ts.Avatar();
    else ts.Plain();
}

struct SeqCase {
    Term term;
    // A function pointer rather than a ready string, so that the sequence is built only after the
    // case's terminal kind has been selected.
    std::string (*build)();
    std::string expected;
    const char* what;
};

TEST(Sequences, BytesPerTerminalKind) {
    // Attribute 0x1E is background 1 and foreground 14: ANSI turns these into 44 for blue and 1;33
    // for bright yellow, while AVATAR sends the byte itself. The AVATAR repeat holds length 2, the
    // text, then count 3. Its literal is split before "ab" because a and b are hex digits and
    // would be taken into the \x02 escape.
    const SeqCase cases[] = {
        {Term::Ansi, [] { return ClearScreenCode(); }, "\x1b[0;36;40m\x1b[40m\x1b[1H\x1b[2J", "cls"},
        {Term::Avatar, [] { return ClearScreenCode(); }, std::string("\x16\x01\x03\x0c", 4), "cls"},
        {Term::Plain, [] { return ClearScreenCode(); }, "\x0c", "cls"},
        {Term::Ansi, [] { return ColourCode(0x1E, false); }, "\x1b[0;1;33;44m", "colour"},
        {Term::Avatar, [] { return ColourCode(0x1E, false); }, "\x16\x01\x1e", "colour"},
        {Term::Plain, [] { return ColourCode(0x1E, false); }, "", "colour"},
        {Term::Ansi, [] { return RepeatCharCode("ab", 3); }, "ababab", "repeat"},
        {Term::Avatar, [] { return RepeatCharCode("ab", 3); }, "\x16\x19\x02" "ab\x03", "repeat"},
        {Term::Plain, [] { return RepeatCharCode("ab", 3); }, "ababab", "repeat"},
        {Term::Ansi, [] { return GotoColumnCode(1); }, "\r", "col 1"},
        {Term::Avatar, [] { return GotoColumnCode(1); }, "\r", "col 1"},
        {Term::Plain, [] { return GotoColumnCode(1); }, "\r", "col 1"},
        {Term::Ansi, [] { return ClearEolCode(); }, "\x1b[K", "eol"},
        {Term::Avatar, [] { return ClearEolCode(); }, "\x16\x07", "eol"},
        {Term::Ansi, [] { return CursorUpCode(); }, "\x1b[1A", "up"},
        {Term::Avatar, [] { return CursorUpCode(); }, "\x16\x03", "up"},
        {Term::Plain, [] { return CursorUpCode(); }, "", "up"},
        {Term::Plain, [] { return GotoRowCode(5); }, "", "row"},
    };
    for (const SeqCase& c : cases) {
        TerminalSession ts;
        // Must come before build(), since the code functions take no terminal argument and follow
        // the kind selected in shared state.
        Use(ts, c.term);
        EXPECT_EQ(c.build(), c.expected) << c.what << " on terminal kind " << int(c.term);
    }
}

TEST(Sequences, MovesAreRelativeToTheTrackedColumn) {
    TerminalSession ts;
    ts.Ansi();
    // Column first, then row. The functions below return bytes without moving this tracked
    // position, so each expectation up to the next SetEmuCursor counts from column 10.
    SetEmuCursor(10, 3);
    EXPECT_EQ(GotoColumnCode(10), "");  // ESC[0C would move one column
    // 10 - 4 = 6 columns to the left; the next case is 15 - 10 = 5 to the right.
    EXPECT_EQ(GotoColumnCode(4), "\x1b[6D");
    EXPECT_EQ(GotoColumnCode(15), "\x1b[5C");
    // A row change has to name a column too, so the tracked column 10 is sent along; AVATAR does
    // the same with 0x0a.
    EXPECT_EQ(GotoRowCode(5), "\x1b[5;10f");
    ts.Avatar();
    EXPECT_EQ(GotoRowCode(5), std::string("\x16\x08\x05\x0a", 4));
    EXPECT_EQ(GotoColumnCode(8), "\b\b");
    ts.Plain();
    EXPECT_EQ(GotoColumnCode(12), "  ");
    EXPECT_EQ(GotoColumnCode(10), "");
    // Plain clear to end of line: blanks and back to where the cursor stood.
    SetEmuCursor(75, 3);
    // Five blanks from column 75 fill columns 75 to 79, and five backspaces return to 75.
    EXPECT_EQ(ClearEolCode(), "     \b\b\b\b\b");
}

TEST(Sequences, PlainColourIsEmptyButRemembered) {
    TerminalSession ts;
    // The second argument decides whether the attribute is stored in CurrentAttr: 0x4F is kept,
    // and 0x12 below leaves it alone.
    EXPECT_EQ(ColourCode(0x4F, true), "");
    EXPECT_EQ(Out().CurrentAttr, 0x4F);
    EXPECT_EQ(ColourCode(0x12, false), "");
    EXPECT_EQ(Out().CurrentAttr, 0x4F);
}

TEST(Sequences, AvatarRepeatsRunInPiecesOf255) {
    TerminalSession ts;
    ts.Avatar();
    std::string r = RepeatCharCode("-", 600);
    // The count is a single byte, so 600 is split into 255 + 255 + 90 (0x5a). Each piece takes
    // five bytes, 15 in all.
    EXPECT_EQ(r, std::string("\x16\x19\x01-\xff\x16\x19\x01-\xff\x16\x19\x01-\x5a", 15));
    EXPECT_EQ(RepeatCharCode("-", 0), "");
}

TEST(Sequences, ClearScreenDiscardsTheLinesWaitingOutput) {
    TerminalSession ts;
    ts.Ansi();
    // The returned string is dropped on purpose: building the code is enough to purge the line.
    ClearScreenCode();
    EXPECT_EQ(ts.line.Purges(), 1);
}

TEST(Sequences, AnsiScreenAsATerminalShowsIt) {
    if (!testsupport::PyteAvailable()) GTEST_SKIP() << "python3-pyte missing";
    TerminalSession ts;
    ts.Ansi();
    WriteOutput("garbage on the screen\r\n");
    ClearScreen();
    SetColour(0x1E);
    WriteOutput("Hi");
    SetColour(0x07);
    WriteOutput("`X10:`Y5:X`E");
    // Output is buffered, so without the flush Sent() could lack the last writes.
    FlushOutBuffer();
    auto s = testsupport::RenderAnsi(ts.line.Sent());
    ASSERT_TRUE(s.ok) << s.error;
    // The blank after "Hi" shows that the longer garbage line was erased and not merely
    // overwritten.
    EXPECT_EQ(s.Row(1).substr(0, 3), "Hi ");
    // pyte calls ANSI colour 33 "brown"; together with bold it is the bright yellow of 0x1E.
    EXPECT_EQ(s.Cell(1, 1).fg, "brown");
    EXPECT_TRUE(s.Cell(1, 1).bold);
    EXPECT_EQ(s.Cell(1, 1).bg, "blue");
    // Rows count from 1 but the returned string from 0, so index 9 is column 10.
    EXPECT_EQ(s.Row(5)[9], 'X');
    EXPECT_EQ(s.Row(2).find_first_not_of(' '), std::string::npos);
    EXPECT_EQ(s.cursorCol, 11);
    EXPECT_EQ(s.cursorRow, 5);
    // The tracked position must agree with the cursor pyte arrived at, because relative moves are
    // computed from it.
    EXPECT_EQ(OutWhereX(), 11);
    EXPECT_EQ(OutWhereY(), 5);
}

}  // namespace
}  // namespace orv
