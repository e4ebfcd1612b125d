// Menu function 100: the caller on an IRC server. Lines from the server
// scroll above, the caller types on an input line below; slash commands
// are handled here or passed to the server as raw lines.
#pragma once

#include <string>
#include <string_view>

#include "netclients/ircclient.h"

namespace orv {

// The menu function; options "/SERVER=host[:port]", "/CHANNEL=" (or
// "/JOIN="), "/CHANLIST=" and "/REALNAME=" (underscores for blanks).
void RunIrcClient(std::string_view options);

// Whether every channel named in a JOIN (word 2 of LINE, each one of a
// comma-separated list) may be joined by the channel list file LISTFILE
// ("" for none: all may).
bool IrcChannelAllowed(const std::string& line, const std::string& listFile);

// One command line the caller typed (with its leading '/'): the client's
// own commands, anything else to the server as it stands.
void IrcUserCommand(tIRCclient& c, std::string& line);

// The first nick of the current channel's list that begins with PREFIX
// (any case); "" when none or no channel is current.
std::string IrcCompleteNick(const IrcClientState& st, std::string_view prefix);

// Registers menu function 100.
void RegisterIrcClientFunctions();

}  // namespace orv
