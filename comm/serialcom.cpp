/*
 * Runs a caller's session over a serial device, supplying the device side of the buffered line
 * that LineComObj drives with its threads. An open stores the descriptor in handle_ and then
 * starts the threads, whose traffic passes through LineRead and LineWrite. A lost line sets
 * hungUp_, which Carrier reports until the next open. Device paths and the modem-line setting are
 * process-wide and shared by the line objects under one lock.
 */
#include "comm/serialcom.h"

#include <algorithm>
#include <map>
#include <mutex>

#include "core/timer.h"
#include "platform/serial.h"

namespace orv {

namespace {

std::mutex gSettingsLock;
std::map<int, std::string> gDevicePaths;
bool gNoModemLines = false;

}  // namespace

std::string SerialDevicePath(int port) {
  std::lock_guard<std::mutex> lock(gSettingsLock);
  auto it = gDevicePaths.find(port);
  if (it != gDevicePaths.end()) return it->second;
  // Port 1 gives /dev/ttyS0; port 0 is clamped and gives the same path.
  return "/dev/ttyS" + std::to_string(std::max(port - 1, 0));
}

void SetSerialDevicePath(int port, const std::string& path) {
  std::lock_guard<std::mutex> lock(gSettingsLock);
  gDevicePaths[port] = path;
}

void SetSerialNoModemLines(bool on) {
  std::lock_guard<std::mutex> lock(gSettingsLock);
  gNoModemLines = on;
}

bool SerialNoModemLines() {
  std::lock_guard<std::mutex> lock(gSettingsLock);
  return gNoModemLines;
}

SerialComObj::SerialComObj() = default;

// The threads must end while this class's LineRead and LineWrite overrides still exist. Releasing
// the device is left to Close.
SerialComObj::~SerialComObj() { StopThreads(); }

void SerialComObj::OpenExisting(int32_t handle) {
  handle_ = handle;
  // Cleared before the threads start, so a loss they report at once is not overwritten.
  hungUp_ = false;
  OpenFailed = !StartThreads();
}

bool SerialComObj::OpenAndSetup(uint8_t port, int32_t baud, uint8_t dataBits, char parity,
                                uint8_t stopBits) {
  OpenFailed = true;
  if (Open(port)) {
    SetLine(baud, parity, dataBits, stopBits);
    OpenFailed = false;
  }
  return !OpenFailed;
}

bool SerialComObj::Open(uint8_t port) {
  // The device first: a failed open must leave no threads behind.
  if (handle_ == -1) {
    std::string path = SerialDevicePath(port);
    int fd = platform::SerialOpen(path, openError_);
    if (fd < 0) {
      errorText_ = "cannot open " + path;
      OpenFailed = true;
      return false;
    }
    handle_ = fd;
  }
  hungUp_ = false;
  if (!StartThreads()) {
    platform::SerialClose(handle_.exchange(-1));
    OpenFailed = true;
    return false;
  }
  OpenFailed = false;
  return true;
}

void SerialComObj::SetLine(int32_t baud, char parity, uint8_t dataBits, uint8_t stopBits) {
  if (dataBits != 5 && dataBits != 7 && dataBits != 8) dataBits = 8;
  if (parity != 'E' && parity != 'M' && parity != 'N' && parity != 'O' && parity != 'S') parity = 'N';
  if (stopBits > 2) stopBits = 1;
  int fd = handle_;
  platform::SerialSetLine(fd, dataBits, parity, stopBits == 2 ? 2 : 1);
  platform::SerialSetRate(fd, baud);
}

int32_t SerialComObj::GetBpsRate() { return platform::SerialGetRate(handle_); }

void SerialComObj::SetDtr(bool on) { platform::SerialSetDtr(handle_, on); }

bool SerialComObj::Carrier() {
  // Tested ahead of the setting, so a lost or closed line never counts as present.
  if (hungUp_ || handle_ == -1) return false;
  if (SerialNoModemLines()) return true;
  bool cd = false;
  return platform::SerialCarrierDetect(handle_, cd) && cd;
}

void SerialComObj::Close() {
  if (KeepHandle || handle_ == -1) return;
  // The threads use the descriptor, so they stop before it is closed.
  StopThreads();
  platform::SerialClose(handle_.exchange(-1));
}

void SerialComObj::WaitOutputDrained(SliceProc slice, int32_t maxMs) {
  TimerRecord bound;
  // Started before the buffer wait so that both waits share one limit. Milliseconds round up to 55
  // ms ticks: 100 becomes 2. A negative maxMs waits without limit while the carrier lasts.
  StartTimer(bound, maxMs < 0 ? kTicksPerDay : (maxMs + 54) / 55);
  LineComObj::WaitOutputDrained(slice, maxMs);
  // Then the device's own transmit queue, within the same bound.
  while (Carrier() && platform::SerialOutWaiting(handle_) > 0 && (maxMs < 0 || !TimerExpired(bound)))
    DelayMs(10);
}

void SerialComObj::SetFlowControl(bool softA, bool softB, bool hard) {
  platform::SerialFlow flow;
  if (!platform::SerialGetFlow(handle_, flow)) return;
  if (softA || softB) {
    flow.XonOutput = true;
    flow.XonInput = true;
  } else {
    flow.XonOutput = false;
    flow.XonInput = false;
    flow.RtsCts = true;
  }
  flow.XonChar = 0x11;
  flow.XoffChar = 0x13;
  platform::SerialSetFlow(handle_, flow);
}

int32_t SerialComObj::LineRead(uint8_t* buffer, int32_t n) {
  int32_t waiting = platform::SerialInWaiting(handle_);
  if (waiting <= 0) waiting = n;  // a device that cannot tell: read what comes
  // Asks for no more than has arrived: with 20 bytes waiting and room for 1024, it reads 20.
  long got = platform::SerialRead(handle_, buffer, std::min(waiting, n));
  return got < 0 ? -1 : int32_t(got);
}

int32_t SerialComObj::LineWrite(const uint8_t* buffer, int32_t n) {
  long w = platform::SerialWrite(handle_, buffer, n);
  return w < 0 ? -1 : int32_t(w);
}

}  // namespace orv
