// The serial line: a caller on a serial device with a modem. The same
// buffers and threads as the telnet line, but bytes go out unchanged and the
// carrier is read from the device's modem lines.
//
// Port n ("COMn") maps to a device path per port (SetSerialDevicePath; by
// default /dev/ttyS<n-1>). With the setting "no modem lines" (pseudo
// terminals, null-modem cables) the carrier counts as present until the
// device hangs up.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

#include "comm/linecomobj.h"

namespace orv {

// The device path of port n (1-based, as "COMn").
std::string SerialDevicePath(int port);
void SetSerialDevicePath(int port, const std::string& path);
// "No modem lines: carrier present."
void SetSerialNoModemLines(bool on);
bool SerialNoModemLines();

class SerialComObj : public LineComObj {
 public:
  SerialComObj();
  ~SerialComObj() override;

  void OpenExisting(int32_t handle) override;
  bool OpenAndSetup(uint8_t port, int32_t baud, uint8_t dataBits, char parity,
                    uint8_t stopBits) override;
  // Opens the device of the port, then starts the threads; a failure leaves
  // neither the device open nor the threads running.
  bool Open(uint8_t port) override;
  void SetLine(int32_t baud, char parity, uint8_t dataBits, uint8_t stopBits) override;
  int32_t GetBpsRate() override;
  void SetDtr(bool on) override;
  bool Carrier() override;
  int32_t GetHandle() override { return handle_; }
  void Close() override;
  void WaitOutputDrained(SliceProc slice, int32_t maxMs = -1) override;
  void SetFlowControl(bool softA, bool softB, bool hard) override;
  std::string ErrorText() override { return errorText_; }

  // The file error number of the last failed open (0 after a good one).
  int32_t OpenError() const { return openError_; }

 protected:
  int LineFd() const override { return handle_; }
  int32_t LineRead(uint8_t* buffer, int32_t n) override;
  int32_t LineWrite(const uint8_t* buffer, int32_t n) override;
  void OnLineLost() override { hungUp_ = true; }

 private:
  std::atomic<int> handle_{-1};
  std::atomic<bool> hungUp_{false};
  int32_t openError_ = 0;
  std::string errorText_;
};

}  // namespace orv
