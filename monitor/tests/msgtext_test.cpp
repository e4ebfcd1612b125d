// The message editor's text model: wrapping, chains of full lines, joins.
#include "monitor/msgtext.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace orv {
namespace {

// Line numbers in the model start at 1, so the loop runs up to and including LineCount().
std::vector<std::string> Lines(const MessageText& t) {
    std::vector<std::string> v;
    for (int i = 1; i <= t.LineCount(); ++i) v.push_back(t.Line(i));
    return v;
}

// Feeds one character at a time, so wrapping is decided after each keystroke, as it is for a user.
void Type(MessageText& t, const std::string& s) {
    for (char c : s) t.TypeChar(uint8_t(c));
}

using V = std::vector<std::string>;

TEST(MessageText, WordTypedAcrossTheMarginMovesWithTheCursor) {
    MessageText t(10, 5);
    Type(t, "hello worl");
    // The tenth character fills the line, which breaks at its blank: the blank is dropped and
    // "worl" moves down, leaving the cursor behind it at column 5.
    EXPECT_EQ(Lines(t), (V{"hello", "worl"}));
    EXPECT_EQ(t.CurLine, 2);
    EXPECT_EQ(t.Column, 5);
    Type(t, "d!");
    EXPECT_EQ(Lines(t), (V{"hello", "world!"}));
    EXPECT_TRUE(t.Modified);
}

TEST(MessageText, FullLineWithoutDelimitersIsNotWrapped) {
    MessageText t(10, 5);
    Type(t, "aaaaaaaaaa");
    EXPECT_EQ(Lines(t), (V{"aaaaaaaaaa"}));
    EXPECT_EQ(t.Column, 11);
    Type(t, "b");
    EXPECT_EQ(Lines(t), (V{"aaaaaaaaaa", "b"}));
    EXPECT_EQ(t.CurLine, 2);
    EXPECT_EQ(t.Column, 2);
}

TEST(MessageText, InsertShiftsAChainOfFullLines) {
    MessageText t(5, 5);
    t.SetText({"abcde", "fghij", "kl"});
    t.TypeChar('X');
    EXPECT_EQ(Lines(t), (V{"Xabcd", "efghi", "jkl"}));
    EXPECT_EQ(t.Column, 2);
    // Overwrite mode replaces instead.
    t.ToggleInsert();
    t.TypeChar('Y');
    EXPECT_EQ(Lines(t), (V{"XYbcd", "efghi", "jkl"}));
}

TEST(MessageText, BackspaceAndDeleteJoinOnlyWhatFits) {
    MessageText t(10, 5);
    t.SetText({"abcdef", "ghijklm"});
    t.MoveTo(1, 2);
    t.Backspace();
    EXPECT_EQ(Lines(t), (V{"abcdefghij", "klm"}));
    EXPECT_EQ(t.CurLine, 1);
    EXPECT_EQ(t.Column, 7);

    // The delimiter at the cut stays in neither line. In the fourth case seven cells are free, "de
    // f,gh" would fit, and the cut falls at the comma.
    struct Case { V before; V after; } cases[] = {
        {{"abcdef", "longer xy"}, {"abcdef", "longer xy"}},   // first word does not fit
        {{"abc ", "de fgh ij"}, {"abc de", "fgh ij"}},        // up to the part's last delimiter
        {{"abc ", "de fghij"}, {"abc de", "fghij"}},
        {{"abc", "de f,gh i"}, {"abcde f", "gh i"}},
        {{"abc", "de"}, {"abcde"}},                          // the whole next line
        {{"", "next"}, {"next"}},                            // an empty line goes
    };
    for (const auto& c : cases) {
        MessageText d(10, 5);
        d.SetText(c.before);
        d.End();
        d.Delete();
        EXPECT_EQ(Lines(d), c.after) << c.before[0] << "|" << c.before[1];
    }
}

TEST(MessageText, EnterStopsShortOfFiveHundredLinesAndCtrlYRemovesALine) {
    MessageText t(10, 5);
    for (int i = 0; i < 600; ++i) t.Enter();
    EXPECT_EQ(t.LineCount(), 499);
    MessageText y(10, 5);
    y.SetText({"one", "two", "three"});
    y.MoveTo(3, 2);
    y.DeleteLine();
    EXPECT_EQ(Lines(y), (V{"one", "three"}));
    EXPECT_EQ(y.Column, 1);
}

TEST(MessageText, WordMovesAndPaging) {
    MessageText t(20, 3);
    t.SetText({"alpha beta, gamma", "x"});
    t.End();
    t.WordLeft();
    EXPECT_EQ(t.Column, 13);   // start of "gamma"
    t.WordLeft();
    EXPECT_EQ(t.Column, 7);    // start of "beta"
    t.WordRight();
    EXPECT_EQ(t.Column, 13);
    t.End();
    t.WordRight();
    EXPECT_EQ(t.CurLine, 2);

    MessageText p(10, 3);
    for (int i = 0; i < 9; ++i) p.Enter();   // 10 lines
    p.TextTop();
    // Cursor and window both move by the height of 3: 1, 4, 7, 10.
    p.PageDown();
    EXPECT_EQ(p.CurLine, 4);
    EXPECT_EQ(p.TopLine, 4);
    p.PageDown();
    p.PageDown();
    EXPECT_EQ(p.CurLine, 10);
    EXPECT_EQ(p.TopLine, 10);
    p.PageDown();   // would pass the end: the last line, one window up
    EXPECT_EQ(p.CurLine, 10);
    EXPECT_EQ(p.TopLine, 7);
    p.PageUp();
    EXPECT_EQ(p.CurLine, 7);
    EXPECT_EQ(p.TopLine, 4);
}

}  // namespace
}  // namespace orv
