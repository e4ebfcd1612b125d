#include "terminal/codes.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <optional>

#include "core/emulator.h"
#include "core/screen.h"
#include "core/language.h"
#include "core/syslog.h"
#include "terminal/output.h"
#include "terminal/outputstate.h"

namespace orv {

namespace {

constexpr char kCtrlK = 11, kCtrlF = 6, kCtrlX = 24, kBackquote = '`';
constexpr std::size_t kCodeLimit = 19;      // longer buffers return to normal
constexpr std::size_t kMacroLimit = 20;     // a longer ^K buffer is abandoned
constexpr std::size_t kNameLimit = 200;     // ^X texts and ^K! / ^K@ names
constexpr int32_t kMaxNesting = 10;
constexpr int kBackquoteEnd = 16;           // the 16th character ends a code
constexpr int32_t kMaxRepeat = 4000;        // `D repeats: a full 80 x 50 screen

bool IsBackquoteLetter(char ch) {
    switch (ch) {
    case 'A': case 'B': case 'C': case 'D': case 'E': case 'F': case 'G': case 'H':
    case 'L': case 'S': case 'U': case 'X': case 'Y':
        return true;
    default:
        return false;
    }
}

bool IsDigit(char ch) { return ch >= '0' && ch <= '9'; }

bool IsAlign(char ch) { return ch == '.' || ch == ',' || ch == '?' || ch == kBackquote; }

// Plain characters of one OutputChar call, sent in runs. The run lives on
// the stack: a full one is shown and sent and the next starts (the local
// emulator and the buffer keep their state across pieces).
class Writer {
public:
    ~Writer() { Flush(); }
    void Put(char ch) {
        if (len_ == sizeof run_) Flush();
        run_[len_++] = ch;
    }
    void Put(std::string_view text) {
        while (!text.empty()) {
            if (len_ == sizeof run_) Flush();
            std::size_t n = std::min(text.size(), sizeof run_ - len_);
            std::memcpy(run_ + len_, text.data(), n);
            len_ += n;
            text.remove_prefix(n);
        }
    }
    // A colour code (ColourCode of attr): the local emulator takes the
    // attribute without reading the sequence.
    void PutColour(std::string_view code, uint8_t attr) {
        if (code.empty()) return;
        if (len_ + code.size() > sizeof run_ || marks_ == kMaxMarks) Flush();
        mark_[marks_++] = EmuColourMark{len_, code.size(), attr};
        Put(code);
    }
    void Flush() {
        if (len_ == 0) return;
        std::string_view run(run_, len_);
        std::size_t marks = marks_;
        len_ = 0;
        marks_ = 0;
        if (marks == 0) {
            AddOutBuffer(run);
        } else {
            EmulateRun(run, mark_, marks);
            AddOutBufferShown(run);
        }
    }
    // Set when a ^K or ^F code starts in this call: the local emulator then
    // stands outside any sequence once the run is shown (the code's first
    // character was looked at in the normal state).
    bool macroStartedHere = false;

private:
    static constexpr std::size_t kMaxMarks = 64;
    char run_[1024];
    std::size_t len_ = 0;
    EmuColourMark mark_[kMaxMarks];
    std::size_t marks_ = 0;
};

uint8_t ClampByte(int32_t n) { return uint8_t(n < 0 ? 0 : n > 255 ? 255 : n); }

// Carries out the collected backquote code (buffer: backquote, letter,
// arguments).
void RunBackquote(std::string_view buf, Writer* w) {
    OutputState& o = Out();
    // Every code joins the run of plain text. Moves and clearing depend on
    // the tracked cursor, so what waits in the run is shown first; the code
    // then follows it in the run (nothing reads the cursor before the run is
    // shown again).
    auto put = [w](const std::string& code) {
        if (w != nullptr) w->Put(code);
        else AddOutBuffer(code);
    };
    auto flush = [w] {
        if (w != nullptr) w->Flush();
    };
    auto colour = [w](uint8_t attr) {
        std::string_view code = ColourCodeView(attr, true);
        if (w != nullptr) w->PutColour(code, attr);
        else AddOutBuffer(code);
    };
    char letter = buf.size() > 1 ? buf[1] : 0;
    std::string_view args = buf.size() > 2 ? buf.substr(2) : std::string_view();
    auto num = [](std::string_view s) { return StrToNum(s); };  // blanks around are ignored
    switch (letter) {
    case 'A': colour(ClampByte(num(args))); break;
    case 'B': colour(uint8_t(((num(args) & 15) << 4) | (o.CurrentAttr & 15))); break;
    case 'C': colour(uint8_t(o.CurrentAttr | 0x80)); break;
    case 'D': {
        std::size_t comma = args.find(',');
        int32_t c = num(args.substr(0, comma));
        int32_t n = comma == std::string::npos ? 0 : num(args.substr(comma + 1));
        if (n > kMaxRepeat) n = kMaxRepeat;  // a typo must not ask for megabytes
        put(RepeatCharCode(std::string(1, char(ClampByte(c))), n));
        break;
    }
    case 'E': flush(); put(ClearEolCode()); break;
    case 'F': colour(uint8_t((o.CurrentAttr & 0xF0) | (num(args) & 15))); break;
    case 'G': {
        flush();
        std::size_t comma = args.find(',');
        int32_t x = num(args.substr(0, comma));
        int32_t y = comma == std::string::npos ? OutWhereY() : num(args.substr(comma + 1));
        // The row move keeps the column, so the column move can be worked
        // out before the row move is shown.
        put(GotoRowCode(y < 1 ? 1 : y > 25 ? 25 : y));
        put(GotoColumnCode(x < 1 ? 1 : x > 80 ? 80 : x));
        break;
    }
    case 'S': flush(); AddOutBuffer(ClearScreenCode()); break;
    case 'U': put(CursorUpCode()); break;
    case 'X':
    case 'Y': {
        flush();
        std::string a = TrimStr(args);
        int32_t cur = letter == 'X' ? OutWhereX() : OutWhereY();
        int32_t limit = letter == 'X' ? 80 : 25;
        int32_t target;
        if (!a.empty() && a[0] == '+') target = cur + num(a.substr(1));
        else if (!a.empty() && a[0] == '-') target = cur - num(a.substr(1));
        else target = num(a);
        if (target < 1) target = 1;
        if (target > limit) target = limit;
        put(letter == 'X' ? GotoColumnCode(target) : GotoRowCode(target));
        break;
    }
    default: break;  // H and L are accepted and ignored
    }
}

// The switches and the interpreter state that a nested display file or
// script may change; saved and restored around it.
struct SavedOutput {
    bool control, backquote, xcodes, pausing, outside;
    CharSet stopKeys;
    CodeState code;
    SavedOutput() {
        const OutputState& o = Out();
        control = o.ControlCodes;
        backquote = o.BackquoteCodes;
        xcodes = o.XCodes;
        pausing = o.PagePausing;
        outside = o.OutsideText;
        stopKeys = o.StopKeys;
        code = o.Code;
    }
    ~SavedOutput() {
        OutputState& o = Out();
        o.ControlCodes = control;
        o.BackquoteCodes = backquote;
        o.XCodes = xcodes;
        o.PagePausing = pausing;
        o.OutsideText = outside;
        o.StopKeys = stopKeys;
        int32_t depth = o.Code.NestDepth;
        o.Code = code;
        o.Code.NestDepth = depth;
    }
};

void RunNamed(uint8_t state, const std::string& name) {
    OutputState& o = Out();
    if (state == CodeState::KShowName) {
        ++o.Code.NestDepth;
        if (o.Code.NestDepth > kMaxNesting) {
            LogMsg('!', "Maximum of nested textfiles exceeded, please fix this error in your "
                        "textfiles!");
        } else if (o.Hooks.DisplayFile) {
            auto hook = o.Hooks.DisplayFile;
            SavedOutput saved;
            o.Code = CodeState{};
            o.Code.NestDepth = saved.code.NestDepth;
            hook(name);
        }
        if (o.Code.NestDepth <= kMaxNesting) o.LineCounter = 1;
        --o.Code.NestDepth;
        return;
    }
    if (o.Hooks.RunScript) {
        auto hook = o.Hooks.RunScript;
        SavedOutput saved;
        o.Code = CodeState{};
        o.Code.NestDepth = saved.code.NestDepth;
        std::string result;
        hook(name + " /O", result);
    }
}

void RunXCode(const std::string& text) {
    OutputState& o = Out();
    if (text.size() < 2 || !IsDigit(text[0]) || !IsDigit(text[1])) return;
    int number = (text[0] - '0') * 10 + (text[1] - '0');
    if (o.Hooks.MenuFunction) {
        auto hook = o.Hooks.MenuFunction;
        hook(number, text.substr(2));
    }
}

// Whether writing a macro value through the interpreter would only append
// its characters: no byte starts a code, counts a line or (for callers'
// text) is made harmless.
bool WrittenAsIs(std::string_view text, bool callerText);

// Writes one macro value: board values keep their codes, values from
// callers' fields are plain text.
void WriteMacroText(std::string text, bool callerText) {
    OutputState& o = Out();
    if (o.MacroHook) o.MacroHook(text);
    if (text.empty()) return;
    if (callerText) {
        OutsideTextScope scope;
        OutputChar(text);
    } else {
        OutputChar(text);
    }
}

// The code letter of a ^K or ^F macro has arrived (or the last character
// of ^K[ / ^K]): computes, aligns and writes the value.
void FinishMacro(Writer& w) {
    OutputState& o = Out();
    CodeState& c = o.Code;
    bool numeric = false, callerText = false;
    std::string text;
    char opener = c.Buffer.empty() ? 0 : c.Buffer[0];
    // The code letter follows the alignment characters.
    std::size_t lp = 1;
    while (lp < c.Buffer.size() && IsAlign(c.Buffer[lp])) ++lp;
    char letter = lp < c.Buffer.size() ? UpCaseChar(c.Buffer[lp]) : 0;
    std::string tail = lp + 1 < c.Buffer.size() ? c.Buffer.substr(lp + 1) : std::string();
    int32_t width = c.MacroWidth;
    char align = c.LastAlign;
    ResetCodeState();
    if (opener == kCtrlK) {
        if (letter == '[') text = KColourText(tail);
        else if (letter == ']') text = KLanguageText(tail);
        else text = ProcessKCode(letter, numeric, &callerText);
    } else {
        text = ProcessFCode(letter, numeric, &callerText);
    }
    if (width > 0) {
        text = AlignField(text, width, numeric, align);
        if (int32_t(text.size()) > width) text.resize(std::size_t(width));
    }
    // Most values (names, numbers, times) are plain characters: they join
    // the run, as the interpreter would write them. So does a ^K[ colour:
    // one whole emulation sequence, which the interpreter would pass on
    // byte for byte.
    const bool colour = opener == kCtrlK && letter == '[';
    if (w.macroStartedHere && !o.MacroHook && !o.OutputHook && (colour || WrittenAsIs(text, callerText))) {
        if (colour && width == 0) w.PutColour(text, o.CurrentAttr);  // ^K[ remembered it
        else w.Put(text);
        return;
    }
    w.Flush();
    WriteMacroText(std::move(text), callerText);
}

void MacroStep(char ch, Writer& w) {
    CodeState& c = Out().Code;
    if (c.PendingArgs > 0) {
        c.Buffer += ch;
        if (--c.PendingArgs == 0) FinishMacro(w);
        return;
    }
    if (IsAlign(ch)) {
        ++c.MacroWidth;
        c.LastAlign = ch;
        c.Buffer += ch;
        if (c.Buffer.size() > kMacroLimit) ResetCodeState();
        return;
    }
    c.Buffer += ch;
    char letter = UpCaseChar(ch);
    if (c.State == CodeState::KMacro) {
        if (letter == '!' || letter == '@') {
            EnterCodeState(letter, letter == '!' ? CodeState::KShowName : CodeState::KScriptName);
            return;
        }
        if (letter == '[' || letter == ']') {
            c.PendingArgs = letter == '[' ? 2 : 3;
            return;
        }
    }
    FinishMacro(w);
}

void NameStep(char ch, Writer& w) {
    CodeState& c = Out().Code;
    bool end = ch == '|' || ch == '\r';
    if (!end) c.Buffer += ch;
    if (!end && c.Buffer.size() - 1 < kNameLimit) return;
    uint8_t state = c.State;
    std::string name = c.Buffer.substr(1);
    ResetCodeState();
    w.Flush();
    RunNamed(state, name);
}

void XStep(char ch, Writer& w) {
    CodeState& c = Out().Code;
    bool end = ch == '|' || ch == '\r';
    if (!end) c.Buffer += ch;
    if (!end && c.Buffer.size() - 1 < kNameLimit) return;
    std::string text = c.Buffer.substr(1);
    ResetCodeState();
    w.Flush();
    RunXCode(text);
}

// Whether a byte may leave the local emulator inside a sequence.
bool StartsSequence(char ch) { return ch == 27 || ch == 0x16 || ch == 0x19; }

}  // namespace

// ---- Outside text --------------------------------------------------------

std::string HarmlessText(std::string_view s) {
    std::string r(s);
    for (char& ch : r) {
        auto u = uint8_t(ch);
        if (ch == '\t') ch = ' ';
        else if ((u < 32 && ch != '\r' && ch != '\n') || u == 127) ch = '.';
    }
    return r;
}

OutsideTextScope::OutsideTextScope() : saved_(Out().OutsideText) { Out().OutsideText = true; }
OutsideTextScope::~OutsideTextScope() { Out().OutsideText = saved_; }

void WriteOutsideText(std::string_view s, bool checkKeys, const CharSet& keySet) {
    OutsideTextScope scope;
    WriteOutput(s, checkKeys, keySet);
}

void WriteOutsideText(std::string_view s) { WriteOutsideText(s, Out().KeyCheckDefault); }

void WriteOutsideTextLn(std::string_view s, const CharSet& keySet) {
    OutsideTextScope scope;
    WriteOutputLn(s, keySet);
}

// ---- The interpreter -------------------------------------------------------

void EnterCodeState(char ch, uint8_t state) {
    CodeState& c = Out().Code;
    c.State = state;
    c.Buffer.assign(1, ch);
    c.MacroWidth = 0;
    c.LastAlign = 0;
    c.PendingArgs = 0;
}

void ResetCodeState() {
    CodeState& c = Out().Code;
    c.State = CodeState::Normal;
    c.Buffer.clear();
    c.MacroWidth = 0;
    c.LastAlign = 0;
    c.PendingArgs = 0;
}

namespace {

// One character of a backquote code; plain output goes to `w` (or straight
// to the buffer without one).
bool BackquoteStep(char ch, Writer* w) {
    CodeState& c = Out().Code;
    auto literal = [w] {
        if (w != nullptr) w->Put('`');
        else AddOutBuffer("`");
    };
    if (ch == '\b') {  // restarts the code: the next character is its letter
        c.Buffer.assign(1, kBackquote);
        return true;
    }
    if (c.Buffer.size() <= 1) {
        if (ch == kBackquote) {
            ResetCodeState();
            literal();
            return true;
        }
        if (IsBackquoteLetter(ch)) {
            c.Buffer += ch;
            return true;
        }
        ResetCodeState();
        literal();
        return false;
    }
    if (ch == ':' || ch == kBackquote || int(c.Buffer.size()) >= kBackquoteEnd) {
        std::string buf = c.Buffer;
        ResetCodeState();
        RunBackquote(buf, w);
        return true;
    }
    c.Buffer += ch;
    return true;
}

// Bytes that the normal state must look at one by one (the rest of the
// characters are written as they are).
struct SpecialBytes {
    bool table[256] = {};
    constexpr SpecialBytes() {
        for (int c : {1, 2, 3, 4, 5, 6, 10, 11, 23, 24, 26, 96, 27, 0x16, 0x19}) table[c] = true;
    }
};
constexpr SpecialBytes kSpecial;

// Where the run of bytes that are not special, from `from` on, ends. Eight
// bytes at a time while none of them is a control character or a
// backquote (every special byte is one of those).
std::size_t PlainRunEnd(std::string_view s, std::size_t from) {
    constexpr uint64_t kOnes = 0x0101010101010101ull, kHighs = 0x8080808080808080ull;
    std::size_t j = from;
    while (j + 8 <= s.size()) {
        uint64_t x;
        std::memcpy(&x, s.data() + j, 8);
        const uint64_t below32 = (x - kOnes * 32) & ~x & kHighs;
        const uint64_t y = x ^ (kOnes * uint8_t('`'));
        const uint64_t backquote = (y - kOnes) & ~y & kHighs;
        if ((below32 | backquote) != 0) break;
        j += 8;
    }
    while (j < s.size() && !kSpecial.table[uint8_t(s[j])]) ++j;
    return j;
}

bool WrittenAsIs(std::string_view text, bool callerText) {
    for (char ch : text) {
        auto u = uint8_t(ch);
        if (callerText ? ((u < 32 && ch != '\r') || u == 127) : kSpecial.table[u]) return false;
    }
    return true;
}

}  // namespace

bool BackquoteCode(char ch) { return BackquoteStep(ch, nullptr); }

namespace {

// When the backquote at s[i] starts a code that ends within s (a letter,
// then up to the character that ends it, no backspace restart): the
// position of that ending character, which the code consumes; else 0 (the
// state machine takes the code character by character).
std::size_t WholeBackquoteCode(std::string_view s, std::size_t i) {
    if (i + 1 >= s.size() || !IsBackquoteLetter(s[i + 1])) return 0;
    for (std::size_t k = i + 2; k < s.size(); ++k) {
        const char ch = s[k];
        if (ch == '\b') return 0;
        // k - i characters are collected when s[k] comes.
        if (ch == ':' || ch == kBackquote || k - i >= std::size_t(kBackquoteEnd)) return k;
    }
    return 0;
}

}  // namespace

void OutputChar(std::string_view s) {
    OutputState& o = Out();
    // The local screen shows once per stretch of text. The batch holds the
    // screen lock, so it ends before anything that may wait (keys, hooks,
    // the page prompt) and starts again after it.
    std::optional<ScreenBatch> batch;
    batch.emplace();
    auto unbatch = [&batch] { batch.reset(); };
    auto rebatch = [&batch] {
        if (!batch) batch.emplace();
    };
    Writer w;
    bool maybeInSequence = true;
    for (std::size_t i = 0; i < s.size(); ++i) {
        char ch = s[i];
        rebatch();
        CodeState& c = o.Code;
        if (c.State != CodeState::Normal && c.Buffer.size() > kCodeLimit &&
            c.State != CodeState::XCode && c.State != CodeState::KShowName &&
            c.State != CodeState::KScriptName)
            ResetCodeState();
        if (c.State == CodeState::Normal && o.OutputHook) {
            std::string repl;
            if (o.OutputHook(ch, repl)) {
                w.Flush();
                unbatch();
                AddOutBuffer(repl);
                FlushOutBuffer();
                continue;
            }
        }
        switch (c.State) {
        case CodeState::XCode:
            w.Flush();
            unbatch();
            FlushOutBuffer();
            XStep(ch, w);
            continue;
        case CodeState::KShowName:
        case CodeState::KScriptName:
            w.Flush();
            unbatch();
            FlushOutBuffer();
            NameStep(ch, w);
            continue;
        case CodeState::KMacro:
        case CodeState::FMacro:
            MacroStep(ch, w);
            continue;
        case CodeState::Backquote:
            if (BackquoteStep(ch, &w)) continue;
            break;
        default:
            break;
        }

        // The normal state. Inside an emulation sequence (board text only)
        // every byte is an argument of the sequence and is written as it is.
        if (maybeInSequence && !o.OutsideText) {
            w.Flush();
            if (!o.OutputHook) {
                // The rest of the sequence goes to the local screen and the
                // caller at once.
                if (std::size_t n = EmulateSequence(s.substr(i)); n > 0) {
                    AddOutBufferShown(s.substr(i, n));
                    i += n - 1;
                    maybeInSequence = false;
                    continue;
                }
            } else if (EmulatorInSequence()) {
                w.Put(ch);
                w.Flush();
                continue;
            }
            maybeInSequence = false;
        }
        if (!o.OutsideText && !o.OutputHook && !kSpecial.table[uint8_t(ch)]) {
            std::size_t j = PlainRunEnd(s, i + 1);
            w.Put(s.substr(i, j - i));
            i = j - 1;
            continue;
        }
        if (ch == '\n') {
            w.Put(ch);
            // Only the page prompt needs the line shown and the screen free.
            if (CountLineWouldPause()) {
                w.Flush();
                unbatch();
                CountLine();
                rebatch();
            } else {
                CountLine();
            }
            if (OutputStopped()) return;
            o.LineFeedSeen = true;
            continue;
        }
        if (o.OutsideText) {
            auto u = uint8_t(ch);
            if (ch == '\t') ch = ' ';
            else if ((u < 32 && ch != '\r') || u == 127) ch = '.';
            w.Put(ch);
            continue;
        }
        switch (ch) {
        case 1: case 2: case 3: case 4: case 5: case kCtrlF: case kCtrlK: case 23: case kCtrlX:
        case kBackquote:
            if (!o.ControlCodes) continue;
            break;
        case 26:
            continue;
        default:
            w.Put(ch);
            if (StartsSequence(ch)) maybeInSequence = true;
            continue;
        }
        switch (ch) {
        case 1:
            w.Flush();
            unbatch();
            FlushOutBuffer();
            if (o.Input != nullptr) o.Input->WaitEnter();
            break;
        case 2: o.StopKeys = CharSet(); break;
        case 3: o.StopKeys = CharSet(std::string_view("Ss")); break;
        case 4: o.PagePausing = true; break;
        case 5: o.PagePausing = false; break;
        case kCtrlF:
        case kCtrlK:
            EnterCodeState(ch, ch == kCtrlF ? CodeState::FMacro : CodeState::KMacro);
            w.macroStartedHere = true;
            break;
        case 23:
            w.Flush();
            unbatch();
            FlushOutBuffer();
            SessionSleep(1000);
            break;
        case kCtrlX:
            if (o.XCodes) {
                w.Flush();
                FlushOutBuffer();
                EnterCodeState(ch, CodeState::XCode);
            }
            break;
        case kBackquote:
            if (o.BackquoteCodes) {
                if (std::size_t end = WholeBackquoteCode(s, i); end > 0) {
                    RunBackquote(s.substr(i, end - i), &w);
                    i = end;
                    continue;
                }
                EnterCodeState(ch, CodeState::Backquote);
            } else {
                w.Put(ch);
            }
            break;
        default: break;
        }
    }
}

}  // namespace orv
