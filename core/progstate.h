// Program-wide values that belong to no other unit. Safe to use from any
// thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

namespace orv {

// True while the shared code runs in a board node; both programs of this
// system clear it at start-up. Selects the system log's name, the yes/no
// question on lock failures and the remote display of file errors.
extern std::atomic<bool> NodeProgram;

// The program's errorlevel: the exit code with which the program ends
// (0 unless a part has set it).
extern std::atomic<uint8_t> defExitCode;

// The directory the program was started from (the running program's
// directory), with a trailing separator. Read once, at the first call.
std::string ProgramStartDir();
// Replaces it (start-up code and tests).
void SetProgramStartDir(const std::string& dir);

}  // namespace orv
