/*
 * Keeps the replaceable callbacks of the file layer: a set for the error report and a single one
 * for copy failures. Both live in function-local statics built on first use, and gHookMutex guards
 * each read and write of them. Callers get a copy of the report set, not a reference to the shared
 * one.
 */
#include "core/filehooks.h"

#include <mutex>

#include "core/runerror.h"
#include "core/screen.h"
#include "core/syslog.h"
#include "platform/exitproc.h"

namespace orv {

namespace {

std::mutex gHookMutex;

FileReportHooks Defaults() {
    FileReportHooks h;
    h.log = [](char level, std::string_view text) { LogMsg(level, text); };
    h.errorText = [](int32_t n) { return RunErrorText(int(n)); };
    h.prepareConsole = [] {
        SetTextAttr(7);
        if (NodeSessionActive()) LocalFill(1, 1, 80, 3, ' ', 7);
    };
    h.consoleLine = [](std::string_view line) { ConsoleWriteLn(line); };
    h.finishConsole = [] { GotoXY(1, 3); };
    h.exitProgram = [](int code) { platform::ProgramExit(code); };
    return h;
}

FileReportHooks& Hooks() {
    static FileReportHooks hooks = Defaults();
    return hooks;
}

CopyErrorHook& CopyHook() {
    static CopyErrorHook hook;
    return hook;
}

}  // namespace

void SetFileReportHooks(const FileReportHooks& hooks) {
    std::lock_guard<std::mutex> lock(gHookMutex);
    FileReportHooks& h = Hooks();
    // Calling an empty std::function throws, so empty members are passed over; since the defaults
    // fill each member, the stored set stays complete.
    if (hooks.log) h.log = hooks.log;
    if (hooks.errorText) h.errorText = hooks.errorText;
    if (hooks.prepareConsole) h.prepareConsole = hooks.prepareConsole;
    if (hooks.consoleLine) h.consoleLine = hooks.consoleLine;
    if (hooks.finishConsole) h.finishConsole = hooks.finishConsole;
    if (hooks.exitProgram) h.exitProgram = hooks.exitProgram;
}

void ResetFileReportHooks() {
    std::lock_guard<std::mutex> lock(gHookMutex);
    Hooks() = Defaults();
}

FileReportHooks GetFileReportHooks() {
    std::lock_guard<std::mutex> lock(gHookMutex);
    return Hooks();
}

void SetCopyErrorHook(CopyErrorHook hook) {
    std::lock_guard<std::mutex> lock(gHookMutex);
    CopyHook() = std::move(hook);
}

void ShowCopyError(int textNo) {
    // The hook is copied and runs outside the lock: gHookMutex is not recursive, so a hook that
    // calls SetCopyErrorHook would otherwise block itself.
    CopyErrorHook hook;
    {
        std::lock_guard<std::mutex> lock(gHookMutex);
        hook = CopyHook();
    }
    if (hook) hook(textNo);
}

}  // namespace orv
