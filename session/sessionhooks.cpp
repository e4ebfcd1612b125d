/*
 * Connects the terminal layer to the session. InstallSessionHooks wraps the current input object,
 * fills the hook table in the output state and then installs the script and menu hooks. From then
 * on the terminal code reaches the periodic check, the end of the call, file display and the
 * session's macro values through these hooks.
 */
#include "session/sessionhooks.h"

#include "session/menuexec.h"

#include <string>

#include "boarddata/exitinfo.h"
#include "platform/clock.h"
#include "session/context.h"
#include "session/displayfile.h"
#include "session/events.h"
#include "session/endofcall.h"
#include "session/periodic.h"
#include "session/scriptcmd.h"
#include "terminal/line.h"
#include "terminal/outputstate.h"

namespace orv {

namespace {

// The ^K and ^F values that only the session knows: its time, limits,
// next event and node.
bool SessionMacro(char kind, char letter, std::string& text, bool&) {
    SessionContext& ctx = Session();
    const SessionState& st = ctx.State;
    if (kind == 'K') {
        switch (letter) {
            // Whole minutes since logon, rounded down: 119000 ms gives 1.
            case 'K': text = std::to_string((platform::MonotonicMs() - ctx.LogonMonoMs) / 60000); return true;
            case 'O': text = std::to_string(TimeLeft()); return true;
            case 'Q': text = std::to_string(st.Limits.DailyTime()); return true;
            case 'T': text = std::to_string(st.KbDownloadLimit); return true;
            // A negative count is shown as 0.
            case 'U': text = std::to_string(st.MinutesToEvent < 0 ? 0 : st.MinutesToEvent); return true;
            case 'V': text = ExitinfoEvent(SessionRecord()).StartTime(); return true;
            case 'W': text = std::to_string(ctx.Node); return true;
            default: return false;
        }
    }
    if (kind == 'F') {
        switch (letter) {
            case '^': text = std::to_string(st.Limits.DailyTime()); return true;
            case '_': text = std::to_string(TimeLeft()); return true;
            default: return false;
        }
    }
    return false;
}

// The session's input object wrapped so that every key taken from it resets
// the inactivity timer (the idle deadline counts from the last key).
class IdleResettingInput final : public InputObj {
public:
    // Not owned. InstallSessionHooks sets it before the wrapper becomes the input, and the methods
    // use it without a test.
    InputObj* inner = nullptr;
    bool KeyInSetWaiting(const CharSet& set, char& key) override { return inner->KeyInSetWaiting(set, key); }
    bool AnyKeyWaiting(char& key) override { return inner->AnyKeyWaiting(key); }
    bool KeyWaiting() override { return inner->KeyWaiting(); }
    bool ReadKey(char& key) override {
        if (!inner->ReadKey(key)) return false;
        // Only a key actually read counts; a failed read leaves the timer running.
        ResetIdleTimer();
        return true;
    }
    void WaitEnter() override {
        char k = 0;
        // Loops over its own ReadKey instead of calling inner->WaitEnter, so that each key typed
        // while waiting resets the timer. It also ends when reading fails.
        while (ReadKey(k))
            if (k == '\r') return;
    }
    bool WaitKey(int32_t ms) override { return inner->WaitKey(ms); }
    bool LastKeyFromOperator() const override { return inner->LastKeyFromOperator(); }
};

// Static, because the output state keeps a plain pointer to it.
IdleResettingInput& SessionInput() {
    static IdleResettingInput input;
    return input;
}

}  // namespace

void InstallSessionHooks() {
    OutputState& o = Out();
    // The second test matters when this is called again: wrapping the wrapper would make inner
    // point to itself, and each call would recurse without end.
    if (o.Input && o.Input != &SessionInput()) {
        SessionInput().inner = o.Input;
        o.Input = &SessionInput();
    }
    SessionHooks& h = Out().Hooks;
    h.PeriodicCheck = [] { return PeriodicCheck(); };
    h.EndCall = [] { TerminateCall(); };
    h.HaltSession = [] { HaltCall(); };
    h.DisplayFile = [](const std::string& name) { DisplayFile(name, ""); };
    h.ResetIdle = [] { ResetIdleTimer(); };
    h.MacroValue = SessionMacro;
    InstallScriptHooks();
    InstallMenuExecutor();
}

}  // namespace orv
