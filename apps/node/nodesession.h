// What the node program sets up around a call: the board's paths made
// independent of the working directory, the node's own directory, the
// session record, the who-is-online record and the language, and the end of
// the call with its records written.
#pragma once

#include <cstdint>
#include <string>

#include "apps/node/nodesettings.h"
#include "boarddata/users.h"

namespace orv::node {

// The rate word of a telnet call in the session record.
inline constexpr uint16_t kTelnetRate = 65529;
// Minutes left until the time limits apply.
inline constexpr uint16_t kUnlimitedMinutes = 32767;

// Reads the configuration of the current directory (else ORVANE, else RA),
// gives every data file its path and turns the relative board paths into
// absolute ones, so that a node can work in a directory of its own. False
// (with the reason in error) when the configuration cannot be read.
bool LoadBoard(std::string& error);
// The board directory the paths are relative to (absolute, with '/').
const std::string& BoardDirectory();
// A board path made absolute against the board directory (DOS-style names
// keep their form; absolute and drive names stay as they are).
std::string BoardAbsolute(const std::string& name);

// Sets up the process for node n: node number, system log, the node's own
// working directory (made when missing; the process changes into it).
bool EnterNode(int node, const NodeSettings& s, std::string& error);
std::string NodeWorkDirectory(int node, const NodeSettings& s);

// Fills the session record and writes the who-is-online record of the
// caller; loads the default language when the board has one (else the
// built-in texts serve).
void StartSession(int node, uint16_t rate, int32_t userNumber, const UserRecord& user);
// Writes the who-is-online record inactive again.
void EndSession(int node, const UserRecord& user);

}  // namespace orv::node
