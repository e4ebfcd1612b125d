// One call on one node, from the claim of the node to the end of the call:
// a telnet caller on an accepted socket (in the forked child), a caller on a
// serial device, or the operator on the local console.
#pragma once

#include <string>

#include "apps/node/nodesettings.h"

namespace orv::node {

// The text a caller gets when every node is taken.
inline constexpr const char* kAllNodesBusy = "\r\nSorry, every node is busy. Please call again later.\r\n";
// The text callers get when the node program is stopped.
inline constexpr const char* kGoingDown = "\r\n\r\nThe system is going down. Please call again later.\r\n";

// Runs the call of a telnet caller on socket fd. reportFd (when >= 0) gets
// the node number (4 bytes) as soon as the node is claimed. Returns the exit
// code of the process.
int RunTelnetCall(int fd, const NodeSettings& s, int reportFd);
// A call on serial port COMn (the device of the settings). Non-zero when the
// device cannot be opened.
int RunSerialCall(int port, const NodeSettings& s);
// The operator's call on the local console.
int RunLocalCall(const NodeSettings& s);

}  // namespace orv::node
