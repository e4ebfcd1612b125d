// The demo board's way out to the wider net: an internet menu
// (text/internet.q-a) with the IRC client on a loopback IRC server and its
// #demo channel, and the telnet client on a loopback telnet target that
// runs a harmless program; the IRC server's settings (irc/ngircd.conf) and
// the target's program (telnet/target.sh) for run-demo.sh to start.
#pragma once

#include <string>

namespace orv {

struct DemoNetPorts {
    int irc = 6667;
    int telnet = 2324;
};

bool WriteNetClientsDemo(const std::string& dir, const DemoNetPorts& ports, std::string* error);

}  // namespace orv
