// Texts of the run-time error codes (file errors 2..18 and 100..162, the
// program errors 200..216). Any other code gives "Unknown error, code " + n.
#pragma once

#include <string>

namespace orv {

std::string RunErrorText(int code);
inline std::string RuntimeErrorText(int code) { return RunErrorText(code); }

// Run-time error number of a fatal signal (SIGSEGV 216, SIGFPE 200, ...).
int RunErrorForSignal(int sig, int siCode = 0);

}  // namespace orv
