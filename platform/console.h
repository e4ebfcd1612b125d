// The local console: an off-screen cell buffer shown on demand, the cursor,
// beeps, the window title and the keyboard.
//
// All drawing writes into an 80 x 50 buffer of 2-byte cells (code page 437
// character, then PC attribute); the configured number of rows (25) is what a
// terminal shows. Show() renders the cells that changed since the last show to
// the terminal as UTF-8 glyphs and ANSI colours. Keys typed on the terminal are
// decoded to the PC key model: a character, or 0 followed by a scan code.
//
// When standard input or output is not a terminal (a service, CI, tests) the
// console is headless: the buffer still exists and is updated, nothing is
// drawn, and keys come only from PushKeys()/PushExtended(). Setting the
// environment variable ORVANE_HEADLESS=1 forces headless mode. With
// ORVANE_SCREEN_DUMP=<file>, every show also writes the shown rows as UTF-8
// text, a cursor line and the attributes in hexadecimal to that file (for
// tests of whole programs).
//
// One recursive mutex (Lock()) guards the buffer, the cursor and Show(); the
// drawing layer holds it across every drawing operation, so any thread may draw.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace orv::platform {

constexpr int kConsoleCols = 80;
constexpr int kConsoleMaxRows = 50;
constexpr int kConsoleCells = kConsoleCols * kConsoleMaxRows;  // 4000 cells
constexpr int kConsoleBytes = kConsoleCells * 2;               // 8000 bytes

class Console {
public:
    // The one console of the process. It starts headless and closed; Open()
    // takes the terminal when there is one.
    static Console& Instance();

    // Takes the terminal when stdin and stdout are terminals (and headless
    // mode is not forced): raw mode, cursor hidden until asked for, the exit
    // and signal paths set up to restore it. Returns true when a terminal is
    // in use. Calling it again does nothing.
    bool Open(bool forceHeadless = false);
    // Gives the terminal back as it was found (mode, cursor, colours, title).
    // Safe to call more than once and from the exit chain.
    void Close();
    // Restores the terminal from a signal handler: only async-signal-safe calls.
    void EmergencyRestore();
    // Around a child program in the foreground (a shell): gives the terminal
    // back as it was found and stops reading keys, then takes it again and
    // redraws everything at the next show. Nothing happens headless.
    void SuspendForChild();
    void ResumeAfterChild();

    bool IsHeadless() const;
    // True once the terminal has gone away under the program (its window
    // closed, the line hung up): its input ended (end of file, an error, a
    // hang-up) or output to it failed. Nothing is drawn or read after that
    // (keys pushed by tests still arrive). Stays set; false headless.
    bool TerminalGone() const;

    // --- video ---
    std::recursive_mutex& Lock() { return mutex_; }
    // 8000 bytes: 50 rows of 80 cells (character, attribute). The pointer
    // holds until the next drawing operation (a scroll may move the rows).
    uint8_t* Buffer() {
        beyond_ = Beyond::Unknown;  // any row may be written through it
        return cells_;
    }
    const uint8_t* Buffer() const { return cells_; }
    // The same buffer, for a writer that stays within the shown rows (the
    // local emulator).
    uint8_t* ShownBuffer() { return cells_; }
    // Scrolls rows 1..lastRow of the buffer up by `lines` rows without
    // moving the cells: the buffer's start moves. Rows under lastRow keep
    // their cells; the rows that come in at the bottom of the region hold
    // stale cells, for the caller to clear. Only when at most four shown
    // rows lie under the region and the rows beyond the shown ones are
    // blank; false (nothing done) otherwise. The caller holds Lock().
    bool SlideUp(int lastRow, int lines);
    int Rows() const { return rows_; }           // rows shown (25 by default)
    void SetRows(int rows);                      // 1..50
    int Cols() const { return kConsoleCols; }

    // Renders the changed cells and places the cursor (terminal), or counts
    // the show (headless).
    void Show();
    // Redraws every cell at the next show (Ctrl-L, a resize).
    void Repaint();
    int ShowCount() const;

    // Cursor, 1-based column and row.
    void SetCursorPos(int col, int row);
    // The same, for a caller that holds Lock() already.
    void SetCursorPosHeld(int col, int row);
    void GetCursorPos(int& col, int& row) const;
    // Cursor shape as start and end scan lines; start 16 with end 0 hides it.
    void SetCursorShape(int start, int end);
    void GetCursorShape(int& start, int& end) const;
    // Scan lines of a character cell (the cursor shapes are fractions of it).
    int CellHeight() const { return 16; }

    // Display type (8 VGA colour unless set for tests) and the code page (437).
    int DisplayType() const;
    void SetDisplayType(int type);
    int CodePage() const;
    void SetCodePage(int cp);

    // A tone: BEL on a terminal; recorded (frequency, milliseconds) headless.
    void Beep(int hz, int ms);
    std::vector<std::pair<int, int>> Beeps() const;

    // The terminal's window title (OSC 2). Headless: kept for Title().
    bool SetTitle(const std::string& title);
    std::string Title() const;

    // Writes code page 437 text to standard output as UTF-8.
    void WriteStdout(std::string_view cp437);

    // --- keyboard ---
    // True when a decoded key is waiting (any thread, never blocks).
    bool KeyWaiting();
    // The next key byte; waits at most timeoutMs (negative: for ever, or
    // until the terminal goes). False when none came in time.
    bool ReadKey(uint8_t& key, int timeoutMs);
    // Waits at most timeoutMs until a key is waiting, without taking it.
    bool WaitKey(int timeoutMs);
    // Binary (raw) keyboard: signal keys arrive as keys. Off ("/NORAW") keeps
    // Ctrl-C as SIGINT but still reads single keys without echo.
    void SetBinary(bool on);
    // Scroll Lock at the operator's keyboard: the LED state of a Linux
    // virtual console; false in a terminal emulator, which does not tell it.
    bool ScrollLock() const;
    void SetScrollLock(bool on);                 // tests: a fixed state
    void ClearScrollLockOverride();              // tests: the keyboard again

    // --- test key source and cell access ---
    // Raw terminal bytes, decoded like terminal input (ESC + 'r' is ALT-R; a
    // lone ESC at the end of the bytes is ESC).
    void PushKeys(std::string_view bytes);
    // Already decoded key bytes (a character, or 0 and a scan code).
    void PushKey(uint8_t key);
    void PushExtended(uint8_t scan);
    // The cell at 1-based (col, row): first the character, then the attribute.
    std::pair<uint8_t, uint8_t> Cell(int col, int row) const;
    // A row of the buffer as UTF-8 text.
    std::string RowText(int row) const;
    // The whole shown screen as UTF-8 lines and attribute hex (for dumps).
    std::string DumpText() const;

    Console(const Console&) = delete;
    Console& operator=(const Console&) = delete;

private:
    Console();
    ~Console();
    struct Impl;
    Impl* impl_;
    mutable std::recursive_mutex mutex_;
    // The buffer is a window into a longer store that SlideUp moves along;
    // at the store's end the window goes back to its start.
    static constexpr int kSlideRows = 100;
    uint8_t store_[kConsoleBytes + kSlideRows * kConsoleCols * 2];
    uint8_t* cells_ = store_;
    // Whether the rows beyond the shown ones are known to be blank (space
    // in attribute 7), known not to be, or not known since the last write
    // that may have reached them.
    enum class Beyond : uint8_t { Unknown, Blank, NotBlank };
    Beyond beyond_ = Beyond::Blank;
    int rows_ = 25;
};

}  // namespace orv::platform
