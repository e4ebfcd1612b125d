// Thread, event semaphore and mutex semaphore objects.
//
// None of them locks itself beyond what its primitive does. A thread is
// never killed: ThreadObj::Kill only forgets it, so a thread must end by
// itself (every blocking call it makes is bounded and it watches a stop flag).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "platform/threads.h"

namespace orv {

// Event semaphore: WaitFor always leaves it reset, so a post that arrives
// while nobody waits is consumed by the next WaitFor.
class EventSemObj {
 public:
  EventSemObj();   // Init: no semaphore yet
  ~EventSemObj();  // Done: unless absent, Post, then Close
  EventSemObj(const EventSemObj&) = delete;
  EventSemObj& operator=(const EventSemObj&) = delete;

  bool Create(bool initiallyPosted);
  void Post();
  void Reset();
  // ms < 0 (or kIndefiniteWait) waits without bound; true when it was posted.
  bool WaitFor(long ms);
  void Close();
  bool IsCreated() const { return sem_ != nullptr; }

  static constexpr long kIndefiniteWait = -1;

 private:
  // Shared so that a thread still waiting while the object is closed keeps
  // a valid primitive.
  std::shared_ptr<platform::Event> sem_;
};

// Mutex semaphore (its owner may request it again).
class MutexSemObj {
 public:
  MutexSemObj();   // Init
  ~MutexSemObj();  // Done: Close when created
  MutexSemObj(const MutexSemObj&) = delete;
  MutexSemObj& operator=(const MutexSemObj&) = delete;

  bool Create();
  void Request();  // indefinite wait
  void Release();
  void Close();
  bool IsCreated() const { return sem_ != nullptr; }

 private:
  std::shared_ptr<platform::Mutex> sem_;
};

// A thread function takes one int32 parameter.
using ThreadFunction = void (*)(int32_t parameter);

class ThreadObj {
 public:
  ThreadObj();   // Init: identifier 0, flag 0
  ~ThreadObj();  // Done: forgets the thread; it runs on
  ThreadObj(const ThreadObj&) = delete;
  ThreadObj& operator=(const ThreadObj&) = delete;

  // Starts fn(parameter) on a stack of at least 256 KB (stackSize is raised
  // to that); flags is not used. True when the thread was created.
  bool Start(size_t stackSize, ThreadFunction fn, int32_t parameter,
             uint32_t flags = 0);
  void Forget();  // identifier := -1; the thread runs on
  // No thread can be killed safely here: forgets the thread, which must end
  // by itself.
  void Kill();
  // Ends the calling thread, which must be one that Start began: its stack
  // is unwound (destructors run) and it ends with result 0. Called from any
  // other thread (main, or one not started here) it does nothing and
  // returns, since nothing would catch the unwinding there.
  static void ExitCurrentThread();

  int32_t Identifier() const { return id_; }
  bool HasThread() const { return id_ > 0; }

 private:
  int32_t id_ = 0;
  int32_t flag_ = 0;
};

}  // namespace orv
