// The text model of the monitor's message editor: up to 500 lines of at most
// `width` characters, the cursor, insert/overwrite mode and word wrap.
//
// Lines and columns are 1-based. The model knows nothing of the screen; the
// editor draws it after each key.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace orv {

inline constexpr int kEditorMaxLines = 500;

class MessageText {
public:
    // `width` is the longest a line may get; `windowHeight` the number of
    // lines a page move goes (the visible lines less one).
    MessageText(int width, int windowHeight);

    // Word delimiters of the editor: blank, "!", ",", "." and "?".
    static bool IsDelimiter(uint8_t ch);

    const std::string& Line(int n) const { return lines_[n]; }
    int LineCount() const { return lineCount_; }
    int Width() const { return width_; }
    int WindowHeight() const { return windowHeight_; }

    int Column = 1;
    int CurLine = 1;
    int TopLine = 1;
    bool Insert = true;
    bool Modified = false;

    // Keys of the editor.
    void TypeChar(uint8_t ch);
    void Enter();
    void Backspace();
    void Tab();
    void DeleteLine();   // Ctrl-Y
    void Delete();       // Del
    void Up();
    void Down();
    void Left();
    void Right();
    void Home();
    void End();
    void PageUp();
    void PageDown();
    void WordLeft();
    void WordRight();
    void TextTop();      // Ctrl-PgUp
    void TextBottom();   // Ctrl-PgDn
    void WindowTop();    // Ctrl-Home
    void WindowBottom(); // Ctrl-End
    void ToggleInsert() { Insert = !Insert; }

    // Puts the cursor at (column, line), clamped to the text.
    void MoveTo(int column, int line);
    // Keeps the cursor line inside the window (scrolls the top line).
    void KeepCursorVisible();

    // Test helper: sets the text (lines cut to the width, at most 500).
    void SetText(const std::vector<std::string>& text);

private:
    int Len(int n) const { return int(lines_[n].size()); }
    void ClampColumn();
    void InsertLineAfter(int n, const std::string& text);
    void RemoveLine(int n);
    // Moves the last character of each full line l..j-1 to the front of the
    // line below, where j is the first line from `from` on that is not full.
    void ShiftFullChain(int from);
    void WordWrap(int line, int typedColumn);

    int width_;
    int windowHeight_;
    int lineCount_ = 1;
    bool wrapping_ = false;
    std::vector<std::string> lines_;   // index 1..500
};

}  // namespace orv
