// The variables of a session's output layer, its code interpreter and its
// type-ahead buffer.
//
// A node runs one session per process, so there is one set per program:
// Out(). It belongs to the session's main thread; nothing here is locked.
// Tests put it back to its start values with ResetOutputState().
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <string>

#include "core/strings.h"
#include "terminal/hooks.h"
#include "terminal/line.h"

namespace orv {

// The type-ahead buffer: 250 entries of a character and two flag bytes, at
// most 249 held, the newest first (index 0) and the oldest at the end.
struct TypeAheadEntry {
    char Ch = 0;
    uint8_t Flag1 = 0;
    uint8_t Flag2 = 0;
};
class TypeAheadBuffer {
public:
    static constexpr int kEntries = 250;
    static constexpr int kMaxHeld = 249;
    int Count() const { return count_; }
    // Entry i (0 = newest); a zero entry beyond the count.
    const TypeAheadEntry& At(int i) const { return entries_[std::size_t(i)]; }
    // Puts an entry in front; a full buffer loses its oldest entry.
    void PushFront(TypeAheadEntry e);
    // Takes the oldest entry (the end of the buffer): stuffed texts come out
    // in the order they were stuffed. False when empty.
    bool TakeOldest(TypeAheadEntry& e);
    bool PeekOldest(TypeAheadEntry& e) const;
    void Clear();

private:
    std::array<TypeAheadEntry, kEntries> entries_{};
    int count_ = 0;
};

// The code interpreter's state (kept across writes, so a code may span
// two of them).
struct CodeState {
    enum : uint8_t {
        Normal = 0, KMacro = 1, FMacro = 2, Backquote = 3, XCode = 5, KShowName = 6,
        HookChar = 7, KScriptName = 8
    };
    uint8_t State = Normal;
    std::string Buffer;        // [0] is the character that opened the code
    int32_t MacroWidth = 0;
    char LastAlign = 0;        // '.', ',', '?' or '`'
    int32_t NestDepth = 0;     // display files shown by ^K!, at most 10
    int32_t PendingArgs = 0;   // ^K[ and ^K]: characters still to come
};

struct OutputState {
    // Emulation: neither ANSI nor AVATAR is a plain terminal. Change through
    // SetEmulation so the local emulator follows.
    bool Ansi = false;
    bool Avatar = false;
    bool Rip = false;

    uint8_t CurrentAttr = 7;     // last remembered by ColourCode
    int32_t LineCounter = 1;     // lines since the last page pause
    bool Stopped = false;        // a stop key or the stop answer
    bool PagePausing = true;
    bool ControlCodes = true;    // control characters in text act
    bool BackquoteCodes = true;
    bool XCodes = true;          // menu function 66 switches it
    CharSet StopKeys{std::string_view("Ss")};
    bool KeyCheckDefault = false;
    int32_t CharCounter = 0;     // characters since the last periodic check
    std::string RemoteBuffer;    // text waiting to be sent to the caller
    bool LocalOnly = false;      // output to the local screen only
    bool OffLine = false;        // the caller has gone
    bool CallEnded = false;      // the end-of-call hook has run (it runs once)
    char LastStopKey = 0;

    // Text from outside the board is being written: no code of any kind
    // acts, control bytes are made harmless (see WriteOutsideText).
    bool OutsideText = false;

    // The lines of the current listing page (for RedrawPage): at most 50 of
    // 150 characters; the oldest is dropped when a 51st is stored.
    static constexpr std::size_t kPageLines = 50, kPageLineLen = 150;
    std::deque<std::string> PageLines;
    void AddPageLine(std::string_view line);

    // Set by the file listing while its page is on the screen: the page
    // prompt then uses key prompt 603 (683 in the second mode) and offers
    // answers 4 to 7; answer 7 (search modes only) sets SkipRestOfArea.
    bool ListingOnScreen = false;
    bool ListingSecondMode = false;
    bool ListingSearchMode = false;
    bool SkipRestOfArea = false;

    // The caller's line and the input object (not owned; may be nullptr).
    OutputLine* Line = nullptr;
    InputObj* Input = nullptr;
    SessionHooks Hooks;

    // The output hook: offered every character in the normal state; when it
    // returns true the character is consumed and `replacement` written and
    // sent instead. The message reader installs one. Empty: claims nothing.
    std::function<bool(char ch, std::string& replacement)> OutputHook;
    // The macro hook: sees each aligned macro text before it is written and
    // may change it. Empty: passes it unchanged.
    std::function<void(std::string& text)> MacroHook;

    // How the layer sleeps (DelayFlushed, ^W, the press-Enter pause).
    // Empty: the calling thread sleeps. Tests move a fake clock instead.
    std::function<void(int32_t ms)> Sleep;

    CodeState Code;
    TypeAheadBuffer TypeAhead;
    bool LineFeedSeen = false;   // a line feed forces the check of WriteOutput
};

// The program's output state.
// Made once and never destroyed (threads and exit procedures may still
// write); inline, since nearly every output step asks for it.
inline OutputState& Out() {
    static OutputState* state = new OutputState();
    return *state;
}
// Back to the start values (lines, hooks and buffers dropped).
void ResetOutputState();

// Sets the emulation flags and the local emulator's session switches.
void SetEmulation(bool ansi, bool avatar, bool rip = false);

// A remote caller is connected: the session speed is not 0, a line is set
// and output is not LocalOnly.
bool RemoteConnected();

// Runs the periodic check hook (or the line's carrier without one); on a
// false result sets OffLine. Returns the result.
bool RunPeriodicCheck();
// Sleeps through OutputState::Sleep.
void SessionSleep(int32_t ms);
// Runs the end-of-call hook once per session (the end-of-call processing
// may itself write, and must not start again from inside), and sets OffLine.
void EndCall();

}  // namespace orv
