// The telnet listener of the node program: accepts callers and forks a
// child per caller, which claims the lowest free node and runs the call.
// SIGTERM stops accepting, asks every child to end its call (each tells its
// caller and writes its records) and waits for them, bounded.
#pragma once

#include <string>

#include "apps/node/nodesettings.h"

namespace orv::node {

// Runs until SIGTERM (or SIGINT); 0 after a clean stop, 1 when the port
// cannot be opened. portFile (when not empty) receives the port listened on.
int RunListener(const NodeSettings& s, const std::string& portFile);

}  // namespace orv::node
