/*
 * Draws modal dialogs on the text screen and runs their key loops. A dialog that covers other
 * content saves the screen image, draws, waits for keys and puts the image back. The list browser
 * knows nothing of its data: it keeps a scroll offset and a window row, asks callbacks for texts
 * and actions, and corrects the position once per pass. The macro picker is such a browser over a
 * fixed table, and the field editor opens it and then resumes editing. Extended keys arrive as a 0
 * followed by a scan code, so the readers here take both parts.
 */
#include "monitor/dialogs.h"

#include <algorithm>
#include <chrono>
#include <memory>

#include "core/keyboard.h"
#include "core/screen.h"
#include "core/strings.h"

namespace orv {

namespace {

constexpr uint8_t kEnter = 13;
constexpr uint8_t kEsc = 27;

}  // namespace

// Works in bytes: "abc" with width 5 gets two blanks, with width 2 it becomes "ab". A width of
// zero or less gives an empty string, which keeps the size conversion from seeing a negative
// number.
std::string PadCut(std::string_view text, int width) {
    if (width <= 0) return std::string();
    std::string s(text.substr(0, std::size_t(width)));
    s.resize(std::size_t(width), ' ');
    return s;
}

// The three texts are each 13 characters long, so the right-aligned marker keeps its place when an
// arrow comes or goes.
std::string MoreMarker(bool above, bool below, uint8_t up, uint8_t down) {
    if (above && below) return std::string(" ") + char(up) + char(down) + " for more ";
    if (below) return std::string("  ") + char(down) + " for more ";
    if (above) return std::string(" ") + char(up) + "  for more ";
    return std::string();
}

// ------------------------------------------------------------ list browser

int ListBrowser(const ListBrowserSpec& s) {
    // The rows y1 and y2 belong to the frame. Rows 4 to 19 leave 14 for items.
    const int visible = s.y2 - s.y1 - 1;
    if (s.framed) DrawWindow(s.x1, s.y1, s.x2, s.y2, Ui().WindowAttr, Ui().FrameStyle, true, s.title);

    int count = s.itemCount ? s.itemCount() : 0;
    // Items count from 1. top is the number of items scrolled off above, so the selected item is
    // top + row throughout.
    int top = s.initialItem - 1, row = 1;
    // An item that fits the first window is shown there unscrolled. Otherwise it starts on row 1,
    // unless the list would end before the window does; then it goes to the bottom row. With 14
    // rows and 93 items, item 90 gives top 89, then 76 with row 14, which is still 90.
    if (s.initialItem > 1 && s.initialItem <= visible) {
        top = 0;
        row = s.initialItem;
    } else if (top + visible > count && top > 0) {
        top -= visible - 1;
        row = visible;
    }
    // A given scroll offset wins over the choice above, but only if the initial item is visible
    // with it.
    if (s.useInitialTop && s.initialItem - s.initialTop >= 1 &&
        s.initialItem - s.initialTop <= visible) {
        top = s.initialTop;
        row = s.initialItem - s.initialTop;
    }
    std::string searchText;
    // -1 means nothing has been marked yet. markActive tells whether the end of the range still
    // moves.
    int markStart = -1, markEnd = -1;
    bool markActive = false;
    uint8_t prevKey = 0;
    bool prevExtended = false;

    // Later items land on the bottom row: with 14 rows, item 20 gives top 6 and row 14. Zero is
    // tolerated because the next pass raises row to 1.
    auto select = [&](int item) {
        if (item <= visible) {
            top = 0;
            row = item;
        } else {
            top = item - visible;
            row = visible;
        }
    };

    for (;;) {
        // Screen updates stay off while the pass draws, so the window appears in one go at
        // UpdateScreen.
        SetAutoUpdate(false);
        if (!KeyPushedBack()) ShowHelpLine(s.help, Ui().HelpAttr);
        // Asked again on each pass, since a callback may have added or removed items.
        count = s.itemCount ? s.itemCount() : 0;
        if (count <= 0) {
            // Without a callback that agrees to go on, an empty list ends the browser. If it
            // agrees, itemText is called for item 1 although the list has none, and must cope with
            // that.
            if (!s.emptyList || !s.emptyList()) break;
            count = 1;
        }
        if (markActive) markEnd = top + row;
        if (s.framed) {
            // Redrawing the bottom frame line wipes the marker and search text of the previous
            // pass.
            const uint8_t h = FrameChars(Ui().FrameStyle)[1];
            WriteAt(s.x1 + 1, s.y2, Ui().WindowAttr, std::string(std::size_t(std::max(0, s.x2 - s.x1 - 1)), char(h)));
        }
        // The key handling moves top and row without checking limits; they are settled here. The
        // order matters, because row is limited by what remains after the final top. End in a list
        // of 5 items with 14 rows gives top -9 and row 14, which become 0 and 5.
        if (row > visible) {
            top += row - visible;
            row = visible;
        }
        if (row < 1) row = 1;
        if (top > count - visible) top = count - visible;
        if (top < 0) top = 0;
        if (row > count - top) row = count - top;

        if (s.framed) {
            const std::string more = MoreMarker(top > 0, top + visible < count, Ui().ArrowUp, Ui().ArrowDown);
            if (!more.empty()) WriteRight(s.x2 - 3, s.y2, Ui().WindowAttr, more);
            if (!searchText.empty()) WriteAt(s.x1 + 1, s.y2, Ui().WindowAttr, " " + searchText + " ");
        }
        // With a key pushed back, this pass leaves the rows on the screen as they are.
        if (!KeyPushedBack()) {
            const int lineWidth = std::max(0, s.x2 - s.textColumn);
            for (int r = 1; r <= visible; ++r) {
                const int item = top + r;
                if (item <= count) {
                    ListColumns cols = s.itemText ? s.itemText(item, top + row) : ListColumns{};
                    std::string line = s.leadingBlank ? " " : "";
                    for (int c = 0; c < 9; ++c)
                        if (s.widths[std::size_t(c)] > 0) line += PadCut(cols[std::size_t(c)], s.widths[std::size_t(c)]);
                    // The range may have been marked upwards, so its ends are ordered first.
                    const bool marked = markStart >= 0 &&
                        item >= std::min(markStart, markEnd) && item <= std::max(markStart, markEnd);
                    const uint8_t attr = (r == row || marked) ? Ui().HighlightAttr : Ui().NormalAttr;
                    WriteAt(s.textColumn, s.y1 + r, attr, line);
                } else {
                    // Rows behind the last item are blanked, or a shrinking list would leave old
                    // text there.
                    WriteAt(s.textColumn, s.y1 + r, Ui().NormalAttr, std::string(std::size_t(lineWidth), ' '));
                }
            }
        }
        if (prevExtended || prevKey < 33) searchText.clear();
        SetAutoUpdate(true);
        UpdateScreen();

        const uint8_t key = ReadKeyHooked();
        uint8_t scanCode = 0;
        // Taken before perKey can move the selection: the handlers below still get the item that
        // was selected when the key was read.
        int sel = top + row;
        // Sees the key before the built-in handling, which still follows. For an extended key it
        // gets only the leading 0.
        if (s.perKey) {
            const int r = s.perKey(sel, key);
            if (r >= 0) select(r);
        }
        if (key >= 33) {
            // Each character lengthens the search text. A miss empties it, so the next character
            // begins a new search.
            searchText += UpCaseChar(char(key));
            const int r = s.search ? s.search(searchText) : -1;
            if (r < 0) searchText.clear(); else select(r);
        } else if (key == ' ') {
            // The first blank starts a range, the second freezes it and leaves it highlighted, and
            // a third starts a new one.
            if (s.marking) {
                if (!markActive) {
                    markStart = markEnd = sel;
                    markActive = true;
                } else {
                    markActive = false;
                }
            }
        } else if (key == kEnter) {
            // onEnter may draw over the list. If it leaves a key pushed back, the saved image is
            // dropped and its screen stays; otherwise the list comes back.
            std::unique_ptr<ScreenImageRecord> saved;
            SaveScreenImage(saved);
            const int r = s.onEnter ? s.onEnter(row, sel) : -1;
            if (r >= 0) select(r);
            if (KeyPushedBack()) saved.reset(); else RestoreScreenImage(saved);
            searchText.clear();
        } else if (key == 0) {
            scanCode = ReadKeyHooked();
            searchText.clear();
            // The callback gets row, top and the marks by reference and may change them directly.
            // The switch below then still acts on the same scan code.
            const int r = s.extendedKey ? s.extendedKey(scanCode, sel, row, top, markStart, markEnd) : -1;
            if (r >= 0) select(r);
            switch (scanCode) {
            case scan::Down:
            case scan::Right:
                if (row < visible) ++row; else ++top;
                break;
            case scan::Up:
            case scan::Left:
                if (row > 1) --row; else --top;
                break;
            case scan::Home:
                top = 0;
                row = 1;
                break;
            case scan::End:
                top = count - visible;
                row = visible;
                break;
            case scan::PgDn:
                // Both branches move the selection on by one window: with 14 rows, item 3 leads to
                // item 17.
                if (row == visible) top += visible; else top += row;
                row = visible;
                break;
            case scan::PgUp:
                // From the bottom row the selection goes back one window, from item 34 to 20. From
                // a higher row the window itself moves back and its first item is selected.
                if (row == visible) top -= 1; else top -= visible;
                row = 1;
                break;
            default:
                break;
            }
        }
        prevKey = key;
        prevExtended = key == 0;
        // Tested after the key has been handled, so ENTER can run onEnter and end the browser in
        // the same pass. Extended keys are passed as 0.
        if (s.exitTest && s.exitTest(key)) break;
    }
    return top + row;
}

// ------------------------------------------------------------------- boxes

BoxGeometry InputBoxGeometry(std::string_view prompt, int width, int extra) {
    // The limit of 70 holds for the field alone; prompt, extra and borders are added to it. A
    // prompt of 12 characters with width 3 and extra 3 gives a box of 22 columns starting at
    // column 29.
    width = std::min(width, 70);
    BoxGeometry g;
    g.width = width + 2 + extra + int(prompt.size()) + 2;
    g.x = 40 - g.width / 2;
    return g;
}

BoxGeometry NoticeBoxGeometry(std::string_view text) {
    BoxGeometry g;
    // Two columns on each side hold the frame and a blank. A text of 24 characters gives a width
    // of 28 and column 26.
    g.width = int(std::min<std::size_t>(text.size(), 76)) + 4;
    g.x = 40 - g.width / 2;
    return g;
}

uint8_t InputBox(std::string& text, std::string_view prompt, std::string_view title, int width,
                 int extra, int maxLen, std::string_view help, bool upperCase, bool numeric,
                 bool hidden) {
    std::unique_ptr<ScreenImageRecord> saved;
    SaveScreenImage(saved);
    const KeySet allowed = numeric ? KeySetOf("0123456789") : KeySetRange(32, 254);
    width = std::min(width, 70);
    // A maxLen of 0 means as many characters as the field shows. A larger value than width lets
    // the text exceed the visible field.
    if (maxLen == 0) maxLen = width;
    const BoxGeometry g = InputBoxGeometry(prompt, width, extra);
    int promptRow = 12;
    if (help.empty()) {
        DrawWindow(g.x, 10, g.x + g.width - 1, 14, 0x19, Ui().FrameStyle, true, title);
        WriteAt(g.x + 2, 12, 0x1E, prompt);
    } else {
        // With a help text the box starts two rows higher: the prompt moves up to row 10 and the
        // help takes row 12.
        DrawWindow(g.x, 8, g.x + g.width - 1, 14, 0x19, Ui().FrameStyle, true, title);
        WriteAt(g.x + 2, 12, 0x17, help);
        WriteAt(g.x + 2, 10, 0x1E, prompt);
        promptRow = 10;
    }
    CursorOn();
    // The colour keys are off, so F3 does not open the macro picker here. CR and ESC are the
    // ending keys, and callers tell them apart by the returned key.
    FieldEditor(g.x + 2 + int(prompt.size()), promptRow, 0x17, text, 255, allowed,
                KeySetOf("\r\x1b"), maxLen, width, upperCase, false, true, hidden, 0x17);
    RestoreScreenImage(saved);
    return PreviousKey();
}

void NoticeBox(std::string_view title, std::string_view text, int milliseconds, bool saveScreen) {
    std::unique_ptr<ScreenImageRecord> saved;
    if (saveScreen) SaveScreenImage(saved);
    // Cut before the geometry is computed, so the box and the written text agree.
    text = text.substr(0, 76);
    const BoxGeometry g = NoticeBoxGeometry(text);
    DrawWindow(g.x, 10, g.x + g.width - 1, 14, 0x19, Ui().FrameStyle, true, title);
    WriteAt(g.x + 2, 12, 0x17, text);
    UpdateScreen();
    if (milliseconds == 0) {
        // Nothing is flushed here: a key that ends this first wait is the one WaitForKey then
        // reads.
        WaitMsOrKey(false, 500);
        WaitForKey();
    } else {
        // The flush drops the key that cut the notice short, so it does not reach the screen
        // below.
        WaitMsOrKey(true, milliseconds);
    }
    if (saveScreen) RestoreScreenImage(saved);
}

void WaitMsOrKey(bool flush, int milliseconds) {
    if (milliseconds > 10) milliseconds -= 2;
    // The steady clock is not affected when the system time is changed. A request for 1500 ms
    // waits 1498.
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    while (std::chrono::steady_clock::now() < end && !KeyPressedHooked()) ReleaseTimeSlice();
    if (flush) {
        while (KeyPressedHooked()) ReadKeyHooked();
    }
}

void WaitForKey() {
    UpdateScreen();
    // The second read takes the scan code of an extended key; left behind, it would be read as an
    // ordinary character.
    if (ReadKeyHooked() == 0) ReadKeyHooked();
}

void ShowHelpLine(std::string_view text, uint8_t attribute) {
    // The caller's update mode is put back at the end, because the list browser calls this with
    // updates off.
    const bool was = AutoUpdate();
    SetAutoUpdate(false);
    const int row = Ui().HelpRow;
    const int width = ScreenCols();
    const std::size_t cr = text.find('\r');
    if (cr != std::string_view::npos) {
        // The row is blanked first, since a shorter text would leave the end of the old one.
        // Without a CR the upper row is not touched.
        WriteAt(1, row - 1, attribute, std::string(std::size_t(width), ' '));
        WriteAt(1, row - 1, attribute, text.substr(0, cr));
        text = text.substr(cr + 1);
    }
    WriteAt(1, row, attribute, std::string(std::size_t(width), ' '));
    WriteAt(1, row, attribute, text);
    SetAutoUpdate(was);
}

void FieldEditor(int col, int row, uint8_t attr, std::string& text, int textSize,
                 const KeySet& allowed, const KeySet& ending, int maxLen, int width,
                 bool upperCase, bool colourKeys, bool escRestores, bool hidden,
                 uint8_t previewAttr) {
    KeySet ends = ending;
    if (colourKeys) ends.set(scan::F3);
    for (;;) {
        EditField(col, row, attr, text, textSize, allowed, ends, maxLen, width, upperCase,
                  colourKeys, escRestores, hidden, previewAttr);
        // The ending set holds plain numbers, so the extended flag is needed to tell F3 from a
        // character with the same value. Every other ending key leaves the editor.
        if (!(colourKeys && PreviousKeyWasExtended() && PreviousKey() == scan::F3)) return;
        std::string code;
        MacroPicker(code);
        // The code goes in as typed, without the allowed-character check.
        for (char c : code)
            if (int(text.size()) < std::min(maxLen, textSize)) text.push_back(c);
    }
}

// ----------------------------------------------------------------- macros

const std::vector<MacroEntry>& MacroTable() {
    // Built on the first call and kept, so references to it stay valid. The picker shows the
    // entries in this order and uses the item number minus one as the index.
    static const std::vector<MacroEntry> table = {
        {"^K!", "Display another textfile"},
        {"^K@", "Execute Q-A file"},
        {"^K$", "Number of callers today."},
        {"^K%", "Handle of the last caller."},
        {"^K&", "Number of files currently tagged."},
        {"^K'", "Total kilobytes of the tagged files."},
        {"^K(", "Name of the selected language."},
        {"^K0", "Number of messages in the selected area."},
        {"^K1", "Number of the current template message area."},
        {"^K2", "Number of the current template file area."},
        {"^KA", "Total system calls."},
        {"^KB", "Name of the last caller (any node)."},
        {"^KD", "First message number of the selected area."},
        {"^KE", "Last message number of the selected area."},
        {"^KF", "Times the caller has paged the sysop this session."},
        {"^KG", "Day of the week, full form."},
        {"^KH", "Number of users in the user file."},
        {"^KI", "Time, 24-hour form."},
        {"^KJ", "Today's date."},
        {"^KK", "Minutes connected this call."},
        {"^KL", "Seconds connected (always returns zero)."},
        {"^KM", "Minutes used today."},
        {"^KN", "Seconds used today (always returns zero)."},
        {"^KO", "Minutes remaining today."},
        {"^KP", "Seconds remaining today (always returns zero)."},
        {"^KQ", "Daily time limit."},
        {"^KR", "Connect speed."},
        {"^KS", "Day of the week, abbreviated."},
        {"^KT", "Daily download limit in kilobytes."},
        {"^KU", "Minutes until the next system event."},
        {"^KV", "Time of the next event, 24-hour form."},
        {"^KW", "Node number (as set on command line)."},
        {"^KX", "Terminates the current call."},
        {"^KY", "Name of the current template message area."},
        {"^KZ", "Name of the current template file area."},
        {"^K/", "Clear to end of the current line."},
        {"^K]nnn", "Displays the language prompt number nnn"},
        {"^F!", "User's default protocol setting."},
        {"^F\"", "Exclude echomail areas from the mail scan (on/off)."},
        {"^F#", "Name of the current file group."},
        {"^F$", "Address line 1."},
        {"^F%", "Address line 2."},
        {"^F&", "Address line 3."},
        {"^F'", "User's sex."},
        {"^F(", "Exclude echomail areas from the mail scan (on/off)."},
        {"^F)", "Name of the current message group."},
        {"^F*", "Current file group number."},
        {"^F+", "Current message group number."},
        {"^F0", "Full-screen editor setting (on/off)."},
        {"^F1", "Do-not-disturb setting (on/off)."},
        {"^F2", "Hot-key setting (on/off)."},
        {"^F3", "User's handle."},
        {"^F4", "Date of user's first call to the system."},
        {"^F5", "User's date of birth."},
        {"^F6", "Subscription expiry date."},
        {"^F7", "Days until the subscription expires."},
        {"^F8", "AVATAR setting (on/off)."},
        {"^F9", "File ratio in files."},
        {"^F:", "File ratio in kilobytes."},
        {"^F;", "Full-screen message viewer setting (on/off)."},
        {"^F<", "Name of the selected date format."},
        {"^F=", "Automatic message forwarding (on/off)."},
        {"^F>", "Name to which the user's mail is forwarded."},
        {"^FA", "User's full name."},
        {"^FB", "User's location."},
        {"^FD", "Business or data telephone number."},
        {"^FE", "Voice or home telephone number."},
        {"^FF", "Date of the last call."},
        {"^FG", "Time of the last call."},
        {"^FH", "Flag set A."},
        {"^FI", "Flag set B."},
        {"^FJ", "Flag set C."},
        {"^FK", "Flag set D."},
        {"^FL", "Credits remaining (cents).  The value"},
        {"^FM", "Messages posted."},
        {"^FN", "Last message read in the selected area."},
        {"^FO", "Security level."},
        {"^FP", "Number of calls."},
        {"^FQ", "Files uploaded."},
        {"^FR", "Kilobytes uploaded."},
        {"^FS", "Files downloaded."},
        {"^FT", "Kilobytes downloaded."},
        {"^FU", "Minutes used today."},
        {"^FV", "Screen length."},
        {"^FW", "User's first name only."},
        {"^FX", "ANSI setting (on/off)."},
        {"^FY", "Continue-prompt (page pausing) setting (on/off)."},
        {"^FZ", "Screen-clearing setting (on/off)."},
        {"^F[", "Daily kilobytes remaining."},
        {"^F]", "Comment field."},
        {"^F^", "Session time limit."},
        {"^F_", "Time remaining in this call."},
        {"^F~", "Organisation field"},
    };
    return table;
}

std::string MacroCodeText(std::string_view code) {
    std::string s(code);
    // Only the prefix changes: "^K]nnn" becomes character 11 followed by "]nnn", with the three
    // letters left as text.
    ReplaceFirst(s, "^F", std::string(1, '\x06'));
    ReplaceFirst(s, "^K", std::string(1, '\x0B'));
    return s;
}

void MacroPicker(std::string& code) {
    code.clear();
    CursorOff();
    std::unique_ptr<ScreenImageRecord> saved;
    SaveScreenImage(saved);
    const auto& table = MacroTable();
    int chosen = -1;
    ListBrowserSpec s;
    s.framed = true;
    s.textColumn = 5;
    // With the leading blank the columns fill 73 positions, 5 to 77, exactly between the frame
    // lines at 4 and 78.
    s.widths = {65, 7};
    s.x1 = 4;
    s.y1 = 4;
    s.x2 = 78;
    s.y2 = 19;
    s.title = " Macro's ";
    s.help = "Select the macro you want to insert and press enter to add it";
    s.itemCount = [&] { return int(table.size()); };
    s.itemText = [&](int item, int) {
        ListColumns c;
        c[0] = table[std::size_t(item - 1)].description;
        c[1] = table[std::size_t(item - 1)].code;
        return c;
    };
    // Only records the choice; the exit test ends the browser on the same key. After ESC chosen is
    // still -1 and the code stays empty.
    s.onEnter = [&](int, int item) {
        chosen = item;
        return -1;
    };
    s.exitTest = [](uint8_t key) { return key == kEnter || key == kEsc; };
    s.leadingBlank = true;
    ListBrowser(s);
    if (chosen >= 1) code = MacroCodeText(table[std::size_t(chosen - 1)].code);
    RestoreScreenImage(saved);
    CursorOn();
}

}  // namespace orv
