// The fatal-error handler: when the program stops on a run-time error (its
// own check through RunError, or a fatal signal such as SIGSEGV or SIGFPE), a
// message goes to the console, lines are appended to fatal.err (and the
// system log) and a fill-in bug report bugrep.frm is written, all in the
// current directory. The program then ends with the run-time error code.
#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace orv {

// Once at start-up: installs FatalExitProc in the exit chain and routes the
// fatal signals to the handler.
void InitFatalHandler();
// The exit procedure: reports a pending run-time error, always restores the
// window title.
void FatalExitProc();

// Stops the program on run-time error `code` (the exit code): the exit chain
// runs, the report is written, the process ends.
[[noreturn]] void RunError(int code);
// The pending run-time error (0 when none) and its address.
int PendingRunError();
void SetPendingRunError(int code, const void* address);

void ShowCriticalError(std::string text);
// Appends a line to fatal.err (created when missing) and logs it with '!';
// nothing at all when the file cannot be written.
void WriteFatalLine(const std::string& line);
// Replaces the fatal-line procedure (WriteFatalLine by default).
void SetFatalLineProc(std::function<void(const std::string&)> proc);

}  // namespace orv
