/*
 * Runs a one-line input field on the local screen until an ending key is pressed. Each pass of
 * EditField draws the field, reads a key, applies it to the Field object and then tests whether
 * that key ends the input. Typed, literal and colour-code characters enter the text through
 * Field::Add, which enforces the length limit. Draw calls Fit before painting, so key handling can
 * move the cursor without regard to scrolling.
 */
#include "core/editfield.h"

#include <algorithm>

#include "core/colourpicker.h"
#include "core/keyboard.h"
#include "core/screen.h"

namespace orv {

KeySet KeySetOf(std::string_view chars) {
    KeySet s;
    // The cast matters where char is signed: a byte above 127 would otherwise turn into a huge
    // index.
    for (char c : chars) s.set(uint8_t(c));
    return s;
}

KeySet KeySetRange(uint8_t first, uint8_t last) {
    KeySet s;
    // The counter is an int because a uint8_t could not pass 255, and a range ending there would
    // loop forever. When first is above last the set stays empty.
    for (int c = first; c <= last; ++c) s.set(size_t(c));
    return s;
}

KeySet KeySetAll() { return KeySetRange(32, 255); }

namespace {
uint8_t UpperKey(uint8_t k) {
    if (k >= 'a' && k <= 'z') return uint8_t(k - 32);
    switch (k) {   // the national letters of code page 437
    case 0x81: return 0x9A;
    case 0x82: return 0x90;
    case 0x84: return 0x8E;
    case 0x86: return 0x8F;
    case 0x87: return 0x80;
    case 0x91: return 0x92;
    case 0x94: return 0x99;
    case 0xA4: return 0xA5;
    default: return k;
    }
}

const char kHex[] = "0123456789ABCDEF";

struct Field {
    int col, row;
    uint8_t attr;
    int maxLen, width;
    bool hidden;
    // Held by reference, so the caller's set must outlive the Field.
    const KeySet& allowed;
    std::string text;
    int pos = 0;     // cursor position in the text, 0-based
    int first = 0;   // first visible position, 0-based
    bool insert = true;
    // True until the first key has been handled; a character typed while it is set replaces the
    // whole starting text.
    bool firstKey = true;

    Field(int c, int r, uint8_t a, int m, int w, bool h, const KeySet& al)
        : col(c), row(r), attr(a), maxLen(m), width(w), hidden(h), allowed(al) {}

    bool Scrolls() const { return maxLen > width; }

    void Fit() {
        pos = std::clamp(pos, 0, int(text.size()));
        if (!Scrolls()) {
            first = 0;
            return;
        }
        // Moves the window only as far as the cursor requires. With width 10 and pos 12, first
        // becomes 3 and positions 3 to 12 are visible.
        if (pos < first) first = pos;
        if (pos > first + width - 1) first = pos - width + 1;
    }

    void Draw() {
        ScreenBatch batch;
        // A single character is replaced whatever the mode, so the cursor shape is kept from
        // suggesting overwriting.
        if (maxLen == 1) insert = true;
        if (insert) CursorHalf();
        else CursorOn();
        int cells = width >= 80 ? width + 1 : width;
        FillBox(col, row, col + cells - 1, row, attr, 0xB0);
        Fit();
        int n = std::min(int(text.size()) - first, width);
        for (int i = 0; i < n; ++i) {
            uint8_t ch = uint8_t(text[size_t(first + i)]);
            // Hidden text shows the same sign for each character. Otherwise a control code appears
            // as its letter in a separate colour, so code 11 shows as K (75).
            if (hidden) PutCell(col + i, row, 7, attr);
            else if (ch < 32) PutCell(col + i, row, uint8_t(ch + 64), Ui().CtrlCharAttr);
            else PutCell(col + i, row, ch, attr);
        }
        if (maxLen == 1 && text.empty()) PutCell(col, row, ' ', attr);
        GotoXY(std::min(col + pos - first, ScreenCols()), row);
        // A node's screen is mirrored to the monitor only when a change is
        // told: the operator there sees each key as it is typed.
        MarkScreenChanged();
    }

    // With checked false the allowed set is bypassed, which literal keys and colour codes need.
    // Once the text is full, inserting drops the character, while overwriting still works before
    // the end of the text.
    void Add(uint8_t ch, bool checked) {
        if (checked && !allowed.test(ch)) return;
        if (maxLen == 1) {
            text.assign(1, char(ch));
            pos = 0;
            return;
        }
        if (firstKey) {
            text.clear();
            pos = 0;
        }
        if (insert) {
            if (int(text.size()) < maxLen) {
                text.insert(size_t(pos), 1, char(ch));
                pos++;
            }
        } else if (pos < int(text.size())) {
            text[size_t(pos)] = char(ch);
            pos++;
        } else if (int(text.size()) < maxLen) {
            text += char(ch);
            pos++;
        }
    }
};
}  // namespace

void EditField(int col, int row, uint8_t attr, std::string& text, int textSize,
               const KeySet& allowed, const KeySet& ending, int maxLen, int width,
               bool upperCase, bool colourKeys, bool escRestores, bool hidden,
               uint8_t previewAttr) {
    // A textSize of 0 or less sets no limit of its own; maxLen is then held only to 1..255.
    if (textSize > 0 && maxLen > textSize) maxLen = textSize;
    maxLen = std::clamp(maxLen, 1, 255);
    width = std::clamp(width, 1, ScreenCols());
    Field f(col, row, attr, maxLen, width, hidden, allowed);
    f.text = text.substr(0, size_t(maxLen));
    // Taken after the cut to maxLen, so restoring on Esc gives back the shortened text.
    const std::string starting = f.text;
    f.pos = int(f.text.size());
    CursorOn();
    if (colourKeys) {
        static const char kHelp[] = "F1 - Colors  F2 - Sample  F3 - Macro's";
        WriteAt(79 - int(sizeof kHelp - 1) + 1, Ui().HelpRow, Ui().HelpAttr, kHelp);
    }
    bool endedByEsc = false;
    for (;;) {
        f.Draw();
        uint8_t key = ReadKeyHooked();
        bool extended = false;
        // A zero byte announces an extended key whose scan code follows. The flag must be kept,
        // since scan codes share values with characters: 75 is both cursor left and K.
        if (key == 0) {
            key = ReadKeyHooked();
            extended = true;
        }
        if (!extended) {
            // Done before Add and the ending test, so both sets are checked against the capital
            // letter.
            if (upperCase) key = UpperKey(key);
            f.Add(key, true);
            switch (key) {
            case 8:
                if (!f.text.empty() && f.pos > 0) {
                    f.text.erase(size_t(f.pos - 1), 1);
                    f.pos--;
                }
                break;
            case 15:
            case 16: {
                // The block cursor shows that the next key will be taken literally. It goes into
                // its own variable, so the ending test below still sees 15 or 16 and a literal key
                // cannot end the field.
                CursorBlock();
                UpdateScreen(true);
                uint8_t lit = ReadKeyHooked();
                CursorOn();
                f.firstKey = false;
                f.Add(lit, false);
                break;
            }
            case 25:
                f.text.clear();
                f.pos = 0;
                break;
            default: break;
            }
        } else {
            switch (key) {
            case 59:   // F1
                if (colourKeys) {
                    uint8_t fg = 0, bg = 0;
                    SelectColour(0, fg, bg, WindowRecord{}, false);
                    // The colour is inserted only if the picker was left with Enter. Background 1
                    // and foreground 14 make 0x1E, which enters the text as code 11 followed by
                    // "[1E".
                    if (PreviousKey() == 13 && !PreviousKeyWasExtended()) {
                        uint8_t a = uint8_t(bg * 16 + fg);
                        // Cleared beforehand, or each of the four Add calls would wipe the text
                        // again.
                        f.firstKey = false;
                        f.Add(11, false);
                        f.Add('[', false);
                        f.Add(uint8_t(kHex[a >> 4]), false);
                        f.Add(uint8_t(kHex[a & 15]), false);
                    }
                }
                break;
            case 60:   // F2
                if (colourKeys) ShowColourExample(previewAttr, f.text);
                break;
            case 82: f.insert = !f.insert; break;
            case 75: if (f.pos > 0) f.pos--; break;
            case 77: if (f.pos < int(f.text.size())) f.pos++; break;
            case 71: f.pos = 0; break;
            case 79: f.pos = int(f.text.size()); break;
            case 83:
                if (f.pos < int(f.text.size())) f.text.erase(size_t(f.pos), 1);
                break;
            default: break;
            }
        }
        f.firstKey = false;
        // A plain key that may also be typed does not end the field, while an extended key needs
        // only to be in the ending set.
        bool ends = ending.test(key) && (extended || !allowed.test(key));
        if (ends) {
            endedByEsc = !extended && key == 27;
            break;
        }
    }
    text = (escRestores && endedByEsc) ? starting : f.text;
    // Covers what was not capitalised on entry: the starting text and literally entered keys.
    if (upperCase)
        for (char& c : text) c = char(UpperKey(uint8_t(c)));
    // Same width rule as in Draw, so the blanks cover every cell it filled. The value vanishes
    // from the screen here, and a caller that wants it visible has to draw it again.
    int cells = width >= 80 ? width + 1 : width;
    FillBox(col, row, col + cells - 1, row, Ui().NormalAttr, ' ');
    MarkScreenChanged();
    CursorOff();
}

}  // namespace orv
