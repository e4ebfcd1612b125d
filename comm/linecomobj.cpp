#include "comm/linecomobj.h"

#include <poll.h>

#include <algorithm>
#include <chrono>
#include <cstring>

namespace orv {

namespace {

using Clock = std::chrono::steady_clock;

constexpr int32_t kMaxReceive = 1024;
constexpr size_t kMaxControl = 4095;
constexpr size_t kControlUnit = 3;  // IAC, command, option
constexpr int kIdleWaitMs = 20000;

}  // namespace

LineComObj::LineComObj() = default;

LineComObj::~LineComObj() { StopThreads(); }

bool LineComObj::StartThreads() {
  stop_ = false;
  if (running_) return false;
  running_ = true;
  lost_ = false;
  stopEvent_.Clear();
  {
    std::scoped_lock lock(inLock_, outLock_);
    if (!in_.Init(kLineBufferSize) || !out_.Init(kLineBufferSize)) {
      in_.Done();
      out_.Done();
      running_ = false;
      return false;
    }
    control_.clear();
  }
  try {
    writer_ = std::thread([this] { WriterLoop(); });
    reader_ = std::thread([this] { ReaderLoop(); });
  } catch (...) {
    StopThreads();
    return false;
  }
  return true;
}

void LineComObj::StopThreads() {
  stop_ = true;
  running_ = false;
  stopEvent_.Signal();
  {
    std::scoped_lock lock(inLock_, outLock_);
  }
  NotifyAll();
  if (writer_.joinable()) writer_.join();
  if (reader_.joinable()) reader_.join();
  std::scoped_lock lock(inLock_, outLock_);
  in_.Done();
  out_.Done();
  control_.clear();
}

void LineComObj::NotifyAll() {
  inData_.notify_all();
  inRoom_.notify_all();
  outData_.notify_all();
  outRoom_.notify_all();
}

void LineComObj::LineLost() {
  if (!lost_.exchange(true)) OnLineLost();
  {
    // Waiters test the carrier under their lock: take both so none misses it.
    std::scoped_lock lock(inLock_, outLock_);
  }
  NotifyAll();
}

void LineComObj::TakeInput(const uint8_t* data, int32_t n, FifoBufferObj& in) { in.Put(data, n); }

void LineComObj::QueueControl(const uint8_t* data, int32_t n) {
  {
    std::lock_guard<std::mutex> lock(outLock_);
    // Only whole commands are kept: half a command would make the peer take
    // the next data byte as its option.
    size_t room = kMaxControl - std::min(kMaxControl, control_.size());
    size_t take = std::min<size_t>(room, size_t(n));
    take -= take % kControlUnit;
    control_.insert(control_.end(), data, data + take);
  }
  outData_.notify_all();
}

void LineComObj::ReaderLoop() {
  while (!stop_) {
    {
      // A full input buffer reads nothing until the session takes some.
      std::unique_lock<std::mutex> lock(inLock_);
      inRoom_.wait(lock, [&] { return stop_ || in_.FreeSpace() > 0; });
    }
    if (stop_) break;
    int fd = LineFd();
    pollfd fds[2] = {{fd, POLLIN, 0}, {stopEvent_.Fd(), POLLIN, 0}};
    int r = ::poll(fds, 2, kIdleWaitMs);
    if (stop_) break;
    if (r <= 0 || fd < 0) continue;
    if (!(fds[0].revents & (POLLIN | POLLHUP | POLLERR | POLLNVAL))) continue;
    int32_t got;
    {
      std::lock_guard<std::mutex> lock(inLock_);
      int32_t n = std::min(in_.FreeSpace(), kMaxReceive);
      if (n <= 0) continue;
      got = LineRead(in_.Scratch(), n);
      if (got > 0) TakeInput(in_.Scratch(), got, in_);
    }
    bool hungUp = (fds[0].revents & (POLLHUP | POLLERR | POLLNVAL)) != 0;
    if (got > 0) {
      inData_.notify_all();
    } else if (got < 0 || hungUp) {
      LineLost();
      break;
    }
  }
}

void LineComObj::WriterLoop() {
  // The escaped form of the bytes copied from the output buffer, and the
  // bytes themselves; pos is how much of sendBuf has gone out.
  std::vector<uint8_t> sendBuf(size_t(kLineBufferSize) * 2);
  std::vector<uint8_t> src(kLineBufferSize);
  std::vector<uint8_t> discard(kLineBufferSize);
  std::vector<uint8_t> control;
  int32_t sendLen = 0, sendPos = 0;
  int32_t srcCount = 0, srcDone = 0;  // source bytes copied, and taken
  int32_t escDone = 0;                // escaped bytes of the taken source bytes
  size_t controlPos = 0;
  uint32_t generation = 0;
  const bool doubles = DoublesFF();
  auto lastProgress = Clock::now();

  while (!stop_) {
    bool dataPending = sendPos < sendLen;
    bool controlPending = controlPos < control.size();
    if (!dataPending && !controlPending) {
      std::unique_lock<std::mutex> lock(outLock_);
      writerIdle_ = true;
      outData_.wait_for(lock, std::chrono::milliseconds(kIdleWaitMs), [&] {
        return stop_ || !control_.empty() || out_.UsedSpace() > 0;
      });
      writerIdle_ = false;
      if (stop_) break;
      if (!control_.empty()) {
        control.swap(control_);
        control_.clear();
        controlPos = 0;
      } else if (out_.UsedSpace() > 0) {
        srcCount = out_.Get(src.data(), out_.UsedSpace(), false);
        srcDone = 0;
        escDone = 0;
        sendLen = 0;
        sendPos = 0;
        for (int32_t i = 0; i < srcCount; ++i) {
          sendBuf[size_t(sendLen++)] = src[size_t(i)];
          if (doubles && src[size_t(i)] == 0xFF) sendBuf[size_t(sendLen++)] = 0xFF;
        }
        generation = purgeGeneration_;
      }
      lastProgress = Clock::now();
      continue;
    }

    // A purge empties the output buffer under the writer's feet: what was
    // copied is dropped, except the second half of a doubled 255 already
    // half sent, which must follow its first half.
    auto afterPurge = [&] {
      if (purgeGeneration_ == generation) return;
      generation = purgeGeneration_;
      sendLen = (escDone < sendPos) ? escDone + 2 : sendPos;
      srcCount = srcDone;
    };
    if (dataPending) {
      std::lock_guard<std::mutex> lock(outLock_);
      afterPurge();
      dataPending = sendPos < sendLen;
    }
    if (!dataPending && !controlPending) continue;

    // Control bytes go out only between two data bytes, never inside a
    // doubled 255, so they wait until the data copied so far has gone.
    const uint8_t* what;
    int32_t count;
    if (dataPending) {
      what = sendBuf.data() + sendPos;
      count = sendLen - sendPos;
    } else {
      what = control.data() + controlPos;
      count = int32_t(control.size() - controlPos);
    }
    int32_t w = LineWrite(what, count);
    if (w < 0) {
      LineLost();
      break;
    }
    if (w > 0) {
      lastProgress = Clock::now();
      if (!dataPending) {
        controlPos += size_t(w);
        if (controlPos >= control.size()) {
          control.clear();
          controlPos = 0;
        }
        continue;
      }
      sendPos += w;
      // Take from the output buffer every byte whose escaped form has gone
      // out in full (a doubled 255 counts as one byte).
      int32_t take = 0;
      while (srcDone + take < srcCount) {
        int32_t len = (doubles && src[size_t(srcDone + take)] == 0xFF) ? 2 : 1;
        if (escDone + len > sendPos) break;
        escDone += len;
        ++take;
      }
      if (take > 0) {
        {
          std::lock_guard<std::mutex> lock(outLock_);
          if (purgeGeneration_ == generation) out_.Get(discard.data(), take, true);
          srcDone += take;
          afterPurge();
        }
        outRoom_.notify_all();
      }
      continue;
    }
    // The line takes nothing now: wait until it is writable again.
    auto stalled = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - lastProgress);
    if (stalled.count() >= stallLimitMs_) {
      LineLost();
      break;
    }
    int fd = LineFd();
    pollfd fds[2] = {{fd, POLLOUT, 0}, {stopEvent_.Fd(), POLLIN, 0}};
    int waitMs = int(std::min<int64_t>(stallLimitMs_ - stalled.count(), kIdleWaitMs));
    ::poll(fds, 2, std::max(waitMs, 1));
  }
}

void LineComObj::GetModemStatus(uint8_t& lineStatus, uint8_t& modemStatus) {
  lineStatus = 0;
  modemStatus = uint8_t(0x08 | (Carrier() ? 0x80 : 0));
}

void LineComObj::GetBufferStatus(int32_t& inFree, int32_t& outFree, int32_t& inUsed, int32_t& outUsed) {
  {
    std::lock_guard<std::mutex> lock(inLock_);
    inFree = in_.FreeSpace();
    inUsed = in_.UsedSpace();
  }
  std::lock_guard<std::mutex> lock(outLock_);
  outFree = out_.FreeSpace();
  outUsed = out_.UsedSpace();
}

bool LineComObj::CharAvailable() {
  std::lock_guard<std::mutex> lock(inLock_);
  return in_.UsedSpace() > 0;
}

bool LineComObj::OutBufferRoom(int32_t n) {
  std::lock_guard<std::mutex> lock(outLock_);
  return out_.Size() > 0 && out_.FreeSpace() >= n;
}

uint8_t LineComObj::GetChar() {
  uint8_t ch = 0;
  int32_t got = 0;
  ReadBlock(&ch, 1, got);
  return got == 1 ? ch : 0;
}

bool LineComObj::PutChar(uint8_t ch) {
  int32_t written = 0;
  WriteBlock(&ch, 1, written);
  return written == 1;
}

template <class Pred>
bool LineComObj::WaitFor(std::condition_variable& cv, std::mutex& m, Pred pred, int32_t ms) {
  auto until = Clock::now() + std::chrono::milliseconds(ms < 0 ? 0 : ms);
  std::unique_lock<std::mutex> lock(m);
  for (;;) {
    if (pred()) return true;
    if (!running_ || lost_) return false;
    lock.unlock();
    bool carrier = Carrier();
    lock.lock();
    if (!carrier) return pred();
    auto slice = std::chrono::milliseconds(1000);
    if (ms >= 0) {
      auto left = until - Clock::now();
      if (left <= Clock::duration::zero()) return pred();
      if (left < slice) slice = std::chrono::duration_cast<std::chrono::milliseconds>(left) +
                                std::chrono::milliseconds(1);
    }
    cv.wait_for(lock, slice);
  }
}

int32_t LineComObj::WriteThrough(const uint8_t* bytes, int32_t count) {
  // A 255 must go out doubled: it and what follows take the writer's way.
  if (DoublesFF()) {
    if (const void* ff = std::memchr(bytes, 0xFF, size_t(count)))
      count = int32_t(static_cast<const uint8_t*>(ff) - bytes);
    if (count == 0) return 0;
  }
  int32_t w;
  {
    std::lock_guard<std::mutex> lock(outLock_);
    // Only with nothing queued, nothing held by the writer and no telnet
    // answer waiting: these bytes are then the next on the line.
    if (!writerIdle_ || !running_ || lost_ || stop_ || out_.UsedSpace() > 0 || !control_.empty())
      return 0;
    w = LineWrite(bytes, count);
  }
  if (w < 0) {
    LineLost();
    return 0;
  }
  return w;
}

void LineComObj::WriteBlock(const void* buffer, int32_t count, int32_t& written) {
  written = 0;
  auto* bytes = static_cast<const uint8_t*>(buffer);
  if (count > 0 && WritesDirectly()) written = WriteThrough(bytes, count);
  while (written < count) {
    int32_t want = std::min(count - written, kLineBufferSize);
    WaitFor(outRoom_, outLock_, [&] { return out_.Size() > 0 && out_.FreeSpace() >= want; }, -1);
    int32_t put;
    {
      std::lock_guard<std::mutex> lock(outLock_);
      put = out_.Put(bytes + written, count - written);
    }
    written += put;
    if (put > 0) outData_.notify_all();
    // Without a carrier only what fits is put.
    if (written < count && (!running_ || lost_ || !Carrier())) break;
  }
}

void LineComObj::ReadBlock(void* buffer, int32_t count, int32_t& got) {
  got = 0;
  if (count <= 0) return;
  WaitFor(inData_, inLock_, [&] { return in_.UsedSpace() >= count; }, -1);
  {
    std::lock_guard<std::mutex> lock(inLock_);
    got = in_.Get(buffer, count, true);
  }
  if (got > 0) inRoom_.notify_all();
}

void LineComObj::PurgeOutBuffer() {
  {
    std::lock_guard<std::mutex> lock(outLock_);
    out_.Clear();
    ++purgeGeneration_;
  }
  outRoom_.notify_all();
}

void LineComObj::PurgeInBuffer() {
  {
    std::lock_guard<std::mutex> lock(inLock_);
    in_.Clear();
  }
  inRoom_.notify_all();
}

void LineComObj::PauseCom(bool closeIt) {
  if (closeIt)
    Close();
  else
    StopThreads();
}

void LineComObj::ResumeCom(bool reopen) {
  if (reopen)
    Open(0);
  else
    StartThreads();
}

void LineComObj::WaitOutputDrained(SliceProc slice, int32_t maxMs) {
  WaitFor(outRoom_, outLock_, [&] { return out_.UsedSpace() <= 1; }, maxMs);
}

bool LineComObj::WaitCharAvailable(int32_t ms) {
  return WaitFor(inData_, inLock_, [&] { return in_.UsedSpace() > 0; }, ms);
}

bool LineComObj::WaitOutputRoom(int32_t n, int32_t ms) {
  return WaitFor(outRoom_, outLock_, [&] { return out_.Size() > 0 && out_.FreeSpace() >= n; }, ms);
}

}  // namespace orv
