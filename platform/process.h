// Running a child program in the foreground.
#pragma once

#include <string>
#include <vector>

namespace orv::platform {

// Runs `path` (looked up in PATH when it has no '/') with the argument vector
// `argv` (argv[0] first; empty means just the path) and waits for it to end.
// No shell parses anything: the vector is handed over as it is. Returns the
// exit code, or -1 when the program could not be started or was killed by a
// signal.
int RunProgramWait(const std::string& path, const std::vector<std::string>& argv);

// The current directory (Linux form, no trailing '/'; "" on failure), and
// changing it.
std::string CurrentDirectory();
bool ChangeDirectory(const std::string& dir);

// The id of the running process (changes in a forked child).
long CurrentProcessId();

}  // namespace orv::platform
