/*
 * Turns "Key value" text into fields of NodeSettings. LoadNodeSettings cuts each line of a file
 * into key and value and passes them to ApplyNodeSetting, which matches the key in any letter case
 * and checks numbers and switches with the strict parsers above it. Settings take effect as they
 * are read, so a later line for the same key replaces an earlier one. A rejected setting leaves
 * the struct untouched.
 */
#include "apps/node/nodesettings.h"

#include <cctype>
#include <charconv>
#include <filesystem>
#include <fstream>

#include "core/strings.h"

namespace orv::node {

namespace {

// The whole text must be a number within lo..hi: "80x", "+80" and an empty value all fail. out is
// written only on success, so the caller's default survives.
bool ParseInt(const std::string& v, int lo, int hi, int& out) {
  int n = 0;
  auto r = std::from_chars(v.data(), v.data() + v.size(), n);
  if (r.ec != std::errc() || r.ptr != v.data() + v.size() || n < lo || n > hi) return false;
  out = n;
  return true;
}

bool ParseBool(const std::string& v, bool& out) {
  std::string u = UpperStr(v);
  if (u == "YES" || u == "ON" || u == "TRUE" || u == "1") {
    out = true;
  } else if (u == "NO" || u == "OFF" || u == "FALSE" || u == "0") {
    out = false;
  } else {
    return false;
  }
  return true;
}

// The uint8_t casts matter: isspace is undefined for a negative char, which a byte above 127 can
// be.
std::string Trim(std::string s) {
  while (!s.empty() && std::isspace(uint8_t(s.back()))) s.pop_back();
  size_t i = 0;
  while (i < s.size() && std::isspace(uint8_t(s[i]))) ++i;
  return s.substr(i);
}

}  // namespace

bool ApplyNodeSetting(NodeSettings& s, const std::string& keyIn, const std::string& value) {
  const std::string key = UpperStr(keyIn);
  if (key == "TELNETPORT") return ParseInt(value, 0, 65535, s.TelnetPort);
  if (key == "BINDADDRESS") {
    if (value.empty()) return false;
    s.BindAddress = value;
    return true;
  }
  if (key == "NODES") {
    // "first-last" or a single node.
    auto dash = value.find('-');
    // Both ends are parsed into locals first, so a bad second half cannot leave a new FirstNode
    // with the old LastNode. "3-6" gives 3 and 6, "5" gives 5 and 5, "6-3" is refused.
    int a, b;
    if (dash == std::string::npos) {
      if (!ParseInt(value, 1, 65535, a)) return false;
      b = a;
    } else if (!ParseInt(Trim(value.substr(0, dash)), 1, 65535, a) ||
               !ParseInt(Trim(value.substr(dash + 1)), 1, 65535, b) || b < a) {
      return false;
    }
    s.FirstNode = a;
    s.LastNode = b;
    return true;
  }
  if (key == "STARTQUESTIONNAIRE") {
    // An empty value is accepted here, unlike for BindAddress, because it switches the
    // questionnaire off.
    s.StartQuestionnaire = value;
    return true;
  }
  if (key == "SCRIPTDIR") {
    s.ScriptDir = value;
    return true;
  }
  if (key == "LOGONFILE") {
    s.LogonFile = value;
    return true;
  }
  if (key == "FIRSTMENU") {
    s.FirstMenu = value;
    return true;
  }
  if (key == "EXTERNALCHAT") {
    s.ExternalChat = value;
    return true;
  }
  if (key == "LOGONTIMEOUT") return ParseInt(value, 1, 86400, s.LogonTimeoutSecs);
  if (key == "INACTIVITY") return ParseInt(value, 0, 86400, s.InactivitySecs);
  if (key == "ACKNOWLEDGEEND") return ParseBool(value, s.AcknowledgeEnd);
  if (key == "MONITORPORT") return ParseInt(value, 0, 65535, s.MonitorStartPort);
  if (key == "MONITOR") return ParseBool(value, s.MonitorEnabled);
  if (key == "WORKDIR") {
    s.WorkDir = value;
    return true;
  }
  if (key == "NOMODEMLINES") return ParseBool(value, s.NoModemLines);
  if (key == "SHUTDOWNGRACE") return ParseInt(value, 1, 3600, s.ShutdownGraceSecs);
  if (key == "NODE") return ParseInt(value, 1, 65535, s.SingleNode);
  if (key == "STATUSBAR") return ParseBool(value, s.StatusBar);
  if (key == "STATUSLINE1" || key == "STATUSLINE2") {
    if (value.size() > 80) return false;
    (key == "STATUSLINE1" ? s.StatusLine1 : s.StatusLine2) = value;
    return true;
  }
  if (key.rfind("COM", 0) == 0) {
    // COMn /dev/path
    int n;
    // "COM2" leaves "2" as the map key; a bare "COM" leaves nothing and fails.
    if (!ParseInt(key.substr(3), 1, 255, n) || value.empty()) return false;
    s.SerialDevices[n] = value;
    return true;
  }
  return false;
}

bool LoadNodeSettings(const std::string& path, NodeSettings& s, std::vector<std::string>& problems) {
  std::ifstream in(path);
  if (!in) {
    std::error_code ec;
    // With ec given, a failed lookup does not throw and counts as missing.
    return !std::filesystem::exists(path, ec);  // a missing file leaves the defaults
  }
  std::string line;
  int number = 0;
  while (std::getline(in, line)) {
    ++number;
    // The cut is made at the first mark anywhere in the line, so no value can contain '#' or ';'.
    auto comment = line.find_first_of("#;");
    if (comment != std::string::npos) line.erase(comment);
    line = Trim(line);
    if (line.empty()) continue;
    // For "Nodes = 1-4" the key ends at the blank, the rest trims to "= 1-4", and dropping one '='
    // leaves "1-4".
    size_t sep = 0;
    while (sep < line.size() && !std::isspace(uint8_t(line[sep])) && line[sep] != '=') ++sep;
    std::string key = line.substr(0, sep);
    std::string value = Trim(line.substr(sep));
    if (!value.empty() && value[0] == '=') value = Trim(value.substr(1));
    if (!ApplyNodeSetting(s, key, value))
      problems.push_back(path + " line " + std::to_string(number) + ": " + key);
  }
  return true;
}

}  // namespace orv::node
