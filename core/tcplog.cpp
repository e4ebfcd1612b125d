/*
 * Connects the TCP classes' trace output to the system log.
 */
#include "core/syslog.h"
#include "core/tcp.h"

namespace orv {

TcpDebugProc TcpLogDebugProc() {
  return [](char level, const std::string& text) { LogMsg(level, text); };
}

}  // namespace orv
