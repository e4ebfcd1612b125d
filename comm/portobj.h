// The port object: the session's line as the transfer protocols see it.
// PortObj has 54 virtual operations over a PortRecord, which carries the
// port's settings and is registered in PortTable (entries 9 to 36). Every
// device operation of the record is carried out by the session's
// communication object in entry 0 of PortTable.
//
// Results go into PortStatus (core/ports.h); n + 10000 is the warning form
// of n. A test double (a loopback pair, say) derives from PortObj through the
// protected constructor and overrides the slots it needs.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "comm/rootobj.h"
#include "core/strings.h"
#include "core/timer.h"

namespace orv {

// Status codes of the port layer.
inline constexpr int32_t kStatusNoSlots = 2900;        // no free port table entry
inline constexpr int32_t kStatusBlockShort = 2920;     // block read ran dry part way
inline constexpr int32_t kStatusNoRoom = 2921;         // char or string not taken
inline constexpr int32_t kStatusNoChars = 2922;        // nothing to get
inline constexpr int32_t kStatusTimedOut = 2923;       // time-out
inline constexpr int32_t kStatusStringShort = 2924;    // string read ran dry
inline constexpr int32_t kStatusStringLong = 2925;     // string read past 255
inline constexpr int32_t kStatusUserAbort = 2926;      // user abort
inline constexpr int32_t kStatusOpenFailed = 2950;     // communications port not opened
inline constexpr int32_t kStatusNoMemory = 8;          // record not allocated
inline constexpr int32_t kStatusGeneralProgramming = 8904;  // 18904: zero count, empty request
inline constexpr int32_t kStatusNotSupported = 8911;   // 18911 as a warning
inline constexpr int32_t kWarning = 10000;             // added to a code to make it a warning

// Option bits of the port record.
inline constexpr uint32_t kOptKeepDelimiter = 0x0002;  // delimited read keeps its delimiter
inline constexpr uint32_t kOptNoRoomCheck = 0x0004;    // PutString sends without a room check
inline constexpr uint32_t kOptCaseDelims = 0x0008;     // delimiters match in both cases
inline constexpr uint32_t kOptReserved = 0x1000;       // never set or cleared
inline constexpr uint32_t kOptRealOutFree = 0x4000;    // OutBuffFree reports the real room
inline constexpr uint32_t kDefaultPortOptions = 0xA077;

struct PortRecord;
using PortAbortFunc = std::function<bool()>;

struct PortRecord {
  uint32_t Options = kDefaultPortOptions;
  int32_t OutBufferSize = 65535;  // fixed: the line's own buffers are used
  int32_t Baud = 0;
  uint8_t PortNumber = 0;         // 0-based
  uint8_t TableEntry = 0;         // 9 to 36
  uint8_t LineStatusImage = 0;
  uint8_t ModemControlImage = 0;  // bit 0 DTR, bit 1 RTS
  uint8_t ModemStatusImage = 0;
  uint8_t SWFlowActive = 0;
  uint8_t XonChar = 0x11;
  uint8_t XoffChar = 0x13;
  uint8_t Parity = 0;             // 0 none, 1 odd, 2 even, 3 mark, 4 space
  uint8_t DataBits = 8;
  uint8_t StopBits = 1;
  uint8_t HWFlowOptions = 0;      // read by the transfer protocols
  uint8_t HWFlowActive = 0;
  uint8_t ProtocolActive = 0;     // set and cleared by the transfer protocols
  void (*CloseProc)(PortRecord*& r) = nullptr;  // DonePort
  PortAbortFunc AbortFunc;        // the user-abort test; empty answers false
};

// The device layer of a record.
void InitPort(PortRecord*& r, uint8_t portNumber, int32_t inSize, int32_t outSize);
// ComObj::Close, release the record, r := nullptr and clear its table entry.
void DonePort(PortRecord*& r);

class PortObj : public RootObj {
 public:
  // Init: nullptr (with PortStatus holding the reason) when InitPort fails.
  static std::unique_ptr<PortObj> Init(uint8_t portNumber, int32_t inSize, int32_t outSize);
  // InitCustom: Init, then SetLine(baud, parity, dataBits, stopBits) and the
  // option word (bit 0x1000 kept as it was).
  static std::unique_ptr<PortObj> InitCustom(uint8_t portNumber, int32_t baud, uint8_t parity,
                                             uint8_t dataBits, uint8_t stopBits, int32_t inSize,
                                             int32_t outSize, uint32_t options);
  // Slot 0, Done: DonePort on the record when there is one.
  ~PortObj() override;

  void OptionsOn(uint32_t bits);
  void OptionsOff(uint32_t bits);
  void SetAbortFunc(PortAbortFunc f);
  void SetRts(bool on);
  // Expired: 2923, true; else UserAbort: 2926, true; else false.
  bool TimedOutOrAborted(const TimerRecord& t);
  void PutCharTimeout(uint8_t ch, int32_t ticks);
  // An unsent rest at the time-out gives 12923.
  void PutBlockTimeout(void* buffer, int32_t count, int32_t& written, int32_t ticks);

  PortRecord* Record() { return record_; }
  const PortRecord* Record() const { return record_; }
  uint8_t PortNumber() const { return portNumber_; }

  virtual void SetLine(int32_t baud, uint8_t parity, uint8_t dataBits, uint8_t stopBits);  // 1
  virtual void GetLine(int32_t& baud, uint8_t& parity, uint8_t& dataBits, uint8_t& stopBits,
                       bool fromDevice);                                     // 2
  virtual void SetModem(bool dtr, bool rts);                                 // 3
  virtual void ModemStatus(uint8_t& first, uint8_t& second);                 // 4
  virtual void GetChar(uint8_t& ch);                                         // 5
  virtual void PeekChar(uint8_t& ch, int32_t n);                             // 6
  virtual void PutChar(uint8_t ch);                                          // 7
  virtual void StartTransmit() {}                                            // 8
  virtual bool CharReady();                                                  // 9
  virtual bool TransReady();                                                 // 10
  virtual void SendBreak();                                                  // 11
  virtual void Reserved1(bool) {}                                            // 12
  virtual void Reserved2(bool) {}                                            // 13
  virtual void Reserved3(int32_t) {}                                         // 14
  virtual void Reserved4(int32_t) {}                                         // 15
  virtual void GotError(int32_t code);                                       // 16
  virtual uint8_t ModemStatusByte();                                         // 17
  virtual uint8_t LineStatusByte();                                          // 18
  virtual void HWFlowSet(bool on, int32_t a, int32_t b, int32_t c);          // 19
  virtual bool HWFlowActive();                                               // 20
  virtual void SWFlowSet(bool on, int32_t a, int32_t b, int32_t options);    // 21
  virtual bool SWFlowActive();                                               // 22
  virtual void BufferFlowSet(uint8_t a, uint8_t b, bool on);                 // 23
  virtual void BufferStatus(int32_t& inFree, int32_t& outFree, int32_t& inUsed,
                            int32_t& outUsed);                               // 24
  virtual void FlushBuffers(bool flushIn, bool flushOut);                    // 25
  virtual void GetString(std::string& s, uint8_t len, const CharSet& delims);  // 26
  virtual void GetBlockDelim(void* buffer, int32_t len, int32_t& got,
                             const CharSet& delims);                         // 27
  virtual void GetBlockDirect(void* buffer, int32_t len, int32_t& got,
                              const CharSet& delims);                        // 28
  virtual void PutString(std::string_view s);                                // 29
  virtual void PutStringTimeout(std::string_view s, int32_t ticks);          // 30
  virtual void WriteBlock(const void* buffer, int32_t count, int32_t& written);  // 31
  virtual void PutBlock(const void* buffer, int32_t count, int32_t& written);    // 32
  virtual void FlushInBuffer();                                              // 33
  virtual void FlushOutBuffer();                                             // 34
  virtual int32_t InBuffUsed();                                              // 35
  virtual int32_t OutBuffUsed();                                             // 36
  virtual int32_t InBuffFree();                                              // 37
  virtual int32_t OutBuffFree();                                             // 38
  virtual void DrainOutBuffer(int32_t ticks);                                // 39
  virtual void SWFlowEnable(int32_t a, int32_t b);                           // 40
  virtual void SWFlowEnableOptions(int32_t a, int32_t b, int32_t options);   // 41
  virtual void SWFlowDisable();                                              // 42
  virtual bool SWFlowState();                                                // 43
  virtual void BufferFlowEnable();                                           // 44
  virtual void BufferFlowDisable(uint8_t a, uint8_t b);                      // 45
  virtual void HWFlowEnable(int32_t a, int32_t b, int32_t c);                // 46
  virtual void HWFlowDisable();                                              // 47
  virtual bool HWFlowState();                                                // 48
  virtual uint8_t ModemControl();                                            // 49
  virtual uint8_t CheckLineStatus(uint8_t mask);                             // 50
  virtual uint8_t Reserved5() { return 0; }                                  // 51
  virtual uint8_t CheckModemStatus();                                        // 52
  virtual bool UserAbort();                                                  // 53

 protected:
  // A port object without a record (test doubles; the constructors).
  PortObj() = default;
  // Refreshes the status images from the communication object.
  void RefreshStatusImages();

  PortRecord* record_ = nullptr;
  uint8_t portNumber_ = 0;
};

}  // namespace orv
