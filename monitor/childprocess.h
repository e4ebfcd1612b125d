// Running the command processor in the foreground (the shell key).
#pragma once

#include <string>
#include <vector>

namespace orv {

// Runs `path` with the argument vector `argv` (argv[0] first) and waits for
// it to end. Returns its exit code, or -1 when it could not be started. No
// shell parses anything: the vector is handed over as it is.
int RunChildProgram(const std::string& path, const std::vector<std::string>& argv);

std::string GetCurrentDirectory();
bool SetCurrentDirectory(const std::string& dir);

}  // namespace orv
