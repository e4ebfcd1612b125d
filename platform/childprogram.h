// Running a child program that keeps exactly one descriptor of its parent.
//
// A board node hands its caller's line to a door: the child gets the line's
// descriptor (when asked) and its standard streams, and nothing else of the
// node (listening sockets, log files, other callers' data).
#pragma once

#include <string>
#include <vector>

namespace orv::platform {

// Like RunProgramWait, but in the child every descriptor from 3 up is
// closed except `keepFd` (-1: none), which is made inheritable. Returns the
// exit code, or -1 when the program could not be started or was killed.
int RunProgramKeeping(const std::string& path, const std::vector<std::string>& argv, int keepFd);

}  // namespace orv::platform
