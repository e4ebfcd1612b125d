// Threads, sleeping, events and mutexes over pthreads and the C++ library.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <functional>
#include <mutex>

namespace orv::platform {

// Smallest stack a thread gets: the resolver and the C++ library need more
// than the 16 or 32 KB an OS/2 program asked for.
inline constexpr size_t kMinThreadStack = 256 * 1024;

// Starts a detached thread running fn on a stack of max(stackBytes,
// kMinThreadStack). Returns the thread's id number (above 0), or -1 when the
// thread could not be created.
long StartDetachedThread(std::function<void()> fn, size_t stackBytes);

// The calling thread sleeps ms milliseconds (nothing for ms <= 0).
void SleepMs(long ms);
// Gives up the rest of the time slice.
void YieldThread();

// A flag with a wait: Post sets it and wakes waiters; WaitFor waits until it
// is set or the time-out passes and then always clears it.
class Event {
 public:
  explicit Event(bool posted = false) : posted_(posted) {}
  void Post();
  void Reset();
  bool IsPosted() const;
  // ms < 0 waits without bound. True when the event was posted.
  bool WaitFor(long ms);

 private:
  mutable std::mutex mutex_;
  std::condition_variable cond_;
  bool posted_;
};

// A mutex that its owner may take again (as OS/2 mutex semaphores allow).
class Mutex {
 public:
  void Lock() { mutex_.lock(); }
  void Unlock() { mutex_.unlock(); }
  bool TryLock() { return mutex_.try_lock(); }

 private:
  std::recursive_mutex mutex_;
};

}  // namespace orv::platform
