/*
 * Carries one call from claiming a node to closing its line, for telnet, serial and local console.
 * Each entry function claims and enters a node, prepares the screen and opens its line, then hands
 * over to RunLoggedCall, which does logon, session, farewell and records alike for all three. The
 * claim is a local variable of the entry function, so the node stays held until the records are
 * written. The session port and exit code are global, so a process serves one call at a time.
 */
#include "apps/node/nodecall.h"

#include <cstdio>
#include <memory>

#include "apps/node/logon.h"
#include "apps/node/nodeclaim.h"
#include "apps/node/nodeline.h"
#include "apps/node/nodesession.h"
#include "apps/node/runcall.h"
#include "apps/node/sessioncall.h"
#include "apps/node/terminalline.h"
#include "boarddata/config.h"
#include "comm/commsupport.h"
#include "comm/portfront.h"
#include "comm/serialcom.h"
#include "core/emulator.h"
#include "core/monitorlink.h"
#include "core/ports.h"
#include "core/progstate.h"
#include "core/screen.h"
#include "core/syslog.h"
#include "platform/children.h"
#include "platform/console.h"
#include "platform/files.h"
#include "platform/sockets.h"

namespace orv::node {

namespace {

// Sends a short text straight on a socket that no line object serves.
void SendDirect(int fd, std::string_view text) {
  size_t sent = 0;
  // A send may take only part of the text, so each round goes on from sent. Twenty rounds of at
  // most 100 ms bound the wait for a caller who does not read to about two seconds.
  for (int tries = 0; sent < text.size() && tries < 20; ++tries) {
    long n = platform::SysSend(fd, text.data() + sent, text.size() - sent);
    if (n > 0)
      sent += size_t(n);
    else if (platform::LastSocketError() == platform::kSockEWouldBlock)
      platform::SysWaitWritable(fd, 100);
    else
      break;
  }
}

// The node's monitor link, when the settings and the configuration enable it.
std::unique_ptr<MonitorLinkObj> StartMonitor(int node, const NodeSettings& s, std::string& password) {
  password = GlobalOrvConfigRecord().MonitorLinkPassword();
  if (!s.MonitorEnabled) return nullptr;
  auto link = std::make_unique<MonitorLinkObj>();
  link->NodeHooks.Log = [](char level, const std::string& text) { LogMsg(level, text); };
  std::string error;
  // Each node has its own port: a start port of 7000 and node 3 give 7003. If it cannot be opened,
  // the call goes on without a monitor.
  if (!link->ListenMonitorPort(s.MonitorStartPort + node, error, s.BindAddress)) {
    LogMsg('!', error);
    return nullptr;
  }
  InstallNodeMonitorScreenHooks(*link);
  return link;
}

void StartLocalScreen(bool headless) {
  platform::Console::Instance().Open(headless);
  InitScreen();
  SetAutoUpdate(false);
  FillScreen(0x07, ' ');
  GotoXY(1, 1);
  EmuResetClear();
}

// The call from the logon on, over whatever line; the records written at
// the end. Returns the exit code.
int RunLoggedCall(int node, NodeLine& line, const NodeSettings& s, uint16_t rate, bool local) {
  std::string password;
  std::unique_ptr<MonitorLinkObj> monitor = StartMonitor(node, s, password);
  // The line only borrows the link, which is destroyed when this function returns, so no key may
  // be read from the line after that.
  line.SetMonitor(monitor.get(), password);

  LogonResult logon = local ? LocalOperatorLogon() : RunLogon(line, node, s.LogonTimeoutSecs);
  if (local) line.Write("\r\n" + logon.user.Name() + " logged on locally to node " + std::to_string(node) + "\r\n");
  if (logon.ok) {
    StartSession(node, rate, logon.userNumber, logon.user);
    NodeCall call;
    call.node = node;
    call.settings = &s;
    call.line = &line;
    call.userNumber = logon.userNumber;
    call.user = logon.user;
    call.local = local;
    // Lives only as long as the session block, so it is gone before the closing texts are written.
    TerminalBinding terminal(local ? nullptr : SessionComObj(), line);
    defExitCode = uint8_t(RunSessionCall(call, local ? nullptr : SessionComObj()));
  }
  // A stop is announced even to a caller who never logged on. The farewell needs a logon, because
  // RunLogon has already told a refused caller why.
  if (platform::StopRequested()) {
    line.Write(kGoingDown);
  } else if (logon.ok && line.Carrier()) {
    line.Write("\r\nThank you for calling. Goodbye!\r\n");
  }
  // The entry functions close the line soon after this, so the last text gets up to five seconds
  // to leave first.
  line.Flush(5000);
  if (logon.ok) {
    EndSession(node, logon.user);
    LogMsg('+', logon.user.Name() + " logged off node " + std::to_string(node));
  }
  // Cleared while the link still exists, so that no global pointer to it outlives this function.
  SetNodeMonitorLink(nullptr);
  // Without a logon this is the value defExitCode already had.
  return defExitCode;
}

}  // namespace

int RunTelnetCall(int fd, const NodeSettings& s, int reportFd) {
  NodeClaim claim = ClaimLowestFreeNode(s.FirstNode, s.LastNode);
  if (!claim.Held()) {
    // No port is open yet, so the text goes straight to the socket.
    SendDirect(fd, kAllNodesBusy);
    platform::SysShutdown(fd, 2);
    platform::SysClose(fd);
    return 0;
  }
  const int node = claim.Node();
  // Reported before the node is entered, so the parent knows which record to check even if this
  // process dies early in the call.
  if (reportFd >= 0) {
    int32_t n = node;
    platform::WriteAllFd(reportFd, &n, sizeof n);
    platform::CloseFd(reportFd);
  }
  std::string error;
  if (!EnterNode(node, s, error)) {
    LogMsg('!', error);
    SendDirect(fd, kAllNodesBusy);
    platform::SysClose(fd);
    return 1;
  }
  StartLocalScreen(true);
  CommSessionValues& v = CommSession();
  v.Telnet = true;
  v.InheritedHandle = fd;
  v.PortNumber = 0;
  OpenComm(false, 0);
  if (!SessionPort) {
    LogMsg('!', StatusText(PortStatus));
    // The port did not open, so the socket is closed here as well; after a successful open,
    // CloseComm alone ends the line.
    CloseComm();
    platform::SysClose(fd);
    return 1;
  }
  RemoteLine line(SessionComObj());
  int code = RunLoggedCall(node, line, s, kTelnetRate, false);
  CloseComm();
  return code;
}

int RunSerialCall(int port, const NodeSettings& s) {
  // The device paths and the modem line setting must be in place before OpenComm opens the port.
  for (const auto& [n, path] : s.SerialDevices) SetSerialDevicePath(n, path);
  SetSerialNoModemLines(s.NoModemLines);
  NodeClaim claim = ClaimNode(s.SingleNode);
  if (!claim.Held()) {
    std::fprintf(stderr, "orvane-node: node %d is in use\n", s.SingleNode);
    return 1;
  }
  std::string error;
  if (!EnterNode(claim.Node(), s, error)) {
    std::fprintf(stderr, "orvane-node: %s\n", error.c_str());
    return 1;
  }
  StartLocalScreen(true);
  CommSessionValues& v = CommSession();
  v.Telnet = false;
  v.InheritedHandle = -1;
  // COM ports count from 1 and PortNumber from 0, so COM1 becomes 0.
  v.PortNumber = uint8_t(port - 1);
  OpenComm(false, 0);
  if (!SessionPort) {
    std::string text = StatusText(PortStatus);
    LogMsg('!', text);
    std::fprintf(stderr, "orvane-node: %s (%s)\n", text.c_str(), SerialDevicePath(port).c_str());
    CloseComm();
    return 1;
  }
  ComObj* com = SessionComObj();
  int32_t bps = com->GetBpsRate();
  RemoteLine line(com);
  // The rate is passed in 16 bits, which end at 65535: 57600 goes through unchanged, but 115200
  // does not fit and is given as 11520.
  int code = RunLoggedCall(claim.Node(), line, s, uint16_t(bps == 115200 ? 11520 : bps), false);
  CloseComm();
  return code;
}

int RunLocalCall(const NodeSettings& s) {
  NodeClaim claim = ClaimNode(s.SingleNode);
  if (!claim.Held()) {
    std::fprintf(stderr, "orvane-node: node %d is in use\n", s.SingleNode);
    return 1;
  }
  std::string error;
  if (!EnterNode(claim.Node(), s, error)) {
    std::fprintf(stderr, "orvane-node: %s\n", error.c_str());
    return 1;
  }
  StartLocalScreen(false);
  // The console takes the ending signals when it opens; a stop must end
  // the call through its records instead.
  platform::WatchStopSignals();
  // StartLocalScreen turned this off; here the operator watches the console, so it is turned on
  // again.
  SetAutoUpdate(true);
  LocalLine line;
  int code = RunLoggedCall(claim.Node(), line, s, 0, true);
  // The console stays open until RunLoggedCall has shown the closing text and written the records.
  platform::Console::Instance().Close();
  return code;
}

}  // namespace orv::node
