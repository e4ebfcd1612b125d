// Hooks through which the file layer reaches the system log and the console.
//
// The fatal file-error report writes to the system log and the local
// console. The defaults use the system log (LogMsg), the run-time error
// texts and the local screen; tests replace them to record what is written.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace orv {

struct FileReportHooks {
    // One system-log line of the given level ('!', '>', ...).
    std::function<void(char level, std::string_view text)> log;
    // The run-time error text of an error number ("File not found", ...).
    std::function<std::string(int32_t errorNo)> errorText;
    // Before the console lines: attribute 7; blank rows 1-3 during a session.
    std::function<void()> prepareConsole;
    // One console line (code page 437 bytes, no line end).
    std::function<void(std::string_view line)> consoleLine;
    // After the console lines: cursor to column 1, row 3.
    std::function<void()> finishConsole;
    // Ends the program (default: platform::ProgramExit). Tests replace it.
    std::function<void(int code)> exitProgram;
};

// Replaces the hooks that are set in `hooks`; empty members keep the current.
void SetFileReportHooks(const FileReportHooks& hooks);
// Back to the defaults.
void ResetFileReportHooks();
FileReportHooks GetFileReportHooks();

// Shows a copy failure to the caller: an empty line after colour code 15,
// then language text textNo (53 source, 54 destination, 55 short write) in
// colour 12, then the press-Enter prompt. Set by the session engine; by
// default nothing is shown.
using CopyErrorHook = std::function<void(int textNo)>;
void SetCopyErrorHook(CopyErrorHook hook);
void ShowCopyError(int textNo);

}  // namespace orv
