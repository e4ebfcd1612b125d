// A telnet line handed to a child program: the program gets one end of a
// socket pair and a thread carries the bytes between it and the caller's
// socket, speaking telnet on the caller's side. Towards the caller every
// 255 goes out doubled; from the caller IAC IAC becomes one 255, a CR NUL
// pair becomes CR, and the telnet commands (IAC verb option, IAC SB ... IAC
// SE, the two-byte commands) are taken out.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <thread>
#include <atomic>

namespace orv {

// The caller-to-program direction. Its state is kept across reads, so a
// command or a CR NUL pair split between two reads is decoded whole.
class TelnetRelayDecoder {
 public:
  // Appends the data bytes of in[0..n) to data, and the answers to the
  // caller's requests (IAC WONT option for a DO of an option the line does
  // not have) to answers.
  void Decode(const uint8_t* in, size_t n, std::string& data, std::string& answers);

 private:
  enum class State : uint8_t { Data, Cr, Iac, Verb, Sub, SubIac };
  State state_ = State::Data;
  uint8_t verb_ = 0;
};

// The program-to-caller direction: in[0..n) appended to out with every 255
// doubled.
void TelnetRelayEncode(const uint8_t* in, size_t n, std::string& out);

class TelnetRelay {
 public:
  // The caller's socket stays the line's: the relay neither owns nor closes it.
  explicit TelnetRelay(int socket) : socket_(socket) {}
  ~TelnetRelay();  // Finish()
  TelnetRelay(const TelnetRelay&) = delete;
  TelnetRelay& operator=(const TelnetRelay&) = delete;

  // Makes the socket pair. False (errno set) when it could not be made.
  bool Open();
  // The end the program gets (-1 before Open and after Finish).
  int ProgramEnd() const { return programEnd_; }
  // Starts carrying bytes; false when the thread could not be started.
  bool Start();
  // The program has ended: closes the node's copy of its end, carries what
  // it wrote to the caller and stops the thread. Safe to call twice.
  void Finish();
  // The caller's side closed or failed while the relay ran.
  bool CallerDropped() const { return dropped_; }

 private:
  void Run();
  int socket_;
  int programEnd_ = -1;
  int ourEnd_ = -1;
  int wake_[2] = {-1, -1};
  std::atomic<bool> finishing_{false};
  std::atomic<bool> dropped_{false};
  std::thread thread_;
};

}  // namespace orv
