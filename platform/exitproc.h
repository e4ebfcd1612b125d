// The exit-procedure chain.
//
// Procedures run in reverse order of installation, each at most once, at
// every end of the program: a normal return from main or exit() (through
// atexit), and a fatal end through ProgramExit.
#pragma once

#include <functional>

namespace orv::platform {

using ExitProc = std::function<void()>;

// Adds a procedure to the chain; the id serves RemoveExitProc.
int InstallExitProc(ExitProc proc);
// Takes a procedure out of the chain (it will not run). Unknown ids are ignored.
void RemoveExitProc(int id);
// Runs the installed procedures, last installed first, and empties the
// chain. Safe to call more than once; a procedure that ends the program
// itself does not make the rest run twice.
void RunExitProcs();
// Runs the chain, flushes standard output, and ends the process with code.
[[noreturn]] void ProgramExit(int code);

}  // namespace orv::platform
