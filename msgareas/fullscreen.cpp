/*
 * Runs a full-screen message editor with an optional quote window over its lower rows.
 * FullScreenEdit copies the line arrays into text buffers, lets the editor run, and copies the
 * text back. A key goes from ReadKey through Dispatch to a movement method or to Edit, where the
 * buffer reports how much changed and Apply redraws that much. The place in the text and the
 * screen row are held apart and have to move together; PlaceCursor brings them back into the
 * window before the next key. The quote window uses the same drawing and movement code on another
 * buffer.
 */
#include "msgareas/fullscreen.h"

#include <algorithm>
#include <memory>

#include "core/strings.h"
#include "msgareas/fullscreentext.h"
#include "session/context.h"
#include "session/questionnaire.h"
#include "session/scriptcmd.h"
#include "session/termio.h"
#include "terminal/codes.h"
#include "terminal/inputfield.h"
#include "terminal/line.h"
#include "terminal/output.h"
#include "terminal/outputstate.h"

namespace orv {

namespace {

// Kept outside the editor object, so the mode carries over from one message to the next until
// ResetFullScreenEditor turns insert on again.
bool g_insertMode = true;

constexpr char kEsc = 27;

std::string Num(int32_t n) { return std::to_string(n); }

// What the menu script answered.
enum class MenuChoice { Continue, Save, Abort };

class FullScreenEditor {
public:
    FullScreenEditor(const EditorInfo& info, bool hasQuote, EditorText& text, EditorText& quote)
        : info_(info), hasQuote_(hasQuote), text_(text), quoteText_(quote), lines_(&text) {}

    int32_t Run();

private:
    // Screen parts.
    void DrawHeader();
    void DrawFooter();
    void DrawWindow();
    void DrawLine(int32_t row, const std::string& text);
    void RewriteCurrentLine(int32_t fromCol);
    bool ClampRow();
    void PlaceCursor(bool force);
    void Redraw();
    bool RunScriptNamed(const std::string& commandLine, std::string* result);

    // Keys.
    bool KeyLoop();  // true: save
    bool ReadKey(char& k);
    void Dispatch(char k, bool& done, bool& save);
    void CursorKey(char which);
    MenuChoice EditorMenu();
    void EditorHelp();

    // Movement.
    void CursorUp();
    void CursorDown();
    void CursorLeft();
    void CursorRight();
    void LineEnd();
    void WordLeft();
    void WordRight();
    void Page(int32_t direction);
    void MoveToLine(int32_t line);

    // Editing.
    void Apply(TextChange change, int32_t fromCol);
    void Edit(char k);

    // The quote window.
    void OpenQuoteWindow();
    void CloseQuoteWindow();
    void CopyQuoteLine();

    const std::string& Current() const { return lines_->Line(pos_.line); }

    // The editor holds references only, so the info and both buffers must outlive it.
    const EditorInfo& info_;
    bool hasQuote_;
    EditorText& text_;
    EditorText& quoteText_;
    // The buffer that drawing and movement work on: the text, or the quote while its window is
    // open.
    EditorText* lines_;

    // Bounds are counted from 1 and inclusive. The two rows are only starting values: DrawHeader
    // and DrawFooter replace them with the rows where their scripts leave the cursor.
    int32_t left_ = 1, right_ = 80, top_ = 4, bottom_ = 20;
    TextPos pos_{};  // CurrentLine and Column
    // The screen row that shows pos_.line. The window's first line follows from the two, so a
    // change of line without the same change here scrolls the view.
    int32_t row_ = 4;

    bool quoteOpen_ = false, readOnly_ = false;
    int32_t savedTop_ = 0, savedBottom_ = 0, savedRow_ = 0, savedCol_ = 1;
    // The first is where the cursor returns when the quote window closes; the second moves down
    // with each copied line, so that copies keep their order.
    int32_t textLineAtOpen_ = 1, textInsertLine_ = 1;
    uint8_t textColour_ = 7, quoteColour_ = 7;

    bool lastWasCr_ = false;
};

// Gives the text's last non-empty line on a save, and -1 after an abort or a lost caller.
int32_t FullScreenEditor::Run() {
    TermClearScreen();
    top_ = 4;
    bottom_ = 20;
    pos_ = {};
    row_ = top_;
    DrawHeader();
    DrawFooter();
    // DrawHeader has moved top_, so the row set before it no longer fits.
    row_ = top_;
    DrawWindow();
    const bool save = KeyLoop();
    if (quoteOpen_) CloseQuoteWindow();
    return save ? text_.LastNonEmpty() : -1;
}

// True only when the script ends with status 0. `result` is filled whatever the status, but stays
// untouched when the questionnaire object could not be set up.
bool FullScreenEditor::RunScriptNamed(const std::string& commandLine, std::string* result) {
    QuestionnaireObj q;
    if (q.Failed()) return false;
    RunScript(q, commandLine, true, "");
    if (result) *result = q.GetResult();
    return q.GetStatus() == 0;
}

void FullScreenEditor::DrawHeader() {
    QuestionnaireObj q;
    if (!q.Failed()) {
        // The values come from callers and messages: no control byte in
        // them may act in the script's output.
        q.SetVar(1, HarmlessText(info_.from));
        q.SetVar(2, HarmlessText(info_.to));
        q.SetVar(3, HarmlessText(info_.subject));
        q.SetVar(4, Num(info_.highMsg));
        q.SetVar(5, HarmlessText(info_.areaName));
        q.SetVar(6, info_.isPrivate ? "YES" : "NO");
        q.SetVar(7, g_insertMode ? "YES" : "NO");
        RunScript(q, "EDITHDR /N", true, "");
    }
    TermFlush();
    // The colour and the row in which the script stops become the text's colour and first row, so
    // the header's height is up to the script. The flush comes first, before the output state is
    // read.
    textColour_ = Out().CurrentAttr;
    top_ = OutWhereY();
}

void FullScreenEditor::DrawFooter() {
    RunScriptNamed("EDITFTR /N", nullptr);
    TermFlush();
    // The window reaches down to the row where the footer script leaves the cursor: 4 and 20 give
    // 17 text rows. It keeps at least one row if that cursor lies above top_.
    bottom_ = std::max(OutWhereY(), top_);
    TermWrite("`A" + Num(textColour_) + ":");
}

void FullScreenEditor::DrawLine(int32_t row, const std::string& text) {
    TermWrite("`G1," + Num(row) + ":");
    // Message text takes its own output call, because TermWrite acts on the backquote codes in its
    // string.
    WriteOutsideText(text);
    TermWrite("`E:");
    TermNewLine();
    TermSetLineCount(1);  // no page pausing in the editor
}

void FullScreenEditor::DrawWindow() {
    const int32_t first = std::max(1, pos_.line - (row_ - top_));
    for (int32_t r = top_; r <= bottom_; ++r) DrawLine(r, lines_->Line(first + (r - top_)));
}

void FullScreenEditor::RewriteCurrentLine(int32_t fromCol) {
    fromCol = std::max(fromCol, 1);
    const std::string& s = Current();
    TermWrite("`X" + Num(fromCol) + ":");
    // A start column beyond the text writes no characters; the test also keeps substr in range.
    if (std::size_t(fromCol - 1) < s.size()) WriteOutsideText(std::string_view(s).substr(std::size_t(fromCol - 1)));
    TermWrite("`E:");
}

// Returns true when the row had to be pulled back into the window. The current line stays the
// same, so other lines must then be drawn around it.
bool FullScreenEditor::ClampRow() {
    pos_.col = std::clamp(pos_.col, left_, right_);
    // The row that shows the current line lies inside the window, and the
    // window never starts above line 1.
    bool scrolled = false;
    if (row_ < top_) {
        row_ = top_;
        scrolled = true;
    } else if (row_ > bottom_) {
        row_ = bottom_;
        scrolled = true;
    }
    if (pos_.line - (row_ - top_) < 1) row_ = top_ + pos_.line - 1;
    return scrolled;
}

// Without `force` only a coordinate that differs from the known cursor position is sent. Callers
// force it after a header or full redraw.
void FullScreenEditor::PlaceCursor(bool force) {
    if (ClampRow()) DrawWindow();
    if (force || pos_.col != OutWhereX()) TermWrite("`X" + Num(pos_.col) + ":");
    if (force || row_ != OutWhereY()) TermWrite("`Y" + Num(row_) + ":");
    TermUpdateLocalCursor();
    TermFlush();
}

void FullScreenEditor::Redraw() {
    if (quoteOpen_) {
        // The quote window opens again over the redrawn text.
        CloseQuoteWindow();
        // CloseQuoteWindow has cleared quoteOpen_, so this inner call takes the plain path and the
        // recursion ends there.
        Redraw();
        OpenQuoteWindow();
        return;
    }
    // The scripts may place the window elsewhere, so the cursor's distance from the top is kept
    // and not its row.
    const int32_t offset = row_ - top_;
    TermClearScreen();
    DrawHeader();
    DrawFooter();
    row_ = top_ + offset;
    ClampRow();
    DrawWindow();
    PlaceCursor(true);
}

// ---- keys ----------------------------------------------------------------

bool FullScreenEditor::ReadKey(char& k) {
    OutputState& o = Out();
    for (;;) {
        if (o.Input == nullptr || o.OffLine || Session().State.CallerOffLine || !o.Input->ReadKey(k)) return false;
        // Enter sent as CR LF or CR NUL is one Enter: the LF would centre
        // the next line.
        const bool afterCr = lastWasCr_;
        // A swallowed key updates the flag too, so just one byte is dropped: CR LF LF gives an
        // Enter and one ^J.
        lastWasCr_ = k == '\r';
        if (afterCr && (k == '\n' || k == '\0')) continue;
        return true;
    }
}

bool FullScreenEditor::KeyLoop() {
    bool done = false, save = false;
    while (!done) {
        // Movement methods may leave the row outside the window; the scrolling they cause happens
        // here, before the wait for the next key.
        PlaceCursor(false);
        char k = 0;
        if (!ReadKey(k)) return false;  // the caller is gone: nothing is saved
        // A slash opens the menu only on a blank line; after other text it is typed like any
        // character.
        if (k == '/' && TrimStr(Current()).empty()) {
            MenuChoice c = EditorMenu();
            if (c == MenuChoice::Save) return true;
            if (c == MenuChoice::Abort) return false;
            continue;
        }
        Dispatch(k, done, save);
    }
    return save;
}

// The letters are the final ones of the ANSI cursor sequences. Dispatch turns the local keyboard's
// scan codes into the same letters, so both kinds of key share one path. Unknown letters do
// nothing.
void FullScreenEditor::CursorKey(char which) {
    switch (which) {
    case 'A': CursorUp(); break;
    case 'B': CursorDown(); break;
    case 'C': CursorRight(); break;
    case 'D': CursorLeft(); break;
    case 'H': pos_.col = 1; break;
    case 'K': LineEnd(); break;
    default: break;
    }
}

void FullScreenEditor::Dispatch(char k, bool& done, bool& save) {
    switch (uint8_t(k)) {
    case kEsc: {
        char c = ReadCursorKey();
        if (c == kEsc) {
            MenuChoice m = EditorMenu();
            if (m != MenuChoice::Continue) {
                done = true;
                save = m == MenuChoice::Save;
            }
        } else {
            CursorKey(c);
        }
        break;
    }
    case 0: {
        // An extended key of the operator's keyboard: 0 and the scan code.
        char scan = 0;
        if (!ReadKey(scan)) break;
        switch (uint8_t(scan)) {
        case 72: CursorKey('A'); break;
        case 80: CursorKey('B'); break;
        case 77: CursorKey('C'); break;
        case 75: CursorKey('D'); break;
        case 71: CursorKey('H'); break;
        case 79: CursorKey('K'); break;
        default: break;
        }
        break;
    }
    case 1: WordLeft(); break;                 // ^A
    case 3: Page(1); break;                    // ^C
    case 4: CursorRight(); break;              // ^D
    case 5: CursorUp(); break;                 // ^E
    case 6: WordRight(); break;                // ^F
    // Taken here so that it does not reach Edit and end up in the text.
    case 11: break;                            // ^K
    case 12: Redraw(); break;                  // ^L
    case 15: {                                 // ^O
        MenuChoice m = EditorMenu();
        if (m != MenuChoice::Continue) {
            done = true;
            save = m == MenuChoice::Save;
        }
        break;
    }
    case 16: LineEnd(); break;                 // ^P
    case 17:                                   // ^Q
        if (!hasQuote_) break;
        if (quoteOpen_) CloseQuoteWindow();
        else OpenQuoteWindow();
        break;
    case 18: Page(-1); break;                  // ^R
    case 19: CursorLeft(); break;              // ^S
    case 22: {                                 // ^V
        g_insertMode = !g_insertMode;
        // DrawHeader sets top_ to the row below the header, which would be wrong while the quote
        // window is open. Both bounds are therefore put back after the header has shown the new
        // mode.
        const int32_t t = top_, b = bottom_;
        TermWrite("`G1,1:");
        DrawHeader();
        top_ = t;
        bottom_ = b;
        if (quoteOpen_) TermWrite("`A" + Num(quoteColour_) + ":");
        PlaceCursor(true);
        break;
    }
    case 23: pos_.col = 1; break;              // ^W
    case 24: CursorDown(); break;              // ^X
    case 26:                                   // ^Z
        done = true;
        save = true;
        break;
    case 13:                                   // ^M
        if (quoteOpen_) CopyQuoteLine();
        else Edit(k);
        break;
    default: Edit(k); break;
    }
}

// An answer other than ABORT, SAVE or HELP, also the empty one of a script that could not start,
// goes on editing. The script has drawn over the screen, so each way back to the text redraws it.
MenuChoice FullScreenEditor::EditorMenu() {
    std::string result;
    RunScriptNamed("EDITMNU /N", &result);
    const std::string r = UpperStr(TrimStr(result));
    if (r == "ABORT") return MenuChoice::Abort;
    if (r == "SAVE") return MenuChoice::Save;
    if (r == "HELP") {
        EditorHelp();
        return MenuChoice::Continue;
    }
    Redraw();
    return MenuChoice::Continue;
}

void FullScreenEditor::EditorHelp() {
    RunScriptNamed("EDITHLP /N", nullptr);
    Redraw();
}

// ---- movement --------------------------------------------------------------

void FullScreenEditor::MoveToLine(int32_t line) {
    line = std::clamp(line, 1, lines_->Capacity());
    row_ += line - pos_.line;
    pos_.line = line;
}

void FullScreenEditor::CursorUp() { MoveToLine(pos_.line - 1); }
void FullScreenEditor::CursorDown() { MoveToLine(pos_.line + 1); }

void FullScreenEditor::CursorLeft() {
    if (pos_.col > 1) {
        --pos_.col;
    } else if (pos_.line > 1) {
        CursorUp();
        LineEnd();
    }
}

void FullScreenEditor::CursorRight() {
    // The cursor may go beyond the end of the text; only the right margin wraps it to the next
    // line.
    if (pos_.col < right_) {
        ++pos_.col;
    } else if (pos_.line < lines_->Capacity()) {
        CursorDown();
        pos_.col = 1;
    }
}

// One column after the last character, but a line of 80 characters keeps the cursor in column 80.
void FullScreenEditor::LineEnd() { pos_.col = std::min(TextLength(Current()) + 1, right_); }

bool IsDelimiter(char c) { return c == ' ' || c == '\t' || c == ';'; }

void FullScreenEditor::WordLeft() {
    if (pos_.col <= 1) {
        if (pos_.line > 1) {
            CursorUp();
            LineEnd();
        }
        return;
    }
    const std::string& s = Current();
    // Starting two columns back skips the delimiter just before a word, so repeated presses move
    // on. In "one two three" column 9 leads to the blank in column 4 and so to column 5. A cursor
    // beyond the text starts from its last character.
    for (int32_t i = std::min<int32_t>(pos_.col - 2, int32_t(s.size())); i >= 1; --i) {
        if (IsDelimiter(s[std::size_t(i - 1)])) {
            pos_.col = i + 1;
            return;
        }
    }
    pos_.col = 1;
}

void FullScreenEditor::WordRight() {
    const std::string& s = Current();
    const int32_t len = TextLength(s);
    if (pos_.col > len) {
        if (pos_.line < lines_->Capacity()) {
            CursorDown();
            pos_.col = 1;
        }
        return;
    }
    // Stops just after the next delimiter: in "one two three" column 5 finds the blank in column 8
    // and goes to column 9.
    for (int32_t i = pos_.col; i <= len; ++i) {
        if (IsDelimiter(s[std::size_t(i - 1)])) {
            pos_.col = i + 1;
            return;
        }
    }
    pos_.col = len + 1;
}

void FullScreenEditor::Page(int32_t direction) {
    // One row less than the window's height, so from the last row the old bottom line becomes the
    // new top line: rows 4 to 20 move by 16.
    MoveToLine(pos_.line + direction * (bottom_ - top_));
    ClampRow();
    DrawWindow();
}

// ---- editing ---------------------------------------------------------------

void FullScreenEditor::Apply(TextChange change, int32_t fromCol) {
    switch (change) {
    case TextChange::None: break;
    case TextChange::Line: RewriteCurrentLine(fromCol); break;
    case TextChange::Window:
        // The row has to be settled first, since DrawWindow works out its first line from it.
        ClampRow();
        DrawWindow();
        break;
    }
}

// The buffer's methods change pos_ themselves, so the old position is kept: the difference in
// lines moves row_ before Apply draws anything.
void FullScreenEditor::Edit(char k) {
    if (readOnly_) return;  // the quote window takes no edits
    EditorText& t = *lines_;
    const TextPos before = pos_;
    TextChange change = TextChange::None;
    switch (uint8_t(k)) {
    case 2:                                    // ^B
    case 10:                                   // ^J
        change = t.Centre(pos_, right_ - left_);
        Apply(change, 1);
        return;
    case 7:                                    // ^G
    case 127:
        Apply(t.DeleteChar(pos_), pos_.col);
        return;
    case 8: {                                  // ^H
        change = t.Backspace(pos_);
        if (change == TextChange::Window) row_ += pos_.line - before.line;
        Apply(change, 1);
        return;
    }
    case 9:                                    // ^I: six blanks
        for (int i = 0; i < 6; ++i) {
            // Each blank needs its own starting position, since the insert before it may have
            // moved pos_ to another line.
            const TextPos b = pos_;
            change = t.InsertChar(pos_, ' ', g_insertMode);
            row_ += pos_.line - b.line;
            Apply(change, b.col);
        }
        return;
    case 13:                                   // ^M
        change = t.Enter(pos_, g_insertMode);
        row_ += pos_.line - before.line;
        Apply(change, 1);
        return;
    case 20:                                   // ^T
        Apply(t.DeleteFirstWord(pos_), 1);
        return;
    case 25:                                   // ^Y
        Apply(t.DeleteLine(pos_), 1);
        return;
    default:
        change = t.InsertChar(pos_, k, g_insertMode);
        row_ += pos_.line - before.line;
        // Redrawn from the column before the insert, as pos_ has already moved past the new
        // character.
        Apply(change, before.col);
        return;
    }
}

// ---- the quote window ----------------------------------------------------

void FullScreenEditor::OpenQuoteWindow() {
    // The text's window and cursor are saved before the same fields are taken over for the quote.
    // CloseQuoteWindow and CopyQuoteLine depend on these values.
    savedTop_ = top_;
    savedBottom_ = bottom_;
    savedRow_ = row_;
    savedCol_ = pos_.col;
    textLineAtOpen_ = textInsertLine_ = pos_.line;
    // The quote takes the last eight rows: with bottom_ 20 it fills rows 13 to 20, and the script
    // is given row 12, just above them.
    top_ = std::max(1, bottom_ - 7);
    lines_ = &quoteText_;
    pos_ = {};
    row_ = top_;
    readOnly_ = true;
    quoteOpen_ = true;
    RunScriptNamed("EDITQTO " + Num(bottom_ - 8) + " /N", nullptr);
    TermFlush();
    quoteColour_ = Out().CurrentAttr;
    DrawWindow();
}

// Switches the shared window fields to the text, inserts and draws there, then switches back. The
// quote's values must be saved first and all be restored, or the next key would act on the wrong
// buffer.
void FullScreenEditor::CopyQuoteLine() {
    const std::string line = Current();
    const int32_t qTop = top_, qBottom = bottom_, qRow = row_;
    const TextPos qPos = pos_;

    // The text comes back above the quote window's frame.
    TermWrite("`A" + Num(textColour_) + ":");
    lines_ = &text_;
    top_ = savedTop_;
    // With the quote starting on row 13 the text is drawn down to row 11, which leaves row 12 to
    // the frame.
    bottom_ = std::max(savedTop_, qTop - 2);
    text_.InsertAfter(textInsertLine_, line);
    if (textInsertLine_ < text_.Capacity()) ++textInsertLine_;
    pos_ = {textInsertLine_, 1};
    row_ = savedRow_ + (textInsertLine_ - textLineAtOpen_);
    ClampRow();
    DrawWindow();

    // And the quote window returns, one line further down.
    TermWrite("`A" + Num(quoteColour_) + ":");
    lines_ = &quoteText_;
    top_ = qTop;
    bottom_ = qBottom;
    pos_ = qPos;
    row_ = qRow;
    // Moves to the next quote line, so repeated Enter copies consecutive lines.
    MoveToLine(pos_.line + 1);
    PlaceCursor(false);
}

void FullScreenEditor::CloseQuoteWindow() {
    TermWrite("`A" + Num(textColour_) + ":");
    lines_ = &text_;
    top_ = savedTop_;
    bottom_ = savedBottom_;
    row_ = savedRow_;
    // The cursor returns to the line and column it had when the window opened, above the lines
    // copied since.
    pos_ = {textLineAtOpen_, savedCol_};
    quoteOpen_ = false;
    readOnly_ = false;
    ClampRow();
    DrawWindow();
}

}  // namespace

int32_t FullScreenEdit(const EditorInfo& info, bool hasQuote, StringArrayObj& quote, StringArrayObj& text) {
    // The arrays' counts fix how many lines each buffer gets, so the caller sizes `text` for the
    // longest message it accepts.
    EditorText t(text.Count()), q(quote.Count());
    for (int32_t i = 1; i <= text.Count(); ++i) t.Set(i, text.Get(i));
    for (int32_t i = 1; i <= quote.Count(); ++i) q.Set(i, quote.Get(i));
    FullScreenEditor editor(info, hasQuote, t, q);
    const int32_t result = editor.Run();
    // The lines are copied back even when the result is -1, so the caller must go by the result
    // and not by the array. The quote is not written back.
    for (int32_t i = 1; i <= text.Count(); ++i) text.Put(i, t.Line(i));
    return result;
}

void ResetFullScreenEditor() { g_insertMode = true; }

}  // namespace orv
