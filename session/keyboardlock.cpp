#include "session/keyboardlock.h"

#include <memory>
#include <string>

#include "boarddata/config.h"
#include "core/editfield.h"
#include "core/emulator.h"
#include "core/keyboard.h"
#include "core/screen.h"
#include "core/strings.h"
#include "session/context.h"
#include "session/termio.h"

namespace orv {

namespace {

constexpr int kPasswordLength = 15;

// The password box; an answer left by any key but Enter is empty. The
// typed text is shown as bullets only.
std::string AskPassword() {
    const ConfigRecord& c = GlobalConfigRecord();
    const int x1 = (kScreenCols - (kPasswordLength + 4)) / 2 + 1, x2 = x1 + kPasswordLength + 3;
    LocalBox(x1, 10, x2, 12, c.LocalWindowFore(), c.LocalWindowBack(), "Password");
    std::string answer;
    EditField(x1 + 2, 11, c.LocalFieldColour(), answer, kPasswordLength, KeySetAll(), KeySetOf("\r\x1b"),
              kPasswordLength, kPasswordLength, false, false, true, true, c.LocalFieldColour());
    if (PreviousKey() != '\r' || PreviousKeyWasExtended()) answer.clear();
    return answer;
}

// "Remove password lock (y,N)? ": Enter or N keeps it, Y removes it.
bool AskRemoveLock() {
    const ConfigRecord& c = GlobalConfigRecord();
    const uint8_t box = c.LocalBoxColour();
    LocalBox(24, 10, 56, 12, uint8_t(box & 0x0F), uint8_t(box >> 4), "Unlock keyboard");
    LocalWrite(26, 11, box, std::string("Remove password lock (y,N)? ") + char(176));
    for (;;) {
        const uint8_t k = ReadKeyHooked();
        if (k == 0) {
            ReadKeyHooked();  // an extended key's scan code
            continue;
        }
        const char up = UpCaseChar(char(k));
        if (up == 'Y') return true;
        // Esc (also a vanished operator) answers as Enter does.
        if (up == 'N' || k == '\r' || k == 27) return false;
    }
}

}  // namespace

bool LocalConsoleInUse() { return !GlobalConfigRecord().LocalKeystrokeOption(); }

bool& KeyboardUnlocked() {
    static bool unlocked = false;
    return unlocked;
}

bool KeyboardLock(bool fromMonitor, bool askUnlock) {
    if (!LocalConsoleInUse() && !fromMonitor) return false;
    const std::string password = GlobalConfigRecord().MonitorPassword();
    if (password.empty() || KeyboardUnlocked()) return true;

    const int emuCol = EmuCursorCol(), emuRow = EmuCursorRow();
    std::unique_ptr<SaveArrayType> screen;
    SaveScreen(screen);
    const bool localOnly = TermLocalOnly();
    TermSetLocalOnly(true);
    bool allowed = UpperStr(AskPassword()) == UpperStr(password);
    if (!allowed) {
        Session().Console().Bell();
    } else if (askUnlock) {
        KeyboardUnlocked() = AskRemoveLock();
    }
    TermSetLocalOnly(localOnly);
    RestoreScreen(screen);
    SetEmuCursor(emuCol, emuRow);
    return allowed;
}

}  // namespace orv
