/*
 * Gives a call one way to write text and wait for keys, over a comm port or on the local console.
 * Written text also passes through the emulator onto the local screen, which is what an attached
 * monitor is shown. The monitor has no thread of its own here: it is served from inside the key
 * waits, which therefore sleep in short slices. Its keys are returned like those of the caller.
 */
#include "apps/node/nodeline.h"

#include <algorithm>
#include <chrono>

#include "comm/comobj.h"
#include "core/emulator.h"
#include "core/monitorlink.h"
#include "core/screen.h"
#include "platform/children.h"
#include "platform/console.h"

namespace orv::node {

namespace {

using Clock = std::chrono::steady_clock;

// The longest a wait sleeps before it looks at the monitor link again.
constexpr int kSliceMs = 500;

// Never negative, and cut to whole milliseconds: with 0.4 ms left it gives 0, which the waits take
// as expired.
int LeftMs(Clock::time_point until) {
  auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now()).count();
  return int(std::max<int64_t>(left, 0));
}

}  // namespace

void NodeLine::Mirror(std::string_view bytes) {
  EmulateString(bytes);
  UpdateScreen();
}

void NodeLine::PollMonitor() {
  if (!monitor_) return;
  monitor_->CheckMonitorServer(monitorPassword_);
  // At most 16 rounds per poll, so a busy monitor cannot keep the caller's own keys waiting.
  for (int i = 0; i < 16 && monitor_->Connected; ++i) monitor_->ServeMonitorLink();
  const bool in = monitor_->LoggedIn && monitor_->Connected;
  if (in && !monitorWasIn_) {
    // A monitor that has just logged in gets the whole screen.
    monitor_->ClearShadow();
    UpdateScreen();
    monitor_->SendStatusLinesFrame(monitor_->StatusPage, monitor_->StatusLine1, monitor_->StatusLine2);
  } else if (in && (monitor_->ScreenChanged || LocalScreenChanged())) {
    // A telnet call's screen is not shown as it changes (nobody watches
    // the console): session output and local boxes (the page box, the
    // capture box) reach an attached monitor here.
    ClearLocalScreenChanged();
    UpdateScreen();
  }
  // Remembering the last state makes the full redraw happen once per logon, and again when a
  // monitor logs out and back in between polls.
  monitorWasIn_ = in;
}

bool NodeLine::ServeMonitor(uint8_t& key) {
  if (!monitor_) return false;
  PollMonitor();
  if (monitor_->MonitorKeyAvailable()) {
    key = monitor_->MonitorGetKey();
    lastFromMonitor_ = true;
    return true;
  }
  return false;
}

void RemoteLine::Write(std::string_view bytes) {
  Mirror(bytes);
  if (com_ && !bytes.empty()) {
    int32_t written = 0;
    com_->WriteBlock(bytes.data(), int32_t(bytes.size()), written);
  }
}

// The deadline is tested after the key sources, so a timeout of 0 still returns a key that is
// already waiting. A wait of 1200 ms with no activity sleeps about 500, 500 and 200 ms.
KeyWait RemoteLine::ReadKey(uint8_t& key, int timeoutMs) {
  auto until = Clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    if (platform::StopRequested()) return KeyWait::Stop;
    if (!com_ || !com_->Carrier()) {
      // Bytes that arrived before the carrier dropped are still handed out, one per call, before
      // Gone is returned.
      if (com_ && com_->CharAvailable()) {
        key = com_->GetChar();
        return KeyWait::Key;
      }
      return KeyWait::Gone;
    }
    if (com_->CharAvailable()) {
      key = com_->GetChar();
      return KeyWait::Key;
    }
    if (ServeMonitor(key)) return KeyWait::Key;
    int left = LeftMs(until);
    if (left == 0) return KeyWait::TimedOut;
    com_->WaitCharAvailable(std::min(left, kSliceMs));
  }
}

bool RemoteLine::Carrier() { return com_ && com_->Carrier(); }

void RemoteLine::Flush(int maxMs) {
  if (com_) com_->WaitOutputDrained(nullptr, maxMs);
}

bool LocalLine::OperatorKey(uint8_t& key) {
  if (ServeMonitor(key)) return true;
  // Cleared only when the monitor had no key, so the flag tells the source of the key returned
  // here.
  lastFromMonitor_ = false;
  return platform::Console::Instance().ReadKey(key, 0);
}

void LocalLine::Write(std::string_view bytes) { Mirror(bytes); }

bool LocalLine::Carrier() { return !LocalTerminalLost(); }

bool LocalTerminalLost() {
  auto& console = platform::Console::Instance();
  // A hangup request counts only with a real console, since a headless one has no terminal to
  // lose.
  return console.TerminalGone() || (platform::HangupRequested() && !console.IsHeadless());
}

KeyWait LocalLine::ReadKey(uint8_t& key, int timeoutMs) {
  auto until = Clock::now() + std::chrono::milliseconds(timeoutMs);
  auto& console = platform::Console::Instance();
  for (;;) {
    // Keys typed before the terminal was lost are delivered first. This test precedes the stop
    // request, the reverse of RemoteLine.
    if (!Carrier()) return console.ReadKey(key, 0) ? KeyWait::Key : KeyWait::Gone;
    if (platform::StopRequested()) return KeyWait::Stop;
    if (ServeMonitor(key)) return KeyWait::Key;
    int left = LeftMs(until);
    // The console read is also the sleep of this loop, cut to a slice so that a stop or a monitor
    // key is noticed within about half a second.
    if (console.ReadKey(key, std::min(left, kSliceMs))) return KeyWait::Key;
    if (LeftMs(until) == 0) return KeyWait::TimedOut;
  }
}

}  // namespace orv::node
