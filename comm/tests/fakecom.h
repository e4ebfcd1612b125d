// An in-memory communication object for the port object's tests: input is
// what the test queues, output collects what was written, and the buffer
// figures and the carrier are what the test sets.
#pragma once

#include <deque>
#include <string>
#include <vector>

#include "comm/comobj.h"

namespace orv::test {

// Nothing here moves by itself: written bytes neither raise outUsed nor lower outFree, and no time
// passes. A test that needs a full or draining line has to set the figures.
class FakeComObj : public ComObj {
 public:
  std::deque<uint8_t> input;
  std::vector<uint8_t> output;
  int32_t outUsed = 0;    // figure reported as waiting output
  int32_t outFree = kLineBufferSize;
  bool carrier = true;
  bool takeOutput = true;  // PutChar/WriteBlock accept bytes
  bool openOk = true;
  int opens = 0, existingOpens = 0, closes = 0, dtrOn = 0, dtrOff = 0;
  int32_t handle = 42;
  std::string lastLine;
  std::vector<std::string> flowCalls;

  // There is no return value, so a failed take-over shows in OpenFailed alone.
  void OpenExisting(int32_t h) override {
    ++existingOpens;
    handle = h;
    OpenFailed = !openOk;
  }
  bool OpenAndSetup(uint8_t, int32_t, uint8_t, char, uint8_t) override { return openOk; }
  bool Open(uint8_t) override {
    ++opens;
    OpenFailed = !openOk;
    return openOk;
  }
  // Bit 0x80 follows the carrier and 0x08 is constantly set, so the byte is 0x88 with a carrier
  // and 0x08 without.
  void GetModemStatus(uint8_t& line, uint8_t& modem) override {
    line = 0;
    modem = uint8_t(0x08 | (carrier ? 0x80 : 0));
  }
  // Keeps the settings as one word, for example 9600, 'N', 8, 1 as "9600N81".
  void SetLine(int32_t baud, char parity, uint8_t dataBits, uint8_t stopBits) override {
    lastLine = std::to_string(baud) + parity + std::to_string(dataBits) + std::to_string(stopBits);
  }
  int32_t GetBpsRate() override { return 115200; }
  void GetBufferStatus(int32_t& inFree, int32_t& of, int32_t& inUsed, int32_t& ou) override {
    inUsed = int32_t(input.size());
    inFree = kLineBufferSize - inUsed;
    of = outFree;
    ou = outUsed;
  }
  void SetDtr(bool on) override { ++(on ? dtrOn : dtrOff); }
  bool CharAvailable() override { return !input.empty(); }
  bool Carrier() override { return carrier; }
  bool OutBufferRoom(int32_t n) override { return takeOutput && outFree >= n; }
  // An empty queue gives 0, the same as a queued zero byte; CharAvailable tells them apart.
  uint8_t GetChar() override {
    if (input.empty()) return 0;
    uint8_t c = input.front();
    input.pop_front();
    return c;
  }
  bool PutChar(uint8_t ch) override {
    if (!takeOutput) return false;
    output.push_back(ch);
    return true;
  }
  int32_t GetHandle() override { return handle; }
  // Just counts, so the object can be opened again afterwards.
  void Close() override { ++closes; }
  // Takes the whole block or none of it; a partial write does not occur here.
  void WriteBlock(const void* buffer, int32_t count, int32_t& written) override {
    written = takeOutput ? count : 0;
    auto* b = static_cast<const uint8_t*>(buffer);
    if (takeOutput) output.insert(output.end(), b, b + count);
  }
  void ReadBlock(void* buffer, int32_t count, int32_t& got) override {
    auto* b = static_cast<uint8_t*>(buffer);
    for (got = 0; got < count && !input.empty(); ++got) b[got] = GetChar();
  }
  // Clears the reported figure; the bytes collected in output stay for the test to check.
  void PurgeOutBuffer() override { outUsed = 0; }
  void PurgeInBuffer() override { input.clear(); }
  void PauseCom(bool) override {}
  void ResumeCom(bool) override {}
  // Records each call as three digits in argument order, "110" for on, on, off.
  void SetFlowControl(bool a, bool b, bool h) override {
    flowCalls.push_back(std::string(a ? "1" : "0") + (b ? "1" : "0") + (h ? "1" : "0"));
  }

  void Queue(const std::string& s) { input.insert(input.end(), s.begin(), s.end()); }
};

}  // namespace orv::test
