// The files through which other processes steer a node: the exit
// semaphore RIVOZ<node>.<errorlevel> (left by the node monitor) and the
// on-line message file NODE<n>.RA (appended to by other nodes and the
// monitor). Both lie in the semaphore directory, else the system directory,
// and are matched without regard to case.
#pragma once

#include <optional>
#include <string>

namespace orv {

// Looks for this node's exit semaphore in `dosDir` (a configured directory,
// DOS form, with separator). On a match the file is erased and its
// errorlevel returned: the number after the dot, 0 when there is none or it
// is not a number ("RIVOZ12", "RIVOZ12." and "RIVOZ12.ABC" give 0). Names
// whose node part is not a number, and other nodes' files, are left alone.
std::optional<int> TakeExitSemaphore(const std::string& dosDir, int node);

// The node part and errorlevel of a semaphore name; nullopt when the name
// is not RIVOZ followed by a decimal node number.
struct ExitSemaphoreName {
    long node = 0;
    int errorLevel = 0;
};
std::optional<ExitSemaphoreName> ParseExitSemaphoreName(const std::string& name);

// A waiting on-line message for this node: NODE<n>.RA in `dosDir`, any
// case, not empty. It is renamed to a private name first, so a message
// appended by another node meanwhile starts a new file and is shown at the
// next look. Returns the Linux path of the file to show and then discard
// (DiscardNodeMessage); nullopt when there is nothing to show.
std::optional<std::string> TakeNodeMessage(const std::string& dosDir, int node);
// Erases a shown message file; one that cannot be erased is emptied.
void DiscardNodeMessage(const std::string& hostPath);

}  // namespace orv
