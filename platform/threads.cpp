#include "platform/threads.h"

#include <atomic>
#include <chrono>
#include <memory>
#include <pthread.h>
#include <sched.h>
#include <thread>

namespace orv::platform {

namespace {

std::atomic<long> gNextThreadId{1};

struct StartBlock {
  std::function<void()> Fn;
};

void* ThreadMain(void* arg) {
  std::unique_ptr<StartBlock> block(static_cast<StartBlock*>(arg));
  block->Fn();
  return nullptr;
}

}  // namespace

long StartDetachedThread(std::function<void()> fn, size_t stackBytes) {
  if (stackBytes < kMinThreadStack) stackBytes = kMinThreadStack;
  pthread_attr_t attr;
  if (pthread_attr_init(&attr) != 0) return -1;
  pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
  pthread_attr_setstacksize(&attr, stackBytes);
  auto* block = new StartBlock{std::move(fn)};
  pthread_t tid;
  int rc = pthread_create(&tid, &attr, ThreadMain, block);
  pthread_attr_destroy(&attr);
  if (rc != 0) {
    delete block;
    return -1;
  }
  return gNextThreadId.fetch_add(1);
}

void SleepMs(long ms) {
  if (ms > 0) std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

void YieldThread() { sched_yield(); }

void Event::Post() {
  // Notified under the lock: a waiter that wakes may destroy the event at
  // once (a thread posting its end), so the condition variable must not be
  // touched after the lock is let go.
  std::lock_guard<std::mutex> lock(mutex_);
  posted_ = true;
  cond_.notify_all();
}

void Event::Reset() {
  std::lock_guard<std::mutex> lock(mutex_);
  posted_ = false;
}

bool Event::IsPosted() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return posted_;
}

bool Event::WaitFor(long ms) {
  std::unique_lock<std::mutex> lock(mutex_);
  bool got;
  if (ms < 0)
    cond_.wait(lock, [this] { return posted_; }), got = true;
  else
    got = cond_.wait_for(lock, std::chrono::milliseconds(ms), [this] { return posted_; });
  posted_ = false;
  return got;
}

}  // namespace orv::platform
