/*
 * Alternates between an input phase, which takes lines until an empty one or the maximum, and a
 * command phase, which reads one key and works on the stored lines. Both share the number of the
 * next free line, so the text always has one line fewer than that number. Every change goes
 * straight into the caller's array, whose spare last slot lets the code read and clear one line
 * past the maximum. EditLines builds one editor per call and hands the result of Run back through
 * maxLines.
 */
#include "session/lineeditor.h"

#include <string>
#include <vector>

#include "boarddata/config.h"
#include "core/language.h"
#include "core/strings.h"
#include "session/displayfile.h"
#include "session/periodic.h"
#include "session/termio.h"
#include "terminal/codes.h"
#include "terminal/inputfield.h"
#include "terminal/output.h"
#include "terminal/sessionio.h"

namespace orv {

namespace {

constexpr int32_t kLineWidth = 70;

// The editor's commands: language entries 289 to 297.
enum Command : uint16_t {
    // The order matters: the values index the built-in keys and names, and range tests and loops
    // run over them.
    kDelete = 289, kEdit = 290, kReplace = 291, kInsert = 292, kHelp = 293,
    kContinue = 294, kList = 295, kSave = 296, kAbort = 297
};

CharSet TypedChars() {
    CharSet s;
    for (int c = 32; c <= 254; ++c) s.Add(char(c));
    return s;
}

CharSet DigitChars() { return CharSet(std::string_view("0123456789")); }

std::string Num(int32_t n) { return std::to_string(n); }

// The command key of entry n, upper-cased; the built-in keys without a
// language.
char CommandKey(uint16_t n) {
    const LanguageObj* lang = CurrentLanguage();
    char c = lang ? lang->GetKeyChar(n) : '\0';
    // The letters stand in the order of the enum: 292 gives index 3, 'I', and 295 gives index 6,
    // 'L'.
    if (c == '\0') c = "DERIHCLSA"[n - kDelete];
    return UpCaseChar(c);
}

std::string CommandText(uint16_t n, char open, char close) {
    const LanguageObj* lang = CurrentLanguage();
    // Makes the same test as CommandKey, so the key shown is the key that works. Without an entry
    // the text is built here, such as "[D] Delete".
    if (lang && lang->GetKeyChar(n) != '\0') return LangKeyText(*lang, n, open, close);
    static const char* const names[] = {"Delete", "Edit", "Replace", "Insert", "Help",
                                        "Continue", "List", "Save", "Abort"};
    return std::string(1, open) + CommandKey(n) + close + " " + names[n - kDelete];
}

bool IsWordDelim(char c) { return c == ' ' || c == '\t' || c == ';'; }

class LineEditor {
public:
    LineEditor(StringArrayObj& text, int32_t max) : text_(text), max_(max) {
        const ConfigRecord& cfg = GlobalConfigRecord();
        // A bracket configured as zero falls back to a square one.
        open_ = cfg.PromptOpen() ? cfg.PromptOpen() : '[';
        close_ = cfg.PromptClose() ? cfg.PromptClose() : ']';
    }

    int32_t Run(std::string_view title, int32_t existing);

private:
    std::string Line(int32_t i) const { return text_.Get(i); }
    void SetLine(int32_t i, const std::string& s) { text_.Put(i, s); }
    // False means the session has to end; each loop that waits for the caller asks this and
    // leaves.
    bool OnLine() { return PeriodicCheck(); }

    void Ruler();
    // Edits `cur` as line number `n`; a word wrapped off a full line goes in
    // front of `next` when `mayWrap`. True when the line wrapped.
    bool EnterLine(int32_t n, std::string& cur, std::string& next, bool mayWrap);
    bool AskLineNumber(uint16_t prompt, int32_t& answer, int32_t low, int32_t high);
    void ListLines(int32_t upto);
    void ShowLine(int32_t n);
    void DeleteLines();
    void EditOneLine();
    void ReplaceInLine();
    void InsertLines();
    bool NeedText();

    // The caller's own array, not a copy: an abort does not put the old lines back, it only
    // returns -1.
    StringArrayObj& text_;
    int32_t max_;
    // Number of the next line to enter, from 1 to max_ + 1; at max_ + 1 the text is full.
    int32_t lineNo_ = 1;
    char open_ = '[', close_ = ']';
};

void LineEditor::Ruler() {
    TermWrite("`X5:`A14:");
    TermWrite(std::string(1, open_));
    WriteOutput(RepeatCharCode("-", kLineWidth));
    TermWrite(std::string(1, close_));
    TermNewLine();
}

bool LineEditor::EnterLine(int32_t n, std::string& cur, std::string& next, bool mayWrap) {
    TermWrite("`A2:" + Num(n) + "`X4:: `A3:");
    WriteOutsideText(cur);
    if (!cur.empty()) TermWrite("`X-" + Num(int32_t(cur.size())) + ":");
    EditLine(cur, 255, kLineWidth, TypedChars(), false, false, ' ', true, false, false);
    bool wrapped = false;
    // Only a line filled to exactly 70 characters wraps, and not when it ends on a delimiter,
    // since no word is cut then. The blank it must hold keeps the search below from reaching 0, so
    // the line is never left empty.
    if (mayWrap && int32_t(cur.size()) == kLineWidth && cur.find(' ') != std::string::npos &&
        !IsWordDelim(cur.back())) {
        std::size_t cut = cur.size();
        while (cut > 0 && !IsWordDelim(cur[cut - 1])) --cut;
        // If the last blank is character 64, cut is 64: the line keeps 64 characters, blank
        // included, and the other 6 move on.
        std::string word = cur.substr(cut);
        cur.erase(cut);
        // A word moved onto a line that holds text keeps a blank before it.
        next = next.empty() ? word : word + " " + next;
        // The text starts in column 6, so its size plus 6 is the first column behind what remains:
        // 64 characters give column 70. Clearing from there takes the moved word off the screen.
        TermWrite("`X" + Num(int32_t(cur.size()) + 6) + ":" + ClearEolCode());
        wrapped = true;
    }
    TermNewLine();
    return wrapped;
}

// Asks until the number lies in low..high. An empty answer cancels with false, and so does the end
// of the session; answer may then hold a refused number, so callers must use it only after true.
bool LineEditor::AskLineNumber(uint16_t prompt, int32_t& answer, int32_t low, int32_t high) {
    // The field is as wide as the longer bound: 1-12 allows two digits.
    int32_t width = int32_t(std::max(Num(low).size(), Num(high).size()));
    for (;;) {
        std::string s;
        TermWrite("`A2:" + TermLang(prompt) + " " + open_ + Num(low) + "-" + Num(high) + close_ + ": ");
        InputString(s, uint8_t(width), width, DigitChars(), false, false, false, false);
        TermNewLine();
        if (s.empty()) return false;
        answer = StrToNum(s);
        if (answer >= low && answer <= high) return true;
        TermNewLine();
        TermWrite(TermLang(59) + " " + Num(low) + "-" + Num(high));
        TermNewLine();
        if (!OnLine()) return false;
    }
}

void LineEditor::ShowLine(int32_t n) {
    TermWrite("`A2:" + Num(n) + "`X4::`X6:");
    std::string line = Line(n);
    // A '>' among the first 15 characters marks the line as a quote, which gets another colour.
    TermWrite(line.substr(0, 15).find('>') != std::string::npos ? "`A7:" : "`A3:");
    WriteOutsideText(line);
    TermNewLine();
}

void LineEditor::ListLines(int32_t upto) {
    TermNewLine();
    Ruler();
    for (int32_t i = 1; i <= upto && i <= max_; ++i) ShowLine(i);
}

// Guards the commands that need a stored line; without it their range would be 1-0, which no
// number can satisfy.
bool LineEditor::NeedText() {
    if (lineNo_ > 1) return true;
    TermWrite("`A12:");
    TermNewLine();
    TermNewLine();
    TermWrite(TermLang(272));
    TermNewLine();
    return false;
}

void LineEditor::DeleteLines() {
    int32_t from = 0, to = 0;
    if (!AskLineNumber(273, from, 1, lineNo_ - 1)) return;
    if (!AskLineNumber(274, to, 1, lineNo_ - 1)) return;
    // A reversed range changes nothing.
    if (to < from) return;
    int32_t gone = to - from + 1;
    for (int32_t i = from; i + gone < lineNo_; ++i) SetLine(i, Line(i + gone));
    lineNo_ -= gone;
    // The freed slots must be emptied, because the input phase offers whatever is in the slot as
    // the start of the new line.
    for (int32_t i = lineNo_; i <= max_ + 1; ++i) SetLine(i, "");
}

void LineEditor::EditOneLine() {
    int32_t n = 0;
    if (!AskLineNumber(275, n, 1, lineNo_ - 1)) return;
    // For the last possible line this reads the spare slot; wrapping is then refused, so the slot
    // is not written.
    std::string cur = Line(n), next = Line(n + 1);
    if (EnterLine(n, cur, next, n < max_)) {
        SetLine(n + 1, next);
        // The wrapped word opened the line being entered: it is text now.
        if (n + 1 == lineNo_ && lineNo_ <= max_) ++lineNo_;
    }
    SetLine(n, cur);
}

void LineEditor::ReplaceInLine() {
    int32_t n = 0;
    if (!AskLineNumber(278, n, 1, lineNo_ - 1)) return;
    auto show = [&] {
        TermWrite("`A2:" + Num(n) + "`X4::`X6:`A3:");
        WriteOutsideText(Line(n));
        TermNewLine();
    };
    TermNewLine();
    TermWrite("`A14:" + TermLang(279));
    TermNewLine();
    show();
    TermNewLine();
    for (;;) {
        std::string find, repl;
        TermWrite("`A3:" + TermLang(280));
        InputString(find, 40, 40, TypedChars(), false, false, false, false);
        if (find.empty()) return;
        TermWrite("`A3:" + TermLang(281));
        InputString(repl, 40, 40, TypedChars(), false, false, false, false);
        if (repl.empty()) return;
        std::string line = Line(n);
        // The search ignores case and finds the first match only. The position is used on the
        // original line, so UpperStr must keep every character in its place.
        std::size_t at = UpperStr(line).find(UpperStr(find));
        if (at != std::string::npos) {
            line.replace(at, find.size(), repl);
            // The limit here is 255 characters, the same as the first limit given to EditLine, and
            // not the 70 of the input field.
            if (line.size() > 255) line.resize(255);
            SetLine(n, line);
        }
        TermNewLine();
        TermNewLine();
        TermWrite("`A14:" + TermLang(282));
        TermNewLine();
        show();
        TermNewLine();
        if (!OnLine()) return;
    }
}

void LineEditor::InsertLines() {
    int32_t n = 0;
    // The range includes lineNo_ itself, so lines can also be added behind the last one.
    if (!AskLineNumber(277, n, 1, lineNo_) || n < 1) return;
    int32_t have = lineNo_ - 1;
    // New lines are collected here and the text stays untouched until the end, so its line numbers
    // hold during the input.
    std::vector<std::string> added;
    std::string carry;
    for (int32_t pos = n;; ++pos) {
        if (have + int32_t(added.size()) >= max_) {
            TermWrite("`A3:" + TermLang(276));
            TermNewLine();
            break;
        }
        std::string cur = carry, next;
        carry.clear();
        // A wrap needs space for one more line after this one. With a maximum of 10, 8 stored and
        // 1 added, 9 + 1 is not below 10, so the last line may not wrap.
        bool room = have + int32_t(added.size()) + 1 < max_;
        EnterLine(pos, cur, next, room);
        if (cur.empty()) break;
        added.push_back(cur);
        carry = next;
        if (!OnLine()) break;
    }
    // A carried word is left over only when the session ended right after a wrap; it is kept as a
    // line of its own.
    if (!carry.empty() && have + int32_t(added.size()) < max_) added.push_back(carry);
    if (added.empty()) return;
    std::vector<std::string> all;
    for (int32_t i = 1; i < n; ++i) all.push_back(Line(i));
    all.insert(all.end(), added.begin(), added.end());
    for (int32_t i = n; i < lineNo_; ++i) all.push_back(Line(i));
    // Rewrites every slot, the spare one included. Two lines inserted at 2 into a text of three
    // give old 1, both new ones, old 2 and old 3, and lineNo_ goes from 4 to 6.
    for (int32_t i = 1; i <= max_ + 1; ++i) SetLine(i, i <= int32_t(all.size()) ? all[i - 1] : "");
    lineNo_ += int32_t(added.size());
}

int32_t LineEditor::Run(std::string_view title, int32_t existing) {
    TermClearScreen();
    TermWrite("`A3:" + CenterStr(title, 79, false));
    TermNewLine();
    TermWrite("`A3:" + CenterStr(TermLang(284) + " " + Num(max_) + " " + TermLang(285) + ", 70 " + TermLang(286), 79, false));
    TermNewLine();
    TermNewLine();
    Ruler();
    if (existing < 0) existing = 0;
    if (existing > max_) existing = max_;
    // Leftovers behind the existing lines would otherwise show up as text already typed.
    for (int32_t i = existing + 1; i <= max_ + 1; ++i) SetLine(i, "");
    if (existing > 0) {
        lineNo_ = existing + 1;
        ListLines(existing);
    }
    for (;;) {
        // Input phase.
        bool done = false;
        while (!done) {
            if (lineNo_ > max_) {
                TermNewLine();
                TermWrite("`A3:" + TermLang(276));
                TermNewLine();
                done = true;
                break;
            }
            // A word wrapped in the round before lies in this slot and so becomes the start of the
            // new line.
            std::string cur = Line(lineNo_), next = Line(lineNo_ + 1);
            EnterLine(lineNo_, cur, next, lineNo_ < max_);
            SetLine(lineNo_, cur);
            SetLine(lineNo_ + 1, next);
            // An empty line ends the input and is not counted.
            if (cur.empty()) done = true;
            else ++lineNo_;
            // Checked after storing, so the line just typed is in the text when the session ends
            // here.
            if (!OnLine()) return lineNo_;
        }
        // Command phase.
        for (;;) {
            if (!OnLine()) return lineNo_;
            TermNewLine();
            TermWrite("`A14:" + TermLang(287) + "  " + open_ + Num(lineNo_ - 1) + " " + TermLang(288) + close_);
            TermNewLine();
            // One separator for each command of the row; a command added to the enum needs an
            // entry here or in seps2.
            const char* seps1[] = {",  ", ", ", ",    ", ",    ", ","};
            std::string row = "`A11:";
            for (uint16_t c = kDelete; c <= kHelp; ++c) row += CommandText(c, open_, close_) + seps1[c - kDelete];
            TermWrite(row);
            TermNewLine();
            const char* seps2[] = {",     ", ", ", ",    ", ""};
            row = "`A11:";
            for (uint16_t c = kContinue; c <= kAbort; ++c) row += CommandText(c, open_, close_) + seps2[c - kContinue];
            TermWrite(row);
            TermNewLine();
            TermNewLine();
            TermWrite(TermLang(298));
            FlushInput();
            char key = 0;
            while (!TermKeyWaiting()) {
                if (!OnLine()) return lineNo_;
                TermIdle();
            }
            key = UpCaseChar(char(TermReadKeyNoWait()));
            uint16_t cmd = 0;
            // The search does not stop at a match: if two entries share a key, the later one wins.
            // An unknown key shows the menu again.
            for (uint16_t c = kDelete; c <= kAbort; ++c)
                if (CommandKey(c) == key) cmd = c;
            if (cmd == 0) continue;
            TermWrite(CommandText(cmd, open_, close_));
            TermNewLine();
            if (cmd >= kDelete && cmd <= kInsert && !NeedText()) continue;
            switch (cmd) {
                case kDelete: DeleteLines(); break;
                case kEdit: EditOneLine(); break;
                case kReplace: ReplaceInLine(); break;
                case kInsert: InsertLines(); break;
                case kHelp: DisplayFile("EDITHELP", ""); break;
                case kList: ListLines(lineNo_ - 1); break;
                case kSave: return lineNo_;
                case kAbort:
                    TermWrite(TermLang(299) + " ");
                    if (GetYesNo(false)) return -1;
                    break;
                case kContinue: break;
            }
            // The break in the switch leaves only the switch; this one leaves the command phase
            // and goes back to typing at lineNo_.
            if (cmd == kContinue) break;
            if (lineNo_ > max_) {
                // The text is full: the input phase only repeats text 276.
                TermNewLine();
                TermWrite("`A3:" + TermLang(276));
                TermNewLine();
            }
        }
    }
}

}  // namespace

void EditLines(std::string_view title, int32_t& maxLines, StringArrayObj& text, int32_t existing) {
    if (maxLines < 1) {
        // With no room for a line the call ends like an abort, before anything is drawn.
        maxLines = -1;
        return;
    }
    LineEditor editor(text, maxLines);
    maxLines = editor.Run(title, existing);
}

}  // namespace orv
