// The logon of a call: the caller gives a name known in users.bbs, then its
// password, with three tries in all. A refusal is logged with the name,
// never with the password, and never writes to users.bbs.
#pragma once

#include <cstdint>
#include <string>

#include "apps/node/nodeline.h"
#include "boarddata/users.h"

namespace orv::node {

// The longest name and password taken; longer input is cut.
inline constexpr int kMaxNameLength = 35;
inline constexpr int kMaxPasswordLength = 15;
inline constexpr int kLogonTries = 3;

struct LogonResult {
  bool ok = false;
  // Why the logon ended without a user: the line (Gone, Stop, TimedOut) or
  // the tries ran out (Key).
  KeyWait ended = KeyWait::Key;
  int32_t userNumber = -1;
  UserRecord user;
};

// Reads one input field with echo (the mask character instead of each
// character when mask is not 0). Bytes outside 32..254 are refused; backspace
// and DEL rub out; Enter ends it. The wait for each key is timeoutMs.
KeyWait ReadField(NodeLine& line, std::string& text, int maxLength, char mask, int timeoutMs);

LogonResult RunLogon(NodeLine& line, int node, int timeoutSecs);

// The operator's logon on the local console: the operator of the
// configuration, from users.bbs when there (user number -1 otherwise).
LogonResult LocalOperatorLogon();

}  // namespace orv::node
