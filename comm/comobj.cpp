/*
 * Supplies fallback waits that poll the object's own virtual status calls until the wanted state,
 * a lost carrier or the time limit ends them. The state is tested before carrier and time, so
 * bytes that came before a hang-up still count. Entry 0 of PortTable holds a plain pointer, which
 * its maker must keep alive.
 */
#include "comm/comobj.h"

#include <chrono>

#include "core/ports.h"
#include "core/timer.h"

namespace orv {

void ComObj::WaitOutputDrained(SliceProc slice, int32_t maxMs) {
  TimerRecord bound;
  // Milliseconds round up to 55 ms ticks: 56 gives (56 + 54) / 55 = 2. A negative maxMs skips the
  // timer test below.
  StartTimer(bound, maxMs < 0 ? kTicksPerDay : (maxMs + 54) / 55);
  int32_t inFree, outFree, inUsed, outUsed;
  GetBufferStatus(inFree, outFree, inUsed, outUsed);
  while (outUsed > 1 && Carrier() && (maxMs < 0 || !TimerExpired(bound))) {
    GetBufferStatus(inFree, outFree, inUsed, outUsed);
    if (slice) {
      slice();
      slice();
    }
  }
}

void ComObj::SendString(std::string_view s) {
  int32_t written = 0;
  WriteBlock(s.data(), int32_t(s.size()), written);
}

bool ComObj::WaitCharAvailable(int32_t ms) {
  auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms < 0 ? 0 : ms);
  for (;;) {
    if (CharAvailable()) return true;
    if (!Carrier()) return false;
    if (ms >= 0 && std::chrono::steady_clock::now() >= until) return false;
    DelayMs(10);
  }
}

bool ComObj::WaitOutputRoom(int32_t n, int32_t ms) {
  auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms < 0 ? 0 : ms);
  for (;;) {
    if (OutBufferRoom(n)) return true;
    if (!Carrier()) return false;
    if (ms >= 0 && std::chrono::steady_clock::now() >= until) return false;
    DelayMs(10);
  }
}

ComObj* SessionComObj() { return static_cast<ComObj*>(PortTable[0]); }

void SetSessionComObj(ComObj* com) { PortTable[0] = com; }

}  // namespace orv
