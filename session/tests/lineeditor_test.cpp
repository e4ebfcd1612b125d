/*
 * Drives the line editor with typed keys and checks the text it leaves. RunEditor starts a call,
 * feeds the keys in chunks, runs EditLines over the given lines and hands back the result, the
 * lines and the output. The result goes in as the largest number of lines; it comes out as one
 * more than the last line kept, or as -1 after an abort.
 */
#include "session/lineeditor.h"

#include <gtest/gtest.h>

#include "core/language.h"
#include "session/tests/editor_language.h"
#include "testsupport/calldriver.h"

namespace orv {
namespace {

using test::EditorLanguage;

struct Edit {
    int32_t result = 0;
    std::vector<std::string> lines;   // lines 1 .. result - 1 after a save
    std::string out;
};

// Runs the editor over `existing` lines with the caller's keys.
Edit RunEditor(const std::vector<std::string>& existing, const std::string& keys, int32_t max = 60) {
    test::CallDriver call;
    call.Board().AddUser({.name = "John Doe", .security = 20});
    call.Start({.user = 0, .rate = 38400, .markerLanguage = false});
    SetCurrentLanguage(EditorLanguage());
    // '|' marks a pause: the menu flushes keys typed ahead of its prompt.
    std::size_t at = 0;
    bool first = true;
    for (;;) {
        std::size_t bar = keys.find('|', at);
        // "\r|D2\r3\r|S" is cut into "\r", "D2\r3\r" and "S". The first chunk is there at once and
        // each later one arrives after a delay. Keys that start with '|' give an empty first
        // chunk.
        std::string chunk = keys.substr(at, bar == std::string::npos ? std::string::npos : bar - at);
        if (first) call.Line().Keys(chunk);
        else call.Line().KeysAfter(200, chunk);
        first = false;
        if (bar == std::string::npos) break;
        at = bar + 1;
    }
    // Lines are numbered from 1, so the array gets one slot more than the maximum.
    StringArrayObj text(max + 1);
    for (std::size_t i = 0; i < existing.size(); ++i) text.Put(int32_t(i + 1), existing[i]);
    Edit e;
    e.result = max;
    call.Run([&] { EditLines("Title", e.result, text, int32_t(existing.size())); });
    // An abort leaves -1 in the result, so this loop does not run and the lines stay empty.
    for (int32_t i = 1; i < e.result; ++i) e.lines.push_back(text.Get(i));
    e.out = call.Output();
    // The language is shared state that outlives this call, so it is reset before the next test.
    SetCurrentLanguage(nullptr);
    return e;
}

std::vector<std::string> Numbered(int n) {
    std::vector<std::string> v;
    for (int i = 1; i <= n; ++i) v.push_back("line " + std::to_string(i));
    return v;
}

int Count(const std::string& hay, const std::string& needle) {
    int n = 0;
    for (std::size_t p = hay.find(needle); p != std::string::npos; p = hay.find(needle, p + 1)) ++n;
    return n;
}

TEST(LineEditor, WordWrapMovesTheLastWordAndKeepsTypingAfterIt) {
    std::string first = std::string(60, 'a') + " wrapword";  // 69 characters
    Edit e = RunEditor({}, first + "X" + "ed on\r\r|S");
    ASSERT_EQ(e.result, 3) << e.out;
    // The space before the moved word stays at the end of the first line. The X typed at the edge
    // goes along with the word, and the typing continues behind it.
    EXPECT_EQ(e.lines[0], std::string(60, 'a') + " ");
    EXPECT_EQ(e.lines[1], "wrapwordXed on");

    // With no space to break at, the 70 characters stay as they are and the next ones open a new
    // line.
    std::string solid(70, 'b');
    e = RunEditor({}, solid + "more\r\r|S");
    ASSERT_EQ(e.result, 3);
    EXPECT_EQ(e.lines[0], solid);
    EXPECT_EQ(e.lines[1], "more");
}

TEST(LineEditor, CommandsThatNeedTextAnswer272OnAnEmptyText) {
    Edit e = RunEditor({}, "\r|D|E|R|I|S");
    EXPECT_EQ(e.result, 1);
    EXPECT_EQ(Count(e.out, "{272}"), 4) << e.out;
}

TEST(LineEditor, DeleteTakesOnlyExistingLineNumbers) {
    Edit e = RunEditor(Numbered(5), "\r|D2\r3\r|S");
    EXPECT_EQ(e.lines, (std::vector<std::string>{"line 1", "line 4", "line 5"}));
    EXPECT_NE(e.out.find("[3 {288}]"), std::string::npos) << e.out;
    // Line 4 of three is out of range: asked again, then nothing is deleted.
    e = RunEditor(Numbered(3), "\r|D4\r\r|S");
    EXPECT_EQ(e.lines, Numbered(3));
    EXPECT_NE(e.out.find("{59} 1-3"), std::string::npos) << e.out;
}

TEST(LineEditor, EditThatWrapsTheLastLineKeepsTheWord) {
    std::string typed = std::string(62, 'c') + " tailwrd";  // 70 characters
    // Line 1 of one is edited to a full line: the wrapped word opens
    // line 2, which is kept.
    Edit g = RunEditor({"one"}, "\r|E1\r" + std::string("\x08\x08\x08") + typed + "\r|S");
    // Three backspaces remove "one" before the 70 characters are typed: 62 letters, a space and
    // the 7-letter word that wraps.
    ASSERT_EQ(g.result, 3) << g.out;
    EXPECT_EQ(g.lines[0], std::string(62, 'c') + " ");
    EXPECT_EQ(g.lines[1], "tailwrd");
}

TEST(LineEditor, InsertIntoALongTextKeepsEveryLineInOrder) {
    std::vector<std::string> text = Numbered(45);
    Edit e = RunEditor(text, "\r|I3\rnew a\rnew b\r\r|S");
    std::vector<std::string> want = text;
    want.insert(want.begin() + 2, {"new a", "new b"});
    EXPECT_EQ(e.lines, want);
    // Inserting into a full text adds nothing and says so.
    e = RunEditor(Numbered(5), "|I1\r|S", 5);
    // The text already has its maximum of 5 lines, so I1 must neither add a line nor push one out.
    EXPECT_EQ(e.lines, Numbered(5));
    EXPECT_GE(Count(e.out, "{276}"), 2) << e.out;
}

TEST(LineEditor, FullTextRepeats276AndContinueOpensNoLine) {
    Edit e = RunEditor(Numbered(3), "|C|L|S", 3);
    // C would normally go on typing at a new line; at the maximum of 3 it must leave the text as
    // it was.
    EXPECT_EQ(e.lines, Numbered(3));
    EXPECT_GE(Count(e.out, "{276}"), 3) << e.out;
}

TEST(LineEditor, AbortAnsweredNoKeepsTheTextYesGivesMinusOne) {
    Edit e = RunEditor(Numbered(2), "\r|A|N|S");
    EXPECT_EQ(e.lines, Numbered(2));
    // Answering N goes back to the menu, where S still saves both lines. Y leaves at once with -1.
    e = RunEditor(Numbered(2), "\r|A|Y");
    EXPECT_EQ(e.result, -1);
}

TEST(LineEditor, ControlBytesAreNotTypedAndCodesInLinesDoNotAct) {
    // The literals are split because a hex escape takes in each hex digit that follows: "\x01c"
    // would be one character. Bytes 1 and 11 are dropped from the typed line, leaving "abcd".
    Edit e = RunEditor({"`A12:quoted \x18" "07|"}, "ab\x01" "c\x0b" "d\r\r|L|S");
    ASSERT_EQ(e.result, 3);
    EXPECT_EQ(e.lines[1], "abcd");
    // The listed line reaches the caller as text.
    EXPECT_NE(e.out.find("`A12:quoted"), std::string::npos) << e.out;
}

TEST(LineEditor, CallerGoneEndsTheEditorKeepingTheText) {
    Edit e = RunEditor({}, "first line\rsecond");
    // No save command is typed. The keys run out in the second line, and the result of 3 shows
    // that the unfinished line counts too.
    EXPECT_EQ(e.result, 3) << e.out;
    ASSERT_EQ(e.lines.size(), 2u);
    EXPECT_EQ(e.lines[0], "first line");
}

}  // namespace
}  // namespace orv
