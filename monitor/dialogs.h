// The monitor's dialog kit: a list browser driven by callbacks, an input box
// with one edit field, a notice box, two wait helpers, the help line, the
// field editor with macro insertion and the macro picker.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "core/editfield.h"

namespace orv {

using ListColumns = std::array<std::string, 9>;

struct ListBrowserSpec {
    bool framed = true;
    int textColumn = 1;
    std::array<int, 9> widths{};             // 0 = no column
    int x1 = 1, y1 = 1, x2 = 80, y2 = 25;
    std::string title;
    std::string help;
    // (item index, selected index) -> the nine column texts.
    std::function<ListColumns(int item, int selected)> itemText;
    // (window row, item index) -> new index or -1.
    std::function<int(int row, int item)> onEnter;
    // (search text) -> index or -1.
    std::function<int(const std::string& text)> search;
    // (key) -> true ends the browser.
    std::function<bool(uint8_t key)> exitTest;
    // (scan code, item index, row, top, mark start, mark end) -> new index or -1.
    std::function<int(uint8_t scan, int item, int& row, int& top, int& markStart, int& markEnd)>
        extendedKey;
    std::function<int()> itemCount;
    // Decides whether an empty list goes on with one item.
    std::function<bool()> emptyList;
    // (item index, key) -> new index or -1.
    std::function<int(int item, uint8_t key)> perKey;
    bool marking = false;
    int initialItem = 1;
    int initialTop = 0;
    bool leadingBlank = false;
    bool useInitialTop = false;
};

// Runs the browser until its exit test says stop (or an empty list ends it).
// Returns the selected item.
int ListBrowser(const ListBrowserSpec& spec);

// The "more" marker of a list window (items above and/or below it).
std::string MoreMarker(bool above, bool below, uint8_t up, uint8_t down);
// The text cut or padded with blanks to `width`.
std::string PadCut(std::string_view text, int width);

// Geometry of the input box: box width and left column.
struct BoxGeometry {
    int width = 0;
    int x = 0;
};
BoxGeometry InputBoxGeometry(std::string_view prompt, int width, int extra);
BoxGeometry NoticeBoxGeometry(std::string_view text);

// One-field dialog; returns the key that ended the field (13 or 27).
uint8_t InputBox(std::string& text, std::string_view prompt, std::string_view title, int width,
                 int extra, int maxLen, std::string_view help, bool upperCase, bool numeric,
                 bool hidden);

// A box with Text, shown for Milliseconds (0: until a key after 500 ms).
void NoticeBox(std::string_view title, std::string_view text, int milliseconds, bool saveScreen);

// Waits until the time is used up or a key is waiting; with Flush the
// waiting keys are read and dropped.
void WaitMsOrKey(bool flush, int milliseconds);
// Shows the screen and reads one key (with its scan code).
void WaitForKey();

// Writes Text on the help row (a CR puts the part before it on the row above).
void ShowHelpLine(std::string_view text, uint8_t attribute);

// EditField, plus F3 (with colour keys) for the macro picker.
void FieldEditor(int col, int row, uint8_t attr, std::string& text, int textSize,
                 const KeySet& allowed, const KeySet& ending, int maxLen, int width,
                 bool upperCase, bool colourKeys, bool escRestores, bool hidden,
                 uint8_t previewAttr);

struct MacroEntry {
    const char* code;
    const char* description;
};
// The 93 display codes of the macro picker, in table order.
const std::vector<MacroEntry>& MacroTable();
// The code as inserted: the first "^F" becomes character 6, the first "^K"
// character 11.
std::string MacroCodeText(std::string_view code);
// Lets the operator pick a macro; Code is empty unless one was chosen.
void MacroPicker(std::string& code);

}  // namespace orv
