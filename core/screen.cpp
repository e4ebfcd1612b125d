/*
 * Draws text, frames, windows and scrolls into the console's cell buffer, where each cell is a
 * character byte followed by an attribute byte, and then has the console show it. The public
 * writers hold the console's recursive lock, change cells through the Raw helpers and finish with
 * AutoShow, which shows only while automatic update is on. Compound and ScreenBatch turn that
 * setting off around a group of writes, so the group appears in one step. The Local functions also
 * call the changed notifier, and the save and restore pairs move the cells and cursor to and from
 * heap copies.
 */
#include "core/screen.h"

#include <utility>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <mutex>
#include <new>

#include "core/emulator.h"
#include "platform/console.h"
#include "platform/exitproc.h"

namespace orv {

namespace {
using platform::Console;

// Every field except textAttr is read and written with the console lock held.
struct ScreenState {
    bool autoUpdate = true;
    // Read for every stretch of text the emulator draws: a lone byte that
    // needs no lock.
    std::atomic<uint8_t> textAttr{0x03};
    // These defaults serve until InitScreen reads the console's real shape; CursorOn, CursorHalf
    // and CursorBlock derive their shapes from them.
    int startShapeStart = 14, startShapeEnd = 15;
    ScreenUpdateHook updateHook;
    std::function<void()> changedNotifier;
    std::function<void()> beepNotifier;
    std::function<bool()> offlineQuery;
    bool nodeSession = false;
    bool initDone = false;
    uint8_t attrAtStart = 0x03;   // put back by ScreenExitProc
};

ScreenState& St() {
    // Never deleted, so the state is still valid for exit routines that run after static objects
    // are destroyed.
    static ScreenState* s = new ScreenState();
    return *s;
}

// The lock has to be recursive because public functions call each other while holding it:
// LocalFill, LocalWrite, WriteAt and UpdateScreen each take it again.
std::recursive_mutex& Mx() { return Console::Instance().Lock(); }
// Any row may be written through Buf(); ShownBuf() is for cells within the
// shown rows, ReadBuf() for reading.
uint8_t* Buf() { return Console::Instance().Buffer(); }
uint8_t* ShownBuf() { return Console::Instance().ShownBuffer(); }
const uint8_t* ReadBuf() { return std::as_const(Console::Instance()).Buffer(); }
int Rows() { return Console::Instance().Rows(); }

inline bool OnScreen(int col, int row) {
    return col >= 1 && col <= kScreenCols && row >= 1 && row <= Rows();
}
inline uint8_t* CellPtr(int col, int row) {  // (col, row) is on the screen
    // Columns and rows count from 1. With 80 columns, column 3 of row 2 starts at byte (80 + 2) *
    // 2 = 164.
    return ShownBuf() + ((row - 1) * kScreenCols + (col - 1)) * 2;
}

void AutoShow() {
    if (St().autoUpdate) UpdateScreen(true);
}

// The session-side writers tell the node's monitor link (through the
// notifier it installs) that the screen changed.
void NotifyChanged() {
    if (St().changedNotifier) St().changedNotifier();
}

// One row per frame style, 1 to 6. RawFrame and LocalBox take the corners from positions 0, 2, 5
// and 6, the horizontal line from 1 and the vertical line from 3.
constexpr std::array<std::array<uint8_t, 10>, 6> kFrames = {{
    {0xDA, 0xC4, 0xBF, 0xB3, 0xB4, 0xD9, 0xC0, 0xC3, 0xB3, 0xC4},
    {0xC9, 0xCD, 0xBB, 0xBA, 0xB9, 0xBC, 0xC8, 0xCC, 0xBA, 0xCD},
    {0xD6, 0xC4, 0xB7, 0xBA, 0xB6, 0xBD, 0xD3, 0xC7, 0xBA, 0xC4},
    {0xD5, 0xCD, 0xB8, 0xB3, 0xB5, 0xBE, 0xD4, 0xC6, 0xB3, 0xCD},
    {0xDA, 0xC4, 0xB7, 0xB3, 0xB5, 0xBC, 0xD4, 0xC6, 0xBA, 0xCD},
    {'+', '-', '+', '|', '+', '+', '+', '+', '|', '-'},
}};

// Puts a cell without showing; outside the screen nothing happens.
void RawPut(int col, int row, uint8_t ch, uint8_t attr) {
    if (!OnScreen(col, row)) return;
    uint8_t* p = CellPtr(col, row);
    p[0] = ch;
    p[1] = attr;
}

void RawPaint(int col, int row, uint8_t attr) {
    if (!OnScreen(col, row)) return;
    CellPtr(col, row)[1] = attr;
}

void RawWriteAt(int col, int row, uint8_t attr, std::string_view text) {
    // A start left of the screen moves the whole text to column 1 instead of dropping its first
    // characters. Text that reaches the right edge is cut, not wrapped.
    col = std::clamp(col, 1, kScreenCols);
    row = std::clamp(row, 1, Rows());
    for (char c : text) {
        if (col > kScreenCols) break;
        RawPut(col++, row, uint8_t(c), attr);
    }
}

void RawFill(int x1, int y1, int x2, int y2, uint8_t attr, uint8_t ch) {
    for (int r = y1; r <= y2; ++r)
        for (int c = x1; c <= x2; ++c) RawPut(c, r, ch, attr);
}

// With clear false the cells inside the frame keep their contents. Parts that fall outside the
// screen are skipped cell by cell in RawPut.
void RawFrame(int x1, int y1, int x2, int y2, uint8_t attr, int style, bool clear) {
    const auto& f = FrameChars(style);
    RawPut(x1, y1, f[0], attr);
    for (int c = x1 + 1; c < x2; ++c) RawPut(c, y1, f[1], attr);
    RawPut(x2, y1, f[2], attr);
    for (int r = y1 + 1; r < y2; ++r) {
        RawPut(x1, r, f[3], attr);
        if (clear)
            for (int c = x1 + 1; c < x2; ++c) RawPut(c, r, ' ', attr);
        RawPut(x2, r, f[3], attr);
    }
    RawPut(x1, y2, f[6], attr);
    for (int c = x1 + 1; c < x2; ++c) RawPut(c, y2, f[1], attr);
    RawPut(x2, y2, f[5], attr);
}

// Changes attributes only, so the text under the shadow remains. A box from (10, 5) to (20, 8)
// darkens columns 21 and 22 of rows 6 to 9 and columns 12 to 20 of row 9.
void RawShadow(int x1, int y1, int x2, int y2, uint8_t attr) {
    for (int r = y1 + 1; r <= y2 + 1; ++r) {
        RawPaint(x2 + 1, r, attr);
        RawPaint(x2 + 2, r, attr);
    }
    for (int c = x1 + 2; c <= x2; ++c) RawPaint(c, y2 + 1, attr);
}

// ScrollRect does no bounds checks of its own, so its callers must pass this test first. Rows are
// checked against the whole buffer, not just the shown part.
bool ScrollArgsOk(int x1, int y1, int x2, int y2) {
    return x1 >= 1 && x2 <= kScreenCols && x1 <= x2 && y1 >= 1 && y2 <= kScreenMaxRows && y1 <= y2;
}

// Row r of the whole 50-row buffer (scrolls may reach rows beyond the shown ones).
inline uint8_t* BufCell(int col, int row) {
    return Buf() + ((row - 1) * kScreenCols + (col - 1)) * 2;
}

void ScrollRect(int x1, int y1, int x2, int y2, int lines, uint8_t attr, bool up) {
    int height = y2 - y1 + 1;
    if (lines < 0) lines = 0;
    // A count of the full height or more blanks the whole rectangle; a count of 0 or less blanks
    // nothing.
    if (lines > height) lines = height;
    int width = (x2 - x1 + 1) * 2;
    if (up) {
        // Goes from the top down so that each row is read before it is overwritten. For rows 5 to
        // 10 and 2 lines, row 7 goes to 5 and so on to row 10 into 8, then 9 and 10 are blanked.
        for (int r = y1; r + lines <= y2; ++r)
            std::copy_n(BufCell(x1, r + lines), width, BufCell(x1, r));
        for (int r = y2 - lines + 1; r <= y2; ++r)
            for (int c = x1; c <= x2; ++c) {
                BufCell(c, r)[0] = ' ';
                BufCell(c, r)[1] = attr;
            }
    } else {
        // The reverse order, for the same reason: with rows 5 to 10 and 2 lines, row 8 goes to 10
        // first and row 5 to 7 last, then 5 and 6 are blanked.
        for (int r = y2; r - lines >= y1; --r)
            std::copy_n(BufCell(x1, r - lines), width, BufCell(x1, r));
        for (int r = y1; r < y1 + lines; ++r)
            for (int c = x1; c <= x2; ++c) {
                BufCell(c, r)[0] = ' ';
                BufCell(c, r)[1] = attr;
            }
    }
}

// A compound operation: automatic update off while it runs, then restored
// and the screen shown when it is set.
struct Compound {
    // Must stay the first member: it is locked before saved is read, and unlocked only after the
    // destructor body has shown the screen.
    std::lock_guard<std::recursive_mutex> g{Mx()};
    bool saved = St().autoUpdate;
    Compound() { St().autoUpdate = false; }
    ~Compound() {
        // In a nested Compound the saved value is false, so AutoShow does nothing until the
        // outermost one ends.
        St().autoUpdate = saved;
        AutoShow();
    }
};
}  // namespace

UiSettings& Ui() {
    static UiSettings* u = new UiSettings();
    return *u;
}

void SetMonochromeColours() {
    UiSettings& u = Ui();
    u.NormalAttr = 0x0F;
    u.WindowAttr = 0x07;
    u.TitleAttr = 0x70;
    // Black on black, so characters under a window's shadow disappear.
    u.ShadowAttr = 0x00;
    u.Window2Attr = 0x07;
    u.InfoAttr = 0x70;
    u.HighlightAttr = 0x70;
    u.HelpAttr = 0x07;
    u.RuleAttr = 0x07;
    u.YesNoAttr = 0x70;
    u.FieldAttr = 0x70;
    u.CtrlCharAttr = 0x70;
}

void SetPlainCharacters() {
    UiSettings& u = Ui();
    // Style 6 is the frame row made of plain ASCII characters.
    u.FrameStyle = 6;
    u.BackgroundChar = ' ';
    u.BackgroundAttr = 0x10;
    u.RuleChar1 = '=';
    u.RuleChar2 = '-';
    u.ArrowUp = '^';
    u.ArrowDown = 'v';
}

// Relaxed order is enough because no other data is published through this byte; a reader needs
// only some whole value of it.
uint8_t TextAttr() { return St().textAttr.load(std::memory_order_relaxed); }

void SetTextAttr(uint8_t attr) { St().textAttr.store(attr, std::memory_order_relaxed); }

const std::array<uint8_t, 10>& FrameChars(int style) {
    // An unknown style falls back to 1, which keeps the index inside the table.
    if (style < 1 || style > 6) style = 1;
    return kFrames[size_t(style - 1)];
}

void InitScreen() {
    std::lock_guard<std::recursive_mutex> g(Mx());
    ScreenState& s = St();
    // Later calls change nothing, so the exit routine is installed once and the saved start values
    // are not overwritten.
    if (s.initDone) return;
    s.initDone = true;
    s.attrAtStart = s.textAttr;
    Console::Instance().GetCursorShape(s.startShapeStart, s.startShapeEnd);
    // A hook set before the first InitScreen is dropped here, so hooks have to be installed after
    // it.
    s.updateHook = nullptr;
    Ui().HelpRow = uint8_t(Rows());
    // LocalBox makes the same choice between styles 4 and 1 by code page.
    if (Ui().FrameStyle == 4 && GetCodePage() != 437) Ui().FrameStyle = 1;
    platform::InstallExitProc([] { ScreenExitProc(); });
}

void ScreenExitProc() {
    std::lock_guard<std::recursive_mutex> g(Mx());
    St().textAttr = St().attrAtStart;
}

int ScreenRows() { return Rows(); }
int ScreenCols() { return kScreenCols; }

bool AutoUpdate() {
    std::lock_guard<std::recursive_mutex> g(Mx());
    return St().autoUpdate;
}

void SetAutoUpdate(bool on) {
    std::lock_guard<std::recursive_mutex> g(Mx());
    St().autoUpdate = on;
}

void SetScreenUpdateHook(ScreenUpdateHook hook) {
    std::lock_guard<std::recursive_mutex> g(Mx());
    St().updateHook = std::move(hook);
}

void UpdateScreen(bool show) {
    if (!show) return;
    std::lock_guard<std::recursive_mutex> g(Mx());
    // The hook sees the new cells before the console shows them and runs with the lock held. If it
    // calls a writer while automatic update is on, that writer comes back here and calls the hook
    // again.
    if (St().updateHook) St().updateHook(ReadBuf());
    Console::Instance().Show();
}

namespace {
// Batches this thread has open: within one the thread holds the screen lock
// already, so a nested batch (output inside output) does not lock again.
thread_local int tBatchDepth = 0;
}  // namespace

ScreenBatch::ScreenBatch() {
    // Only the thread's outermost batch locks, and the lock is then held until that batch ends, so
    // other threads cannot draw in between. A batch must end on the thread that began it.
    if (tBatchDepth++ == 0) Mx().lock();
    saved_ = St().autoUpdate;
    St().autoUpdate = false;
}

ScreenBatch::~ScreenBatch() {
    // The setting is restored and the screen shown before the lock is given up. An inner batch
    // restores false and shows nothing; if automatic update was already off before the outermost
    // batch, that one shows nothing either.
    St().autoUpdate = saved_;
    AutoShow();
    if (--tBatchDepth == 0) Mx().unlock();
}

void WriteAt(int col, int row, uint8_t attr, std::string_view text) {
    std::lock_guard<std::recursive_mutex> g(Mx());
    RawWriteAt(col, row, attr, text);
    AutoShow();
}

void WriteRight(int col, int row, uint8_t attr, std::string_view text) {
    Compound c;
    // The last character lands on col: 5 characters with col 80 start at 76. If the text is longer
    // than col, the start is clamped to 1 and the text runs past col.
    WriteAt(col - int(text.size()) + 1, row, attr, text);
}

void WriteCentered(int row, uint8_t attr, std::string_view text) {
    // With 80 columns a text of 10 characters starts at 40 - 5 = 35 and ends at 44.
    WriteAt(kScreenCols / 2 - int(text.size()) / 2, row, attr, text);
}

void FillScreen(uint8_t attr, uint8_t ch) {
    std::lock_guard<std::recursive_mutex> g(Mx());
    RawFill(1, 1, kScreenCols, Rows(), attr, ch);
    AutoShow();
}

void FillBox(int x1, int y1, int x2, int y2, uint8_t attr, uint8_t ch) {
    Compound c;
    RawFill(x1, y1, x2, y2, attr, ch);
}

void PaintBox(int x1, int y1, int x2, int y2, uint8_t attr) {
    std::lock_guard<std::recursive_mutex> g(Mx());
    for (int r = y1; r <= y2; ++r)
        for (int c = x1; c <= x2; ++c) RawPaint(c, r, attr);
    AutoShow();
}

void DrawFrame(int x1, int y1, int x2, int y2, uint8_t attr, int style, bool clear) {
    std::lock_guard<std::recursive_mutex> g(Mx());
    RawFrame(x1, y1, x2, y2, attr, style, clear);
    AutoShow();
}

void DrawShadowFrame(int x1, int y1, int x2, int y2, uint8_t attr, int style, bool clear) {
    Compound c;
    RawFrame(x1, y1, x2, y2, attr, style, clear);
    RawShadow(x1, y1, x2, y2, Ui().ShadowAttr);
}

void DrawWindow(int x1, int y1, int x2, int y2, uint8_t attr, int style, bool clear,
                std::string_view title) {
    Compound c;
    RawFrame(x1, y1, x2, y2, attr, style, clear);
    RawShadow(x1, y1, x2, y2, Ui().ShadowAttr);
    // The title sits at the right end of the top line, just before the corner: with x2 = 50, 6
    // characters fill columns 44 to 49.
    if (!title.empty()) RawWriteAt(x2 - int(title.size()), y1, Ui().TitleAttr, title);
}

// The show argument alone decides whether the result is shown; the automatic update setting is not
// consulted. A rectangle that fails ScrollArgsOk is ignored as a whole.
void ScrollUp(int x1, int y1, int x2, int y2, int lines, uint8_t attr, bool show) {
    std::lock_guard<std::recursive_mutex> g(Mx());
    if (!ScrollArgsOk(x1, y1, x2, y2)) return;
    ScrollRect(x1, y1, x2, y2, lines, attr, true);
    if (show) UpdateScreen(true);
}

void ScrollDown(int x1, int y1, int x2, int y2, int lines, uint8_t attr, bool show) {
    std::lock_guard<std::recursive_mutex> g(Mx());
    if (!ScrollArgsOk(x1, y1, x2, y2)) return;
    ScrollRect(x1, y1, x2, y2, lines, attr, false);
    if (show) UpdateScreen(true);
}

namespace {
// The cell range [start, start + count) clipped to the 4000 cells.
bool ClipCells(int col, int row, int& count, int& start) {
    // Only the resulting cell number is checked, not the column, so a range may run on over row
    // ends into the following rows.
    start = (row - 1) * kScreenCols + (col - 1);
    if (start < 0 || start >= kScreenCols * kScreenMaxRows || count <= 0) return false;
    // Column 71 of row 50 is cell 49 * 80 + 70 = 3990, so a count of 20 is cut to the 10 cells
    // left.
    count = std::min(count, kScreenCols * kScreenMaxRows - start);
    return true;
}
}  // namespace

// The input holds count pairs of character and attribute, 2 * count bytes. Rows below the shown
// ones can be written too.
void WriteCells(int col, int row, int count, const uint8_t* cells) {
    std::lock_guard<std::recursive_mutex> g(Mx());
    int start;
    if (!ClipCells(col, row, count, start)) return;
    std::copy_n(cells, count * 2, Buf() + start * 2);
    AutoShow();
}

// The caller's buffer needs room for 2 * count bytes. When the range is rejected it is left
// untouched.
void ReadCells(uint8_t* buffer, int col, int row, int count) {
    std::lock_guard<std::recursive_mutex> g(Mx());
    int start;
    if (!ClipCells(col, row, count, start)) return;
    std::copy_n(ReadBuf() + start * 2, count * 2, buffer);
}

void PutChar(int col, int row, uint8_t ch) {
    std::lock_guard<std::recursive_mutex> g(Mx());
    if (!OnScreen(col, row)) return;
    CellPtr(col, row)[0] = ch;
    AutoShow();
}

void PutAttr(int col, int row, uint8_t attr) {
    std::lock_guard<std::recursive_mutex> g(Mx());
    if (!OnScreen(col, row)) return;
    CellPtr(col, row)[1] = attr;
    AutoShow();
}

void PutCell(int col, int row, uint8_t ch, uint8_t attr) {
    std::lock_guard<std::recursive_mutex> g(Mx());
    if (!OnScreen(col, row)) return;
    RawPut(col, row, ch, attr);
    AutoShow();
}

uint8_t GetChar(int col, int row) {
    std::lock_guard<std::recursive_mutex> g(Mx());
    // Off the screen the result is 0, which a caller cannot tell from a cell that really holds 0.
    return OnScreen(col, row) ? CellPtr(col, row)[0] : 0;
}

uint8_t GetAttr(int col, int row) {
    std::lock_guard<std::recursive_mutex> g(Mx());
    return OnScreen(col, row) ? CellPtr(col, row)[1] : 0;
}

void GetScreenCell(int col, int row, uint8_t& ch, uint8_t& attr) {
    std::lock_guard<std::recursive_mutex> g(Mx());
    if (!OnScreen(col, row)) {
        ch = attr = 0;
        return;
    }
    ch = CellPtr(col, row)[0];
    attr = CellPtr(col, row)[1];
}

void PutScreenCell(int col, int row, uint8_t ch, uint8_t attr) { PutCell(col, row, ch, attr); }

void SaveScreenImage(std::unique_ptr<ScreenImageRecord>& image) {
    std::lock_guard<std::recursive_mutex> g(Mx());
    // The nothrow form yields null on failure, so the message below can be given. An image already
    // held is freed here.
    image.reset(new (std::nothrow) ScreenImageRecord());
    if (!image) {
        Console::Instance().WriteStdout("Unable to locate enough memory for screen image.\r\n");
        platform::ProgramExit(255);
    }
    std::copy_n(ReadBuf(), kScreenBytes, image->Cells.data());
    int c, r;
    Console::Instance().GetCursorPos(c, r);
    image->CursorCol = c;
    image->CursorRow = r;
}

// Uses the image up: it is freed after the copy, so a second call with the same pointer does
// nothing. The screen is shown even while automatic update is off.
void RestoreScreenImage(std::unique_ptr<ScreenImageRecord>& image) {
    std::lock_guard<std::recursive_mutex> g(Mx());
    if (!image) return;
    std::copy_n(image->Cells.data(), kScreenBytes, Buf());
    Console::Instance().SetCursorPos(image->CursorCol, image->CursorRow);
    image.reset();
    UpdateScreen(true);
}

void GotoXY(int col, int row) {
    std::lock_guard<std::recursive_mutex> g(Mx());
    Console::Instance().SetCursorPos(std::clamp(col, 1, kScreenCols), std::clamp(row, 1, Rows()));
    AutoShow();
}

int WhereX() {
    int c, r;
    Console::Instance().GetCursorPos(c, r);
    return c;
}

int WhereY() {
    int c, r;
    Console::Instance().GetCursorPos(c, r);
    return r;
}

void SetCursorShape(int start, int end) {
    std::lock_guard<std::recursive_mutex> g(Mx());
    Console::Instance().SetCursorShape(start, end);
    AutoShow();
}

void GetCursorShape(int& start, int& end) { Console::Instance().GetCursorShape(start, end); }

// The start line lies past the end line, so the shape covers no lines.
void CursorOff() { SetCursorShape(16, 0); }

void CursorOn() {
    int s, e;
    {
        std::lock_guard<std::recursive_mutex> g(Mx());
        s = St().startShapeStart;
        e = St().startShapeEnd;
    }
    SetCursorShape(s, e);
}

void CursorHalf() {
    int s, e;
    {
        std::lock_guard<std::recursive_mutex> g(Mx());
        s = St().startShapeStart;
        e = St().startShapeEnd;
    }
    // Halving the start line makes the cursor taller: 14 to 15 becomes 7 to 15.
    SetCursorShape(s / 2, e);
}

void CursorBlock() {
    int e;
    {
        std::lock_guard<std::recursive_mutex> g(Mx());
        e = St().startShapeEnd;
    }
    SetCursorShape(0, e);
}

int GetDisplayType() {
    int t = Console::Instance().DisplayType();
    switch (t) {
    case 1: case 2: case 5: case 6: case 7: case 8: return t;
    // Types 3, 4 and unknown ones are reported as 8, which IsColorDisplay counts as colour.
    default: return 8;
    }
}

bool IsColorDisplay() {
    int t = GetDisplayType();
    return !(t == 1 || t == 3 || t == 5 || t == 7);
}

int GetCodePage() { return Console::Instance().CodePage(); }

// The function is called with the screen lock held, so it should be quick and must not wait for a
// thread that needs the screen. An empty function turns the notice off.
void SetScreenChangedNotifier(std::function<void()> fn) {
    std::lock_guard<std::recursive_mutex> g(Mx());
    St().changedNotifier = std::move(fn);
}

void MarkScreenChanged() {
    std::lock_guard<std::recursive_mutex> g(Mx());
    NotifyChanged();
}

void SetLocalBeepNotifier(std::function<void()> fn) {
    std::lock_guard<std::recursive_mutex> g(Mx());
    St().beepNotifier = std::move(fn);
}

void SetCallerOfflineQuery(std::function<bool()> fn) {
    std::lock_guard<std::recursive_mutex> g(Mx());
    St().offlineQuery = std::move(fn);
}

void SetNodeSessionActive(bool on) {
    std::lock_guard<std::recursive_mutex> g(Mx());
    St().nodeSession = on;
}

bool NodeSessionActive() {
    std::lock_guard<std::recursive_mutex> g(Mx());
    return St().nodeSession;
}

void SaveScreen(std::unique_ptr<SaveArrayType>& copy) {
    std::lock_guard<std::recursive_mutex> g(Mx());
    // When the query answers true nothing is saved: copy keeps what it had and no change is
    // announced.
    if (St().offlineQuery && St().offlineQuery()) return;
    NotifyChanged();
    copy.reset(new (std::nothrow) SaveArrayType());
    // Without memory copy stays null, and RestoreScreen then simply returns.
    if (!copy) return;
    // Only the shown rows are copied, unlike SaveScreenImage, which copies kScreenBytes.
    // RestoreScreen uses the row count of its own moment, so the count must not change between the
    // two calls.
    std::copy_n(ReadBuf(), Rows() * kScreenCols * 2, copy->Cells());
    int c, r;
    Console::Instance().GetCursorPos(c, r);
    copy->SetCursor(uint8_t(c), uint8_t(r));
}

void RestoreScreen(std::unique_ptr<SaveArrayType>& copy) {
    std::lock_guard<std::recursive_mutex> g(Mx());
    if (!copy) return;
    NotifyChanged();
    std::copy_n(copy->Cells(), Rows() * kScreenCols * 2, Buf());
    Console::Instance().SetCursorPos(copy->CursorCol(), copy->CursorRow());
    DisposeScreen(copy);
    UpdateScreen(true);
}

void DisposeScreen(std::unique_ptr<SaveArrayType>& copy) { copy.reset(); }

void LocalWrite(int col, int row, uint8_t attr, std::string_view text) {
    std::lock_guard<std::recursive_mutex> g(Mx());
    NotifyChanged();
    if (text.size() > size_t(kScreenCols)) text = text.substr(0, size_t(kScreenCols));
    WriteAt(col, row, attr, text);
}

void LocalPaint(int x1, int y1, int x2, int y2, uint8_t attr) {
    std::lock_guard<std::recursive_mutex> g(Mx());
    NotifyChanged();
    // Limits the far corner to the screen so that PaintBox does not loop over cells that RawPaint
    // would skip.
    x2 = std::min(x2, kScreenCols);
    y2 = std::min(y2, Rows());
    PaintBox(x1, y1, x2, y2, attr);
}

// The character comes before the attribute here, the reverse of FillBox. Both are uint8_t, so
// swapped arguments compile without complaint.
void LocalFill(int x1, int y1, int x2, int y2, uint8_t ch, uint8_t attr) {
    Compound c;
    x1 = std::min(x1, x2);
    y1 = std::min(y1, y2);
    NotifyChanged();
    std::string line(size_t(std::max(0, x2 - x1 + 1)), char(ch));
    // LocalWrite announces a change for each row, but the Compound holds back the showing until
    // all rows are written.
    for (int r = y1; r <= y2; ++r) LocalWrite(x1, r, attr, line);
}

void LocalBox(int x1, int y1, int x2, int y2, uint8_t foreground, uint8_t background,
              std::string_view title) {
    Compound c;
    NotifyChanged();
    // Foreground goes into the low four bits and background into the high four: 14 on 1 gives
    // 0x1E.
    uint8_t attr = uint8_t((foreground & 0x0F) | ((background & 0x0F) << 4));
    const auto& f = FrameChars(GetCodePage() == 437 ? 4 : 1);
    // The lower limit of 0 matters because a negative width would become a huge count when
    // converted to size_t.
    int inner = std::max(0, x2 - x1 - 1);
    std::string top(1, char(f[0]));
    top.append(size_t(inner), char(f[1]));
    top += char(f[2]);
    if (!title.empty()) {
        std::string t = " " + std::string(title) + " ";
        // A title that does not fit between the corners is left out, not cut. With x1 = 10 and x2
        // = 30, inner is 19; "Info" with its blanks is 6 long, replaces from position 14 and so
        // fills columns 24 to 29, next to the corner.
        if (t.size() <= size_t(inner)) top.replace(size_t(1 + inner) - t.size(), t.size(), t);
    }
    LocalWrite(x1, y1, attr, top);
    std::string mid(1, char(f[3]));
    mid.append(size_t(inner), ' ');
    mid += char(f[3]);
    for (int r = y1 + 1; r < y2; ++r) LocalWrite(x1, r, attr, mid);
    std::string bot(1, char(f[6]));
    bot.append(size_t(inner), char(f[1]));
    bot += char(f[5]);
    LocalWrite(x1, y2, attr, bot);
    // The shadow takes two columns and one row beyond the box, so it is drawn only when there is
    // room: x2 = 77 reaches column 79.
    if (x2 < 78 && y2 < 24) RawShadow(x1, y1, x2, y2, 0x08);
}

// During a node session the text goes through the emulator, which draws it on the screen;
// otherwise it goes to standard output.
void ConsoleWrite(std::string_view text) {
    if (NodeSessionActive()) {
        std::lock_guard<std::recursive_mutex> g(Mx());
        EmulateString(text);
        return;
    }
    Console::Instance().WriteStdout(text);
}

void ConsoleWriteLn(std::string_view text) {
    std::string s(text);
    s += "\r\n";
    ConsoleWrite(s);
}

void LocalBeep() {
    Console::Instance().Beep(800, 150);
    std::function<void()> fn;
    {
        std::lock_guard<std::recursive_mutex> g(Mx());
        // The notifier is copied under the lock and called after its release, so a slow one does
        // not hold up other threads' drawing. This differs from the changed notifier.
        fn = St().beepNotifier;
    }
    if (fn) fn();
}

}  // namespace orv
