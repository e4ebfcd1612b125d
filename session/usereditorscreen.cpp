/*
 * Describes the editor's form in one table and draws it. The table gives each field its place,
 * kind, record offset and limits; the drawing here and the editing in EditUserField both look it
 * up by a field number counted from 1. That number is also the order in which the form steps
 * through the fields, and the label columns depend on it. UserFieldText turns the stored value
 * into text by kind, and DrawUserField puts it on the screen.
 */
#include "session/usereditorscreen.h"

#include "boarddata/config.h"
#include "core/dateformat.h"
#include "core/language.h"
#include "core/screen.h"
#include "core/strings.h"
#include "session/context.h"

namespace orv {

namespace {

using K = UserFieldKind;
using T = UserNumberType;

// Marks a field without a place in the record. The value is also the real offset of the name, so
// it protects nothing by itself: the code that reads or stores numbers must test for
// kTimeLeftField first.
constexpr uint16_t kNone = 0;

// width, column, row, maximum, minimum, kind, offset, number type, capacity, label
constexpr std::array<UserEditorField, kUserEditorFields> kFields{{
    {35, 13, 2, 0, 0, K::Text, 0, T::None, 35, "Name :"},
    {35, 13, 3, 0, 0, K::Text, 266, T::None, 35, "Handle :"},
    {25, 13, 4, 0, 0, K::Text, 36, T::None, 25, "Location :"},
    {15, 27, 5, 0, 0, K::Password, 383, T::None, 15, "Password :"},
    {5, 13, 6, 65535, 0, K::Number, 450, T::Word, 0, "Security :"},
    {15, 13, 7, 0, 0, K::Text, 403, T::None, 15, "Home# :"},
    {15, 13, 8, 0, 0, K::Text, 387, T::None, 15, "Data# :"},
    {8, 13, 9, 0, 0, K::Flags, 436, T::None, 0, "A flags :"},
    {8, 13, 10, 0, 0, K::Flags, 437, T::None, 0, "B flags :"},
    {8, 13, 11, 0, 0, K::Flags, 438, T::None, 0, "C flags :"},
    {8, 13, 12, 0, 0, K::Flags, 439, T::None, 0, "D flags :"},
    {7, 13, 13, 0, 0, K::Number, 440, T::Long, 0, "Credit :"},
    {7, 13, 14, 0, 0, K::Number, 444, T::Long, 0, "Pending :"},
    {5, 13, 15, 65535, 0, K::Number, 485, T::Word, 0, "Group :"},
    {5, 13, 16, 0, 0, K::Choice, 961, T::Byte, 0, "Sex :"},
    {35, 11, 17, 0, 0, K::Text, 917, T::None, 35, "Fwd   :"},
    {50, 11, 18, 0, 0, K::Text, 113, T::None, 50, "Addr1 :"},
    {50, 11, 19, 0, 0, K::Text, 164, T::None, 50, "Addr2 :"},
    {50, 11, 20, 0, 0, K::Text, 215, T::None, 50, "Addr3 :"},
    {50, 11, 21, 0, 0, K::Text, 62, T::None, 50, "Organ.:"},
    {66, 11, 22, 0, 0, K::Text, 302, T::None, 80, "Comnt :"},
    {5, 41, 6, 0, 0, K::Time, 419, T::None, 5, "Last time :"},
    {8, 41, 7, 0, 0, K::Date, 425, T::None, 8, "Last date :"},
    {8, 41, 8, 0, 0, K::Date, 887, T::None, 8, "1st date :"},
    {8, 41, 9, 0, 0, K::Date, 905, T::None, 8, "Sub date :"},
    {8, 41, 10, 0, 0, K::Date, 896, T::None, 8, "Birthdate :"},
    {5, 44, 11, 32000, 0, K::Number, kNone, T::Word, 0, "Time remaining :"},
    {2, 44, 12, 99, 1, K::Number, 482, T::Word, 0, "Screen length :"},
    {3, 44, 13, 255, 0, K::Number, 484, T::Byte, 0, "Last pwd change :"},
    {3, 44, 14, 255, 0, K::Number, 960, T::Byte, 0, "Last DOB check :"},
    {3, 44, 15, 0, 0, K::Choice, 916, T::Byte, 0, "Date format :"},
    {0, 72, 2, 0, 0, K::FlagWindow, 434, T::None, 0, "Flags  "},
    {0, 72, 3, 0, 0, K::CombinedWindow, 487, T::None, 0, "Combined  "},
    {7, 72, 4, 0, 0, K::Number, 460, T::Long, 0, "Uploads :"},
    {7, 72, 5, 0, 0, K::Number, 464, T::Long, 0, "Dnloads :"},
    {7, 72, 6, 0, 0, K::Number, 468, T::Long, 0, "UploadK :"},
    {7, 72, 7, 0, 0, K::Number, 472, T::Long, 0, "DnLoadK :"},
    {7, 72, 8, 0, 0, K::Number, 476, T::Long, 0, "TodayK :"},
    {5, 72, 9, 65535, 0, K::Number, 448, T::Word, 0, "Messages posted :"},
    {7, 72, 10, 0, 0, K::Number, 452, T::Long, 0, "High msg read :"},
    {7, 72, 11, 0, 0, K::Number, 456, T::Long, 0, "Number of calls :"},
    {5, 72, 12, 65535, 0, K::Number, 953, T::Word, 0, "Last msg area :"},
    {5, 72, 13, 65535, 0, K::Number, 955, T::Word, 0, "Last file area :"},
    {5, 72, 14, 65535, 0, K::Number, 958, T::Word, 0, "Last file group :"},
    {5, 72, 15, 65535, 0, K::Number, 966, T::Word, 0, "Last msg gr. :"},
    {1, 72, 16, 0, 0, K::OneChar, 957, T::None, 1, "Protocol :"},
    {3, 72, 17, 255, 0, K::Number, 915, T::Byte, 0, "Language :"},
}};

// Foreground in the low half, background in the high half: 14 on 1 gives 0x1E. Higher bits of
// either value are dropped.
uint8_t Attr(uint8_t fore, uint8_t back) { return uint8_t((fore & 0x0F) | ((back & 0x0F) << 4)); }

std::string NumberText(const UserEditorField& f, const UserRecord& u, int n) {
    // The remaining time comes from the session; going by its offset would read the first bytes of
    // the name as a number.
    if (n == kTimeLeftField) return std::to_string(TimeLeft());
    switch (f.type) {
    case T::Byte: return std::to_string(u.GetU8(f.offset));
    case T::Word: return std::to_string(u.GetU16(f.offset));
    case T::Long: return std::to_string(u.GetI32(f.offset));
    case T::None: break;
    }
    return {};
}

}  // namespace

// n must lie between 1 and kUserEditorFields; the array index is not checked.
const UserEditorField& UserField(int n) { return kFields[std::size_t(n - 1)]; }

// Last column of the label, two before the field's column in the table (11 for 13, 39 for 41, 70
// for 72); only the password differs, with 27 in the table. The limits are field numbers, so a row
// inserted in the table shifts them here and in UserLabelStart.
int UserLabelEnd(int n) {
    if (n <= 15) return 11;
    if (n <= 21) return 9;
    if (n <= 26) return 39;
    if (n <= 31) return 42;
    return 70;
}

// First column of the label area. With UserLabelEnd it gives the width for right-justifying:
// fields 1 to 15 have columns 2 to 11, which "Security :" fills exactly with its 10 characters.
int UserLabelStart(int n) {
    if (n <= 21) return 2;
    if (n <= 31) return 26;
    return 54;
}

// Label and edit colours share one background and differ in the foreground. The frame colours stay
// separate because LocalBox takes them so.
UserEditorColours EditorColours() {
    const ConfigRecord& c = GlobalConfigRecord();
    UserEditorColours k;
    k.frameFore = c.GetU8(1543);
    k.frameBack = c.GetU8(1544);
    k.label = Attr(c.GetU8(1528), c.GetU8(1529));
    k.edit = Attr(c.GetU8(1527), c.GetU8(1529));
    return k;
}

std::string UserFieldText(int n, const UserRecord& u) {
    const UserEditorField& f = UserField(n);
    switch (f.kind) {
    case K::Text:
    // Cut to the visible width: the comment may hold 80 characters but shows 66. Editing a text
    // field starts from the record itself, so the cut does not shorten what is stored.
    case K::Time: return u.GetPStr(f.offset, f.capacity).substr(0, f.width);
    case K::Date: {
        std::string d = u.GetPStr(f.offset, f.capacity);
        // The same picture that EditParts draws for three empty parts, so an empty date looks
        // alike in and out of editing.
        return d.empty() ? std::string("  -  -  ") : d;
    }
    // A fixed text, so nothing of the stored password reaches the form.
    case K::Password: return "Not visible";
    case K::Number: return NumberText(f, u, n);
    case K::Flags: return FlagsToStr(u.GetU8(f.offset));
    case K::Choice:
        if (f.offset == 961) return SexText(false, u.GetU8(f.offset));
        return DateFormatText(u.GetU8(f.offset));
    case K::OneChar: {
        const uint8_t c = u.GetU8(f.offset);
        return c ? std::string(1, char(c)) : std::string();
    }
    case K::FlagWindow:
    // Window fields have no value to show; with their width of 0, DrawUserField then draws nothing
    // for them.
    case K::CombinedWindow: break;
    }
    return {};
}

void DrawUserField(int n, const UserRecord& u, uint8_t attr) {
    const UserEditorField& f = UserField(n);
    const int col = n == kPasswordField ? kPasswordShowColumn : f.column;
    // The fill comes first so that a shorter value leaves nothing of a longer one behind. A width
    // of 0 is skipped, as its right edge would lie left of its start.
    if (f.width > 0) LocalFill(col, f.row, col + f.width - 1, f.row, kFieldFiller, attr);
    const std::string text = UserFieldText(n, u);
    if (!text.empty()) LocalWrite(col, f.row, attr, text);
}

void ShowUserEditorScreen(bool full) {
    ScreenBatch batch;
    const UserEditorColours k = EditorColours();
    const UserRecord u = CurrentUser();
    for (int n = 1; n <= kUserEditorFields; ++n) {
        const UserEditorField& f = UserField(n);
        // Without full only the values and the key line are redrawn, and the labels already on the
        // screen stay.
        if (full) {
            const int start = UserLabelStart(n);
            // Padding on the left lines up the colons: "Name :" gets four blanks in its area of 10
            // columns.
            LocalWrite(start, f.row, k.label, RightJustify(f.label, UserLabelEnd(n) - start + 1));
        }
        DrawUserField(n, u, k.label);
    }
    // The line just above the bottom frame that EditUser draws at ScreenRows(): row 24 on a screen
    // of 25. The table's fields reach down to row 22.
    const int keyRow = ScreenRows() - 1;
    LocalWrite(9, keyRow, k.edit, "(TAB) Next field");
    LocalWrite(31, keyRow, k.edit, "(SHIFT-TAB) Previous field");
    LocalWrite(63, keyRow, k.edit, "(ESC) Exit");
}

}  // namespace orv
