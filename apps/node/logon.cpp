/*
 * Asks for name and password and matches them against the user file. Both prompts go through
 * ReadField, whose KeyWait result steers the loop and is kept in LogonResult, where it later
 * selects the closing text. The local operator skips the dialogue and is always let in.
 */
#include "apps/node/logon.h"

#include "boarddata/config.h"
#include "core/crc.h"
#include "core/strings.h"
#include "core/syslog.h"

namespace orv::node {

KeyWait ReadField(NodeLine& line, std::string& text, int maxLength, char mask, int timeoutMs) {
  text.clear();
  bool extended = false;
  for (;;) {
    uint8_t key = 0;
    KeyWait w = line.ReadKey(key, timeoutMs);
    if (w != KeyWait::Key) return w;
    // A 0 byte on a local line announces a second byte, which is dropped too; otherwise the 72 of
    // a 0, 72 pair would be typed as H.
    if (extended) {  // the scan code of a local extended key
      extended = false;
      continue;
    }
    if (key == 0 && line.Local()) {
      extended = true;
      continue;
    }
    // A line feed sent after the carriage return stays unread and is dropped as a control byte by
    // the next field.
    if (key == '\r') {
      line.Write("\r\n");
      return KeyWait::Key;
    }
    if (key == 8 || key == 127) {
      if (!text.empty()) {
        text.pop_back();
        line.Write("\b \b");
      }
      continue;
    }
    if (key < 32 || key == 255) continue;  // LF, NUL and other control bytes
    if (int(text.size()) >= maxLength) continue;
    text.push_back(char(key));
    line.Write(std::string(1, mask ? mask : char(key)));
  }
}

LogonResult RunLogon(NodeLine& line, int node, int timeoutSecs) {
  LogonResult r;
  const int timeoutMs = timeoutSecs * 1000;
  line.Write("\r\n" + GlobalConfigRecord().SystemName() + " - node " + std::to_string(node) + "\r\n\r\n");
  // Empty names, unknown names and wrong passwords share one count: an empty name, then an unknown
  // one, then a wrong password ends the logon.
  for (int tries = 0; tries < kLogonTries; ++tries) {
    std::string name;
    line.Write("Please enter your full name: ");
    r.ended = ReadField(line, name, kMaxNameLength, 0, timeoutMs);
    if (r.ended != KeyWait::Key) break;
    name = TrimStr(name);
    if (name.empty()) continue;
    int32_t n = SearchUser(name);
    UserRecord rec;
    if (n < 0 || !ReadUserRecord(rec, n)) {
      line.Write("\r\nThat name is not known here.\r\n\r\n");
      LogMsg('!', "Unknown user name: " + name);
      continue;
    }
    std::string password;
    line.Write("Password: ");
    r.ended = ReadField(line, password, kMaxPasswordLength, '*', timeoutMs);
    if (r.ended != KeyWait::Key) break;
    if (uint32_t(CrcString(password)) != uint32_t(rec.PasswordCrc())) {
      line.Write("\r\nIncorrect password.\r\n\r\n");
      LogMsg('!', "Incorrect password for " + rec.Name());
      continue;
    }
    r.ok = true;
    r.userNumber = n;
    r.user = rec;
    return r;
  }
  // Key here means the tries ran out. Gone and Stop write nothing: the first has no reader, and
  // RunLoggedCall tells the second that the system is going down.
  if (r.ended == KeyWait::Key) {
    line.Write("\r\nToo many tries, goodbye.\r\n");
    LogMsg('!', "Too many logon tries, line dropped");
  } else if (r.ended == KeyWait::TimedOut) {
    line.Write("\r\n\r\nNo answer, goodbye.\r\n");
    LogMsg('!', "No answer at the logon prompt, line dropped");
  }
  return r;
}

LogonResult LocalOperatorLogon() {
  LogonResult r;
  const std::string sysop = GlobalConfigRecord().SysopName();
  int32_t n = sysop.empty() ? -1 : SearchUser(sysop);
  if (n >= 0 && ReadUserRecord(r.user, n)) {
    r.userNumber = n;
  } else {
    // Starts from an empty record, so nothing a failed read may have left in it survives.
    r.user = UserRecord();
    r.user.SetName(sysop.empty() ? "Sysop" : sysop);
    r.userNumber = -1;
  }
  r.ok = true;
  return r;
}

}  // namespace orv::node
