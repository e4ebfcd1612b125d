// The machinery that the telnet and the serial line share: the two 32 KB
// buffers, the reader thread that fills the input buffer from the line and
// the writer thread that empties the output buffer onto it.
//
// Every wait is a readiness wait: the threads sleep in poll() on the line
// and a stop event, the session's thread on condition variables that the
// threads signal. Nothing polls with short sleeps, and no thread is killed:
// every blocking call is bounded by the stop event, so a stop ends both
// threads at once.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

#include "comm/comobj.h"
#include "core/fifo.h"
#include "platform/sockets.h"

namespace orv {

// How long the writer waits for a caller who takes no byte at all before
// the line counts as lost (the carrier drops).
inline constexpr int32_t kDefaultStallLimitMs = 60000;

class LineComObj : public ComObj {
 public:
  LineComObj();
  ~LineComObj() override;

  void GetModemStatus(uint8_t& lineStatus, uint8_t& modemStatus) override;
  void GetBufferStatus(int32_t& inFree, int32_t& outFree, int32_t& inUsed,
                       int32_t& outUsed) override;
  bool CharAvailable() override;
  bool OutBufferRoom(int32_t n) override;
  uint8_t GetChar() override;
  bool PutChar(uint8_t ch) override;
  // Puts the block in pieces as room comes free; stops when the carrier is
  // gone (written then counts what was put).
  void WriteBlock(const void* buffer, int32_t count, int32_t& written) override;
  // Waits until count bytes are there or the carrier is gone, then takes up
  // to count bytes.
  void ReadBlock(void* buffer, int32_t count, int32_t& got) override;
  void PurgeOutBuffer() override;
  void PurgeInBuffer() override;
  void PauseCom(bool closeIt) override;
  void ResumeCom(bool reopen) override;
  void WaitOutputDrained(SliceProc slice, int32_t maxMs = -1) override;
  bool WaitCharAvailable(int32_t ms) override;
  bool WaitOutputRoom(int32_t n, int32_t ms) override;

  void SetStallLimitMs(int32_t ms) { stallLimitMs_ = ms; }
  bool Running() const { return running_; }

 protected:
  // Starts both threads with fresh empty buffers; false when they already
  // run or could not be started.
  bool StartThreads();
  // Stops and joins both threads and releases the buffers.
  void StopThreads();

  // The line's descriptor for poll(); -1 when there is none yet.
  virtual int LineFd() const = 0;
  // Reads up to n bytes: the count, 0 when nothing is there now, -1 when
  // the line is gone (closed by the peer or failed).
  virtual int32_t LineRead(uint8_t* buffer, int32_t n) = 0;
  // Writes up to n bytes: the count (0 when the line takes nothing now), -1
  // when the line failed.
  virtual int32_t LineWrite(const uint8_t* buffer, int32_t n) = 0;
  // Puts received bytes into the input buffer; the telnet line filters its
  // commands here. Called on the reader thread under the input lock.
  virtual void TakeInput(const uint8_t* data, int32_t n, FifoBufferObj& in);
  // True when every 255 of the output goes out doubled (telnet).
  virtual bool DoublesFF() const { return false; }
  // The line was lost: the telnet line clears its carrier.
  virtual void OnLineLost() {}
  // True when LineWrite never blocks (a non-blocking socket): a block put
  // while nothing waits to go out is then written at once on the caller's
  // thread, without a hand-off to the writer.
  virtual bool WritesDirectly() const { return false; }

  // Queues 3-byte commands that go out ahead of the next data (telnet
  // answers); they never split a doubled 255. Bounded: beyond 4 KB whole
  // commands are dropped.
  void QueueControl(const uint8_t* data, int32_t n);
  // Marks the line lost and wakes every waiter.
  void LineLost();
  // Wakes the session's waiters (carrier changes).
  void NotifyAll();

 private:
  void ReaderLoop();
  void WriterLoop();
  // The part of a block that the line takes at once when nothing else waits
  // to go out (0 when something does, or the line takes nothing now).
  int32_t WriteThrough(const uint8_t* bytes, int32_t count);
  // Waits on cv until pred or the carrier is gone or ms ran out (ms < 0:
  // no bound); the carrier is looked at again at least every second.
  template <class Pred>
  bool WaitFor(std::condition_variable& cv, std::mutex& m, Pred pred, int32_t ms);

  FifoBufferObj in_;
  FifoBufferObj out_;
  std::mutex inLock_;
  std::mutex outLock_;
  std::condition_variable inData_;   // bytes arrived or the line changed
  std::condition_variable inRoom_;   // the session took input
  std::condition_variable outData_;  // the session put output or control bytes
  std::condition_variable outRoom_;  // the writer took output
  std::vector<uint8_t> control_;     // under outLock_
  uint32_t purgeGeneration_ = 0;     // under outLock_
  bool writerIdle_ = false;          // under outLock_: the writer holds nothing
  platform::WakeEvent stopEvent_;
  std::atomic<bool> stop_{false};
  std::atomic<bool> running_{false};
  std::atomic<bool> lost_{false};
  std::thread reader_;
  std::thread writer_;
  int32_t stallLimitMs_ = kDefaultStallLimitMs;
};

}  // namespace orv
