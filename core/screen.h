// The local text screen: drawing into the console's cell buffer, screen
// images, cursor shapes and the session-side writers.
//
// Coordinates are 1-based columns and rows. Every operation holds the console
// lock, so any thread may draw. With the automatic-update flag set, each
// drawing operation shows the screen when it ends; compound operations show
// once, at their end.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "core/record.h"

namespace orv {

constexpr int kScreenCols = 80;
constexpr int kScreenMaxRows = 50;
constexpr int kScreenBytes = kScreenCols * kScreenMaxRows * 2;  // 8000

// The colour, frame and character settings of the operator screens. The
// colour values are the initial ones; the command-line switches select the
// monochrome or plain values (SetMonochromeColours, SetPlainCharacters).
struct UiSettings {
    uint8_t NormalAttr = 0x03;       // text in windows and lists
    uint8_t WindowAttr = 0x0B;       // frames of windows and their text
    uint8_t TitleAttr = 0x1E;        // window titles
    uint8_t ShadowAttr = 0x08;       // shadows
    uint8_t Window2Attr = 0x01;      // second window (colour picker surround)
    uint8_t InfoAttr = 0x31;         // an operator information screen
    uint8_t HighlightAttr = 0x71;    // selected list lines
    uint8_t HelpAttr = 0x07;         // help lines
    uint8_t HelpColumn = 1;
    uint8_t HelpRow = 25;            // last screen row, set by InitScreen
    uint8_t RuleAttr = 0x01;         // rules under and above header lines
    uint8_t YesNoAttr = 0x70;        // the local yes/no question
    uint8_t FrameStyle = 4;          // 1..6, see DrawFrame
    uint8_t FieldAttr = 0x21;        // edit fields
    uint8_t CtrlCharAttr = 0x2F;     // control characters in edit fields
    uint8_t BackgroundChar = 0xB1;   // header screens' background
    uint8_t BackgroundAttr = 0x07;
    uint8_t RuleChar1 = 0xCD;        // double rule
    uint8_t RuleChar2 = 0xC4;        // single rule
    uint8_t ArrowUp = 0x18;          // "more" markers of lists
    uint8_t ArrowDown = 0x19;
};
// The program-wide settings (set at start-up, read afterwards).
UiSettings& Ui();
void SetMonochromeColours();   // the monochrome column of the settings
void SetPlainCharacters();     // frame style 6, blank background, "=" "-" "^" "v"

// The text attribute of the console output (the emulator keeps it current).
uint8_t TextAttr();
void SetTextAttr(uint8_t attr);

// The ten characters of frame style 1..6 (other values: style 1).
const std::array<uint8_t, 10>& FrameChars(int style);

// A saved copy of the whole screen buffer and the cursor.
struct ScreenImageRecord {
    std::array<uint8_t, kScreenBytes> Cells{};
    int32_t CursorCol = 1;
    int32_t CursorRow = 1;
};

// The session's screen copy: 8000 bytes of cells, then the cursor column and
// row (one byte each), 8010 bytes in all.
struct SaveArrayType : FixedRecord<8010> {
    static constexpr std::size_t kCursorColOffset = 8000;
    static constexpr std::size_t kCursorRowOffset = 8001;
    uint8_t* Cells() { return data(); }
    const uint8_t* Cells() const { return data(); }
    uint8_t CursorCol() const { return GetU8(kCursorColOffset); }
    uint8_t CursorRow() const { return GetU8(kCursorRowOffset); }
    void SetCursor(uint8_t col, uint8_t row) {
        SetU8(kCursorColOffset, col);
        SetU8(kCursorRowOffset, row);
    }
};
static_assert(sizeof(SaveArrayType) == 8010);

// --- start-up, size, update ---
// Once at start-up: remembers the cursor shape, sets the help row and applies
// the code-page rule for frame style 4. Installs ScreenExitProc.
void InitScreen();
void ScreenExitProc();
int ScreenRows();
int ScreenCols();

bool AutoUpdate();
void SetAutoUpdate(bool on);
// Called with the cell buffer each time the screen is shown.
using ScreenUpdateHook = std::function<void(const uint8_t* cells)>;
void SetScreenUpdateHook(ScreenUpdateHook hook);
// Calls the update hook and shows the buffer when Show is true.
void UpdateScreen(bool show = true);

// Holds the screen lock for a group of drawing calls and shows once at the
// end (automatic update off while it lives, then restored).
class ScreenBatch {
public:
    ScreenBatch();
    ~ScreenBatch();
    ScreenBatch(const ScreenBatch&) = delete;
    ScreenBatch& operator=(const ScreenBatch&) = delete;

private:
    bool saved_;
};

// --- drawing ---
void WriteAt(int col, int row, uint8_t attr, std::string_view text);
void WriteRight(int col, int row, uint8_t attr, std::string_view text);
void WriteCentered(int row, uint8_t attr, std::string_view text);
void FillScreen(uint8_t attr, uint8_t ch);
void FillBox(int x1, int y1, int x2, int y2, uint8_t attr, uint8_t ch);
void PaintBox(int x1, int y1, int x2, int y2, uint8_t attr);
void DrawFrame(int x1, int y1, int x2, int y2, uint8_t attr, int style, bool clear);
void DrawShadowFrame(int x1, int y1, int x2, int y2, uint8_t attr, int style, bool clear);
void DrawWindow(int x1, int y1, int x2, int y2, uint8_t attr, int style, bool clear,
                std::string_view title);
// Refused unless x1, x2 lie within the screen width and y1, y2 within 1..50.
void ScrollUp(int x1, int y1, int x2, int y2, int lines, uint8_t attr, bool show);
void ScrollDown(int x1, int y1, int x2, int y2, int lines, uint8_t attr, bool show);
// Copies count cells (2 bytes each) to or from the buffer from (col, row)
// on, row after row; cells beyond the buffer's 8000 bytes are not copied.
void WriteCells(int col, int row, int count, const uint8_t* cells);
void ReadCells(uint8_t* buffer, int col, int row, int count);

// Cell access; outside the screen puts are ignored and reads give (0, 0).
void PutChar(int col, int row, uint8_t ch);
void PutAttr(int col, int row, uint8_t attr);
void PutCell(int col, int row, uint8_t ch, uint8_t attr);
uint8_t GetChar(int col, int row);
uint8_t GetAttr(int col, int row);
// The session's names for cell access on the live buffer.
void GetScreenCell(int col, int row, uint8_t& ch, uint8_t& attr);
void PutScreenCell(int col, int row, uint8_t ch, uint8_t attr);

// --- screen images ---
// Copies the buffer and cursor into a new image. When memory runs out the
// program writes "Unable to locate enough memory for screen image." and ends
// with exit code 255.
void SaveScreenImage(std::unique_ptr<ScreenImageRecord>& image);
// When the image exists: copies it back, restores the cursor, releases the
// image and shows the screen.
void RestoreScreenImage(std::unique_ptr<ScreenImageRecord>& image);

// --- cursor ---
void GotoXY(int col, int row);
int WhereX();
int WhereY();
void SetCursorShape(int start, int end);   // start 16 with end 0 hides it
void GetCursorShape(int& start, int& end);
void CursorOff();
void CursorOn();     // the shape found at start-up
void CursorHalf();   // that shape's start line halved
void CursorBlock();  // start line 0

// --- display ---
int GetDisplayType();   // 1, 2, 5, 6, 7 or 8
bool IsColorDisplay();  // false for 1, 3, 5, 7
int GetCodePage();

// --- session-side writers ---
// Called whenever a session-side writer changes the screen (the monitor
// link's screen-changed flag hangs here) and for every local beep.
void SetScreenChangedNotifier(std::function<void()> fn);
// Tells that notifier about a change drawn cell by cell (an input field).
void MarkScreenChanged();
void SetLocalBeepNotifier(std::function<void()> fn);
// Whether the session's caller is off line (SaveScreen then does nothing).
void SetCallerOfflineQuery(std::function<bool()> fn);
// Whether the program runs a board node session: ConsoleWrite then feeds
// the local emulator instead of standard output.
void SetNodeSessionActive(bool on);
bool NodeSessionActive();

void SaveScreen(std::unique_ptr<SaveArrayType>& copy);
void RestoreScreen(std::unique_ptr<SaveArrayType>& copy);
void DisposeScreen(std::unique_ptr<SaveArrayType>& copy);
void LocalWrite(int col, int row, uint8_t attr, std::string_view text);
void LocalPaint(int x1, int y1, int x2, int y2, uint8_t attr);
void LocalFill(int x1, int y1, int x2, int y2, uint8_t ch, uint8_t attr);
void LocalBox(int x1, int y1, int x2, int y2, uint8_t foreground, uint8_t background,
              std::string_view title);
void ConsoleWrite(std::string_view text);
void ConsoleWriteLn(std::string_view text);
void LocalBeep();

}  // namespace orv
