/*
 * Edits one form field at a time and reports how the operator left it. EditUserField copies the
 * session's record, hands the copy to the editor for the field's kind, then writes it back and
 * redraws the field. The key that ended the field goes back to the form, whose loop picks the next
 * field with IsNextFieldKey and IsPreviousFieldKey; a key that neither accepts, other than ESC,
 * brings the same field up again. The remaining time is the exception in storage: it goes through
 * SetTimeLeftWord instead of a record offset.
 */
#include "session/usereditorfields.h"

#include <algorithm>
#include <array>
#include <string>

#include "core/editfield.h"
#include "core/screen.h"
#include "core/strings.h"
#include "session/context.h"
#include "session/usereditordialogs.h"
#include "session/usereditorscreen.h"

namespace orv {

namespace {

using K = UserFieldKind;
using T = UserNumberType;

constexpr uint8_t kEsc = 27;

// The keys that end a text, number, flags or one-character field: Enter,
// Tab, Ctrl-A, Ctrl-B, Ctrl-C, Ctrl-F and ESC, and the extended Up, Down
// and Shift-Tab.
KeySet FieldEndKeys() {
    // The set holds bare byte values, so scan codes share it with characters. FieldEndKey tells
    // the two apart afterwards through PreviousKeyWasExtended.
    KeySet s = KeySetOf("\r\t\x01\x02\x03\x06\x1b");
    s.set(scan::Up);
    s.set(scan::Down);
    s.set(scan::ShiftTab);
    return s;
}

// Enter, Tab, ESC, Up, Down and Shift-Tab end a part of a time or a date.
KeySet PartEndKeys() {
    KeySet s = KeySetOf("\r\t\x1b");
    s.set(scan::Up);
    s.set(scan::Down);
    s.set(scan::ShiftTab);
    return s;
}

// The key that ended the field editor, as the form's codes.
EditorKey FieldEndKey() {
    // Must run right after EditField, before another key is read. Enter, ESC and the remaining
    // control keys pass unchanged, and the codes 1 and 2 made here are ones the next and previous
    // tests accept.
    const EditorKey k{PreviousKey(), PreviousKeyWasExtended()};
    if (k.Is('\t') || k.IsScan(scan::Down)) return EditorKey::Char(1);
    if (k.IsScan(scan::Up) || k.IsScan(scan::ShiftTab) || k.Is(3)) return EditorKey::Char(2);
    return k;
}

// The length limit is the capacity where the table gives one, else the width: the comment field
// takes 80 characters in 66 columns, while a number such as Security, with capacity 0, takes its
// width of 5.
EditorKey EditText(const UserEditorField& f, std::string& text, const KeySet& allowed, uint8_t attr) {
    EditField(f.column, f.row, attr, text, f.capacity ? f.capacity : f.width, allowed, FieldEndKeys(), f.width,
              f.width, false, false, false, false, 0);
    return FieldEndKey();
}

// A bound of 0 in the table means no bound. Screen length (1 to 99) refuses 0 and 100, while
// Credit, a Long without bounds, accepts -50.
bool NumberRefused(const UserEditorField& f, int64_t v) {
    if (f.maximum > 0 && v > f.maximum) return true;
    if (f.minimum > 0 && v < f.minimum) return true;
    // A word or byte cannot hold a negative number (it would wrap).
    return f.type != T::Long && v < 0;
}

// Limits the value to its type before the narrowing casts, so that 300 for a byte would become 255
// and not wrap to 44.
void StoreNumber(int n, const UserEditorField& f, UserRecord& u, int64_t v) {
    switch (f.type) {
    case T::Byte: v = std::min<int64_t>(v, 255); break;
    case T::Word: v = std::min<int64_t>(v, 65535); break;
    case T::Long: v = std::clamp<int64_t>(v, INT32_MIN, INT32_MAX); break;
    case T::None: return;
    }
    // This has to come before the second switch: the time field's offset is 0, which is where the
    // name starts, so storing by offset would overwrite it.
    if (n == kTimeLeftField) {
        SetTimeLeftWord(int32_t(v));
        return;
    }
    switch (f.type) {
    case T::Byte: u.SetU8(f.offset, uint8_t(v)); break;
    case T::Word: u.SetU16(f.offset, uint16_t(v)); break;
    case T::Long: u.SetI32(f.offset, int32_t(v)); break;
    case T::None: break;
    }
}

EditorKey EditNumber(int n, const UserEditorField& f, UserRecord& u, uint8_t attr) {
    const KeySet digits = KeySetOf("-0123456789");
    // Kept outside the loop so that a refused number comes back for correction instead of the
    // stored one.
    std::string text = UserFieldText(n, u);
    for (;;) {
        const EditorKey k = EditText(f, text, digits, attr);
        const int64_t v = UserFieldNumber(text);
        // An accepted number is stored whatever key ended the field, ESC included. An emptied
        // field counts as 0, which Screen length refuses.
        if (!NumberRefused(f, v)) {
            StoreNumber(n, f, u, v);
            return k;
        }
        // ESC leaves a refused number unstored rather than asking again.
        if (k.Is(kEsc)) return k;
    }
}

EditorKey EditFlags(const UserEditorField& f, UserRecord& u, uint8_t attr) {
    std::string text = FlagsToStr(u.GetU8(f.offset));
    const EditorKey k = EditText(f, text, KeySetOf("-Xx"), attr);
    // Rebuilt from zero with the leftmost character as bit 0: "X--X----" gives 1 + 8 = 9.
    // Positions missing from a shortened text become clear bits.
    uint8_t b = 0;
    for (std::size_t i = 0; i < std::min<std::size_t>(text.size(), 8); ++i)
        if (text[i] == 'X' || text[i] == 'x') b = uint8_t(b | (1u << i));
    u.SetU8(f.offset, b);
    return k;
}

EditorKey EditOneChar(const UserEditorField& f, UserRecord& u, uint8_t attr) {
    const uint8_t c = u.GetU8(f.offset);
    // A zero byte and an empty text stand for each other in both directions, so a field without a
    // character stays 0.
    std::string text = c ? std::string(1, char(c)) : std::string();
    const EditorKey k = EditText(f, text, KeySetRange(32, 254), attr);
    u.SetU8(f.offset, text.empty() ? 0 : uint8_t(text[0]));
    return k;
}

EditorKey EditChoice(int n, const UserEditorField& f, UserRecord& u, uint8_t attr) {
    for (;;) {
        DrawUserField(n, u, attr);
        GotoXY(f.column, f.row);
        const EditorKey k = ReadEditorKey();
        // Space steps the value and redraws it from the working copy; any other key ends the
        // field.
        if (!k.Is(' ')) return k;
        const uint8_t v = u.GetU8(f.offset);
        // Offset 961 alternates between 1 and 2, with any other value going to 1. The other choice
        // field runs from 1 to 8 and back to 1, and 0 or a value above 8 also becomes 1.
        if (f.offset == 961) u.SetU8(f.offset, v == 1 ? 2 : 1);
        else u.SetU8(f.offset, v >= 1 && v < 8 ? uint8_t(v + 1) : 1);
    }
}

// Time (two parts) and date (three parts) of two digits each, three columns
// apart; `sep` joins them.
EditorKey EditParts(const UserEditorField& f, UserRecord& u, int count, char sep, bool backwards, uint8_t attr) {
    // Part i is the two characters at 3 * i, which skips the separators: "12-31-95" gives "12",
    // "31" and "95". Text too short for a part leaves it empty.
    const std::string stored = u.GetPStr(f.offset, f.capacity);
    std::array<std::string, 3> parts;
    for (int i = 0; i < count; ++i)
        parts[std::size_t(i)] = TrimStr(stored.size() > std::size_t(3 * i) ? stored.substr(std::size_t(3 * i), 2) : "");
    auto draw = [&] {
        std::string s;
        for (int i = 0; i < count; ++i) {
            if (i) s += sep;
            s += LeftJustify(parts[std::size_t(i)], 2);
        }
        LocalWrite(f.column, f.row, attr, s);
    };
    // Taken after trimming, so the later comparison sees only what the operator changed and not
    // blanks in the stored text.
    const std::array<std::string, 3> shown = parts;
    const KeySet digits = KeySetOf("0123456789");
    int i = backwards ? count - 1 : 0;
    for (;;) {
        draw();
        // Bound anew on each pass because i may have moved. EditField writes into parts directly,
        // so what was typed survives moving between the parts.
        std::string& part = parts[std::size_t(i)];
        EditField(f.column + 3 * i, f.row, attr, part, 2, digits, PartEndKeys(), 2, 2, false, false, false, false, 0);
        const EditorKey k{PreviousKey(), PreviousKeyWasExtended()};
        if (k.Is(kEsc)) return k;   // nothing stored
        // Enter finishes the whole field from any part, while Tab, Down, Up and Shift-Tab finish
        // it only when they step past the last or first part.
        bool done = k.Is('\r');
        if (k.Is('\t') || k.IsScan(scan::Down)) {
            if (i + 1 < count) ++i;
            else done = true;
        } else if (k.IsScan(scan::Up) || k.IsScan(scan::ShiftTab)) {
            if (i > 0) --i;
            else done = true;
        }
        if (!done) continue;
        // Passing through changes nothing (an empty time stays empty).
        if (parts == shown) return k;
        std::array<int64_t, 3> v{};
        std::string result;
        for (int j = 0; j < count; ++j) {
            v[std::size_t(j)] = UserFieldNumber(parts[std::size_t(j)]);
            if (j) result += sep;
            // Single digits are padded, so "7", "4" and "95" are stored as "07-04-95". A part left
            // empty counts as 0.
            result += LeadingZero(v[std::size_t(j)], 2);
        }
        // A date without a month or a day is no date.
        if (count == 3 && (v[0] == 0 || v[1] == 0)) result.clear();
        u.SetPStr(f.offset, f.capacity, result);
        return k;
    }
}

EditorKey EditPassword(UserRecord& u, uint8_t attr) {
    for (;;) {
        DrawUserField(kPasswordField, u, attr);
        GotoXY(kPasswordShowColumn, UserField(kPasswordField).row);
        const EditorKey k = ReadEditorKey();
        // The field takes no typing itself: Enter opens the dialog, these keys leave, and other
        // characters are ignored.
        if (k.extended || k.Is('\t') || k.Is(kEsc)) return k;
        if (!k.Is('\r')) continue;
        switch (PasswordDialog(u)) {
        // Code 0 is neither a next nor a previous key. Returning ESC here would end the whole
        // form, since EditFields stops on it.
        case PasswordDialogResult::Escaped: return EditorKey::Char(0);   // stays on the field
        case PasswordDialogResult::Stored:
        case PasswordDialogResult::Declined: return k;
        }
    }
}

// The two windows open with Enter only; every other key is the field's end.
EditorKey EditWindowField(const UserEditorField& f, UserRecord& u) {
    GotoXY(f.column, f.row);
    const EditorKey k = ReadEditorKey();
    // ESC inside the window closes only the window: what is returned is the Enter that opened it.
    if (!k.Is('\r')) return k;
    if (f.kind == K::FlagWindow) EditFlagWindow(u);
    else EditCombinedWindow(u);
    return k;   // the form goes on at the next field
}

}  // namespace

// Accepts raw keys as well as the codes of FieldEndKey, because choice, date, password and window
// fields return Tab and the arrows unconverted.
bool IsNextFieldKey(EditorKey k) {
    return k.Is('\r') || k.Is('\t') || k.IsScan(scan::Down) || k.Is(1) || k.Is(5) || k.Is(6);
}

bool IsPreviousFieldKey(EditorKey k) {
    return k.IsScan(scan::Up) || k.IsScan(scan::ShiftTab) || k.Is(2) || k.Is(4);
}

int64_t UserFieldNumber(std::string_view text) {
    std::size_t i = 0;
    const bool negative = !text.empty() && text[0] == '-';
    if (negative) i = 1;
    // The limit of 18 digits keeps the loop below from overflowing an int64_t. A lone "-" has no
    // digits and gives 0.
    if (i >= text.size() || text.size() - i > 18) return 0;
    int64_t v = 0;
    for (; i < text.size(); ++i) {
        if (text[i] < '0' || text[i] > '9') return 0;
        v = v * 10 + (text[i] - '0');
    }
    return negative ? -v : v;
}

void EditUserField(bool edit, EditorKey& key, uint8_t& fieldNo) {
    const int n = fieldNo;
    const UserEditorField& f = UserField(n);
    const UserEditorColours colours = EditorColours();
    UserRecord u = CurrentUser();
    if (!edit) {
        DrawUserField(n, u, colours.label);
        return;
    }
    // Read before the editors below overwrite key with the one that ends this field.
    const bool backwards = IsPreviousFieldKey(key);
    const uint8_t attr = colours.edit;
    switch (f.kind) {
    case K::Text: {
        std::string text = u.GetPStr(f.offset, f.capacity);
        const std::string before = text;
        for (;;) {
            key = EditText(f, text, KeySetRange(32, 254), attr);
            // Only the name loops; other text fields may be emptied. A name of blanks alone counts
            // as empty and is asked for again.
            if (n != kNameField || !TrimStr(text).empty()) break;
            // The name may not be left blank; ESC puts the old one back.
            if (key.Is(kEsc)) {
                text = before;
                break;
            }
        }
        u.SetPStr(f.offset, f.capacity, text);
        break;
    }
    case K::Number: key = EditNumber(n, f, u, attr); break;
    case K::Flags: key = EditFlags(f, u, attr); break;
    case K::OneChar: key = EditOneChar(f, u, attr); break;
    case K::Choice: key = EditChoice(n, f, u, attr); break;
    case K::Time: key = EditParts(f, u, 2, ':', backwards, attr); break;
    case K::Date: key = EditParts(f, u, 3, '-', backwards, attr); break;
    case K::Password: key = EditPassword(u, attr); break;
    case K::FlagWindow:
    case K::CombinedWindow: key = EditWindowField(f, u); break;
    }
    SetCurrentUser(u);
    // Drawn from the session's record, not from the working copy, and in the label colour to show
    // that the field is no longer being edited.
    DrawUserField(n, CurrentUser(), colours.label);
}

}  // namespace orv
