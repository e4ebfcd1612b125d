#include "core/emulator.h"

#include <algorithm>
#include <cstring>
#include <mutex>

#include "core/screen.h"
#include "platform/console.h"

namespace orv {

namespace {

constexpr int kMaxParamBytes = 200;   // argument bytes of one sequence
constexpr int kMaxAnsiParams = 10;
constexpr int kMaxMusic = 120;
constexpr uint8_t kAnsiToPc[8] = {0, 4, 2, 6, 1, 5, 3, 7};
constexpr char kMusicChars[] = " #+-.0123456789<>ABCDEFGLNOPST";

enum State : int32_t {
    Normal = 0,
    AfterEsc = 1,
    Csi = 2,
    RepeatChar = 5,
    RepeatCount = 6,
    AvtCommand = 7,
    AvtAttr = 8,
    AvtRow = 9,
    AvtCol = 10,
    AvtArgs = 11,
    MusicFirst = 12,
    Music = 13,
    Private = 14,
};

struct EmuState {
    int col = 1, row = 1;
    int height = 25;
    int32_t state = Normal;
    uint8_t curAttr = 3;
    uint8_t params[kMaxParamBytes] = {};
    int count = 0;               // parameter bytes (ANSI: parameters) in use
    int savedCol = 0, savedRow = 0;
    bool insert = false;
    int expected = 0;            // argument bytes still expected
    int32_t command = 0;         // AVATAR command collecting its arguments
    uint8_t repeatChar = 0;
    int skip = 0;                // private sequence: characters still skipped
    char music[kMaxMusic + 1] = {};
    int musicLen = 0;
    bool changed = false;
};

// Constant-initialised and never destroyed (trivially destructible), so
// the emulator is usable from any thread and exit procedure, and every
// character reaches its state without a guard.
constinit EmuState gEmu{};
constinit EmulatorSwitches gSwitches{};

inline EmuState& E() { return gEmu; }

inline platform::Console& Con() {
    static platform::Console& c = platform::Console::Instance();
    return c;
}
inline std::recursive_mutex& Mx() { return Con().Lock(); }
// The emulator draws only within its window, inside the shown rows.
inline uint8_t* Buf() { return Con().ShownBuffer(); }

inline int MaxRow() {
    int rows = Con().Rows();
    return std::clamp(E().height, 1, std::max(1, rows));
}

inline void Clamp() {
    EmuState& e = E();
    e.col = std::clamp(e.col, 1, kScreenCols);
    e.row = std::clamp(e.row, 1, MaxRow());
}

inline uint8_t* At(int col, int row) { return Buf() + ((row - 1) * kScreenCols + col - 1) * 2; }

void Blank(int col, int row, uint8_t attr, uint8_t ch = ' ') {
    if (col < 1 || col > kScreenCols || row < 1 || row > MaxRow()) return;
    At(col, row)[0] = ch;
    At(col, row)[1] = attr;
    E().changed = true;
}

// Rows of blanks, one per attribute, copied into the screen by
// ClearRowRange; each is built the first time its attribute clears (under
// the screen lock, as every drawing is).
struct BlankRows {
    uint8_t cells[256][kScreenCols * 2];
    bool built[256];
    const uint8_t* For(uint8_t a) {
        if (!built[a]) {
            for (int c = 0; c < kScreenCols; ++c) {
                cells[a][c * 2] = ' ';
                cells[a][c * 2 + 1] = a;
            }
            built[a] = true;
        }
        return cells[a];
    }
};
constinit BlankRows gBlankRow{};

void ClearRowRange(int row, int from, int to, uint8_t attr) {
    if (row < 1 || row > MaxRow()) return;
    from = std::max(from, 1);
    to = std::min(to, kScreenCols);
    if (from > to) return;
    std::memcpy(At(from, row), gBlankRow.For(attr), size_t(to - from + 1) * 2);
    E().changed = true;
}

// Every caller holds the screen lock.
void PlaceCursor() { Con().SetCursorPosHeld(E().col, E().row); }

// The rest of the row from the cursor moves n columns right (blanks come in).
void InsertCells(int n) {
    EmuState& e = E();
    Clamp();
    n = std::clamp(n, 0, kScreenCols - e.col + 1);
    if (n == 0) return;
    uint8_t* row = At(1, e.row);
    int from = e.col - 1;
    std::memmove(row + (from + n) * 2, row + from * 2, size_t(kScreenCols - from - n) * 2);
    for (int c = from; c < from + n; ++c) {
        row[c * 2] = ' ';
        row[c * 2 + 1] = TextAttr();
    }
    e.changed = true;
}

// The cells at the cursor are deleted, the rest moves left, blanks at the end.
void DeleteCells(int n) {
    EmuState& e = E();
    Clamp();
    n = std::clamp(n, 0, kScreenCols - e.col + 1);
    if (n == 0) return;
    uint8_t* row = At(1, e.row);
    int from = e.col - 1;
    std::memmove(row + from * 2, row + (from + n) * 2, size_t(kScreenCols - from - n) * 2);
    for (int c = kScreenCols - n; c < kScreenCols; ++c) {
        row[c * 2] = ' ';
        row[c * 2 + 1] = TextAttr();
    }
    e.changed = true;
}

void Draw(uint8_t ch) {
    EmuWriteChar(ch);
    EmuAdvance(ch);
}

void ApplySgr(uint8_t p) {
    uint8_t& a = E().curAttr;
    if (p == 0) a = 0x07;
    else if (p == 1) a |= 0x08;
    else if (p == 4) a = uint8_t((a & ~0x07) | 0x01);
    else if (p == 5) a |= 0x80;
    else if (p == 7) {
        uint8_t fg = a & 0x07, bg = (a >> 4) & 0x07;
        a = uint8_t((a & 0x88) | (fg << 4) | bg);
    } else if (p == 8) a &= 0x88;
    else if (p >= 30 && p <= 37) a = uint8_t((a & ~0x07) | kAnsiToPc[p - 30]);
    else if (p >= 40 && p <= 47) a = uint8_t((a & ~0x70) | (kAnsiToPc[p - 40] << 4));
}

void AnsiFinal(uint8_t ch) {
    EmuState& e = E();
    uint8_t p1 = e.params[0];
    uint8_t p2 = e.count > 1 ? e.params[1] : 0;
    int n = p1 == 0 ? 1 : p1;
    int h = MaxRow();
    Clamp();
    e.state = Normal;
    switch (ch) {
    case 'A': e.row = std::max(1, e.row - n); break;
    case 'B': e.row = std::min(h, e.row + n); break;
    case 'C': e.col = std::min(kScreenCols, e.col + n); break;
    case 'D': e.col = std::max(1, e.col - n); break;
    case 'H':
    case 'f':
        e.row = p1 == 0 ? 1 : p1;
        e.col = p2 == 0 ? 1 : p2;
        Clamp();
        break;
    case 'J':
        if (p1 == 0) {
            ClearRowRange(e.row, e.col, kScreenCols, TextAttr());
            for (int r = e.row + 1; r <= h; ++r) ClearRowRange(r, 1, kScreenCols, TextAttr());
        } else if (p1 == 1) {
            for (int r = 1; r < e.row; ++r) ClearRowRange(r, 1, kScreenCols, TextAttr());
            ClearRowRange(e.row, 1, e.col - 1, TextAttr());
        } else if (p1 == 2) {
            SetTextAttr(e.curAttr);
            for (int r = 1; r <= h; ++r) ClearRowRange(r, 1, kScreenCols, TextAttr());
            e.col = e.row = 1;
        }
        break;
    case 'K':
        if (p1 == 0) ClearRowRange(e.row, e.col, kScreenCols, TextAttr());
        else if (p1 == 1) ClearRowRange(e.row, 1, e.col - 1, TextAttr());
        else if (p1 == 2) ClearRowRange(e.row, 1, kScreenCols, TextAttr());
        break;
    case 's':
        e.savedCol = e.col;
        e.savedRow = e.row;
        break;
    case 'u':
        e.col = e.savedCol;
        e.row = e.savedRow;
        Clamp();
        break;
    case 'm':
        for (int i = 0; i < e.count; ++i) ApplySgr(e.params[i]);
        SetTextAttr(e.curAttr);
        break;
    case '@': InsertCells(n); break;
    case 'P': DeleteCells(n); break;
    case 'L': ScrollEmuWindowDown(1, e.row, kScreenCols, h, n); break;
    case 'M':
        if (p1 == 0) {
            e.state = MusicFirst;
            e.musicLen = 0;
        } else {
            ScrollEmuWindow(1, e.row, kScreenCols, h, n);
        }
        break;
    default: break;
    }
}

// Number of argument bytes of an AVATAR command (-1: none, acts at once).
int AvatarArgCount(uint8_t cmd) {
    switch (cmd) {
    case 10: case 11: return 5;
    case 12: return 3;
    case 13: return 4;
    case 25: return 1;   // the length; the pattern and count follow
    default: return -1;
    }
}

void AvatarExecute() {
    EmuState& e = E();
    const uint8_t* a = e.params;
    e.state = Normal;
    switch (e.command) {
    case 10: ScrollEmuWindow(a[2], a[1], a[4], a[3], a[0]); break;
    case 11: ScrollEmuWindowDown(a[2], a[1], a[4], a[3], a[0]); break;
    case 12:
    case 13: {
        uint8_t attr = a[0];
        uint8_t ch = e.command == 13 ? a[1] : ' ';
        int rows = e.command == 13 ? a[2] : a[1];
        int cols = e.command == 13 ? a[3] : a[2];
        e.curAttr = attr;
        Clamp();
        for (int r = e.row; r < e.row + rows && r <= MaxRow(); ++r)
            for (int c = e.col; c < e.col + cols && c <= kScreenCols; ++c) Blank(c, r, attr, ch);
        break;
    }
    case 25: {
        int n = a[0];
        int times = a[n + 1];
        for (int t = 0; t < times; ++t)
            for (int i = 0; i < n; ++i) Draw(a[1 + i]);
        break;
    }
    default: break;
    }
}

void AvatarCommand(uint8_t cmd) {
    EmuState& e = E();
    e.state = Normal;
    bool keepsInsert = cmd == 1 || cmd == 25 || (cmd >= 9 && cmd <= 13);
    if (!keepsInsert) e.insert = false;
    Clamp();
    switch (cmd) {
    case 1: e.state = AvtAttr; return;
    case 2:
        e.curAttr |= 0x80;
        SetTextAttr(e.curAttr);
        return;
    case 3: e.row = std::max(1, e.row - 1); return;
    case 4: e.row = std::min(MaxRow(), e.row + 1); return;
    case 5: e.col = std::max(1, e.col - 1); return;
    case 6: e.col = std::min(kScreenCols, e.col + 1); return;
    case 7: ClearRowRange(e.row, e.col, kScreenCols, TextAttr()); return;
    case 8: e.state = AvtRow; return;
    case 9: e.insert = true; return;
    case 14: DeleteCells(1); return;
    default: break;
    }
    int args = AvatarArgCount(cmd);
    if (args < 0) return;   // an unknown command byte is dropped
    e.command = cmd;
    e.count = 0;
    e.expected = args;
    e.state = AvtArgs;
}

// Stores an argument byte; a sequence that would need more than the buffer
// holds is abandoned.
bool StoreParam(uint8_t ch) {
    EmuState& e = E();
    if (e.count >= kMaxParamBytes) {
        e.state = Normal;
        e.count = 0;
        return false;
    }
    e.params[e.count++] = ch;
    return true;
}

void StartCsi() {
    EmuState& e = E();
    e.state = Csi;
    // An ANSI sequence uses at most kMaxAnsiParams parameters (every other
    // state writes its arguments before it reads them).
    std::memset(e.params, 0, kMaxAnsiParams);
    e.count = 1;
}

void HandleChar(uint8_t ch);

// The final characters of the ANSI sequences the emulator carries out.
struct AnsiFinals {
    bool table[256] = {};
    constexpr AnsiFinals() {
        for (char c : std::string_view("@ABCDHJKLMPfmsu")) table[uint8_t(c)] = true;
    }
};
constexpr AnsiFinals kAnsiFinals;
inline bool IsAnsiFinal(uint8_t ch) { return kAnsiFinals.table[ch]; }

void MusicChar(uint8_t ch) {
    EmuState& e = E();
    if (ch >= 'a' && ch <= 'z') ch = uint8_t(ch - 32);
    if (ch == 14) {          // SO ends the music
        e.state = Normal;
        return;
    }
    if (ch == 27) {
        e.state = AfterEsc;
        return;
    }
    if (ch == 13) {
        e.musicLen = 0;
        return;
    }
    if (ch == 10) return;
    if (e.state == MusicFirst && (ch == 'F' || ch == 'B')) {
        e.state = Music;
        return;
    }
    if (ch == 0 || !std::strchr(kMusicChars, ch)) {
        // the music has ended: the character is ordinary output
        e.state = Normal;
        HandleChar(ch);
        return;
    }
    e.state = Music;
    if (e.musicLen < kMaxMusic) e.music[e.musicLen++] = char(ch);
}

void HandleChar(uint8_t ch) {
    EmuState& e = E();
    if (e.count > kMaxParamBytes || gSwitches.NoEmulation) e.state = Normal;
    switch (e.state) {
    case Normal:
        switch (ch) {
        case 9:
            Clamp();
            if (e.col > 71) {
                EmuAdvance(13);
                EmuAdvance(10);
            } else {
                e.col = (e.col / 8 + 1) * 8;
            }
            return;
        case 27: e.state = AfterEsc; return;
        case 12: EmuResetClear(); return;
        case 0x19: e.state = RepeatChar; return;
        case 0x16: e.state = AvtCommand; return;
        case 7: return;
        default:
            if (e.insert) InsertCells(1);
            Draw(ch);
            return;
        }
    case AfterEsc:
        switch (ch) {
        case '[': StartCsi(); return;
        case 12: EmuResetClear(); return;
        case 27: Draw(27); return;
        case 0x19: Draw(27); e.state = RepeatChar; return;
        case 0x16: Draw(27); e.state = AvtCommand; return;
        default:
            e.state = Normal;
            Draw(27);
            Draw(ch);
            return;
        }
    case Csi:
        if (ch >= '0' && ch <= '9') {
            uint8_t& p = e.params[e.count - 1];
            p = uint8_t(p * 10 + (ch - '0'));
            return;
        }
        if (ch == 27) {
            Draw(27);
            Draw('[');
            e.state = AfterEsc;
            return;
        }
        if (ch == ';') {
            if (e.count < kMaxAnsiParams) e.params[e.count++] = 0;
            return;
        }
        if (ch == '?') {
            e.state = Private;
            e.skip = 2;
            return;
        }
        if (IsAnsiFinal(ch)) {
            AnsiFinal(ch);
            return;
        }
        e.state = Normal;   // an unknown sequence ends quietly
        return;
    case RepeatChar:
        e.repeatChar = ch;
        e.state = RepeatCount;
        return;
    case RepeatCount:
        e.state = Normal;
        for (int i = 0; i < ch; ++i) Draw(e.repeatChar);
        return;
    case AvtCommand: AvatarCommand(ch); return;
    case AvtAttr:
        e.curAttr = ch;
        SetTextAttr(ch);
        e.state = Normal;
        return;
    case AvtRow:
        e.row = ch;
        e.state = AvtCol;
        return;
    case AvtCol:
        e.col = ch;
        Clamp();
        e.state = Normal;
        return;
    case AvtArgs:
        if (!StoreParam(ch)) return;
        if (e.command == 25 && e.count == 1) e.expected = 1 + ch + 1;
        if (e.count >= e.expected) AvatarExecute();
        return;
    case MusicFirst:
    case Music: MusicChar(ch); return;
    case Private:
        if (--e.skip <= 0) e.state = Normal;
        return;
    default: e.state = Normal; return;
    }
}

}  // namespace

EmulatorSwitches& EmuSwitches() { return gSwitches; }

void EmulateChar(uint8_t ch) {
    std::lock_guard<std::recursive_mutex> g(Mx());
    HandleChar(ch);
    PlaceCursor();
    if (AutoUpdate()) UpdateScreen(true);
}

namespace {

// The bytes of text through the emulator; the caller holds the screen lock
// (a batch) and places the cursor afterwards.
void EmulateBytes(std::string_view text) {
    EmuState& e = E();
    const EmulatorSwitches& sw = gSwitches;
    std::size_t i = 0;
    while (i < text.size()) {
        // A run of printable characters in the normal state is drawn here
        // with the lock held once; it has the effect of Draw for each.
        if (e.state == Normal && !e.insert && !sw.NoEmulation && uint8_t(text[i]) >= 32) {
            if (!sw.SessionAnsi && !sw.SessionAvatar) {
                e.curAttr = 7;
                SetTextAttr(7);
            }
            const uint8_t attr = TextAttr();
            const int maxRow = MaxRow();
            uint8_t* buf = Buf();
            while (i < text.size() && uint8_t(text[i]) >= 32) {
                e.col = std::clamp(e.col, 1, kScreenCols);
                e.row = std::clamp(e.row, 1, maxRow);
                // The piece of the run that fits on the cursor's row.
                const std::size_t room = std::size_t(kScreenCols - e.col + 1);
                const std::size_t limit = std::min(text.size(), i + room);
                std::size_t j = i;
                while (j < limit && uint8_t(text[j]) >= 32) ++j;
                if (sw.LocalDisplay) {
                    uint8_t* cell = buf + ((e.row - 1) * kScreenCols + e.col - 1) * 2;
                    for (std::size_t k = i; k < j; ++k, cell += 2) {
                        cell[0] = uint8_t(text[k]);
                        cell[1] = attr;
                    }
                    e.changed = true;
                }
                e.col += int(j - i);
                i = j;
                if (e.col > kScreenCols) {
                    e.col = 1;
                    if (++e.row > maxRow) {
                        ScrollEmuWindow(1, 1, kScreenCols, maxRow, 1);
                        e.row = maxRow;
                        buf = Buf();  // the scroll may have moved the buffer
                    }
                }
            }
            continue;
        }
        // Carriage return and line feed in the normal state, as Draw does
        // them (neither draws a cell).
        if (e.state == Normal && !e.insert && !sw.NoEmulation && (text[i] == '\r' || text[i] == '\n')) {
            if (!sw.SessionAnsi && !sw.SessionAvatar) {
                e.curAttr = 7;
                SetTextAttr(7);
            }
            Clamp();
            if (text[i++] == '\r') {
                e.col = 1;
            } else if (++e.row > MaxRow()) {
                ScrollEmuWindow(1, 1, kScreenCols, MaxRow(), 1);
                e.row = MaxRow();
            }
            continue;
        }
        // ESC [ starts the ANSI sequences that colour-heavy text is full of.
        if (e.state == Normal && !sw.NoEmulation && text[i] == 27 && i + 1 < text.size() &&
            text[i + 1] == '[' && e.count <= kMaxParamBytes) {
            StartCsi();
            i += 2;
            continue;
        }
        // The arguments of an ANSI sequence are collected here; a known final
        // character carries it out.
        if (e.state == Csi && !sw.NoEmulation) {
            while (i < text.size()) {
                const uint8_t ch = uint8_t(text[i]);
                if (ch >= '0' && ch <= '9') {
                    uint8_t& p = e.params[e.count - 1];
                    p = uint8_t(p * 10 + (ch - '0'));
                } else if (ch == ';') {
                    if (e.count < kMaxAnsiParams) e.params[e.count++] = 0;
                } else {
                    break;
                }
                ++i;
            }
            if (i == text.size()) break;
            if (IsAnsiFinal(uint8_t(text[i]))) {
                AnsiFinal(uint8_t(text[i++]));
                continue;
            }
        }
        HandleChar(uint8_t(text[i++]));
    }
}

// What the colour sequence of attr does: the emulator takes the attribute.
// Only in the normal state, where the sequence would be read from its start.
bool TakeColour(uint8_t attr) {
    EmuState& e = E();
    if (e.state != Normal || gSwitches.NoEmulation) return false;
    Clamp();
    e.curAttr = attr;
    SetTextAttr(attr);
    return true;
}

}  // namespace

void EmulateString(std::string_view text) {
    ScreenBatch batch;
    EmulateBytes(text);
    PlaceCursor();
}

void EmulateRun(std::string_view text, const EmuColourMark* marks, std::size_t count) {
    ScreenBatch batch;
    std::size_t at = 0;
    for (std::size_t m = 0; m < count; ++m) {
        const EmuColourMark& k = marks[m];
        if (k.Offset < at || k.Offset + k.Length > text.size()) continue;
        EmulateBytes(text.substr(at, k.Offset - at));
        if (!TakeColour(k.Attr)) EmulateBytes(text.substr(k.Offset, k.Length));
        at = k.Offset + k.Length;
    }
    EmulateBytes(text.substr(at));
    PlaceCursor();
}

std::size_t EmulateSequence(std::string_view text) {
    std::lock_guard<std::recursive_mutex> g(Mx());
    EmuState& e = E();
    if (e.state == Normal) return 0;
    ScreenBatch batch;
    std::size_t i = 0;
    while (i < text.size() && e.state != Normal) HandleChar(uint8_t(text[i++]));
    if (i > 0) PlaceCursor();
    return i;
}

bool EmulatorInSequence() {
    std::lock_guard<std::recursive_mutex> g(Mx());
    return E().state != Normal;
}

void EmuWriteChar(uint8_t ch) {
    std::lock_guard<std::recursive_mutex> g(Mx());
    EmuState& e = E();
    const EmulatorSwitches& sw = gSwitches;
    if (!sw.SessionAnsi && !sw.SessionAvatar) {
        e.curAttr = 7;
        SetTextAttr(7);
    }
    if (!sw.LocalDisplay) return;
    if (ch == 7) {
        if (sw.LocalBeepOn) LocalBeep();
        return;
    }
    if (ch == 8 || ch == 10 || ch == 13) return;
    Clamp();
    Blank(e.col, e.row, TextAttr(), ch);
}

void EmuAdvance(uint8_t ch) {
    std::lock_guard<std::recursive_mutex> g(Mx());
    EmuState& e = E();
    Clamp();
    switch (ch) {
    case 7: return;
    case 8: e.col = std::max(1, e.col - 1); return;
    case 13: e.col = 1; return;
    case 10: e.row++; break;
    default:
        e.col++;
        if (e.col > kScreenCols) {
            e.col = 1;
            e.row++;
        }
        break;
    }
    if (e.row > MaxRow()) {
        ScrollEmuWindow(1, 1, kScreenCols, MaxRow(), 1);
        e.row = MaxRow();
    }
}

namespace {
void ScrollRect(int x1, int y1, int x2, int y2, int lines, bool up) {
    std::lock_guard<std::recursive_mutex> g(Mx());
    x1 = std::clamp(x1, 1, kScreenCols);
    x2 = std::clamp(x2, 1, kScreenCols);
    y1 = std::clamp(y1, 1, MaxRow());
    y2 = std::clamp(y2, 1, MaxRow());
    if (x1 > x2 || y1 > y2) return;
    int height = y2 - y1 + 1;
    uint8_t attr = TextAttr();
    E().changed = true;
    if (lines <= 0 || lines > height) {
        for (int r = y1; r <= y2; ++r) ClearRowRange(r, x1, x2, attr);
        return;
    }
    size_t width = size_t(x2 - x1 + 1) * 2;
    // Text scrolling up from the top row, what every full screen of output
    // does: the console moves the start of its buffer instead of the rows.
    if (up && y1 == 1 && x1 == 1 && x2 == kScreenCols && Con().SlideUp(y2, lines)) {
        for (int r = y2 - lines + 1; r <= y2; ++r) ClearRowRange(r, x1, x2, attr);
        return;
    }
    if (x1 == 1 && x2 == kScreenCols) {
        // Whole rows lie one after the other: one move for all of them.
        size_t bytes = size_t(height - lines) * width;
        if (up) {
            std::memmove(At(1, y1), At(1, y1 + lines), bytes);
            for (int r = y2 - lines + 1; r <= y2; ++r) ClearRowRange(r, x1, x2, attr);
        } else {
            std::memmove(At(1, y1 + lines), At(1, y1), bytes);
            for (int r = y1; r < y1 + lines; ++r) ClearRowRange(r, x1, x2, attr);
        }
        return;
    }
    if (up) {
        for (int r = y1; r + lines <= y2; ++r) std::memmove(At(x1, r), At(x1, r + lines), width);
        for (int r = y2 - lines + 1; r <= y2; ++r) ClearRowRange(r, x1, x2, attr);
    } else {
        for (int r = y2; r - lines >= y1; --r) std::memmove(At(x1, r), At(x1, r - lines), width);
        for (int r = y1; r < y1 + lines; ++r) ClearRowRange(r, x1, x2, attr);
    }
}
}  // namespace

void ScrollEmuWindow(int x1, int y1, int x2, int y2, int lines) {
    ScrollRect(x1, y1, x2, y2, lines, true);
}

void ScrollEmuWindowDown(int x1, int y1, int x2, int y2, int lines) {
    ScrollRect(x1, y1, x2, y2, lines, false);
}

void EmuReset() {
    std::lock_guard<std::recursive_mutex> g(Mx());
    EmuState& e = E();
    e.state = Normal;
    e.curAttr = 3;
    SetTextAttr(3);
    e.insert = false;
    e.savedCol = e.savedRow = 0;
    e.col = e.row = 1;
    e.count = 0;
}

void EmuResetClear() {
    std::lock_guard<std::recursive_mutex> g(Mx());
    EmuState& e = E();
    e.state = Normal;
    e.count = 0;
    for (int r = 1; r <= MaxRow(); ++r) ClearRowRange(r, 1, kScreenCols, TextAttr());
    e.curAttr = 3;
    SetTextAttr(3);
    e.insert = false;
    e.col = e.row = 1;
}

int EmuWindowHeight() {
    std::lock_guard<std::recursive_mutex> g(Mx());
    return E().height;
}

void SetEmuWindowHeight(int rows) {
    std::lock_guard<std::recursive_mutex> g(Mx());
    E().height = std::clamp(rows, 1, kScreenMaxRows);
}

int EmuCursorCol() {
    std::lock_guard<std::recursive_mutex> g(Mx());
    return E().col;
}

int EmuCursorRow() {
    std::lock_guard<std::recursive_mutex> g(Mx());
    return E().row;
}

void SetEmuCursor(int col, int row) {
    std::lock_guard<std::recursive_mutex> g(Mx());
    E().col = col;
    E().row = row;
    Clamp();
}

uint8_t EmuCurrentAttr() {
    std::lock_guard<std::recursive_mutex> g(Mx());
    return E().curAttr;
}

bool LocalScreenChanged() {
    std::lock_guard<std::recursive_mutex> g(Mx());
    return E().changed;
}

void ClearLocalScreenChanged() {
    std::lock_guard<std::recursive_mutex> g(Mx());
    E().changed = false;
}

std::string BuildAnsiColour(uint8_t foreground, uint8_t background) {
    std::string s = "\x1b[0;";
    if (foreground > 7) {
        s += "1;";
        foreground = uint8_t(foreground - 8);
    }
    if (background > 7) {
        s += "5;";
        background = uint8_t(background - 8);
    }
    static constexpr char kDigit[8] = {'0', '4', '2', '6', '1', '5', '3', '7'};
    s += '3';
    s += kDigit[foreground & 7];
    s += ";4";
    s += kDigit[background & 7];
    s += 'm';
    return s;
}

}  // namespace orv
