/*
 * Turns one scan code from the operator into its effect on the running call. LocalKeystroke is the
 * way in: it holds a busy flag while a key is worked on, so a second key is swallowed, and the
 * chat alone gives the flag back early. Keys that act on the call or the node ask KeyboardLock
 * before anything happens, while cursor keys and status-bar pages go straight through. A separate
 * depth count tells the rest of the node that a dialog waits for the operator.
 */
#include "session/operatorkeys.h"

#include <memory>
#include <string>

#include "boarddata/config.h"
#include "boarddata/exitinfo.h"
#include "core/emulator.h"
#include "core/keyboard.h"
#include "core/screen.h"
#include "session/chat.h"
#include "session/context.h"
#include "session/endofcall.h"
#include "session/external.h"
#include "session/keyboardlock.h"
#include "session/linenoise.h"
#include "session/paging.h"
#include "session/statusbar.h"
#include "session/sysopmacro.h"
#include "session/termio.h"
#include "session/timelimits.h"
#include "session/usereditor.h"
#include "terminal/sessionio.h"

namespace orv {

namespace {

constexpr char kShellBanner[] = "Type \"EXIT\" to return to Orvane/OS2";
// Keys stuffed for the operator carry this flag.
constexpr uint8_t kOperatorKeyFlag = 1;

// A count rather than a flag because scopes nest: during a chat the depth is 1, a locked key typed
// in it makes it 2, and the end of that key's prompt must bring it back to 1, not to 0.
int& DialogDepth() {
    static int depth = 0;
    return depth;
}

// Marks an operator's dialog for its lifetime.
struct DialogScope {
    DialogScope() { ++DialogDepth(); }
    ~DialogScope() { --DialogDepth(); }
    DialogScope(const DialogScope&) = delete;
    DialogScope& operator=(const DialogScope&) = delete;
};

// Clears the busy flag however the key's work ends (the call may end in it).
struct BusyScope {
    BusyScope() { Processinglowlevel() = true; }
    ~BusyScope() { Processinglowlevel() = false; }
    BusyScope(const BusyScope&) = delete;
    BusyScope& operator=(const BusyScope&) = delete;
};

// Text for the caller around the shell: plain output, or through the chat's
// character handler while an EMSI chat shows it in the caller's program.
void TellCaller(uint8_t chatMode, uint16_t text, bool before) {
    // In this mode each character goes alone through ChatChar with word buffers local to this
    // call, and the two leading CRs stand in for the new lines; before makes no difference here.
    if (chatMode == 1) {
        std::string word, lineWord;
        for (char ch : "\r\r" + TermLang(text)) {
            word.assign(1, ch);
            ChatChar(ch, true, word, lineWord);
        }
        return;
    }
    if (before) {
        TermNewLine();
        TermNewLine();
        TermWrite(TermLang(text));
        TermNewLine();
        TermNewLine();
    } else {
        TermWrite(TermLang(text));
        TermNewLine();
    }
    TermFlush();
}

void ChangeMinutes(int32_t by) {
    ChangeTime(by, true);
    Session().Console().ShowStatusBar(1);
}

}  // namespace

bool& Processinglowlevel() {
    static bool busy = false;
    return busy;
}

bool OperatorDialogActive() { return DialogDepth() > 0; }

bool& PrinterEcho() {
    static bool on = false;
    return on;
}

OperatorShellHooks& ShellHooks() {
    static OperatorShellHooks hooks;
    return hooks;
}

// The order matters: the caller is told before output becomes local only and again after that
// setting is restored. Page pausing is off for both texts and comes back last.
void OperatorShell(uint8_t chatMode) {
    const bool pausing = TermPagePausing();
    TermSetPagePausing(false);
    TellCaller(chatMode, 72, true);
    std::unique_ptr<SaveArrayType> screen;
    SaveScreen(screen);
    const bool localOnly = TermLocalOnly();
    TermSetLocalOnly(true);
    // The emulator window covers all screen rows during the shell; its old height is set again
    // before the saved screen is put back.
    const int window = EmuWindowHeight();
    SetEmuWindowHeight(ScreenRows());
    FillScreen(7, ' ');
    LocalWrite(1, 1, 7, kShellBanner);
    SetEmuCursor(1, 4);
    GotoXY(1, 4);
    UpdateScreen();
    OperatorShellHooks& h = ShellHooks();
    // Both hooks may be empty, and calling an empty std::function throws, hence the tests here and
    // at resume.
    if (h.suspend) h.suspend(kShellBanner);
    int32_t code = 0;
    RunExternal(GlobalConfigRecord().SysopScreenOption() ? "*C *M" : "*C", true, false, code);
    if (h.resume) h.resume();
    SetEmuWindowHeight(window);
    RestoreScreen(screen);
    TermSetLocalOnly(localOnly);
    TellCaller(chatMode, 73, false);
    TermSetPagePausing(pausing);
}

bool LocalKeystroke(uint8_t scan, uint8_t chatMode, bool fromMonitor) {
    // A dropped key still returns true, so it is not passed on as ordinary input.
    if (Processinglowlevel()) return true;
    BusyScope busy;
    OperatorConsole& op = Session().Console();
    ExitinfoRecord& ex = SessionRecord();
    // The locked keys ask KeyboardLock first; askUnlock is true unless noted.
    auto locked = [&](bool askUnlock = true) {
        // This scope covers the lock prompt alone; a key that then opens a dialog makes its own.
        DialogScope dialog;
        return KeyboardLock(fromMonitor, askUnlock);
    };
    auto cursorKey = [](const char* keys) { StuffKeys(keys, kOperatorKeyFlag); };
    switch (scan) {
    case scan::Left: cursorKey("\x1b[D"); return true;
    case scan::Right: cursorKey("\x1b[C"); return true;
    case scan::Up: cursorKey("\x1b[A"); return true;
    case scan::Down: cursorKey("\x1b[B"); return true;
    case scan::Home: cursorKey("\x1b[H"); return true;
    case scan::End: cursorKey("\x1b[K"); return true;
    case scan::Ins: cursorKey("\x16\t"); return true;
    case scan::Del: cursorKey("\x7f"); return true;
    case scan::PgDn:
        // TimeLeft is read after the lock prompt, which may have taken a while. The last step down
        // starts from 1 minute and the last step up from 31999.
        if (locked() && TimeLeft() > 0) ChangeMinutes(-1);
        return true;
    case scan::PgUp:
        if (locked() && TimeLeft() < 32000) ChangeMinutes(1);
        return true;
    case scan::AltH:
        if (locked(false)) TerminateCall();
        return true;
    case scan::AltO:
        if (locked()) {
            DialogScope dialog;
            PagingOptions();
        }
        return true;
    case scan::AltG:
        if (locked()) LineNoise();
        return true;
    case scan::AltS:
        if (locked()) {
            DialogScope dialog;
            ChangeSecurity();
        }
        return true;
    case scan::AltE:
        if (locked()) {
            DialogScope dialog;
            EditUser(true);
        }
        return true;
    case scan::AltL:
        if (locked(false)) LockoutUser();
        return true;
    case scan::AltJ:
        // The shell runs on the node's own terminal only.
        if (fromMonitor || !ShellHooks().available || !ShellHooks().available()) return true;
        if (locked()) OperatorShell(chatMode);
        return true;
    case scan::AltC:
        if (locked()) {
            // Other operator keys work during the chat.
            Processinglowlevel() = false;
            // Lasts for the whole chat, so OperatorDialogActive stays true while other keys come
            // and go inside it.
            DialogScope dialog;
            RunChat();
        }
        return true;
    case scan::AltD:
        if (locked()) EmuSwitches().LocalDisplay = !EmuSwitches().LocalDisplay;
        return true;
    case scan::AltP:
        if (locked()) PrinterEcho() = !PrinterEcho();
        return true;
    case scan::AltN:
        if (locked()) {
            ex.SetSysopNext(!ex.SysopNext());
            op.ShowStatusBar(1);
        }
        return true;
    default:
        break;
    }
    if (scan >= scan::F1 && scan <= scan::F10) {
        // F1 asks for status-bar page 11, F2 for page 12 and so on.
        op.ShowStatusBar(scan - scan::F1 + 11);
        return true;
    }
    // Macros are numbered from 1: ALT-F1 runs macro 1, and the code nine above it macro 10.
    if (scan >= scan::AltF1 && scan <= scan::AltF1 + 9) {
        if (locked()) RunSysopMacro(GlobalConfigRecord().SysopMacro(scan - scan::AltF1 + 1));
        return true;
    }
    return false;
}

}  // namespace orv
