/*
 * Lets a caller edit one line of text in place and builds the session's prompts on that editor.
 * EditLine is the loop: it places the cursor, flushes, reads one key, changes the string and
 * redraws as little as it can, while Field turns text positions into screen columns. InputString
 * wraps it in the configured colours, and AskInput and AskNumber repeat InputString until the
 * answer will do or the session is off line. A field starts wherever the output cursor stands, so
 * the prompt must be written first. LocalInputBox goes another way and uses the local screen's own
 * editor.
 */
#include "terminal/inputfield.h"

#include <memory>

#include "boarddata/config.h"
#include "core/editfield.h"
#include "core/language.h"
#include "core/screen.h"
#include "core/timer.h"
#include "terminal/codes.h"
#include "terminal/output.h"
#include "terminal/outputstate.h"
#include "terminal/sessionio.h"

namespace orv {

namespace {

constexpr char kEnter = 13, kBackspace = 8, kCtrlY = 25, kEsc = 27;
constexpr int kLastFieldColumn = 78;
constexpr std::string_view kEmsiMarker = "**EMSI_";

// Ticks of the cursor-key reads: Round(1675 x 0.25) div 92 and 1675 div 92.
constexpr uint8_t kBracketTicks = 4;
// At 55 ms a tick this is about 1 second, against 0.22 seconds for the byte after ESC, so a lone
// ESC costs the caller only the shorter wait.
constexpr uint8_t kFinalTicks = 18;

// An apostrophe does not start a new word: o'brien becomes O'brien.
bool CapitaliseAfter(char ch) { return ch == ' ' || ch == ',' || ch == '-' || ch == '.'; }

// The case of a typed key in a name field: capital at the start of a word,
// small elsewhere, as typed after Mc and Mac.
char CapitalisedKey(const std::string& before, char key) {
    if (before.empty() || CapitaliseAfter(before.back())) return UpCaseChar(key);
    // After Mc or Mac the key stays as typed, so D gives McDonald and d gives Mcdonald. Only the
    // end of the text is compared, not the start of the word, so Tomac followed by a key takes
    // this path too.
    if (before.back() == 'c') {
        std::string up = UpperStr(before);
        std::size_t n = up.size();
        if ((n >= 2 && up.compare(n - 2, 2, "MC") == 0) ||
            (n >= 3 && up.compare(n - 3, 3, "MAC") == 0))
            return key;
    }
    return LoCaseChar(key);
}

// The field on the screen: what is shown of the text, and where.
class Field {
public:
    // Anchors the field at the current output column. The text is held by reference, so edits made
    // by EditLine show at the next draw, and the string must outlive the field.
    Field(std::string& s, int32_t width, char fill, bool password, std::string echo)
        : s_(s), x0_(OutWhereX()), width_(width), fill_(fill), password_(password),
          echo_(std::move(echo)) {}

    int X0() const { return x0_; }
    int32_t Width() const { return width_; }
    int32_t Offset() const { return off_; }
    void SetOffset(int32_t off) { off_ = off; }

    // What character i (0-based) of the text looks like on the screen.
    std::string Shown(std::size_t i) const {
        // The column arithmetic of this class counts one cell for each character of the text,
        // which fits an echo text of one character.
        if (password_) return echo_;
        char c = s_[i];
        return std::string(1, c);
    }

    // Writes the visible characters from text position `from` (0-based) to
    // the end of the field, the rest of the field with the fill character.
    // The cursor ends after what was written.
    void DrawFrom(int32_t from) {
        if (from < off_) from = off_;
        std::string out;
        int32_t col = from - off_;
        // With offset 10, width 20 and from 15, col starts at 5 and characters 15 to 29 are
        // written. If the text ends at 25 characters, ten are written and five fill characters
        // follow.
        for (int32_t i = from; i < int32_t(s_.size()) && col < width_; ++i, ++col)
            out += Shown(std::size_t(i));
        if (col < width_) out.append(std::size_t(width_ - col), fill_);
        MoveTo(x0_ + (from - off_));
        WriteOutsideText(out, false);
    }

    // Puts the cursor on screen column `col` of the field's row. To the
    // left: the column code. To the right on a terminal without cursor
    // moves: the characters shown there are written again, so nothing of
    // the field is blanked.
    void MoveTo(int col) {
        int x = OutWhereX();
        if (col == x) return;
        if (col < x || (Out().Ansi && !Out().Avatar)) {
            AddOutBuffer(GotoColumnCode(col));
            return;
        }
        std::string out;
        for (int c = x; c < col; ++c) {
            // With x0 10, offset 5, the cursor at column 12 and column 14 wanted, this writes
            // characters 7 and 8 again.
            int32_t i = off_ + (c - x0_);
            if (i >= 0 && i < int32_t(s_.size())) out += Shown(std::size_t(i));
            else out += fill_;
        }
        WriteOutsideText(out, false);
    }

private:
    std::string& s_;
    int x0_;
    int32_t width_;
    char fill_;
    bool password_;
    std::string echo_;
    // Index of the first visible character; above 0 only while a long text is scrolled.
    int32_t off_ = 0;
};

}  // namespace

CharSet AllPrintable() {
    CharSet s;
    // The counter is an int because a char cannot reach 256, and the loop would not end.
    for (int c = 32; c < 256; ++c) s.Add(char(c));
    return s;
}

// Polls in short waits instead of using the blocking ReadKey, so that the timer gets its turn. A
// waiting key is taken before the timer and the caller are checked, so it wins even when the time
// is up.
char ReadKeyTimeout(char def, uint8_t ticks) {
    OutputState& o = Out();
    if (o.Hooks.ResetIdle) o.Hooks.ResetIdle();
    if (o.Input == nullptr) return def;
    TimerRecord t;
    StartTimer(t, ticks);
    for (;;) {
        char k;
        if (o.Input->KeyWaiting()) {
            if (o.Input->ReadKey(k)) return k;
            return def;
        }
        // WaitKey does not run the periodic checks, so each turn of this loop has to.
        if (o.OffLine || TimerExpired(t) || !RunPeriodicCheck()) return def;
        UpdateLocalCursor();
        o.Input->WaitKey(55);
    }
}

char ReadCursorKey() {
    // A timeout gives ESC itself, which is then returned as the lone ESC.
    char k = ReadKeyTimeout(kEsc, kBracketTicks);
    // ESC O x is what terminals in application cursor mode send.
    if (k != '[' && k != 'O') return k;
    // A sequence that breaks off after the bracket also gives ESC here, but the switch turns it
    // into 0, so it is not taken for a lone ESC.
    k = UpCaseChar(ReadKeyTimeout(kEsc, kFinalTicks));
    switch (k) {
    case 'A': case 'B': case 'C': case 'D': case 'H': case 'K': return k;
    default: return 0;
    }
}

// The top of each turn brings p back into 1..size+1 and into the visible part, so the key branches
// may move p past either end. The caller's string is edited directly and needs no copying back at
// the different exits.
void EditLine(std::string& s, uint8_t maxStrLen, int32_t maxLen, const CharSet& allowedIn,
              bool capitalise, bool password, char fillChar, bool autoEnter, bool showField,
              bool detectEmsi) {
    OutputState& o = Out();
    CharSet allowed = allowedIn;
    // Without these two, a field that allows only letters would drop the marker's punctuation and
    // the marker could never be found.
    if (detectEmsi) {
        allowed.Add('*');
        allowed.Add('_');
    }
    // The limit stops typing only. A preset text is cut to maxStrLen, so it may be longer than
    // maxLen; it can then be shortened but not extended.
    int32_t limit = maxLen < int32_t(maxStrLen) ? maxLen : int32_t(maxStrLen);
    if (limit < 0) limit = 0;
    if (int32_t(s.size()) > int32_t(maxStrLen)) s.resize(maxStrLen);

    std::string echo = GlobalConfigRecord().InputText2694();
    // A password without an echo text draws nothing and ignores the cursor keys, so p stays at the
    // end of the text.
    bool full = !(password && echo.empty());
    int x0 = OutWhereX();
    // A field that starts at column 10 may be 78 - 9 = 69 cells wide; a maxLen of 30 narrows it to
    // 30.
    int32_t width = kLastFieldColumn - (x0 - 1);
    if (maxLen < width) width = maxLen;
    if (width < 1) width = 1;  // a field at column 78 or later still shows one
    Field field(s, width, fillChar, password, echo);

    int32_t p = int32_t(s.size()) + 1;  // 1-based cursor position in the text
    // With 50 characters and width 30, p is 51 and the offset 21: characters 21 to 49 show, and
    // the last cell is left for the cursor.
    if (int32_t(s.size()) > width && p - 1 >= width) field.SetOffset(p - width);
    if (full) {
        // A preset text is drawn even without showField, since the cursor moves over characters
        // that must be on the screen.
        if (showField || !s.empty()) field.DrawFrom(field.Offset());
    }

    for (;;) {
        // a. Keep the cursor inside the text and the visible part.
        if (p < 1) p = 1;
        if (p > int32_t(s.size()) + 1) p = int32_t(s.size()) + 1;
        if (full) {
            int32_t off = field.Offset();
            if (int32_t(s.size()) <= width) {
                // The whole text fits: no scrolling, the cursor may stand
                // just after a full field.
                if (off != 0) {
                    field.SetOffset(0);
                    field.DrawFrom(0);
                }
            } else if (p - 1 - off >= width) {
                // Scrolls just far enough to put the cursor in the last cell; the branch below
                // puts it in the first.
                field.SetOffset(p - width);
                field.DrawFrom(field.Offset());
            } else if (p - 1 < off) {
                field.SetOffset(p - 1);
                field.DrawFrom(field.Offset());
            }
            field.MoveTo(x0 + (p - 1 - field.Offset()));
            UpdateLocalCursor();
        }
        FlushOutBuffer();

        // b. The next key.
        char k;
        if (o.Input == nullptr || o.OffLine || !o.Input->ReadKey(k)) break;

        if (k == kEnter) break;
        if (k == kBackspace) {
            if (p > 1 && !s.empty()) {
                // Taken before the erase, which changes the size it is compared with.
                bool atEnd = p == int32_t(s.size()) + 1;
                s.erase(std::size_t(p - 2), 1);
                --p;
                if (full) {
                    // At the end it is enough to blank one cell. Elsewhere the tail moves left: in
                    // abcd with p 3 the b goes, and the redraw from index 1 writes cd and a fill
                    // character over the old d.
                    if (atEnd && p - 1 >= field.Offset()) {
                        std::string seq = "\b";
                        seq += fillChar;
                        seq += '\b';
                        WriteOutsideText(seq, false);
                    } else if (p - 1 >= field.Offset()) {
                        field.DrawFrom(p - 1);
                    }
                }
            }
        } else if (k == kCtrlY) {
            s.clear();
            p = 1;
            field.SetOffset(0);
            if (full) field.DrawFrom(0);
        } else if (k == kEsc) {
            // The sequence is read even when the cursor keys have no effect, so its letters do not
            // end up in the text.
            char c = ReadCursorKey();
            if (full) {
                switch (c) {
                case 'D': --p; break;
                case 'C': ++p; break;
                case 'H': p = 1; break;
                case 'K': p = int32_t(s.size()) + 1; break;
                default: break;  // up, down, a lone ESC and the rest
                }
            }
        } else if (allowed.Has(k) && int32_t(s.size()) < limit) {
            // Only the text before the cursor decides the case, so a letter inserted at the front
            // becomes a capital.
            if (capitalise) k = CapitalisedKey(s.substr(0, std::size_t(p - 1)), k);
            bool atEnd = p == int32_t(s.size()) + 1;
            s.insert(std::size_t(p - 1), 1, k);
            ++p;
            if (full) {
                // A character typed past the last cell is not written here. In a field of width 10
                // the eleventh makes p 12, and the next turn scrolls to offset 2 and draws it.
                if (atEnd && p - 2 - field.Offset() < width)
                    WriteOutsideText(field.Shown(std::size_t(p - 2)), false);
                else if (!atEnd)
                    field.DrawFrom(p - 2);
            }
        } else {
            // A refused key changes nothing and skips the end tests, so it does not end a preset
            // field that is already full.
            continue;
        }

        // g. The other ends of the edit.
        if (detectEmsi && UpperStr(s).find(kEmsiMarker) != std::string::npos) break;
        if (autoEnter && int32_t(s.size()) >= maxLen) break;
    }
    FlushOutBuffer();
}

void InputString(std::string& s, uint8_t maxStrLen, int32_t maxLen, const CharSet& allowed,
                 bool capitalise, bool password, bool autoEnter, bool detectEmsi) {
    const ConfigRecord& cfg = GlobalConfigRecord();
    const OutputState& o = Out();
    // A second input colour of 0 turns off both the input colours and the drawn field.
    bool coloured = cfg.InputColour2() != 0;
    if (coloured) {
        SetFgColour(cfg.InputColour1());
        SetBgColour(cfg.InputColour2());
    }
    EditLine(s, maxStrLen, maxLen, allowed, capitalise, password, ' ', autoEnter,
             coloured && (o.Ansi || o.Avatar), detectEmsi);
    // Set even when no input colours were used, because the prompt's own colours may still be on.
    SetFgColour(cfg.NormalFore());
    SetBgColour(cfg.NormalBack());
}

void AskInput(std::string_view prompt, uint8_t fg, uint8_t bg, std::string& s, int32_t minLen,
              uint8_t maxStrLen, int32_t maxLen, const CharSet& allowed, bool capitalise,
              bool password, bool autoEnter, bool detectEmsi, bool extraNewLine) {
    OutputState& o = Out();
    // The text is not cleared between turns, so an answer that is too short comes back as preset
    // text. When the caller is gone, s may still be shorter than minLen.
    do {
        SetFgColour(fg);
        SetBgColour(bg);
        WriteOutput(prompt);
        InputString(s, maxStrLen, maxLen, allowed, capitalise, password, autoEnter, detectEmsi);
        OutputNewLine();
        if (extraNewLine) OutputNewLine();
    } while (int32_t(s.size()) < minLen && !o.OffLine);
}

void AskNumber(std::string_view prompt, int32_t min, int32_t max, int32_t def, int32_t& n) {
    OutputState& o = Out();
    std::size_t digits = std::to_string(min).size();
    if (std::to_string(max).size() > digits) digits = std::to_string(max).size();
    if (digits > 255) digits = 255;
    const CharSet kDigits(std::string_view("0123456789"));
    for (;;) {
        WriteOutput("`A2:");
        WriteOutput(prompt);
        std::string s;
        InputString(s, uint8_t(digits), int32_t(digits), kDigits, false, false, false, false);
        OutputNewLine();
        // The default is returned without a range check, so it may lie outside min..max.
        if (s.empty()) {
            n = def;
            return;
        }
        // No more than 11 digits can arrive, the length of -2147483648, so the sum fits 64 bits
        // and 9999999999 fails the range test instead of wrapping.
        int64_t v = 0;
        for (char c : s) v = v * 10 + (c - '0');
        if (InRange(v, min, max)) {
            n = int32_t(v);
            return;
        }
        // Tested after the range, so a valid number typed before the caller was lost still counts.
        if (o.OffLine) {
            n = def;
            return;
        }
        std::string msg = "\r\n";
        if (const LanguageObj* lang = CurrentLanguage()) msg += lang->GetString(59);
        else msg += "Please enter a number in the range";
        msg += " " + std::to_string(min) + "-" + std::to_string(max) + "\r\n";
        WriteOutput(msg);
    }
}

void LocalInputBox(std::string_view title, std::string& s, int32_t maxLen) {
    const ConfigRecord& cfg = GlobalConfigRecord();
    int32_t width = maxLen;
    if (width < int32_t(title.size()) + 2) width = int32_t(title.size()) + 2;
    if (width > 74) width = 74;
    // Centres the box on 80 columns: width 30 gives a box of 34 cells, from column 24 to 57.
    int x1 = (80 - (width + 4)) / 2 + 1;
    int x2 = x1 + width + 3;
    int y1 = 10, y2 = 12;
    std::unique_ptr<SaveArrayType> saved;
    SaveScreen(saved);
    // Remembered rather than simply cleared afterwards, because it may already be on.
    bool savedLocal = Out().LocalOnly;
    Out().LocalOnly = true;
    LocalBox(x1, y1, x2, y2, cfg.LocalWindowFore(), cfg.LocalWindowBack(), title);
    int fieldWidth = maxLen < width ? maxLen : width;
    EditField(x1 + 2, y1 + 1, cfg.LocalFieldColour(), s, 255, KeySetAll(),
              KeySetOf(std::string_view("\r\x1b")), maxLen, fieldWidth, false, false, true,
              false, cfg.LocalFieldColour());
    RestoreScreen(saved);
    Out().LocalOnly = savedLocal;
}

}  // namespace orv
