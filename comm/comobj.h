// The communication object: the session's line. Bytes move between the
// session and the line through two buffers, filled and emptied by a reader
// and a writer thread of the line, so the session's thread never blocks on
// the line. TelnetComObj serves a caller on an inherited socket,
// SerialComObj a serial device. The object sits in entry 0 of PortTable.
//
// The virtual operations are in slot order. A test double may derive from
// ComObj directly and implement the pure operations.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace orv {

// A procedure that gives up the time slice while a caller waits.
using SliceProc = void (*)();

// Size of each of the line's two buffers.
inline constexpr int32_t kLineBufferSize = 32768;

class ComObj {
 public:
  ComObj() = default;
  virtual ~ComObj() = default;
  ComObj(const ComObj&) = delete;
  ComObj& operator=(const ComObj&) = delete;

  // When true, Close leaves the line and the threads as they are.
  bool KeepHandle = false;
  // Set by the open operations; OpenOk is its negation.
  bool OpenFailed = false;

  virtual void OpenExisting(int32_t handle) = 0;                     // 0
  virtual bool OpenAndSetup(uint8_t port, int32_t baud, uint8_t dataBits, char parity,
                            uint8_t stopBits) = 0;                    // 1
  virtual bool Open(uint8_t port) = 0;                               // 2
  virtual void GetModemStatus(uint8_t& lineStatus, uint8_t& modemStatus) = 0;  // 3
  virtual void SetLine(int32_t baud, char parity, uint8_t dataBits, uint8_t stopBits) = 0;  // 4
  virtual int32_t GetBpsRate() = 0;                                  // 5
  virtual void GetBufferStatus(int32_t& inFree, int32_t& outFree, int32_t& inUsed,
                               int32_t& outUsed) = 0;                 // 6
  virtual void SetDtr(bool on) = 0;                                  // 7
  virtual bool CharAvailable() = 0;                                  // 8
  virtual bool Carrier() = 0;                                        // 9
  virtual bool OutBufferRoom(int32_t n) = 0;                         // 10
  // One byte; 0 when nothing could be read.
  virtual uint8_t GetChar() = 0;                                     // 11
  // True when the byte was taken.
  virtual bool PutChar(uint8_t ch) = 0;                              // 12
  virtual std::string ErrorText() { return std::string(); }          // 13
  virtual int32_t GetHandle() = 0;                                   // 14
  virtual bool OpenOk() { return !OpenFailed; }                      // 15
  virtual void Close() = 0;                                          // 16
  virtual void WriteBlock(const void* buffer, int32_t count, int32_t& written) = 0;  // 17
  virtual void WriteBlockYield(const void* buffer, int32_t count, int32_t& written,
                               SliceProc yield) {                    // 18
    WriteBlock(buffer, count, written);
  }
  virtual void ReadBlock(void* buffer, int32_t count, int32_t& got) = 0;  // 19
  virtual void PurgeOutBuffer() = 0;                                 // 20
  virtual void PurgeInBuffer() = 0;                                  // 21
  // closeIt: Close; otherwise stop the threads only (the line stays open).
  virtual void PauseCom(bool closeIt) = 0;                           // 22
  // reopen: Open(0); otherwise start the threads only.
  virtual void ResumeCom(bool reopen) = 0;                           // 23
  // Returns when at most one byte waits in the output buffer, the carrier
  // is gone, or maxMs milliseconds have passed (maxMs < 0: no bound). The
  // base reads the buffer figures and calls slice twice between readings.
  virtual void WaitOutputDrained(SliceProc slice, int32_t maxMs = -1);  // 24
  virtual void SendString(std::string_view s);                       // 25
  virtual void SetFlowControl(bool softA, bool softB, bool hard) {}  // 26

  // Waits up to ms milliseconds (ms < 0: no bound) until a byte is waiting
  // in the input buffer or the carrier is gone; true when a byte waits. The
  // line objects wait on the reader's signal; this base polls every 10 ms.
  virtual bool WaitCharAvailable(int32_t ms);
  // Waits up to ms milliseconds until the output buffer has room for n
  // bytes or the carrier is gone; true when the room is there.
  virtual bool WaitOutputRoom(int32_t n, int32_t ms);
};

// The communication object in entry 0 of PortTable, or nullptr.
ComObj* SessionComObj();
// Puts com into entry 0 (nullptr empties it). The entry does not own it.
void SetSessionComObj(ComObj* com);

}  // namespace orv
