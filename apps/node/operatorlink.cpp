#include "apps/node/operatorlink.h"

#include <unistd.h>

#include <string>

#include "boarddata/exitinfo.h"
#include "core/keyboard.h"
#include "core/monitorlink.h"
#include "platform/children.h"
#include "platform/console.h"
#include "platform/files.h"
#include "session/chat.h"
#include "session/context.h"
#include "session/operatorkeys.h"

namespace orv::node {

namespace {

constexpr uint8_t kEsc = 27;

bool MonitorIn() {
  MonitorLinkObj* m = NodeMonitorLink();
  return m && m->Connected && m->LoggedIn;
}

}  // namespace

bool OperatorGone() {
  if (!OperatorDialogActive()) return false;
  // A stop request (SIGTERM) ends the dialog as Esc would, so that the call
  // can end with its records.
  if (platform::StopRequested()) return true;
  const platform::Console& con = platform::Console::Instance();
  return (con.IsHeadless() || con.TerminalGone()) && !MonitorIn();
}

// Besides a vanished operator's dialog, a local terminal that has gone
// away with no monitor in: nobody can answer anything any more.
bool OperatorBinding::NodeConsole::OperatorGone() {
  return node::OperatorGone() || (platform::Console::Instance().TerminalGone() && !MonitorIn());
}

OperatorBinding::OperatorBinding(NodeLine& line, const NodeSettings& s, bool local) {
  StatusBarOptions& bar = StatusBarSettings();
  bar.enabled = s.StatusBar;
  bar.page8 = {s.StatusLine1, s.StatusLine2};
  Session().Operator = &console_;

  if (MonitorLinkObj* m = NodeMonitorLink()) {
    m->NodeHooks.OperatorKey = [](uint8_t scan) {
      // The monitor sends Shift-Tab as an operator key. While an operator's
      // dialog waits (the user editor goes back a field with it) it is that
      // dialog's key, as it is on the local keyboard.
      MonitorLinkObj* link = NodeMonitorLink();
      if (scan == scan::ShiftTab && OperatorDialogActive() && link) {
        link->QueueMonitorKey(0);
        link->QueueMonitorKey(scan);
        return;
      }
      LocalKeystroke(scan, ChatMode(), true);
    };
    m->NodeHooks.ShowStatusPage = [](uint8_t page) { Session().Console().ShowStatusBar(page); };
  }
  // The operator's boxes read the keyboard layer: the monitor's keys arrive
  // there as the local console's do.
  NodeLine* l = &line;
  SetRemoteKeyHooks(
      [l] {
        l->PollMonitor();
        MonitorLinkObj* m = NodeMonitorLink();
        return (m && m->MonitorKeyAvailable()) || OperatorGone();
      },
      [](uint8_t& key) {
        MonitorLinkObj* m = NodeMonitorLink();
        if (m && m->MonitorKeyAvailable()) {
          key = m->MonitorGetKey();
          return true;
        }
        if (!OperatorGone()) return false;
        key = kEsc;
        return true;
      });

  OperatorShellHooks& shell = ShellHooks();
  shell.available = [local] {
    const platform::Console& con = platform::Console::Instance();
    return local && !con.IsHeadless() && !con.TerminalGone();
  };
  shell.suspend = [](const std::string& banner) {
    platform::Console& con = platform::Console::Instance();
    con.SuspendForChild();
    // The shell's screen: the banner on row 1, the shell from row 4.
    const std::string text = "\x1b[H\x1b[2J" + banner + "\r\n\r\n\r\n";
    platform::WriteAllFd(STDOUT_FILENO, text.data(), text.size());
  };
  shell.resume = [] { platform::Console::Instance().ResumeAfterChild(); };

  SessionRecord().SetStatusPage(0);
  console_.ShowStatusBar(1);
}

OperatorBinding::~OperatorBinding() {
  if (MonitorLinkObj* m = NodeMonitorLink()) {
    m->NodeHooks.OperatorKey = nullptr;
    m->NodeHooks.ShowStatusPage = nullptr;
  }
  SetRemoteKeyHooks(nullptr, nullptr);
  ShellHooks() = OperatorShellHooks{};
  if (Session().Operator == &console_) Session().Operator = nullptr;
}

}  // namespace orv::node
