/*
 * Text written here runs through the code interpreter, is mirrored by the local emulator, gathers
 * in RemoteBuffer and leaves through FlushOutBuffer. CountLine counts finished lines and calls
 * PagePrompt at the end of a page; the prompt writes through the same WriteOutput, so it switches
 * key checks off for its own text and resets the counter. The sequence builders return text for
 * the current terminal kind instead of sending it. They take the cursor position from the local
 * emulator, so a relative move fits only if earlier output has passed through it. Everything
 * shares the single state object from Out().
 */
#include "terminal/output.h"

#include <array>

#include "boarddata/config.h"
#include "boarddata/exitinfo.h"
#include "core/emulator.h"
#include "core/language.h"
#include "core/timer.h"
#include "terminal/codes.h"
#include "terminal/sessionio.h"

namespace orv {

namespace {

constexpr std::size_t kFlushAbove = 1024;
constexpr int32_t kCheckEvery = 100;

const CharSet kPauseKeys{std::string_view("Pp")};

enum class Kind { Plain, Ansi, Avatar };

// An AVATAR caller gets AVATAR sequences, an ANSI caller ANSI ones.
Kind TermKind() {
    // Avatar is tested first, so a session with both flags set counts as AVATAR.
    const OutputState& o = Out();
    if (o.Avatar) return Kind::Avatar;
    if (o.Ansi) return Kind::Ansi;
    return Kind::Plain;
}

}  // namespace

void WriteOutput(std::string_view s, bool checkKeys, const CharSet& keySet) {
    OutputState& o = Out();
    // The raw length counts, codes included. At 60, a 30-byte text gives 90 and returns early; 15
    // more give 105, run the check and restart the count at 0. A single 500-byte text still gets
    // just one check.
    o.CharCounter += int32_t(s.size());
    o.LineFeedSeen = false;
    OutputChar(s);
    if (o.CharCounter < kCheckEvery && !o.LineFeedSeen) return;
    o.LineFeedSeen = false;
    // EndCall sets OffLine, so the test two lines down then leaves before the input object is
    // asked for a key.
    if (!RunPeriodicCheck()) EndCall();
    o.CharCounter = 0;
    if (!checkKeys || o.Input == nullptr || o.OffLine) return;
    char key;
    if (keySet == CharSet() && o.Input->KeyInSetWaiting(kPauseKeys, key)) {
        // Waiting input is flushed before the blocking read, so that keys typed earlier do not end
        // the pause at once.
        FlushInput();
        o.Input->ReadKey(key);
        return;
    }
    if (o.Input->KeyInSetWaiting(o.StopKeys | keySet, key)) {
        FlushInput();
        // Only a flag is set: WriteOutput itself goes on writing, and loops that produce output
        // have to ask OutputStopped.
        o.Stopped = true;
        o.LastStopKey = key;
    }
}

void WriteOutput(std::string_view s) { WriteOutput(s, Out().KeyCheckDefault); }

void WriteOutputLn(std::string_view s, const CharSet& keySet) {
    std::string t(s);
    t += "\r\n";
    WriteOutput(t, Out().KeyCheckDefault, keySet);
}

void OutputNewLine(const CharSet& keySet) { WriteOutput("\r\n", Out().KeyCheckDefault, keySet); }

void SetColour(uint8_t attr) { WriteOutput(ColourCode(attr, false)); }

void ClearScreen() {
    Out().LineCounter = 1;
    WriteOutput(ClearScreenCode());
    // Set after the write, so the tracked position is the top left corner on a plain terminal too.
    SetEmuCursor(1, 1);
}

void SendRemoteStr(std::string_view s) {
    if (!RemoteConnected()) return;
    // Buffered text goes first to keep the order in which the caller sees things.
    FlushOutBuffer();
    OutputLine* line = Out().Line;
    while (!s.empty() && line->Carrier()) {
        std::size_t n = line->SendBlock(s);
        // A full line takes 0 bytes; the loop then waits and offers the same bytes again. Loss of
        // carrier ends it and drops the rest.
        if (n == 0) line->WaitOutput(55);
        s.remove_prefix(n);
    }
}

void RedrawPage() {
    OutputState& o = Out();
    ClearScreen();
    bool saved = o.PagePausing;
    // Pausing is off during the redraw, since PagePrompt calls this function from inside its own
    // key loop and a nested prompt must not start.
    o.PagePausing = false;
    // A copy, so the loop stays valid if the writes change PageLines.
    std::deque<std::string> lines = o.PageLines;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (OutputStopped()) break;
        WriteOutput(lines[i]);
        // No line break after the last line, so the cursor stays on it.
        if (i + 1 < lines.size()) WriteOutput("\r\n");
    }
    o.PagePausing = saved;
}

namespace {

// The caller's screen length (user record offset 482), read in place: every
// line comes here.
int32_t ScreenLength() {
    constexpr std::size_t kScreenLength = ExitinfoRecord::kUserOffset + 482;
    return GlobalExitinfoRecord().GetU16(kScreenLength);
}

}  // namespace

bool CountLineWouldPause() {
    const OutputState& o = Out();
    const int32_t len = ScreenLength();
    // Must match CountLine, which adds first and compares afterwards: with length 24, a counter of
    // 23 gives true and 22 gives false. A length of 0 means no paging.
    return o.PagePausing && len != 0 && o.LineCounter + 1 >= len;
}

void CountLine() {
    OutputState& o = Out();
    // With pausing off the counter stands still, and one already at the screen length goes back to
    // 1 below.
    if (o.PagePausing) ++o.LineCounter;
    int32_t len = ScreenLength();
    if (len != 0 && o.LineCounter >= len) {
        if (o.PagePausing) PagePrompt();
        else o.LineCounter = 1;
    }
}

void SetLineCount(int32_t n) { Out().LineCounter = n; }
void SetOutputStopped(bool stopped) { Out().Stopped = stopped; }
bool OutputStopped() { return Out().Stopped || Out().OffLine; }

namespace {

// The place of a key in keys decides its meaning: the first character is answer 1, the second
// answer 2, and so on, as PagePrompt numbers them.
struct PromptText {
    std::string text;
    std::string keys;
};

PromptText PagePromptText() {
    const OutputState& o = Out();
    uint16_t n = 68;
    if (o.ListingOnScreen) n = o.ListingSecondMode ? 683 : 603;
    PromptText p;
    if (const LanguageObj* lang = CurrentLanguage()) {
        p.text = lang->GetKeyText(n);
        p.keys = UpperStr(lang->GetKeys(n));
    }
    // A loaded language without keys for this prompt also ends up here, and its text is replaced
    // along with the keys so that the two agree.
    if (p.keys.empty()) {
        // Built-in English prompts (no language loaded).
        if (n == 68) {
            p.text = "More (Y)es, (N)o, (=)Non-stop? ";
            p.keys = "YN=";
        } else {
            p.text = "More (Y)es, (N)o, (=)Non-stop, (T)ag, (V)iew, (E)dit tagged? ";
            // The extra S is the seventh key and so gives answer 7. In the other key sets S is
            // absent, and PagePrompt takes it as answer 2.
            p.keys = n == 683 ? "YN=TVES" : "YN=TVE";
        }
    }
    return p;
}

void ShowPrompt(const PromptText& p) {
    const ConfigRecord& cfg = GlobalConfigRecord();
    std::string s = "`F" + std::to_string(cfg.MorePromptFore()) + ":`B" +
                    std::to_string(cfg.MorePromptBack()) + ":";
    // The carriage return lets a repeated prompt overwrite the previous one on the same row.
    s += GotoColumnCode(1);
    s += p.text;
    WriteOutput(s, false);
    FlushOutBuffer();
}

}  // namespace

void PagePrompt() {
    OutputState& o = Out();
    if (!RunPeriodicCheck()) {
        EndCall();
        return;
    }
    if (o.Hooks.ResetIdle) o.Hooks.ResetIdle();
    // Leaves before the counter is reset, so the next CountLine tries the prompt again once the
    // sequence is complete.
    if (EmulatorInSequence()) return;
    if (RemoteConnected()) {
        TimerRecord t;
        // Evaluated left to right, 8375 / 92 gives 91; dividing first would give 90. The wait ends
        // sooner when at most 25 bytes remain or the carrier drops.
        StartTimer(t, 5 * 1675 / 92);
        while (o.Line->OutBytesWaiting() > 25 && !TimerExpired(t) && o.Line->Carrier())
            o.Line->WaitOutput(55);
    }
    o.LineCounter = 1;
    if (!o.PagePausing || !GlobalExitinfoRecord().User().PagePausing()) return;

    bool savedControl = o.ControlCodes, savedBackquote = o.BackquoteCodes;
    bool savedOutside = o.OutsideText;
    // The prompt is built from backquote codes, so they must act here even if the text being shown
    // had them switched off. The old values return only after the erase string, which needs them
    // as well.
    o.ControlCodes = true;
    o.BackquoteCodes = true;
    o.OutsideText = false;
    uint8_t savedAttr = o.CurrentAttr;
    PromptText p = PagePromptText();
    ShowPrompt(p);
    char key;
    while (o.Input != nullptr && !o.OffLine && o.Input->ReadKey(key)) {
        key = UpCaseChar(key);
        std::size_t pos = 0;
        if (key == '\r') pos = 1;
        else if (std::size_t f = p.keys.find(key); f != std::string::npos) pos = f + 1;
        else if (key == 'S') pos = 2;
        if (pos == 0) continue;
        bool done = false;
        switch (pos) {
        case 1: done = true; break;
        case 2: o.Stopped = true; done = true; break;
        // Stays off after the prompt returns, so later calls of CountLine no longer stop.
        case 3: o.PagePausing = false; done = true; break;
        case 4:
            if (o.ListingOnScreen && o.Hooks.TagFromListing) o.Hooks.TagFromListing();
            break;
        case 5:
            if (o.ListingOnScreen && o.Hooks.ViewFile) o.Hooks.ViewFile();
            break;
        case 6:
            if (o.ListingOnScreen) {
                if (o.Hooks.EditTagged) o.Hooks.EditTagged();
                RedrawPage();
            }
            break;
        case 7:
            if (o.ListingOnScreen && o.ListingSearchMode) {
                o.SkipRestOfArea = true;
                done = true;
            }
            break;
        default: break;
        }
        if (done) break;
        ShowPrompt(p);
    }
    int32_t vis = VisibleLength(p.text);
    // Back over the prompt, blank it, and back again. The built-in short prompt has 31 visible
    // characters, giving 31 backspaces, 31 blanks and 31 backspaces.
    std::string erase(std::size_t(vis), '\b');
    erase.append(std::size_t(vis), ' ');
    erase.append(std::size_t(vis), '\b');
    erase += "`A" + std::to_string(savedAttr) + ":";
    WriteOutput(erase, false);
    o.ControlCodes = savedControl;
    o.BackquoteCodes = savedBackquote;
    o.OutsideText = savedOutside;
    o.LineCounter = 1;
    FlushInput();
}

void AddOutBuffer(std::string_view s) {
    EmulateString(s);
    AddOutBufferShown(s);
}

void AddOutBufferShown(std::string_view s) {
    OutputState& o = Out();
    if (o.LocalOnly) return;
    if (o.Line == nullptr) {
        o.RemoteBuffer.clear();
        return;
    }
    // Nobody is left to send to: keep what waits, add nothing.
    if (o.OffLine || !o.Line->Carrier()) return;
    o.RemoteBuffer.append(s);
    // Exactly 1024 bytes may stay waiting. With 3000 bytes and a line that takes 1500 at a time,
    // two passes empty the buffer. A pass without progress checks the caller before it waits, so a
    // dead line cannot hold the loop; the unsent text then stays in the buffer.
    while (o.RemoteBuffer.size() > kFlushAbove) {
        std::size_t before = o.RemoteBuffer.size();
        FlushOutBuffer();
        if (o.RemoteBuffer.size() == before) {
            if (!o.Line->Carrier() || !RunPeriodicCheck()) break;
            o.Line->WaitOutput(55);
        }
    }
}

void FlushOutBuffer() {
    OutputState& o = Out();
    if (o.RemoteBuffer.empty()) return;
    if (o.Line == nullptr) {
        o.RemoteBuffer.clear();
        return;
    }
    // One attempt without waiting; the untaken tail moves to the front, so later text still
    // follows it.
    std::size_t sent = o.Line->SendBlock(o.RemoteBuffer);
    if (sent >= o.RemoteBuffer.size()) o.RemoteBuffer.clear();
    else o.RemoteBuffer.erase(0, sent);
}

void ClearOutBuffer() { Out().RemoteBuffer.clear(); }

void DelayFlushed(int32_t ms) {
    FlushOutBuffer();
    while (ms > 0) {
        int32_t step = ms > 100 ? 100 : ms;
        SessionSleep(step);
        ms -= step;
    }
}

int OutWhereX() {
    int x = EmuCursorCol();
    return x > 80 ? 80 : x;
}

int OutWhereY() {
    int y = EmuCursorRow();
    return y > 25 ? 25 : y;
}

// ---- Sequences -------------------------------------------------------------

std::string_view ColourCodeView(uint8_t attr, bool remember) {
    OutputState& o = Out();
    if (remember) o.CurrentAttr = attr;
    // Display files change colours all the time: the 256 sequences of each
    // kind are built once.
    struct Tables {
        std::array<std::string, 256> ansi, avatar;
        Tables() {
            for (int a = 0; a < 256; ++a) {
                // The low four bits go first, the high four second: 0x1E passes 14 and 1.
                ansi[std::size_t(a)] = BuildAnsiColour(uint8_t(a & 15), uint8_t(a >> 4));
                // The brace list keeps all three bytes even for attribute 0, where a C string
                // would end early.
                avatar[std::size_t(a)] = std::string{'\x16', '\x01', char(a)};
            }
        }
    };
    static const Tables t;
    switch (TermKind()) {
    case Kind::Ansi: return t.ansi[attr];
    case Kind::Avatar: return t.avatar[attr];
    case Kind::Plain: break;
    }
    return {};
}

std::string ColourCode(uint8_t attr, bool remember) { return std::string(ColourCodeView(attr, remember)); }

std::string ClearEolCode() {
    if (TermKind() == Kind::Ansi) return "\x1b[K";
    if (TermKind() == Kind::Avatar) return "\x16\x07";
    // Blanks up to column 79 and back: the cursor never reaches the last
    // column, where terminals differ in how they wrap.
    int n = 80 - OutWhereX();
    if (n <= 0) return {};
    return std::string(std::size_t(n), ' ') + std::string(std::size_t(n), '\b');
}

std::string ClearScreenCode() {
    OutputState& o = Out();
    // The purge happens while the string is being built, so call this only when the result is
    // written right away. RemoteBuffer is not touched.
    if (o.Line != nullptr) o.Line->PurgeOutput();
    if (TermKind() == Kind::Ansi) return ColourCode(3, false) + "\x1b[40m\x1b[1H\x1b[2J";
    if (TermKind() == Kind::Avatar) return ColourCode(3, false) + "\x0c";
    return "\x0c";
}

std::string GotoColumnCode(int col) {
    if (col <= 1) return "\r";
    int x = OutWhereX();
    if (col == x) return {};
    if (TermKind() == Kind::Ansi) {
        if (col < x) return "\x1b[" + std::to_string(x - col) + "D";
        return "\x1b[" + std::to_string(col - x) + "C";
    }
    // AVATAR and plain terminals both move this way. Going right prints blanks, which overwrite
    // what stands there.
    if (col < x) return std::string(std::size_t(x - col), '\b');
    return std::string(std::size_t(col - x), ' ');
}

std::string GotoRowCode(int row) {
    if (TermKind() == Kind::Ansi) return "\x1b[" + std::to_string(row) + ";" + std::to_string(OutWhereX()) + "f";
    if (TermKind() == Kind::Avatar) return std::string{'\x16', '\x08', char(row), char(OutWhereX())};
    return {};
}

std::string CursorUpCode() {
    if (TermKind() == Kind::Ansi) return "\x1b[1A";
    if (TermKind() == Kind::Avatar) return "\x16\x03";
    return {};
}

std::string RepeatCharCode(std::string_view s, int32_t n) {
    std::string r;
    if (n <= 0 || s.empty()) return r;
    if (TermKind() == Kind::Avatar) {
        // The pattern length travels in one byte, hence the cut at 255. The count does too: n =
        // 600 becomes runs of 255, 255 and 90, each carrying the pattern again.
        std::string_view part = s.substr(0, 255);
        while (n > 0) {
            int32_t run = n > 255 ? 255 : n;
            r += '\x16';
            r += '\x19';
            r += char(part.size());
            r.append(part);
            r += char(run);
            n -= run;
        }
        return r;
    }
    r.reserve(s.size() * std::size_t(n));
    for (int32_t i = 0; i < n; ++i) r.append(s);
    return r;
}

}  // namespace orv
