// The form of the local user editor: its 47 fields (where each stands, what
// it edits and how), the colours, and the drawing of labels and values.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "boarddata/users.h"

namespace orv {

enum class UserFieldKind : uint8_t {
    Text,
    Number,
    Password,
    Flags,
    Choice,
    Time,
    Date,
    FlagWindow,
    CombinedWindow,
    OneChar,
};

// How a number field is stored.
enum class UserNumberType : uint8_t { None, Byte, Word, Long };

struct UserEditorField {
    uint8_t width;
    uint8_t column;
    uint8_t row;
    int32_t maximum;   // 0 or less: not tested
    int32_t minimum;   // 0 or less: not tested
    UserFieldKind kind;
    uint16_t offset;   // in the user record; field 27 is the session's time left
    UserNumberType type;
    uint8_t capacity;  // of a string field (its longest text)
    const char* label;
};

constexpr int kUserEditorFields = 47;
constexpr uint8_t kFieldFiller = 176;
// Field 27 edits the time left in the session record, not the user record.
constexpr int kTimeLeftField = 27;
constexpr int kPasswordField = 4;
constexpr int kNameField = 1;
// Field 4 is shown, and its keys read, here (the table's column is where
// the password dialog takes the new password).
constexpr int kPasswordShowColumn = 13;
constexpr int kPasswordInputColumn = 27;

// Field n = 1 .. 47.
const UserEditorField& UserField(int n);
// The column at which the label of field n ends, and where its label area
// starts.
int UserLabelEnd(int n);
int UserLabelStart(int n);

// The colours of the form, from the configuration.
struct UserEditorColours {
    uint8_t frameFore = 0, frameBack = 0;
    uint8_t label = 0;   // labels and field contents
    uint8_t edit = 0;    // the field being edited and the key line
};
UserEditorColours EditorColours();

// The text a field shows for the record (field 27: the session's time left;
// field 4: "Not visible"; an empty date: blanks in place of the digits).
std::string UserFieldText(int n, const UserRecord& u);
// Fills the field with the filler over its width and writes its text in
// `attr`.
void DrawUserField(int n, const UserRecord& u, uint8_t attr);

// Draws the labels (with `full`), every field and the key line.
void ShowUserEditorScreen(bool full);

}  // namespace orv
