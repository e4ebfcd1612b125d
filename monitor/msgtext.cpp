/*
 * Keeps the text of a message as a fixed number of line slots and edits it at a cursor. Lines and
 * columns count from 1, and the cursor may stand one place behind the last character. Editing
 * methods change the lines, moving characters or words into neighbouring lines when one is full,
 * and then adjust the cursor. The scroll position follows separately, so after a move that does
 * not scroll the caller has to make the cursor visible before drawing.
 */
#include "monitor/msgtext.h"

#include <algorithm>

namespace orv {

// Slot 0 is never used as a line, hence the extra element: line numbers index the vector directly.
MessageText::MessageText(int width, int windowHeight)
    : width_(width < 1 ? 1 : width), windowHeight_(windowHeight < 1 ? 1 : windowHeight),
      lines_(kEditorMaxLines + 1) {}

bool MessageText::IsDelimiter(uint8_t ch) {
    return ch == ' ' || ch == '!' || ch == ',' || ch == '.' || ch == '?';
}

// Lines beyond the maximum are dropped and long ones cut to the width. An empty input still leaves
// one empty line.
void MessageText::SetText(const std::vector<std::string>& text) {
    for (auto& l : lines_) l.clear();
    lineCount_ = 1;
    int n = 0;
    for (const auto& t : text) {
        if (n == kEditorMaxLines) break;
        lines_[++n] = t.substr(0, std::size_t(width_));
    }
    if (n > 0) lineCount_ = n;
    MoveTo(1, 1);
}

void MessageText::ClampColumn() {
    if (Column > Len(CurLine) + 1) Column = Len(CurLine) + 1;
    if (Column < 1) Column = 1;
}

void MessageText::MoveTo(int column, int line) {
    CurLine = std::clamp(line, 1, lineCount_);
    Column = column;
    ClampColumn();
    KeepCursorVisible();
}

void MessageText::KeepCursorVisible() {
    if (TopLine < 1) TopLine = 1;
    if (CurLine < TopLine) TopLine = CurLine;
    if (CurLine > TopLine + windowHeight_) TopLine = CurLine - windowHeight_;
}

// The last slot is dropped to keep the vector's size, so callers first check that a line is free.
// The insertion may move the strings: references into lines_ taken earlier must not be used
// afterwards.
void MessageText::InsertLineAfter(int n, const std::string& text) {
    lines_.insert(lines_.begin() + n + 1, text);
    lines_.pop_back();
    if (lineCount_ < kEditorMaxLines) ++lineCount_;
}

// An empty slot is added at the end to keep the size, and the count never falls below 1.
void MessageText::RemoveLine(int n) {
    lines_.erase(lines_.begin() + n);
    lines_.emplace_back();
    if (n <= lineCount_ && lineCount_ > 1) --lineCount_;
}

// Makes room for one character in a full line by passing last characters on until a line has
// space. With width 3, "abc", "def", "g" become "ab", "cde", "fg". If the full lines reach the
// last slot, its final character is lost.
void MessageText::ShiftFullChain(int from) {
    int j = from;
    while (j < kEditorMaxLines && Len(j) == width_) ++j;
    if (j == kEditorMaxLines && Len(j) == width_) lines_[j].pop_back();
    if (j > lineCount_) lineCount_ = j;
    // Goes from the bottom up, so a receiving line has already given its own last character away.
    for (int i = j - 1; i >= from; --i) {
        char last = lines_[i].back();
        lines_[i].pop_back();
        lines_[i + 1].insert(lines_[i + 1].begin(), last);
    }
}

void MessageText::WordWrap(int l, int c) {
    std::string& line = lines_[l];
    // k ends on the last delimiter of the full line. With width 10, "hello worl" gives k 6:
    // "hello" stays and "worl" starts a new line. Without a delimiter after the first position the
    // line is left as it is.
    int k = width_;
    while (k > 1 && !IsDelimiter(uint8_t(line[std::size_t(k - 1)]))) --k;
    if (k <= 1 || lineCount_ >= kEditorMaxLines) return;
    std::string word = line.substr(std::size_t(k));
    line.erase(std::size_t(k - 1));
    InsertLineAfter(l, std::string());
    wrapping_ = true;
    lines_[l + 1] = word;   // the word typed again at the start of the new line
    wrapping_ = false;
    // The cursor follows only if it was in the moved part: typing at column 10 with k 6 puts it at
    // column 5 of the new line.
    if (c >= k) {
        CurLine = l + 1;
        Column = c - k + 1;
    }
}

void MessageText::TypeChar(uint8_t ch) {
    const int l = CurLine, c = Column, n = Len(l), w = width_;
    const char chr = char(ch);
    Modified = true;
    if (c <= n) {
        if (!Insert) {
            lines_[l][std::size_t(c - 1)] = chr;
            ++Column;
        } else {
            // The last slot has nowhere to pass characters to, so a full line there is overwritten
            // even in insert mode.
            if (l == kEditorMaxLines && n == w) {
                lines_[l][std::size_t(c - 1)] = chr;
            } else {
                ShiftFullChain(l);
                lines_[l].insert(lines_[l].begin() + (c - 1), chr);
            }
            if (c == w && l < lineCount_) {
                CurLine = l + 1;
                Column = 1;
            } else {
                ++Column;
            }
        }
    } else if (n < w) {
        lines_[l].push_back(chr);
        ++Column;
    } else {
        // The line is full and the cursor stands after its end.
        if (l == lineCount_) {
            // The text is full, and the character is dropped.
            if (lineCount_ >= kEditorMaxLines) return;
            ++lineCount_;
        }
        if (!Insert) {
            std::string& next = lines_[l + 1];
            if (next.empty()) next.push_back(chr); else next[0] = chr;
        } else {
            // The following line may be full as well, so it needs room before the character goes
            // to its front.
            ShiftFullChain(l + 1);
            lines_[l + 1].insert(lines_[l + 1].begin(), chr);
        }
        CurLine = l + 1;
        Column = 2;
    }
    // n is the length before typing: wrapping is tried only when this very character filled the
    // line.
    if (n + 1 == w && !wrapping_ && Len(l) == w) WordWrap(l, c);
    KeepCursorVisible();
}

void MessageText::Enter() {
    if (lineCount_ >= kEditorMaxLines || CurLine >= kEditorMaxLines - 1) return;
    Modified = true;
    std::string& line = lines_[CurLine];
    // Everything from the cursor on moves to the new line; at the end of a line that is an empty
    // string.
    std::string rest = line.substr(std::size_t(Column - 1));
    line.erase(std::size_t(Column - 1));
    InsertLineAfter(CurLine, rest);
    ++CurLine;
    Column = 1;
    KeepCursorVisible();
}

void MessageText::Backspace() {
    if (Column > 1) {
        Modified = true;
        lines_[CurLine].erase(std::size_t(Column - 2), 1);
        --Column;
        return;
    }
    if (CurLine == 1) return;
    Modified = true;
    const int l = CurLine;
    const int oldEnd = Len(l - 1);
    // Only as much moves up as fits. With width 10, a previous line of 7 and a current one of 5,
    // three characters move, two stay, and the cursor goes to column 8 above.
    const int take = std::min(width_ - oldEnd, Len(l));
    lines_[l - 1] += lines_[l].substr(0, std::size_t(take));
    lines_[l].erase(0, std::size_t(take));
    if (lines_[l].empty()) RemoveLine(l);
    CurLine = l - 1;
    Column = oldEnd + 1;
    KeepCursorVisible();
}

void MessageText::Tab() {
    const int start = Column;
    // The blanks go through TypeChar, so they overwrite or insert like typed ones. The counter
    // stops at five even if a wrap moves the cursor back.
    for (int i = 0; i < 5 && Column < start + 5 && Column < width_; ++i) TypeChar(' ');
}

void MessageText::DeleteLine() {
    Modified = true;
    // The last line is only emptied, so the text keeps at least one line.
    if (CurLine == lineCount_) lines_[CurLine].clear(); else RemoveLine(CurLine);
    Column = 1;
    if (CurLine > lineCount_) CurLine = lineCount_;
    KeepCursorVisible();
}

void MessageText::Delete() {
    const int l = CurLine, n = Len(l), w = width_;
    if (Column <= n) {
        Modified = true;
        lines_[l].erase(std::size_t(Column - 1), 1);
        return;
    }
    if (l >= kEditorMaxLines || l >= lineCount_) return;
    if (n == 0) {
        Modified = true;
        RemoveLine(l);
        return;
    }
    const std::string& next = lines_[l + 1];
    const std::size_t room = std::size_t(w - n);
    std::size_t firstWord = 0;
    while (firstWord < next.size() && !IsDelimiter(uint8_t(next[firstWord]))) ++firstWord;
    std::string part = next.substr(0, room);
    // The first word of the next line must fit with a place to spare, or nothing is joined.
    if (firstWord > part.size() || n + int(firstWord) >= w) return;
    // A next line longer than the room gives only what lies before the last
    // delimiter of the part (the first word always ends in one here).
    if (next.size() > room) {
        std::size_t cut = part.size();
        while (cut > 0 && !IsDelimiter(uint8_t(part[cut - 1]))) --cut;
        if (cut == 0) return;
        part.erase(cut - 1);
    }
    Modified = true;
    std::string& line = lines_[l];
    line += part;
    while (!line.empty() && line.back() == ' ') line.pop_back();
    std::string& nx = lines_[l + 1];
    // The extra character is the delimiter cut from the part. With width 10, "abc " and "de
    // fghijk" become "abc de" and "fghijk".
    nx.erase(0, std::min(nx.size(), part.size() + 1));
    if (nx.empty()) RemoveLine(l + 1);
    ClampColumn();
}

void MessageText::Up() {
    if (CurLine > 1) --CurLine;
    ClampColumn();
    KeepCursorVisible();
}

void MessageText::Down() {
    if (CurLine < lineCount_) ++CurLine;
    ClampColumn();
    KeepCursorVisible();
}

void MessageText::Left() {
    if (Column > 1) --Column;
}

void MessageText::Right() {
    if (Column <= Len(CurLine)) ++Column;
}

void MessageText::Home() { Column = 1; }

void MessageText::End() { Column = Len(CurLine) + 1; }

void MessageText::PageUp() {
    // Cursor and window move by the same amount, so the cursor keeps its row where possible. One
    // line of the old window stays in view.
    CurLine = std::max(1, CurLine - windowHeight_);
    TopLine = std::max(1, TopLine - windowHeight_);
    ClampColumn();
    KeepCursorVisible();
}

void MessageText::PageDown() {
    if (CurLine + windowHeight_ > lineCount_) {
        CurLine = lineCount_;
        TopLine = std::max(1, lineCount_ - windowHeight_);
    } else {
        CurLine += windowHeight_;
        TopLine += windowHeight_;
    }
    ClampColumn();
    KeepCursorVisible();
}

void MessageText::WordLeft() {
    if (Column == 1) {
        if (CurLine > 1) {
            --CurLine;
            Column = Len(CurLine) + 1;
            KeepCursorVisible();
        }
        return;
    }
    if (Column <= 2) return;
    const std::string& line = lines_[CurLine];
    // Skips delimiters to the left, then goes to the start of the word: from behind "one two" the
    // cursor lands on the "t".
    int pos = Column - 1;   // the character left of the cursor
    while (pos > 1 && IsDelimiter(uint8_t(line[std::size_t(pos - 1)]))) --pos;
    while (pos > 1 && !IsDelimiter(uint8_t(line[std::size_t(pos - 2)]))) --pos;
    Column = pos;
}

void MessageText::WordRight() {
    const std::string& line = lines_[CurLine];
    const int n = Len(CurLine);
    // Passes the rest of the word and the delimiters after it: in "one, two" column 1 leads to
    // column 6.
    if (Column <= n) {
        while (Column <= n && !IsDelimiter(uint8_t(line[std::size_t(Column - 1)]))) ++Column;
        while (Column <= n && IsDelimiter(uint8_t(line[std::size_t(Column - 1)]))) ++Column;
    } else if (CurLine < lineCount_) {
        ++CurLine;
        Column = 1;
        KeepCursorVisible();
    }
}

void MessageText::TextTop() {
    CurLine = 1;
    ClampColumn();
    KeepCursorVisible();
}

void MessageText::TextBottom() {
    CurLine = lineCount_;
    ClampColumn();
    KeepCursorVisible();
}

void MessageText::WindowTop() {
    CurLine = std::min(TopLine, lineCount_);
    ClampColumn();
}

void MessageText::WindowBottom() {
    // TopLine + windowHeight_ is the last visible line; a shorter text stops at its own last line.
    CurLine = std::min(TopLine + windowHeight_, lineCount_);
    ClampColumn();
}

}  // namespace orv
