/*
 * Keeps a text screen of character and attribute cells in memory and shows it on a terminal, or
 * only keeps it when there is none. Callers change the cells and then call Show, which lets the
 * renderer produce the bytes to send. A reader thread turns terminal input into key bytes in a
 * queue that ReadKey empties. The screen state is under the recursive mutex_ and the queue under
 * its own keyMutex, so waiting for a key does not hold up drawing. Open takes the terminal over;
 * Close, an exit procedure or a signal gives it back.
 */
#include "platform/console.h"

#include <algorithm>
#include <array>

#include <fcntl.h>
#include <linux/kd.h>
#include <sys/ioctl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <thread>

#include "platform/exitproc.h"
#include "platform/keydecode.h"
#include "platform/signals.h"
#include "platform/terminal_cp437.h"
#include "platform/terminal_render.h"

namespace orv::platform {

namespace {
// How long a lone ESC waits for the rest of a key sequence.
constexpr int kEscTimeoutMs = 50;

// Restores the terminal; written once at Open so a signal handler can use it.
const char kRestoreSeq[] = "\x1b[0m\x1b[0 q\x1b[?25h\x1b[?1049l\x1b[23;0t";

// False when the terminal refused the bytes for good (hung up: EIO).
bool WriteAll(int fd, const char* p, size_t n) {
    while (n > 0) {
        ssize_t w = ::write(fd, p, n);
        if (w < 0) {
            if (errno == EINTR) continue;
            // The terminal takes no more bytes for now, so wait up to 100 ms for room and try
            // again, unless poll reports that it is gone.
            if (errno == EAGAIN) {
                pollfd pf{fd, POLLOUT, 0};
                if (::poll(&pf, 1, 100) > 0 && (pf.revents & (POLLHUP | POLLERR | POLLNVAL))) return false;
                continue;
            }
            // Other errors drop the rest of the bytes but still return true, since they do not
            // mean that the terminal has gone.
            return errno != EIO && errno != ENXIO && errno != EBADF;
        }
        p += w;
        n -= size_t(w);
    }
    return true;
}

// Unset, empty and "0" mean off; any other value, even "false", means on.
bool EnvOn(const char* name) {
    const char* v = std::getenv(name);
    return v && *v && std::strcmp(v, "0") != 0;
}
}  // namespace

struct Console::Impl {
    std::atomic<bool> open{false};
    std::atomic<bool> terminal{false};   // a terminal is in use
    std::atomic<bool> gone{false};       // ... and has gone away since
    // The settings found at Open are kept to be put back later; raw is the working copy that
    // SetBinary and ResumeAfterChild apply again.
    termios original{};
    termios raw{};
    bool binary = true;
    int exitProcId = -1;

    // keys
    std::mutex keyMutex;
    std::condition_variable keyCv;
    std::deque<uint8_t> keys;
    KeyDecoder testDecoder;              // for PushKeys
    std::thread reader;
    std::atomic<bool> stopReader{false};
    // A byte written here ends the reader's poll at once, so that StopReader need not wait for its
    // time-out.
    int wakePipe[2] = {-1, -1};

    // video (guarded by the console mutex)
    TerminalRenderer renderer;
    int col = 1, row = 1;
    int shapeStart = 14, shapeEnd = 15;
    int displayType = 8;
    int codePage = 437;
    std::atomic<int> showCount{0};
    std::string title;
    std::vector<std::pair<int, int>> beeps;
    int scrollLockOverride = -1;  // tests: 0 or 1; -1 reads the keyboard
    std::string dumpPath;

    bool suspended = false;

    Console* owner = nullptr;

    void ReaderLoop();
    void StartReader() {
        // The flag is still set from the last stop when ResumeAfterChild starts a new reader.
        stopReader = false;
        reader = std::thread([this] { ReaderLoop(); });
    }
    void StopReader() {
        stopReader = true;
        if (wakePipe[1] >= 0) {
            char b = 0;
            (void)!::write(wakePipe[1], &b, 1);
        }
        if (reader.joinable()) {
            // An exit procedure may run on the reader thread itself, and a thread that joins
            // itself would wait for ever.
            if (reader.get_id() == std::this_thread::get_id()) reader.detach();
            else reader.join();
        }
        // drop the wake bytes
        if (wakePipe[0] >= 0) {
            char buf[64];
            int fl = fcntl(wakePipe[0], F_GETFL);
            // The pipe is normally blocking, so without this the read after the last byte would
            // hang. A byte left behind would wake the next reader for nothing.
            fcntl(wakePipe[0], F_SETFL, fl | O_NONBLOCK);
            while (::read(wakePipe[0], buf, sizeof buf) > 0) {
            }
            fcntl(wakePipe[0], F_SETFL, fl);
        }
    }
    // The terminal went away: key waits end, nothing more is drawn.
    void MarkGone() {
        // The exchange lets only the first caller go on, as both the reader and a drawing thread
        // can find the terminal gone.
        if (!terminal || gone.exchange(true)) return;
        { std::lock_guard<std::mutex> g(keyMutex); }
        // The lock taken and dropped just before closes a gap: a waiter has either seen the flag
        // already or is asleep and gets this call. Without it the wake-up could fall between its
        // test and its sleep.
        keyCv.notify_all();
    }
    // Writes to the terminal; a refusal for good marks it gone.
    void Write(const char* p, size_t n) {
        if (gone) return;
        if (!WriteAll(STDOUT_FILENO, p, n)) MarkGone();
    }
    void AddKeys(const std::string& k) {
        if (k.empty()) return;
        {
            // All bytes go in under one lock, so the two bytes of an extended key are not split by
            // keys from another thread.
            std::lock_guard<std::mutex> g(keyMutex);
            for (char c : k) keys.push_back(uint8_t(c));
        }
        keyCv.notify_all();
    }
};

// Runs until StopReader sets the flag or the terminal goes away. The decoder lives as long as the
// loop, so a key sequence split over two reads is still put together.
void Console::Impl::ReaderLoop() {
    KeyDecoder dec;
    std::string out;
    bool repaint = false;
    while (!stopReader) {
        pollfd p[2] = {{STDIN_FILENO, POLLIN, 0}, {wakePipe[0], POLLIN, 0}};
        // While a sequence is unfinished the wait is 50 ms, after which a lone ESC counts as a
        // key. Otherwise 200 ms limits how long a resize or a stop can go unnoticed.
        int r = ::poll(p, 2, dec.Pending() ? kEscTimeoutMs : 200);
        if (stopReader) break;
        // a resized window is drawn again at once; the lock is only tried,
        // since Close holds it while it waits for this thread
        if (TakeWindowResized()) repaint = true;
        // The wish to repaint stays set until the lock is free, so a resize during a long drawing
        // is not lost.
        if (repaint && owner) {
            std::unique_lock<std::recursive_mutex> lk(owner->mutex_, std::try_to_lock);
            if (lk.owns_lock()) {
                renderer.Invalidate();
                owner->Show();
                repaint = false;
            }
        }
        if (r < 0) {
            if (errno == EINTR) continue;
            break;
        }
        out.clear();
        if (r == 0) {
            // Nothing more came in time, so the decoder gives out what it was holding back.
            dec.Timeout(out);
            AddKeys(out);
            continue;
        }
        // A terminal in raw mode reads no end of file until it hangs up:
        // an end, an error or a hang-up means it is gone.
        if (p[0].revents & (POLLHUP | POLLERR | POLLNVAL)) {
            // If input is still there along with the hang-up, it is read first; a later read or
            // poll then reports the end.
            if (!(p[0].revents & POLLIN)) {
                MarkGone();
                break;
            }
        }
        if (p[0].revents & POLLIN) {
            uint8_t buf[256];
            ssize_t n = ::read(STDIN_FILENO, buf, sizeof buf);
            if (n == 0) {
                MarkGone();
                break;
            }
            if (n < 0) {
                if (errno == EINTR || errno == EAGAIN) continue;
                MarkGone();
                break;
            }
            for (ssize_t i = 0; i < n; ++i) dec.Feed(buf[i], out);
            AddKeys(out);
        }
    }
}

Console& Console::Instance() {
    // Never destroyed: threads and exit procedures may use it to the end.
    static Console* c = new Console();
    return *c;
}

// The cells start as spaces in attribute 7, the same pattern as kBlankRow, so SlideUp finds the
// rows beyond the screen blank from the start.
Console::Console() : impl_(new Impl) {
    impl_->owner = this;
    for (int i = 0; i < kConsoleCells; ++i) {
        cells_[i * 2] = ' ';
        cells_[i * 2 + 1] = 0x07;
    }
    std::memset(store_ + kConsoleBytes, 0, sizeof store_ - kConsoleBytes);
    if (const char* d = std::getenv("ORVANE_SCREEN_DUMP")) impl_->dumpPath = d;
}

Console::~Console() { delete impl_; }

// Returns whether a terminal is in use. Only the first call decides that; later ones, even after
// Close, just report the present state, as open is never cleared.
bool Console::Open(bool forceHeadless) {
    std::lock_guard<std::recursive_mutex> g(mutex_);
    if (impl_->open) return impl_->terminal;
    impl_->open = true;
    bool headless = forceHeadless || EnvOn("ORVANE_HEADLESS") || !isatty(STDIN_FILENO) ||
                    !isatty(STDOUT_FILENO);
    if (headless || tcgetattr(STDIN_FILENO, &impl_->original) != 0) {
        impl_->terminal = false;
        return false;
    }
    impl_->raw = impl_->original;
    impl_->raw.c_iflag &= ~tcflag_t(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON);
    // With ISIG off, Ctrl-C arrives as an ordinary key byte instead of a signal; SetBinary(false)
    // asks for the signal.
    impl_->raw.c_lflag &= ~tcflag_t(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
    if (!impl_->binary) impl_->raw.c_lflag |= ISIG;
    // A read returns as soon as one byte is there, so a result of 0 can be taken for a hang-up.
    impl_->raw.c_cc[VMIN] = 1;
    impl_->raw.c_cc[VTIME] = 0;
    tcsetattr(STDIN_FILENO, TCSANOW, &impl_->raw);
    impl_->terminal = true;
    // push the title, alternate screen, cursor hidden until the first show
    static const char kStart[] = "\x1b[22;0t\x1b[?1049h\x1b[?25l\x1b[0m\x1b[2J";
    impl_->Write(kStart, sizeof kStart - 1);
    impl_->renderer.Invalidate();
    const char* term = std::getenv("TERM");
    impl_->renderer.SetBoldBright(term && std::strncmp(term, "linux", 5) == 0);
    if (!impl_->title.empty()) SetTitle(impl_->title);   // set before the terminal was taken
    SetEndingSignalHook([](int) { Console::Instance().EmergencyRestore(); });
    impl_->exitProcId = InstallExitProc([] { Console::Instance().Close(); });
    // Without the pipe the reader still works: poll skips a negative descriptor, and a stop is
    // noticed at the next time-out.
    if (pipe2(impl_->wakePipe, O_CLOEXEC) != 0) impl_->wakePipe[0] = impl_->wakePipe[1] = -1;
    impl_->StartReader();
    return true;
}

// Runs from a signal handler as well, perhaps while another thread holds the mutex, so it takes no
// lock. The exchange makes sure the terminal is restored once, whether Close or the signal comes
// first.
void Console::EmergencyRestore() {
    if (!impl_->terminal.exchange(false)) return;
    WriteAll(STDOUT_FILENO, kRestoreSeq, sizeof kRestoreSeq - 1);
    tcsetattr(STDIN_FILENO, TCSANOW, &impl_->original);
}

void Console::Close() {
    std::unique_lock<std::recursive_mutex> g(mutex_);
    if (!impl_->terminal) return;
    // The reader must end before the settings go back, or it would go on taking input. The mutex
    // is held during this join, which is why the reader only tries to lock it.
    impl_->StopReader();
    EmergencyRestore();
}

// Gives the terminal to a child program. The reader stops first, or it would steal the child's
// keys. The flag terminal stays true and only suspended keeps Show from drawing, while cell
// changes are still kept. The saved title stays on the terminal's stack for the final restore.
void Console::SuspendForChild() {
    std::lock_guard<std::recursive_mutex> g(mutex_);
    if (!impl_->terminal || impl_->suspended) return;
    impl_->StopReader();
    static const char kLeave[] = "\x1b[0m\x1b[0 q\x1b[?25h\x1b[?1049l";
    impl_->Write(kLeave, sizeof kLeave - 1);
    tcsetattr(STDIN_FILENO, TCSANOW, &impl_->original);
    impl_->suspended = true;
}

void Console::ResumeAfterChild() {
    std::lock_guard<std::recursive_mutex> g(mutex_);
    if (!impl_->terminal || !impl_->suspended) return;
    impl_->suspended = false;
    tcsetattr(STDIN_FILENO, TCSANOW, &impl_->raw);
    static const char kEnter[] = "\x1b[?1049h\x1b[?25l\x1b[0m\x1b[2J";
    impl_->Write(kEnter, sizeof kEnter - 1);
    // The child has drawn over everything, so the next Show must send the whole screen and not
    // just the changes.
    impl_->renderer.Invalidate();
    // Started last, so that it reads only once raw mode is back.
    impl_->StartReader();
}

bool Console::IsHeadless() const { return !impl_->terminal; }

bool Console::TerminalGone() const { return impl_->gone; }

void Console::SetRows(int rows) {
    std::lock_guard<std::recursive_mutex> g(mutex_);
    rows_ = rows < 1 ? 1 : rows > kConsoleMaxRows ? kConsoleMaxRows : rows;
    // Other rows now lie beyond the shown ones, so SlideUp has to look at them again.
    beyond_ = Beyond::Unknown;
    impl_->renderer.Invalidate();
}

namespace {
constexpr int kRowBytes = kConsoleCols * 2;
// Limits the stack buffer in which SlideUp keeps the rows below the scrolled part.
constexpr int kMaxKeptRows = 4;

// A row of spaces in attribute 7.
constexpr std::array<uint8_t, kRowBytes> kBlankRow = [] {
    std::array<uint8_t, kRowBytes> r{};
    for (int c = 0; c < kConsoleCols; ++c) {
        r[std::size_t(c) * 2] = ' ';
        r[std::size_t(c) * 2 + 1] = 0x07;
    }
    return r;
}();

void BlankRows(uint8_t* from, int rows) {
    for (int i = 0; i < rows; ++i) std::memcpy(from + i * kRowBytes, kBlankRow.data(), kRowBytes);
}

bool RowsBlank(const uint8_t* from, int rows) {
    for (int i = 0; i < rows; ++i)
        if (std::memcmp(from + i * kRowBytes, kBlankRow.data(), kRowBytes) != 0) return false;
    return true;
}
}  // namespace

// Scrolls rows 1 to lastRow up by moving the start of the screen forward in a larger store, which
// saves copying the whole screen. With 25 rows, lastRow 24 and one line, row 25 is saved, old row
// 2 becomes row 1, and row 25 is put back. The freed row is not cleared here: row 24 holds the old
// row 25 on return.
bool Console::SlideUp(int lastRow, int lines) {
    std::lock_guard<std::recursive_mutex> g(mutex_);
    // False means that nothing has moved and the caller has to scroll in another way.
    if (lines < 1 || lines >= lastRow || lastRow > rows_ || rows_ - lastRow > kMaxKeptRows) return false;
    // The answer is remembered, so the rows are compared once and not at each scroll.
    if (beyond_ == Beyond::Unknown)
        beyond_ = RowsBlank(cells_ + rows_ * kRowBytes, kConsoleMaxRows - rows_) ? Beyond::Blank
                                                                              : Beyond::NotBlank;
    if (beyond_ != Beyond::Blank) return false;
    uint8_t kept[kMaxKeptRows * kRowBytes];
    const std::size_t keptBytes = std::size_t(rows_ - lastRow) * kRowBytes;
    std::memcpy(kept, cells_ + lastRow * kRowBytes, keptBytes);
    const std::size_t shift = std::size_t(lines) * kRowBytes;
    // When the moved screen would pass the end of the store, it is first copied back to the
    // beginning. The two places may overlap, hence memmove.
    if (cells_ + shift + kConsoleBytes > store_ + sizeof store_) {
        std::memmove(store_, cells_, kConsoleBytes);
        cells_ = store_;
    }
    cells_ += shift;
    // The rows that came in from beyond the old end are blank, as the rows
    // beyond the shown ones were.
    const int firstNew = std::max(rows_, kConsoleMaxRows - lines) + 1;
    BlankRows(cells_ + (firstNew - 1) * kRowBytes, kConsoleMaxRows - firstNew + 1);
    std::memcpy(cells_ + lastRow * kRowBytes, kept, keptBytes);
    return true;
}

// Writes the dump, if one is wanted, even with no terminal, and then sends the terminal what the
// renderer puts out.
void Console::Show() {
    std::lock_guard<std::recursive_mutex> g(mutex_);
    impl_->showCount++;
    if (!impl_->dumpPath.empty()) {
        // The dump is written under another name and then renamed, so a program that reads it
        // never finds half a screen.
        std::string tmp = impl_->dumpPath + ".tmp";
        if (FILE* f = std::fopen(tmp.c_str(), "wb")) {
            std::string d = DumpText();
            std::fwrite(d.data(), 1, d.size(), f);
            std::fclose(f);
            std::rename(tmp.c_str(), impl_->dumpPath.c_str());
        }
    }
    if (!impl_->terminal || impl_->suspended) return;   // a child owns the terminal
    if (TakeWindowResized()) impl_->renderer.Invalidate();
    std::string out;
    impl_->renderer.Render(cells_, rows_, impl_->col, impl_->row, impl_->shapeStart,
                           impl_->shapeEnd, out);
    if (!out.empty()) impl_->Write(out.data(), out.size());
}

void Console::Repaint() {
    std::lock_guard<std::recursive_mutex> g(mutex_);
    impl_->renderer.Invalidate();
}

int Console::ShowCount() const { return impl_->showCount; }

void Console::SetCursorPos(int col, int row) {
    std::lock_guard<std::recursive_mutex> g(mutex_);
    SetCursorPosHeld(col, row);
}

void Console::SetCursorPosHeld(int col, int row) {
    impl_->col = col;
    impl_->row = row;
}

void Console::GetCursorPos(int& col, int& row) const {
    std::lock_guard<std::recursive_mutex> g(mutex_);
    col = impl_->col;
    row = impl_->row;
}

void Console::SetCursorShape(int start, int end) {
    std::lock_guard<std::recursive_mutex> g(mutex_);
    impl_->shapeStart = start;
    impl_->shapeEnd = end;
}

void Console::GetCursorShape(int& start, int& end) const {
    std::lock_guard<std::recursive_mutex> g(mutex_);
    start = impl_->shapeStart;
    end = impl_->shapeEnd;
}

int Console::DisplayType() const { return impl_->displayType; }
void Console::SetDisplayType(int type) { impl_->displayType = type; }
int Console::CodePage() const { return impl_->codePage; }
void Console::SetCodePage(int cp) { impl_->codePage = cp; }

void Console::Beep(int hz, int ms) {
    std::lock_guard<std::recursive_mutex> g(mutex_);
    if (impl_->terminal) {
        impl_->Write("\a", 1);
    } else if (impl_->beeps.size() < 1000) {
        impl_->beeps.emplace_back(hz, ms);
    }
}

std::vector<std::pair<int, int>> Console::Beeps() const {
    std::lock_guard<std::recursive_mutex> g(mutex_);
    return impl_->beeps;
}

bool Console::SetTitle(const std::string& title) {
    std::lock_guard<std::recursive_mutex> g(mutex_);
    // Kept even when there is no terminal yet, since Open sends it later.
    impl_->title = title;
    if (impl_->terminal) {
        std::string s = "\x1b]2;";
        for (char c : title) {
            uint8_t b = uint8_t(c);
            // A control byte such as BEL would end the title sequence early, and the rest would
            // land on the screen.
            if (b < 0x20 || b == 0x7F) s += ' ';   // no control byte in the title
            else AppendCp437Utf8(s, b);
        }
        s += '\a';
        impl_->Write(s.data(), s.size());
    }
    return true;
}

std::string Console::Title() const {
    std::lock_guard<std::recursive_mutex> g(mutex_);
    return impl_->title;
}

void Console::WriteStdout(std::string_view cp437) {
    std::string s;
    s.reserve(cp437.size() * 2);
    for (char c : cp437) {
        uint8_t b = uint8_t(c);
        if (b == '\r' || b == '\n' || b == '\a' || b == '\t' || b == 8) s += c;
        else AppendCp437Utf8(s, b);
    }
    // What stdio still holds goes out first, because the write below bypasses its buffer and would
    // overtake it.
    std::fflush(stdout);
    WriteAll(STDOUT_FILENO, s.data(), s.size());
}

bool Console::KeyWaiting() {
    std::lock_guard<std::mutex> g(impl_->keyMutex);
    return !impl_->keys.empty();
}

// Takes one byte, so an extended key needs two calls: first 0, then the scan code. A negative
// time-out waits without limit and 0 only looks. Keys queued before the terminal went away are
// still handed out.
bool Console::ReadKey(uint8_t& key, int timeoutMs) {
    std::unique_lock<std::mutex> g(impl_->keyMutex);
    auto ready = [this] { return !impl_->keys.empty(); };
    if (timeoutMs < 0) {
        // A wait for ever ends when the terminal goes; a bounded one waits
        // its time out even then, so a caller's loop around it never spins.
        impl_->keyCv.wait(g, [this] { return !impl_->keys.empty() || impl_->gone; });
        if (impl_->keys.empty()) return false;
    } else if (!impl_->keyCv.wait_for(g, std::chrono::milliseconds(timeoutMs), ready)) {
        return false;
    }
    key = impl_->keys.front();
    impl_->keys.pop_front();
    return true;
}

// Leaves the key in the queue. A negative time-out counts as 0 here, while in ReadKey it means no
// limit.
bool Console::WaitKey(int timeoutMs) {
    std::unique_lock<std::mutex> g(impl_->keyMutex);
    return impl_->keyCv.wait_for(g, std::chrono::milliseconds(timeoutMs < 0 ? 0 : timeoutMs),
                                 [this] { return !impl_->keys.empty(); });
}

// Before Open the choice is only remembered; Open then builds its raw settings from it.
void Console::SetBinary(bool on) {
    std::lock_guard<std::recursive_mutex> g(mutex_);
    impl_->binary = on;
    if (impl_->terminal) {
        if (on) impl_->raw.c_lflag &= ~tcflag_t(ISIG);
        else impl_->raw.c_lflag |= ISIG;
        tcsetattr(STDIN_FILENO, TCSANOW, &impl_->raw);
    }
}

bool Console::ScrollLock() const {
    if (impl_->scrollLockOverride >= 0) return impl_->scrollLockOverride != 0;
    // A Linux virtual console tells its keyboard LEDs; a terminal emulator
    // (or no terminal) tells nothing, and Scroll Lock counts as off.
    if (!impl_->terminal) return false;
    char leds = 0;
    if (::ioctl(STDIN_FILENO, KDGETLED, &leds) != 0) return false;
    return (leds & LED_SCR) != 0;
}
void Console::SetScrollLock(bool on) { impl_->scrollLockOverride = on ? 1 : 0; }
void Console::ClearScrollLockOverride() { impl_->scrollLockOverride = -1; }

void Console::PushKeys(std::string_view bytes) {
    std::string out;
    {
        std::lock_guard<std::mutex> g(impl_->keyMutex);
        for (char c : bytes) impl_->testDecoder.Feed(uint8_t(c), out);
        // Ends the input, so an ESC as the last byte counts as a key and does not wait for more.
        impl_->testDecoder.Timeout(out);
    }
    // Called after the block has released keyMutex, because AddKeys takes that mutex itself and it
    // is not recursive.
    impl_->AddKeys(out);
}

void Console::PushKey(uint8_t key) { impl_->AddKeys(std::string(1, char(key))); }

void Console::PushExtended(uint8_t scan) {
    std::string s;
    // The string is built byte by byte because its first byte is zero, which would end a C string.
    s += char(0);
    s += char(scan);
    impl_->AddKeys(s);
}

std::pair<uint8_t, uint8_t> Console::Cell(int col, int row) const {
    std::lock_guard<std::recursive_mutex> g(mutex_);
    // Positions count from 1, and rows below the shown ones can be read too. Column 3 of row 1
    // gives index 4: two cells of two bytes come before it.
    if (col < 1 || col > kConsoleCols || row < 1 || row > kConsoleMaxRows) return {0, 0};
    int i = ((row - 1) * kConsoleCols + col - 1) * 2;
    return {cells_[i], cells_[i + 1]};
}

std::string Console::RowText(int row) const {
    std::lock_guard<std::recursive_mutex> g(mutex_);
    std::string s;
    if (row < 1 || row > kConsoleMaxRows) return s;
    for (int c = 0; c < kConsoleCols; ++c) AppendCp437Utf8(s, cells_[((row - 1) * kConsoleCols + c) * 2]);
    return s;
}

// Gives the shown rows as UTF-8 text, a line with the cursor, then the attributes of each row as
// two hex digits per cell, so 0x07 becomes "07". RowText locks mutex_ again, which works because
// it is recursive.
std::string Console::DumpText() const {
    std::lock_guard<std::recursive_mutex> g(mutex_);
    std::string s;
    for (int r = 1; r <= rows_; ++r) {
        s += RowText(r);
        s += '\n';
    }
    char buf[64];
    std::snprintf(buf, sizeof buf, "cursor %d %d shape %d %d\n", impl_->col, impl_->row,
                  impl_->shapeStart, impl_->shapeEnd);
    s += buf;
    static const char kHex[] = "0123456789ABCDEF";
    for (int r = 0; r < rows_; ++r) {
        for (int c = 0; c < kConsoleCols; ++c) {
            uint8_t a = cells_[(r * kConsoleCols + c) * 2 + 1];
            s += kHex[a >> 4];
            s += kHex[a & 15];
        }
        s += '\n';
    }
    return s;
}

}  // namespace orv::platform
