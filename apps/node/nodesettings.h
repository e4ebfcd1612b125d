// The node program's own settings: the telnet listener, the range of nodes
// it serves, the start questionnaire and the per-node working directories.
//
// They are kept in "orvane-node.cfg" in the board's configuration directory,
// one "Key value" line each ('#' or ';' starts a comment); the command line
// can override every one of them.
#pragma once

#include <map>
#include <string>
#include <vector>

namespace orv::node {

inline constexpr const char* kNodeSettingsFile = "orvane-node.cfg";

struct NodeSettings {
  int TelnetPort = 2323;
  std::string BindAddress = "127.0.0.1";
  int FirstNode = 1;
  int LastNode = 4;
  // The questionnaire run at the start of every call ("" for none), from
  // ScriptDir ("" = the text file directory of the configuration).
  std::string StartQuestionnaire;
  std::string ScriptDir;
  // The display file shown at the start step without a questionnaire (its
  // ".ans" or ".asc" form in the text file directory).
  std::string LogonFile = "logon";
  // The menu script the menu loop starts with after the start questionnaire
  // ("" = no menus: the call ends after the start questionnaire).
  std::string FirstMenu;
  // The external chat program's command line, run when the operator breaks
  // in for a chat ("" = the built-in chat); the configuration has no field
  // for it.
  std::string ExternalChat;
  // A caller silent this long at a logon prompt is cut off.
  int LogonTimeoutSecs = 120;
  // Seconds without a key after which a logged-on caller is cut off (0: never).
  int InactivitySecs = 300;
  // At the end of every call the operator confirms with Enter (at most two
  // minutes of tones) before the line is dropped; the session record has no
  // field for it.
  bool AcknowledgeEnd = false;
  // Monitor link: node n listens on MonitorStartPort + n.
  int MonitorStartPort = 8999;
  bool MonitorEnabled = true;
  // Node n works in WorkDir/node<n> ("" = the configuration directory).
  std::string WorkDir = "work";
  // Serial lines: COMn -> device path, and whether the device has no modem
  // lines (the carrier then counts as present).
  std::map<int, std::string> SerialDevices;
  bool NoModemLines = false;
  // How long the node program waits for its callers to finish at SIGTERM.
  int ShutdownGraceSecs = 10;
  // The node a local or serial call runs on.
  int SingleNode = 1;
  // The operator's status bar: shown at all, and the two lines of its
  // page 8 (at most 80 characters each).
  bool StatusBar = true;
  std::string StatusLine1;
  std::string StatusLine2;
};

// Applies the lines of a settings file; unknown keys and bad values are
// listed in `problems` and leave the setting as it was. False when the file
// exists but cannot be read.
bool LoadNodeSettings(const std::string& path, NodeSettings& s, std::vector<std::string>& problems);
// Applies one "Key value" setting; false for an unknown key or a bad value.
bool ApplyNodeSetting(NodeSettings& s, const std::string& key, const std::string& value);

}  // namespace orv::node
