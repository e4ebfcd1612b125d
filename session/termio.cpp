// The terminal output and input are bound here. Until the terminal layer
// sits below the session, the text goes to the line as it is, with the
// backquote colour codes taken out.
#include "session/termio.h"

#include "core/language.h"
#include "core/strings.h"
#include "session/context.h"
#include "session/periodic.h"

namespace orv {

namespace {

struct TermState {
    TermSwitches sw{};
    bool localOnly = false;
    bool pagePausing = true;
    bool stopped = false;
    char lastStop = 0;
    bool binary = false;
    std::string typeAhead;
    TermKeySource* keys = nullptr;
};

TermState& T() {
    static TermState t;
    return t;
}

void Send(std::string_view s) {
    SessionContext& ctx = Session();
    if (T().localOnly || !ctx.Line) return;
    ctx.Line->SendRaw(s);
}

}  // namespace

void SetTermKeySource(TermKeySource* src) { T().keys = src; }

void TermWrite(std::string_view s) {
    if (T().sw.backquoteCodes && !T().binary) {
        std::string plain(s);
        StripCodes(plain);
        Send(plain);
    } else {
        Send(s);
    }
}
void TermWriteLn(std::string_view s) {
    TermWrite(s);
    TermNewLine();
}
void TermNewLine() { Send("\r\n"); }
void TermSetLineCount(int32_t) {}
void TermClearScreen() { Send("\x0c"); }

void TermPressEnter() {
    TermWrite(TermLang(258));
    while (!Session().State.CallerOffLine) {
        if (TermKeyWaiting()) {
            if (TermReadKeyNoWait() == 13) break;
            continue;
        }
        TermIdle();
        if (!PeriodicCheck()) break;
    }
    TermNewLine();
}

void TermFlush() {}
void TermDiscardOutput() {}
void TermUpdateLocalCursor() {}
bool TermBackquoteCodes() { return T().sw.backquoteCodes; }
void TermSetBackquoteCodes(bool on) { T().sw.backquoteCodes = on; }
bool TermLocalOnly() { return T().localOnly; }
void TermSetLocalOnly(bool on) { T().localOnly = on; }
bool TermPagePausing() { return T().pagePausing; }
void TermSetPagePausing(bool on) { T().pagePausing = on; }

TermSwitches TermSaveSwitches() { return T().sw; }
void TermRestoreSwitches(const TermSwitches& s) {
    T().sw = s;
    T().binary = false;
}
void TermSetBinary() {
    T().sw.controlCodes = false;
    T().sw.localBell = false;
    T().sw.localRaw = true;
    T().binary = true;
}

void TermWriteFileBlock(std::string_view bytes, std::string_view hotKeys) {
    Send(bytes);
    if (TermKeyWaiting()) {
        const uint8_t k = TermReadKeyNoWait();
        const std::string keys = std::string(hotKeys) + "Ss";
        if (keys.find(char(k)) != std::string::npos) {
            T().stopped = true;
            T().lastStop = char(k);
        }
    }
}

bool TermOutputStopped() { return T().stopped || Session().State.CallerOffLine; }
void TermSetOutputStopped(bool on) { T().stopped = on; }
char TermLastStopKey() { return T().lastStop; }
void TermResetCodeState() {}
bool TermLocalInEscape() { return false; }
bool TermAnsi() { return CurrentUser().Ansi(); }
bool TermAvatar() { return CurrentUser().Avatar(); }
bool TermRip() { return false; }
bool TermLocalScreenOn() { return true; }

bool TermKeyWaiting() {
    if (!T().typeAhead.empty()) return true;
    return T().keys && T().keys->KeyWaiting();
}
uint8_t TermReadKeyNoWait() {
    if (!T().typeAhead.empty()) {
        const uint8_t k = uint8_t(T().typeAhead.back());
        T().typeAhead.pop_back();
        return k;
    }
    return T().keys ? T().keys->TakeKey() : 0;
}
void TermIdle() {
    if (T().keys) T().keys->Idle();
}
void TermStuffKey(uint8_t key) { T().typeAhead.insert(T().typeAhead.begin(), char(key)); }

std::string TermExpandCodes(std::string_view s) { return std::string(s); }

std::string TermLang(uint16_t n) {
    const LanguageObj* lang = CurrentLanguage();
    return lang ? lang->GetString(n) : std::string();
}

}  // namespace orv
