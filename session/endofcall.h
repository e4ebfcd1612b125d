// The end of a call: TerminateCall (carrier lost or the call ended by the
// node: the caller's record saved, the line dropped, the node ended),
// FinishSession (the log-off bookkeeping and the event that ends the node
// with its errorlevel), and the line's modem strings and timed reads.
#pragma once

#include <cstdint>
#include <string_view>

namespace orv {

// Ends the call and the node with defExitCode; a second call while the
// first runs returns at once.
void TerminateCall();
// The log-off bookkeeping: call statistics, the event, the caller's last
// call, who-is-online, exitinfo.bbs. Runs once per process.
void FinishSession();
// The end of the session through the halt path: FinishSession, then the
// node ends with defExitCode.
[[noreturn]] void HaltCall();

// Sends a modem string: '^' raises DTR, 'v' drops it, '~' waits 250 ms,
// '|' sends CR LF; every other character is sent as it is. The modem
// settings' delay follows each character sent (and each CR LF).
void SendModemCommand(std::string_view text);
// Reads `count` characters from the caller into buffer[start...] within
// `seconds` (a monotonic deadline; carrier loss ends the wait). True when
// all arrived.
bool ReadCommString(char* buffer, int32_t start, int32_t count, int32_t seconds);

}  // namespace orv
