// Real servers of the wider net for end-to-end tests of the internet
// clients, each on a free 127.0.0.1 port of its own and stopped by pid when
// its object goes: an ngircd IRC server with a MOTD, and a telnet server
// (inetutils telnetd behind socat) that runs one given program, never a
// shell. Ok() is false when the peer is not installed or did not start.
#pragma once

#include <string>

#include "testsupport/childproc.h"
#include "testsupport/tempdir.h"

namespace orv::test {

class NgircdServer {
public:
    NgircdServer();
    ~NgircdServer();
    NgircdServer(const NgircdServer&) = delete;
    NgircdServer& operator=(const NgircdServer&) = delete;
    bool Ok() const { return ok_; }
    int Port() const { return port_; }
    std::string Output() const;  // what the server wrote

private:
    TempDir dir_;
    ChildProcess proc_;
    int port_ = 0;
    bool ok_ = false;
};

class TelnetdTarget {
public:
    // `program` runs for each connection with the connection as its
    // terminal; it is started without arguments. Port 0: one the system
    // picks.
    explicit TelnetdTarget(const std::string& program, int port = 0);
    ~TelnetdTarget();
    TelnetdTarget(const TelnetdTarget&) = delete;
    TelnetdTarget& operator=(const TelnetdTarget&) = delete;
    bool Ok() const { return ok_; }
    int Port() const { return port_; }
    static bool Installed();

private:
    TempDir dir_;
    ChildProcess proc_;
    int port_ = 0;
    bool ok_ = false;
};

// The text of an ngircd configuration listening on 127.0.0.1:port, with a
// MOTD phrase and short ping times (the demo board writes one too).
std::string NgircdConfigText(int port, const std::string& pidFile, const std::string& motd);

}  // namespace orv::test
