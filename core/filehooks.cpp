#include "core/filehooks.h"

#include <cstdio>
#include <mutex>

#include "platform/exitproc.h"

namespace orv {

namespace {

std::mutex gHookMutex;

// Until the program installs its own: log lines and console lines go to the
// standard streams, with the 0xFE square shown as its UTF-8 glyph.
void DefaultConsoleLine(std::string_view line) {
    std::string out;
    for (char c : line) {
        if (static_cast<unsigned char>(c) == 0xFE)
            out += "\xE2\x96\xA0";
        else if (static_cast<unsigned char>(c) >= 0x20 && static_cast<unsigned char>(c) < 0x7F)
            out += c;
        else
            out += '?';
    }
    std::fprintf(stdout, "%s\n", out.c_str());
    std::fflush(stdout);
}

FileReportHooks Defaults() {
    FileReportHooks h;
    h.log = [](char level, std::string_view text) {
        std::fprintf(stderr, "%c %.*s\n", level, int(text.size()), text.data());
    };
    h.errorText = [](int32_t n) { return "Error " + std::to_string(n); };
    h.prepareConsole = [] {};
    h.consoleLine = DefaultConsoleLine;
    h.finishConsole = [] {};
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
    CopyErrorHook hook;
    {
        std::lock_guard<std::mutex> lock(gHookMutex);
        hook = CopyHook();
    }
    if (hook) hook(textNo);
}

}  // namespace orv
