// orvane-node, the board's node program.
//
//   orvane-node [--board DIR] [--port N] [--bind ADDR] [--nodes A-B]
//               [--port-file FILE] [--set KEY=VALUE]...
//   orvane-node --local [--node N]
//   orvane-node --serial COMn|DEVICE [--node N] [--no-modem-lines]
//
// Without --local or --serial it listens for telnet callers and forks a node
// process per caller. The settings come from orvane-node.cfg in the board's
// configuration directory; the options override them.
#include "archive/registry.h"
#include <cstdio>
#include <cstring>
#include <string>

#include "apps/node/englishlanguage.h"
#include "apps/node/listener.h"
#include "apps/node/nodecall.h"
#include "apps/node/nodesession.h"
#include "apps/node/nodesettings.h"
#include "boarddata/config.h"
#include "core/sockets.h"
#include "platform/children.h"
#include "platform/process.h"
#include "session/onlinemsg.h"

namespace {

int Usage() {
  std::fprintf(stderr,
               "usage: orvane-node [--board DIR] [--port N] [--bind ADDR] [--nodes A-B] [--port-file FILE]\n"
               "                   [--set KEY=VALUE]... [--local | --serial COMn|DEVICE] [--node N]\n"
               "                   [--no-modem-lines]\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace orv;
  using namespace orv::node;
  // The engine's units start first: the archive listers register
  // themselves and chain their exit procedure.
  ArchiveListersInit();
  std::string board, portFile, serial;
  bool local = false;
  std::vector<std::pair<std::string, std::string>> overrides;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    auto value = [&](const char* key) {
      if (i + 1 >= argc) return false;
      overrides.emplace_back(key, argv[++i]);
      return true;
    };
    bool ok = true;
    if (a == "--board" && i + 1 < argc) board = argv[++i];
    else if (a == "--port-file" && i + 1 < argc) portFile = argv[++i];
    else if (a == "--port") ok = value("TelnetPort");
    else if (a == "--bind") ok = value("BindAddress");
    else if (a == "--nodes") ok = value("Nodes");
    else if (a == "--node") ok = value("Node");
    else if (a == "--monitor-port") ok = value("MonitorPort");
    else if (a == "--logon-timeout") ok = value("LogonTimeout");
    else if (a == "--no-monitor") overrides.emplace_back("Monitor", "no");
    else if (a == "--no-modem-lines") overrides.emplace_back("NoModemLines", "yes");
    else if (a == "--local") local = true;
    else if (a == "--serial" && i + 1 < argc) serial = argv[++i];
    else if (a == "--set" && i + 1 < argc) {
      std::string kv = argv[++i];
      auto eq = kv.find('=');
      if (eq == std::string::npos) return Usage();
      overrides.emplace_back(kv.substr(0, eq), kv.substr(eq + 1));
    } else {
      ok = false;
    }
    if (!ok) return Usage();
  }
  if (!board.empty() && !platform::ChangeDirectory(board)) {
    std::fprintf(stderr, "orvane-node: cannot change to %s\n", board.c_str());
    return 1;
  }
  SockInit();
  std::string error;
  if (!LoadBoard(error)) {
    std::fprintf(stderr, "orvane-node: %s\n", error.c_str());
    return 1;
  }
  // Every call is served the built-in English texts and prompt keys; a
  // language chosen by the caller loads its definition file alongside.
  SetCurrentLanguage(MakeEnglishLanguage());
  RegisterPeopleMenuFunctions();
  NodeSettings s;
  std::vector<std::string> problems;
  LoadNodeSettings(BoardAbsolute(ConfigDirectory()) + kNodeSettingsFile, s, problems);
  for (const auto& [key, v] : overrides)
    if (!ApplyNodeSetting(s, key, v)) problems.push_back("option " + key + " " + v);
  for (const std::string& p : problems) std::fprintf(stderr, "orvane-node: bad setting: %s\n", p.c_str());

  if (local) {
    platform::WatchStopSignals();
    return RunLocalCall(s);
  }
  if (!serial.empty()) {
    platform::WatchStopSignals();
    int port = 1;
    std::string u = serial;
    for (char& c : u) c = char(std::toupper(uint8_t(c)));
    if (u.rfind("COM", 0) == 0 && u.size() > 3) {
      port = std::atoi(u.c_str() + 3);
    } else {
      // A device path: it serves as COM1.
      s.SerialDevices[1] = serial;
    }
    return RunSerialCall(port < 1 ? 1 : port, s);
  }
  return RunListener(s, portFile);
}
