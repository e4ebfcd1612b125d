#include "apps/node/terminalline.h"

#include <algorithm>
#include <chrono>
#include <thread>

#include "apps/node/operatorlink.h"
#include "comm/comobj.h"
#include "core/fatal.h"
#include "platform/threads.h"
#include "session/chat.h"
#include "session/operatorkeys.h"
#include "platform/children.h"
#include "platform/exitproc.h"
#include "terminal/output.h"
#include "terminal/outputstate.h"

namespace orv::node {

namespace {

// How long one send waits for room in the line's output buffer.
constexpr int32_t kSendWaitMs = 1000;
// How long an ending program waits for the caller to take what waits (as
// long as the node's own goodbye may take).
constexpr int32_t kExitDrainMs = 5000;
// How long an extended key's prefix waits for its scan code.
constexpr int kScanWaitRounds = 100;
constexpr int kScanWaitSliceMs = 5;

}  // namespace

std::size_t ComOutputLine::SendBlock(std::string_view bytes) {
  if (!com_ || bytes.empty()) return 0;
  int32_t inFree, outFree, inUsed, outUsed;
  com_->GetBufferStatus(inFree, outFree, inUsed, outUsed);
  if (outFree <= 0) {
    com_->WaitOutputRoom(1, kSendWaitMs);
    com_->GetBufferStatus(inFree, outFree, inUsed, outUsed);
  }
  int32_t n = std::min<int32_t>(outFree, int32_t(std::min<std::size_t>(bytes.size(), kLineBufferSize)));
  if (n <= 0) return 0;
  int32_t written = 0;
  com_->WriteBlock(bytes.data(), n, written);
  return std::size_t(std::max(written, 0));
}

bool ComOutputLine::Carrier() { return com_ && com_->Carrier(); }

std::size_t ComOutputLine::OutBytesWaiting() {
  if (!com_) return 0;
  int32_t inFree, outFree, inUsed, outUsed;
  com_->GetBufferStatus(inFree, outFree, inUsed, outUsed);
  return std::size_t(std::max(outUsed, 0));
}

void ComOutputLine::PurgeOutput() {
  if (com_) com_->PurgeOutBuffer();
}

void ComOutputLine::WaitOutput(int32_t ms) {
  if (com_) com_->WaitOutputDrained(nullptr, ms);
}

bool ComOutputLine::KeyAvailable() { return com_ && com_->CharAvailable(); }

bool ComOutputLine::GetKey(char& key) {
  if (!com_ || !com_->CharAvailable()) return false;
  key = char(com_->GetChar());
  return true;
}

bool ComOutputLine::WaitKey(int32_t ms) { return com_ && com_->WaitCharAvailable(ms); }

bool NodeInput::LocalKey(char& key) {
  if (pendingScan_) {
    pendingScan_ = false;
    key = scan_;
    return true;
  }
  // A chat whose operator has vanished ends as his Esc would end it.
  if (OperatorGone()) {
    key = char(27);
    return true;
  }
  uint8_t k = 0;
  if (!node_ || !node_->OperatorKey(k)) return false;
  if (k == 0) {
    const bool fromMonitor = node_->LastKeyFromMonitor();
    // The scan code follows: at once from the console, in the monitor's
    // next frame from the link.
    uint8_t code = 0;
    bool got = false;
    for (int i = 0; i < kScanWaitRounds && !(got = node_->OperatorKey(code)); ++i)
      platform::SleepMs(kScanWaitSliceMs);
    if (!got) return false;
    if (LocalKeystroke(code, ChatMode(), fromMonitor)) return false;
    pendingScan_ = true;
    scan_ = char(code);
  }
  key = char(k);
  return true;
}

void DrainOutput(ComObj* com, int32_t maxMs, bool terminalToo) {
  if (!com) return;
  using Clock = std::chrono::steady_clock;
  const auto until = Clock::now() + std::chrono::milliseconds(maxMs);
  auto left = [&] {
    return int32_t(std::max<int64_t>(
        0, std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now()).count()));
  };
  OutputState& o = Out();
  while (terminalToo && !o.RemoteBuffer.empty() && o.Line && o.Line->Carrier() && left() > 0) {
    const std::size_t before = o.RemoteBuffer.size();
    FlushOutBuffer();
    if (o.RemoteBuffer.size() == before) com->WaitOutputRoom(1, std::min<int32_t>(100, left()));
  }
  // The line's writer sends the rest; the buffer is empty once the last
  // byte has gone out.
  for (;;) {
    int32_t inFree, outFree, inUsed, outUsed;
    com->GetBufferStatus(inFree, outFree, inUsed, outUsed);
    if (outUsed <= 0 || !com->Carrier() || left() <= 0) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

TerminalBinding::TerminalBinding(ComObj* com, NodeLine& line) {
  OutputState& o = Out();
  if (com) out_ = std::make_unique<ComOutputLine>(com);
  in_ = std::make_unique<NodeInput>(out_.get(), &line);
  o.Line = out_.get();
  o.Input = in_.get();
  o.LocalOnly = com == nullptr;
  o.Hooks.PeriodicCheck = [&line] {
    if (platform::StopRequested()) return false;
    return line.Carrier();
  };
  if (com) {
    exitProc_ = platform::InstallExitProc([com, session = std::this_thread::get_id()] {
      // After a crash nothing is touched: a lock may be held.
      if (PendingRunError() != 0) return;
      DrainOutput(com, kExitDrainMs, std::this_thread::get_id() == session);
    });
  }
}

TerminalBinding::~TerminalBinding() {
  if (exitProc_ >= 0) platform::RemoveExitProc(exitProc_);
  FlushOutBuffer();
  OutputState& o = Out();
  o.Line = nullptr;
  o.Input = nullptr;
  o.Hooks.PeriodicCheck = nullptr;
}

}  // namespace orv::node
