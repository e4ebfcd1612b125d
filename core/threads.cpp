#include "core/threads.h"

#include <new>

namespace orv {

EventSemObj::EventSemObj() = default;

EventSemObj::~EventSemObj() {
  if (sem_) {
    Post();
    Close();
  }
}

bool EventSemObj::Create(bool initiallyPosted) {
  sem_ = std::make_shared<platform::Event>(initiallyPosted);
  return true;
}

void EventSemObj::Post() {
  if (sem_) sem_->Post();
}

void EventSemObj::Reset() {
  if (sem_) sem_->Reset();
}

bool EventSemObj::WaitFor(long ms) {
  // Keep the event alive for this wait even if another thread closes it.
  std::shared_ptr<platform::Event> sem = sem_;
  if (!sem) return false;
  return sem->WaitFor(ms);
}

void EventSemObj::Close() { sem_.reset(); }

MutexSemObj::MutexSemObj() = default;

MutexSemObj::~MutexSemObj() {
  if (sem_) Close();
}

bool MutexSemObj::Create() {
  sem_ = std::make_shared<platform::Mutex>();
  return true;
}

void MutexSemObj::Request() {
  if (sem_) sem_->Lock();
}

void MutexSemObj::Release() {
  if (sem_) sem_->Unlock();
}

void MutexSemObj::Close() { sem_.reset(); }

ThreadObj::ThreadObj() = default;

ThreadObj::~ThreadObj() {
  Forget();
  id_ = 0;
}

namespace {
// Thrown by ExitCurrentThread and caught only by the thread start of
// ThreadObj, so nothing else can mistake it for an error.
struct ThreadExitRequest {};
thread_local bool tInThreadObjThread = false;
}  // namespace

bool ThreadObj::Start(size_t stackSize, ThreadFunction fn, int32_t parameter, uint32_t flags) {
  (void)flags;
  if (!fn) {
    id_ = -1;
    return false;
  }
  long id = platform::StartDetachedThread(
      [fn, parameter] {
        tInThreadObjThread = true;
        try {
          fn(parameter);
        } catch (const ThreadExitRequest&) {
          // ExitCurrentThread: the thread ends here.
        }
      },
      stackSize);
  id_ = static_cast<int32_t>(id);
  return id_ > -1;
}

void ThreadObj::ExitCurrentThread() {
  if (tInThreadObjThread) throw ThreadExitRequest{};
}

void ThreadObj::Forget() { id_ = -1; }

void ThreadObj::Kill() { id_ = -1; }

}  // namespace orv
