// The full-screen editor typed over ANSI: insert and overwrite, word wrap
// and joining at their limits, the last line, the read-only quote window,
// the menu's ABORT, Enter sent as CR LF, and what the caller's screen shows.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "msgareas/entry.h"
#include "msgareas/fullscreen.h"
#include "msgareas/tests/msgboard.h"
#include "session/context.h"
#include "testsupport/jamoracle.h"
#include "testsupport/pyterender.h"

namespace orv {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using Strings = std::vector<std::string>;

// Ctrl keys by letter.
std::string C(char letter) { return std::string(1, char(letter - '@')); }
std::string Times(const std::string& s, int n) {
    std::string r;
    for (int i = 0; i < n; ++i) r += s;
    return r;
}

struct Edited {
    int32_t result = 0;
    Strings lines;   // up to the last non-empty one
    std::string output;
};

Edited RunEditor(const Strings& start, const std::string& keys, const Strings& quote = {},
                 int32_t capacity = 400, bool scripts = true) {
    test::MsgBoard b(true);
    b.Start();
    if (scripts) b.WriteEditorScripts();
    ResetFullScreenEditor();
    b.call.Line().Keys(keys);
    StringArrayObj text(capacity), q(200);
    for (std::size_t i = 0; i < start.size(); ++i) text.Put(int32_t(i + 1), start[i]);
    for (std::size_t i = 0; i < quote.size(); ++i) q.Put(int32_t(i + 1), quote[i]);
    Edited e;
    b.call.Run([&] {
        e.result = FullScreenEdit({.from = "John Doe", .to = "All", .subject = "Hi"}, !quote.empty(), q, text);
    });
    int32_t last = 0;
    for (int32_t i = 1; i <= capacity; ++i)
        if (!text.Get(i).empty()) last = i;
    for (int32_t i = 1; i <= last; ++i) e.lines.push_back(text.Get(i));
    e.output = b.call.Output();
    return e;
}

// A line of words, exactly n characters, its last word "tail".
std::string WordsOf(std::size_t n) {
    std::string s;
    while (s.size() + 5 < n) s += "word ";
    s += std::string(n - s.size() - 4, 'x');
    return s + "tail";
}

TEST(FullScreenEdit, KeysChangeTheTextAsTyped) {
    const std::string w79 = WordsOf(79), word79(79, 'w');
    const std::string longNext = std::string(77, 'n');
    struct Case {
        const char* what;
        Strings start;
        std::string keys;
        Strings expect;
    };
    const Case cases[] = {
        {"typing and Enter", {}, "Hello\rWorld", {"Hello", "World"}},
        {"a join past 79: the last word goes in front of the next line", {w79, "next line"},
         C('P') + "q", {w79.substr(0, 74), "tailq next line"}},
        {"no room on the next line: the word becomes a new line", {w79, longNext},
         C('P') + "q", {w79.substr(0, 74), "tailq", longNext}},
        {"inside a full line the typed character stays, the last word wraps", {w79, ""},
         C('W') + "Z", {"Z" + w79.substr(0, 74), "tail"}},
        {"a 79-character word is not extended in the middle", {word79}, C('W') + C('D') + "y", {word79}},
        {"at its end the next character starts the next line", {word79}, C('P') + "y", {word79, "y"}},
        {"Backspace at column 1 joins the words that fit within 78", {std::string(70, 'a'), "bb ccc ddddd"},
         C('X') + C('H'), {std::string(70, 'a') + " bb ccc", "ddddd"}},
        {"Backspace on an empty line removes it", {"one", "", "two"}, C('X') + C('X') + C('W') + C('E') + C('H'),
         {"one", "two"}},
        {"Backspace inside a line", {"abcd"}, C('P') + C('S') + C('H'), {"abd"}},
        {"Enter at column 1 moves the whole line down", {"abc"}, "\r", {"", "abc"}},
        {"Enter splits at the cursor", {"abc def"}, C('W') + Times(C('D'), 4) + "\r", {"abc ", "def"}},
        {"Enter sent as CR LF does not centre the line it lands on", {"abc def"},
         C('W') + Times(C('D'), 4) + "\r\n", {"abc ", "def"}},
        {"a lone ^J centres", {"abc"}, C('J'), {std::string(38, ' ') + "abc"}},
        {"^N and ^U are typed like characters", {}, "a" + C('N') + C('U') + "b", {"a\x0e\x15" "b"}},
        {"overwrite replaces and lengthens with blanks", {"abc"}, C('V') + C('D') + "XY" + C('P') +
         C('D') + "Z", {"aXY Z"}},
        {"Tab is six blanks", {}, "\tx", {"      x"}},
        {"^T deletes the first word", {"first second"}, C('T'), {"second"}},
        {"^Y deletes the line", {"one", "two"}, C('Y'), {"two"}},
        {"cursor keys over ESC [", {"ab", "cd"}, "\x1b[B\x1b[CX", {"ab", "cXd"}},
        {"word left and right", {"one two three"}, C('P') + C('A') + "X" + C('W') + C('F') + "Y",
         {"one Ytwo Xthree"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Edited e = RunEditor(c.start, c.keys + C('Z'));
        EXPECT_EQ(e.lines, c.expect);
        EXPECT_EQ(e.result, int32_t(c.expect.size()));
    }
}

TEST(FullScreenEdit, TheLastLineIsReachedNotPassed) {
    // Down 450 times stops at line 400; a wrap there is refused, typed
    // text stays.
    Edited e = RunEditor({}, Times(C('X'), 450) + "end" + C('Z'));
    EXPECT_EQ(e.result, 400);
    EXPECT_EQ(e.lines.back(), "end");
    // An Enter at line 1 pushes line 400 out.
    Strings full(400, "l");
    full[399] = "last";
    e = RunEditor(full, "\r" + C('Z'));
    EXPECT_EQ(e.result, 400);
    EXPECT_EQ(e.lines[0], "");
    EXPECT_EQ(e.lines[399], "l");
    // Enter on line 400 neither moves nor loses its text.
    e = RunEditor(full, Times(C('X'), 399) + C('D') + "\r" + C('Z'));
    EXPECT_EQ(e.lines[399], "last");
}

TEST(FullScreenEdit, QuoteWindowIsReadOnlyAndEnterCopies) {
    const Strings quote{" JS> first quoted", " JS> second quoted", " JS> third"};
    // Opened on line 2: typing, Backspace, ^Y and ^T change nothing; Enter
    // copies the quote line under the cursor and steps down; ^Q closes.
    Edited e = RunEditor({"mine", "after"}, C('X') + C('Q') + "xyz" + C('H') + C('Y') + C('T') + C('X') + "\r\r" +
                                                C('Q') + C('Z'),
                         quote);
    EXPECT_EQ(e.lines, (Strings{"mine", "after", " JS> second quoted", " JS> third"}));
    // Without quote text ^Q does nothing and keys edit the text.
    e = RunEditor({"mine"}, C('Q') + "x" + C('Z'));
    EXPECT_EQ(e.lines, (Strings{"xmine"}));
}

TEST(FullScreenEdit, AbortAndHangUpGiveMinusOne) {
    // "/" on an empty line opens the menu; ABORT abandons.
    Edited e = RunEditor({}, "typed\r/ABORT\r");
    EXPECT_EQ(e.result, -1);
    // SAVE through the menu (a second ESC opens it too).
    e = RunEditor({}, "typed\x1b\x1bSAVE\r");
    EXPECT_EQ(e.result, 1);
    EXPECT_EQ(e.lines, (Strings{"typed"}));
    // "/" inside text is a character.
    e = RunEditor({}, "a/b" + C('Z'));
    EXPECT_EQ(e.lines, (Strings{"a/b"}));
    // The caller hangs up.
    e = RunEditor({}, "typed");
    EXPECT_EQ(e.result, -1);
}

TEST(FullScreenEdit, ScreenShowsHeaderTextAndLiteralQuotes) {
    if (!testsupport::PyteAvailable()) GTEST_SKIP() << "python3-pyte is not installed";
    const Strings quote{"`A12:red ^K and \x0b" "code"};
    Edited e = RunEditor({}, "Hello\rWorld" + C('Q'), quote);
    auto screen = testsupport::RenderAnsi(e.output);
    ASSERT_TRUE(screen.ok) << screen.error;
    EXPECT_EQ(screen.Row(1).substr(0, 14), "From: John Doe");
    EXPECT_EQ(screen.Row(4).substr(0, 11), "Insert: YES");
    EXPECT_EQ(screen.Row(5).substr(0, 6), "Hello ");
    EXPECT_EQ(screen.Row(6).substr(0, 6), "World ");
    EXPECT_EQ(screen.Cell(1, 5).fg, "brown");  // colour 14 after the header (bold yellow)
    EXPECT_EQ(screen.Row(22).substr(0, 20), "-- Ctrl-Z saves --  ");
    // The quote window: rows 14..21, its line shown literally.
    EXPECT_EQ(screen.Row(14).substr(0, 22), "`A12:red ^K and .code ");
    EXPECT_EQ(screen.cursorRow, 14);
    EXPECT_EQ(screen.cursorCol, 1);
}

TEST(FullScreenEdit, WithoutScriptsTheWindowIsOneRow) {
    // No header, footer or menu: the window is the cursor's row; the menu
    // key and ^L change nothing, the text is still edited and saved.
    Edited e = RunEditor({}, "abc\rdef\r/" + C('L') + "ghi" + C('E') + C('E') + "X" + C('Z'), {}, 400, false);
    EXPECT_EQ(e.lines, (Strings{"abcX", "def", "ghi"}));
    auto screen = testsupport::RenderAnsi(e.output);
    if (screen.ok) {
        EXPECT_EQ(screen.Row(1).substr(0, 5), "abcX ");
    }
}

TEST(FullScreenEdit, ScreenFollowsWrapJoinAndScroll) {
    if (!testsupport::PyteAvailable()) GTEST_SKIP() << "python3-pyte is not installed";
    // A wrap, a Backspace join and a delete leave the rows showing exactly
    // the text; 20 lines scroll the 17-row window (rows 5 to 21).
    const std::string w79 = WordsOf(79);
    std::string keys = C('P') + "q" + C('W') + C('E') + C('P') + C('S') + C('S') + C('H') + C('X') + C('X');
    for (int i = 3; i <= 20; ++i) keys += "line " + std::to_string(i) + "\r";
    Edited e = RunEditor({w79, "next"}, keys + C('Z'));
    ASSERT_GE(e.lines.size(), 20u);
    auto screen = testsupport::RenderAnsi(e.output);
    ASSERT_TRUE(screen.ok) << screen.error;
    // The cursor stands on line 21, the window's last row; line 5 is on top.
    EXPECT_EQ(screen.cursorRow, 21);
    for (int row = 5; row <= 21; ++row) {
        const std::string& text = e.lines.size() >= std::size_t(row) ? e.lines[std::size_t(row - 1)] : "";
        std::string shown = screen.Row(row);
        shown.erase(shown.find_last_not_of(' ') + 1);
        EXPECT_EQ(shown, text) << "row " << row;
    }
    EXPECT_EQ(e.lines[0], w79.substr(0, 71) + "rd");  // Backspace took the last word's "o"
    EXPECT_EQ(e.lines[1], "tailq next");
}

}  // namespace
}  // namespace orv
