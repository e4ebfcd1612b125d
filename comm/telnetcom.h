// The telnet line: a caller connected over TCP on a socket the node
// inherits. On take-over the line announces WILL ECHO and WILL BINARY; the
// incoming filter takes the caller's telnet commands out of the data and
// answers them; every 255 of the output goes out doubled.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>

#include "comm/linecomobj.h"

namespace orv {

// Telnet command and option bytes.
inline constexpr uint8_t kIac = 255;
inline constexpr uint8_t kDont = 254;
inline constexpr uint8_t kDo = 253;
inline constexpr uint8_t kWont = 252;
inline constexpr uint8_t kWill = 251;
inline constexpr uint8_t kOptBinary = 0;
inline constexpr uint8_t kOptEcho = 1;
// Suppress go-ahead: with it and the echo, telnet clients send each key as
// it is typed (character mode) instead of a line at a time.
inline constexpr uint8_t kOptSuppressGoAhead = 3;

// The incoming filter. Its state is kept across receives, so a command
// split between two receives is decoded whole. Answers go to the answer
// callback (the line sends them ahead of the next data).
class TelnetFilter {
 public:
  // Adds the data bytes of in[0..n) to out (out has room for n bytes) and
  // returns how many; answers are appended to answers (at most 3 bytes per
  // command).
  template <class Answer>
  int32_t Filter(const uint8_t* in, int32_t n, uint8_t* out, Answer&& answer);

 private:
  enum class State : uint8_t { Data, Iac, Command };
  // Our side of an option: announced (WILL sent, not yet agreed), on, or
  // off for good after the caller's DONT.
  enum class Ours : uint8_t { Announced, On, Off };
  State state_ = State::Data;
  uint8_t command_ = 0;
  std::array<Ours, 4> ours_{Ours::Announced, Ours::Announced, Ours::Off, Ours::Announced};
};

class TelnetComObj : public LineComObj {
 public:
  TelnetComObj();
  ~TelnetComObj() override;

  void OpenExisting(int32_t handle) override;
  bool OpenAndSetup(uint8_t port, int32_t baud, uint8_t dataBits, char parity,
                    uint8_t stopBits) override {
    return true;
  }
  bool Open(uint8_t port) override;
  void SetLine(int32_t baud, char parity, uint8_t dataBits, uint8_t stopBits) override {}
  int32_t GetBpsRate() override { return 115200; }
  void SetDtr(bool on) override;
  bool Carrier() override { return connected_; }
  int32_t GetHandle() override { return socket_; }
  void Close() override;

 protected:
  int LineFd() const override { return socket_; }
  int32_t LineRead(uint8_t* buffer, int32_t n) override;
  int32_t LineWrite(const uint8_t* buffer, int32_t n) override;
  void TakeInput(const uint8_t* data, int32_t n, FifoBufferObj& in) override;
  bool DoublesFF() const override { return true; }
  void OnLineLost() override { connected_ = false; }
  bool WritesDirectly() const override { return true; }  // the socket never blocks

 private:
  std::atomic<int> socket_{-1};
  // Cleared when the peer closes or the socket fails; never set again.
  std::atomic<bool> connected_{true};
  TelnetFilter filter_;
  uint8_t filtered_[1024];
};

// ---- the filter --------------------------------------------------------

template <class Answer>
int32_t TelnetFilter::Filter(const uint8_t* in, int32_t n, uint8_t* out, Answer&& answer) {
  int32_t count = 0;
  for (int32_t i = 0; i < n; ++i) {
    uint8_t b = in[i];
    switch (state_) {
      case State::Data:
        if (b == kIac)
          state_ = State::Iac;
        else
          out[count++] = b;
        break;
      case State::Iac:
        if (b == kIac) {
          out[count++] = kIac;
          state_ = State::Data;
        } else if (b >= kWill) {
          command_ = b;
          state_ = State::Command;
        } else {
          state_ = State::Data;  // a two-byte command: dropped
        }
        break;
      case State::Command: {
        state_ = State::Data;
        if (command_ == kWill || command_ == kWont) break;  // dropped
        bool ours = b == kOptBinary || b == kOptEcho || b == kOptSuppressGoAhead;
        if (command_ == kDo) {
          // A request we agree to gets WILL once; repeating the agreed
          // state gets no answer. Options we do not have get WONT.
          // Once the caller has refused one of ours it stays off, so that
          // crossing requests cannot bounce for ever.
          if (!ours || ours_[b] == Ours::Off) {
            answer(kWont, b);
          } else if (ours_[b] == Ours::Announced) {
            ours_[b] = Ours::On;
            answer(kWill, b);
          }
        } else {  // DONT
          if (ours && ours_[b] != Ours::Off) {
            ours_[b] = Ours::Off;
            answer(kWont, b);
          }
        }
        break;
      }
    }
  }
  return count;
}

}  // namespace orv
