// The telnet client of a board node (menu function 101): connects the caller
// to a remote host and passes keys and screen data through until either
// side ends (ESC ends it, after being sent). The remote screen data goes
// raw to the caller's terminal: none of it is read as the board's codes.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "core/tcp.h"

namespace orv {

class tTelnetclient : public tTcpClient {
public:
    using tTcpClient::tTcpClient;
};

// The menu function; option "/SERVER=host[:port]".
void RunTelnetClient(std::string_view options);

// The host and port of a host text ("host" or "host:port"; port 23 when
// none, 0 when it is no number).
void TelnetHostPort(const std::string& text, std::string& host, int32_t& port);

// Registers menu function 101.
void RegisterTelnetClientFunctions();

}  // namespace orv
