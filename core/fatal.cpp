#include "core/fatal.h"

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <exception>
#include <mutex>
#include <new>

#include "core/bugreport.h"
#include "core/runerror.h"
#include "core/syslog.h"
#include "core/wintitle.h"
#include "platform/console.h"
#include "platform/exitproc.h"
#include "platform/signals.h"

namespace orv {

namespace {
std::once_flag g_installed;
std::atomic<int> g_pendingCode{0};
std::atomic<uintptr_t> g_pendingAddress{0};
std::atomic<bool> g_pending{false};
std::mutex g_procMutex;
std::function<void(const std::string&)> g_lineProc;

std::string Two(int v) {
    char b[8];
    std::snprintf(b, sizeof b, "%02d", v);
    return b;
}

void NowTexts(std::string& date, std::string& time) {
    std::time_t now = std::time(nullptr);
    std::tm tm{};
    localtime_r(&now, &tm);
    date = Two(tm.tm_mon + 1) + "-" + Two(tm.tm_mday) + "-" + std::to_string(tm.tm_year + 1900);
    time = Two(tm.tm_hour) + ":" + Two(tm.tm_min) + ":" + Two(tm.tm_sec);
}

void FatalLine(const std::string& line) {
    std::function<void(const std::string&)> proc;
    {
        std::lock_guard<std::mutex> g(g_procMutex);
        proc = g_lineProc;
    }
    if (proc) proc(line);
    else WriteFatalLine(line);
}

// An exception nobody caught: a failed allocation is a heap overflow, any
// other is reported as an unhandled exception (217).
void OnTerminate() {
    int code = 217;
    if (std::exception_ptr e = std::current_exception()) {
        try {
            std::rethrow_exception(e);
        } catch (const std::bad_alloc&) {
            code = 203;
        } catch (...) {
        }
    }
    SetPendingRunError(code, nullptr);
    platform::ProgramExit(code);
}

void OnFatalSignal(int sig, int code, const void* address) {
    int err = RunErrorForSignal(sig, code);
    SetPendingRunError(err, address);
    platform::ProgramExit(err);
}
}  // namespace

void InitFatalHandler() {
    std::call_once(g_installed, [] {
        platform::InstallExitProc([] { FatalExitProc(); });
        platform::InstallFatalSignalHandler(OnFatalSignal);
        std::set_terminate(OnTerminate);
    });
}

void FatalExitProc() {
    if (g_pending) ShowCriticalError(RunErrorText(g_pendingCode));
    RestoreWindowTitle();
}

void RunError(int code) {
    SetPendingRunError(code, __builtin_return_address(0));
    platform::ProgramExit(code);
}

int PendingRunError() { return g_pending ? g_pendingCode.load() : 0; }

void SetPendingRunError(int code, const void* address) {
    g_pendingCode = code;
    g_pendingAddress = reinterpret_cast<uintptr_t>(address);
    g_pending = code != 0;
}

void ShowCriticalError(std::string text) {
    auto& con = platform::Console::Instance();
    con.Close();   // the terminal back to normal before the message
    int code = g_pendingCode;
    uintptr_t addr = g_pendingAddress;
    std::string date, time;
    NowTexts(date, time);
    char where[16];
    std::snprintf(where, sizeof where, "%04X:%04X", unsigned((addr >> 16) & 0xFFFF),
                  unsigned(addr & 0xFFFF));
    con.WriteStdout("\a\r\n");
    con.WriteStdout("\xFE Critical error in this program.\r\n");
    con.WriteStdout("\xFE " + text + "\r\n");
    con.WriteStdout("\xFE Program halted at " + date + " on " + time + "\r\n");
    text = "Runtime error " + std::to_string(code) + " at " + where;
    con.WriteStdout("\xFE " + text + "\r\n");

    FatalLine(text);
    FatalLine("Critical error in this program.");
    FatalLine("Runtime error " + std::to_string(code) + " at " + where + ".");
    FatalLine(text);
    FatalLine("Program halted at " + date + " on " + time);
    WriteBugReport(code);
    FatalLine("Please fill in the form bugrep.frm and send it to the support contact of this "
              "system.");
    FatalLine("");
    FatalLine("");
}

void WriteFatalLine(const std::string& line) {
    FILE* f = std::fopen("fatal.err", "ab");
    if (!f) return;
    std::fwrite(line.data(), 1, line.size(), f);
    std::fwrite("\r\n", 1, 2, f);
    std::fclose(f);
    LogMsg('!', line);
}

void SetFatalLineProc(std::function<void(const std::string&)> proc) {
    std::lock_guard<std::mutex> g(g_procMutex);
    g_lineProc = std::move(proc);
}

}  // namespace orv
