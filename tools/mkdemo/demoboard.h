// A small demo board for the news server: JAM and *.bbs areas offered as
// newsgroups with a few messages in code page 437, two users, the news
// server's settings and the character maps.
#pragma once

#include <string>

#include "demo_netclients.h"

namespace orv {

// Writes the board into `dir` (which must exist). The news server is then
// started with `dir` as its current directory.
// `net` gives the loopback ports of the internet menu's IRC server and
// telnet target.
bool WriteDemoBoard(const std::string& dir, int port, std::string* error, const DemoNetPorts& net = {});

}  // namespace orv
