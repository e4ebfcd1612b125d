// The line a call talks through, as the node program's logon and call steps
// see it: bytes out to the caller (and onto the local screen, which the
// monitor link mirrors), keys in from the caller and from an attached
// monitor, with bounded readiness waits that also notice a lost carrier and
// a stop request (SIGTERM).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace orv {
class MonitorLinkObj;
class ComObj;
}

namespace orv::node {

enum class KeyWait { Key, TimedOut, Gone, Stop };

class NodeLine {
 public:
  virtual ~NodeLine() = default;
  // Bytes to the caller, unchanged (code page 437, display codes as given).
  virtual void Write(std::string_view bytes) = 0;
  // Waits up to timeoutMs for a key of the caller or of the monitor.
  virtual KeyWait ReadKey(uint8_t& key, int timeoutMs) = 0;
  virtual bool Carrier() = 0;
  // Waits up to maxMs until the output has left.
  virtual void Flush(int maxMs) {}
  // True for a call on the local console.
  virtual bool Local() const { return false; }
  // A key of the operator (an attached monitor, the local console), without
  // waiting; serves the monitor link once.
  virtual bool OperatorKey(uint8_t& key) { return ServeMonitor(key); }
  // Serves the monitor link once (keys stay queued for OperatorKey).
  void PollMonitor();
  // The key OperatorKey gave last came from the monitor (not the console).
  bool LastKeyFromMonitor() const { return lastFromMonitor_; }

  void WriteLine(std::string_view s) {
    Write(s);
    Write("\r\n");
  }
  // The monitor link served while waiting (may be null) and its password.
  void SetMonitor(MonitorLinkObj* link, std::string password) {
    monitor_ = link;
    monitorPassword_ = std::move(password);
  }

 protected:
  // Shows bytes on the local screen (the monitor sees it from there).
  void Mirror(std::string_view bytes);
  // Serves the monitor link once; a key it queued goes to key.
  bool ServeMonitor(uint8_t& key);

  MonitorLinkObj* monitor_ = nullptr;
  std::string monitorPassword_;
  bool monitorWasIn_ = false;
  bool lastFromMonitor_ = false;
};

// A caller on the session's communication object (telnet or serial).
class RemoteLine : public NodeLine {
 public:
  explicit RemoteLine(ComObj* com) : com_(com) {}
  void Write(std::string_view bytes) override;
  KeyWait ReadKey(uint8_t& key, int timeoutMs) override;
  bool Carrier() override;
  void Flush(int maxMs) override;

 private:
  ComObj* com_;
};

// The operator on the local console.
class LocalLine : public NodeLine {
 public:
  void Write(std::string_view bytes) override;
  KeyWait ReadKey(uint8_t& key, int timeoutMs) override;
  // The operator's terminal is his carrier: it is lost when the terminal
  // goes away (its window closed, SIGHUP).
  bool Carrier() override;
  bool Local() const override { return true; }
  bool OperatorKey(uint8_t& key) override;
};

// True once the terminal of a local call has gone away: its input ended or
// failed, or the program got SIGHUP while it had one.
bool LocalTerminalLost();

}  // namespace orv::node
