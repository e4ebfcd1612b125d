/*
 * Runs the windows that the user editor's form opens: each saves the screen, draws its box, loops
 * on the operator's keys and restores the screen before returning. Changes go straight into the
 * UserRecord passed in, one flag, slot or password at a time, so the ESC that closes the flag or
 * slot window undoes nothing already stored. EditUserField passes its working copy and writes it
 * to the session after the window returns. Smaller boxes, the slot entry and the no-kill warning,
 * nest by the same save and restore.
 */
#include "session/usereditordialogs.h"

#include <algorithm>
#include <array>
#include <memory>
#include <string>

#include "boarddata/config.h"
#include "core/crc.h"
#include "core/editfield.h"
#include "core/screen.h"
#include "core/strings.h"
#include "session/context.h"
#include "session/usereditorkeys.h"
#include "session/usereditorscreen.h"

namespace orv {

namespace {

constexpr uint8_t kEsc = 27;

// Packs both colours into one attribute byte, foreground in the low four bits and background in
// the high four: 7 on 1 gives 0x17.
uint8_t FrameAttr(const UserEditorColours& k) {
    return uint8_t((k.frameFore & 0x0F) | ((k.frameBack & 0x0F) << 4));
}

// Text centred between the frame columns of a box from x1 to x2.
void WriteCentredIn(int x1, int x2, int row, uint8_t attr, std::string_view text) {
    // Both frame columns are left out of the width. In a box from 20 to 60 the inner width is 39,
    // so a text of 23 characters starts at 21 + 8 = 29. A text wider than the box starts at the
    // first inner column and is not cut.
    const int inner = x2 - x1 - 1;
    const int col = x1 + 1 + std::max(0, (inner - int(text.size())) / 2);
    LocalWrite(col, row, attr, text);
}

// Reads keys until Y or N (upper-cased); Enter and ESC count as `enter`
// (so does the ESC that ends the wait of an operator who has gone).
char AskYesNo(char enter) {
    for (;;) {
        uint8_t k = ReadLocalKey();
        // An extended key arrives as 0 and then its scan code. The second byte is read and dropped
        // here, or a scan code equal to the code of Y or N would count as an answer.
        if (k == 0) {
            ReadLocalKey();
            continue;
        }
        if (k == '\r' || k == kEsc) return enter;
        const char c = UpCaseChar(char(k));
        if (c == 'Y' || c == 'N') return c;
    }
}

// One line of the flag window: its screen row and label, and the byte offset and bit number handed
// to GetBit and SetBit.
struct FlagBit {
    uint8_t row;
    const char* label;
    uint16_t offset;
    uint8_t bit;
};

// The rows follow the index (row = index + 3), so stepping through the array moves the cursor one
// line at a time. The order is that of the screen, not of the bits: AVATAR, in byte 435, stands
// among the flags of byte 434.
constexpr std::array<FlagBit, 17> kFlagBits{{
    {3, "Deleted :", 434, 0},
    {4, "Clear screen :", 434, 1},
    {5, "Page pausing :", 434, 2},
    {6, "ANSI graphics :", 434, 3},
    {7, "AVATAR graphics :", 435, 1},
    {8, "No-kill :", 434, 4},
    {9, "Xfer priority :", 434, 5},
    {10, "Full screen editor :", 434, 6},
    {11, "Quiet mode :", 434, 7},
    {12, "Hot-keys :", 435, 0},
    {13, "Full screen viewer:", 435, 2},
    {14, "Hidden :", 435, 3},
    {15, "Page priority :", 435, 4},
    {16, "No new echomail :", 435, 5},
    {17, "Guest :", 435, 6},
    {18, "Post bill :", 435, 7},
    {19, "Selected mail only :", 968, 0},
}};
// These two are indexes into kFlagBits, not bit numbers, and must follow their entries if the
// table is reordered.
constexpr int kDeletedFlag = 0;
constexpr int kNoKillFlag = 5;
constexpr int kFlagLabelEnd = 72;
constexpr int kFlagValueColumn = 74;

void NoKillWarning(const UserEditorColours& k) {
    std::unique_ptr<SaveArrayType> saved;
    SaveScreen(saved);
    // LocalBox takes the two colours apart, so the label attribute is split again.
    LocalBox(20, 12, 60, 15, uint8_t(k.label & 0x0F), uint8_t(k.label >> 4), " WARNING ");
    WriteCentredIn(20, 60, 13, k.label, " NOKILL flag is active.");
    WriteCentredIn(20, 60, 14, k.label, " Deleted flag will be ignored!");
    // The warning stays until the operator has seen it.
    if (ReadLocalKey() == 0) ReadLocalKey();
    RestoreScreen(saved);
}

// The slot numbers of the combined window: 12 columns of 18 rows.
constexpr int kSlots = 200;
// The grid has 18 * 12 = 216 places for 200 slots, so the last column holds only 199 and 200;
// MoveSlot has to deal with the empty places below them.
constexpr int kSlotRows = 18;
constexpr int kSlotCols = 12;

// Slots run down a column before going on to the next, five screen columns further right. The
// division must come before the multiplication: slot 19 gives 18 / 18 * 5 + 3 = column 8, and row
// 4.
int SlotColumn(int slot) { return (slot - 1) / kSlotRows * 5 + 3; }
int SlotRow(int slot) { return (slot - 1) % kSlotRows + 4; }

void DrawSlot(int slot, uint8_t attr) {
    LocalWrite(SlotColumn(slot), SlotRow(slot), attr, " " + LeftJustify(std::to_string(slot), 3));
}

// Moves the cursor of the combined window by an arrow key, wrapping at the
// edges and never beyond the last slot.
int MoveSlot(int slot, uint8_t scanCode) {
    // Works on a column and row counted from 0 and turns them back into a slot number counted from
    // 1 at the end. Keys other than the six handled leave the slot as it is.
    int c = (slot - 1) / kSlotRows, r = (slot - 1) % kSlotRows;
    switch (scanCode) {
    case scan::Up: r = r == 0 ? kSlotRows - 1 : r - 1; break;
    case scan::Down: r = r == kSlotRows - 1 ? 0 : r + 1; break;
    case scan::Left: c = c == 0 ? kSlotCols - 1 : c - 1; break;
    case scan::Right: c = c == kSlotCols - 1 ? 0 : c + 1; break;
    case scan::Home: return 1;
    case scan::End: return kSlots;
    default: return slot;
    }
    int n = c * kSlotRows + r + 1;
    // Only the short last column can pass 200. Down from 200 gives 201 and goes to the top of that
    // column, 199; Right from 185 gives 203 and stops at 200, as does Up from 199, which gives
    // 216.
    if (n > kSlots) n = scanCode == scan::Down ? c * kSlotRows + 1 : kSlots;
    return n;
}

void EditSlot(UserRecord& u, int slot, const UserEditorColours& k) {
    std::unique_ptr<SaveArrayType> saved;
    SaveScreen(saved);
    LocalBox(11, 4, 19, 7, k.frameFore, k.frameBack, std::to_string(slot));
    // Slots are consecutive 16-bit words from offset 487, so slot 200 is at 885.
    const std::size_t off = 487 + 2 * std::size_t(slot - 1);
    std::string text = std::to_string(u.GetU16(off));
    KeySet ending = KeySetOf("\r\x1b");
    EditField(13, 6, k.edit, text, 5, KeySetOf("0123456789"), ending, 5, 5, false, false, false, false, 0);
    // Only a real Enter stores; ESC leaves the slot alone. An emptied text stores 0, and five
    // digits can exceed a word, so 99999 is stored as 65535.
    if (PreviousKey() == '\r' && !PreviousKeyWasExtended()) {
        int64_t v = 0;
        for (char c : text) v = v * 10 + (c - '0');
        u.SetU16(off, uint16_t(std::min<int64_t>(v, 65535)));
    }
    RestoreScreen(saved);
}

}  // namespace

PasswordDialogResult PasswordDialog(UserRecord& u) {
    const UserEditorColours k = EditorColours();
    const uint8_t frame = FrameAttr(k);
    const bool keepText = GlobalConfigRecord().KeepPasswordText();
    const int row = UserField(kPasswordField).row;
    std::unique_ptr<SaveArrayType> saved;
    SaveScreen(saved);
    LocalBox(11, 3, 43, 7, k.frameFore, k.frameBack, "Password");
    // Declined stands unless something is stored or ESC ends the entry, so both an N to the
    // question and an empty password report it and leave the record unchanged.
    PasswordDialogResult result = PasswordDialogResult::Declined;
    bool ask = true;
    if (!keepText) {
        LocalWrite(kPasswordShowColumn, row, frame, " Enter new password? (y,N) " + std::string(1, char(kFieldFiller)));
        GotoXY(40, row);
        ask = AskYesNo('N') == 'Y';
    }
    if (ask) {
        LocalWrite(kPasswordShowColumn, row, frame, "New password: ");
        std::string text;
        EditField(kPasswordInputColumn, row, k.edit, text, 15, KeySetRange(32, 254), KeySetOf("\r\x1b"), 15, 15,
                  true, false, false, true, 0);
        const bool entered = PreviousKey() == '\r' && !PreviousKeyWasExtended();
        // ESC is reported apart from Declined because EditPassword stays on the field after it,
        // while the other two results let the form move on.
        if (!entered) {
            result = PasswordDialogResult::Escaped;
        } else if (!text.empty()) {
            // The key is the CRC of the upper-cased text, as every password
            // of the board. A board that keeps only keys keeps no old text.
            u.SetPasswordCrc(CrcString(text));
            u.SetPStr(969, 15, keepText ? text : std::string());
            result = PasswordDialogResult::Stored;
        }
        std::fill(text.begin(), text.end(), '\0');
    }
    RestoreScreen(saved);
    return result;
}

void EditFlagWindow(UserRecord& u) {
    const UserEditorColours k = EditorColours();
    std::unique_ptr<SaveArrayType> saved;
    SaveScreen(saved);
    LocalBox(51, 2, 76, 20, k.frameFore, k.frameBack, "Edit flags");
    for (const FlagBit& f : kFlagBits)
        LocalWrite(kFlagLabelEnd - int(std::string_view(f.label).size()) + 1, f.row, k.label, f.label);
    // Reads the bit from the record at each call, so a value changed by SetBit shows at the next
    // draw.
    auto drawValue = [&](int i, uint8_t attr) {
        const FlagBit& f = kFlagBits[std::size_t(i)];
        LocalWrite(kFlagValueColumn, f.row, attr, u.GetBit(f.offset, f.bit) ? "Y" : "N");
    };
    const int count = int(kFlagBits.size());
    for (int i = 0; i < count; ++i) drawValue(i, k.label);
    int cur = 0;
    for (;;) {
        drawValue(cur, k.edit);
        GotoXY(kFlagValueColumn, kFlagBits[std::size_t(cur)].row);
        const EditorKey key = ReadEditorKey();
        if (key.Is(kEsc)) break;
        int next = cur;
        // An extended key becomes '\0' here, so that its scan code cannot pass for Y or N.
        const char c = key.extended ? '\0' : UpCaseChar(char(key.code));
        if (c == 'Y' || c == 'N') {
            const FlagBit& f = kFlagBits[std::size_t(cur)];
            u.SetBit(f.offset, f.bit, c == 'Y');
            drawValue(cur, k.edit);
            const FlagBit& nk = kFlagBits[kNoKillFlag];
            if (c == 'Y' && cur == kDeletedFlag && u.GetBit(nk.offset, nk.bit)) NoKillWarning(k);
            next = cur + 1;
        } else if (key.Is('\r') || key.IsScan(scan::Down)) {
            next = cur + 1;
        } else if (key.IsScan(scan::Up)) {
            next = cur - 1;
        } else if (key.IsScan(scan::Home)) {
            next = 0;
        } else if (key.IsScan(scan::End)) {
            next = count - 1;
        }
        drawValue(cur, k.label);
        // Adding count first keeps the remainder from going negative: Up on the first flag gives
        // (-1 + 17) % 17 = 16, the last one, and stepping past the last gives 34 % 17 = 0.
        cur = (next + count) % count;
    }
    RestoreScreen(saved);
}

void EditCombinedWindow(UserRecord& u) {
    const UserEditorColours k = EditorColours();
    const uint8_t frame = FrameAttr(k);
    std::unique_ptr<SaveArrayType> saved;
    SaveScreen(saved);
    LocalBox(2, 3, 63, 22, k.frameFore, k.frameBack, " Edit combined area settings ");
    WriteCentredIn(2, 63, 22, frame, " (ENTER) edit, (ESC) to continue ");
    for (int s = 1; s <= kSlots; ++s) DrawSlot(s, k.label);
    int cur = 1;
    for (;;) {
        DrawSlot(cur, k.edit);
        // The value of the slot under the cursor is shown in the bottom frame line, left of the
        // key hint. Padding to five characters wipes a longer number shown before.
        LocalWrite(5, 22, frame, LeftJustify(std::to_string(u.GetU16(487 + 2 * std::size_t(cur - 1))), 5));
        GotoXY(SlotColumn(cur) + 1, SlotRow(cur));
        const EditorKey key = ReadEditorKey();
        if (key.Is(kEsc)) break;
        if (key.Is('\r')) {
            EditSlot(u, cur, k);
            continue;
        }
        // Ordinary characters are ignored; only extended keys reach MoveSlot.
        if (!key.extended) continue;
        DrawSlot(cur, k.label);
        cur = MoveSlot(cur, key.code);
    }
    RestoreScreen(saved);
}

}  // namespace orv
