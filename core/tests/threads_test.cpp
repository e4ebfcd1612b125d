// Threads, event and mutex semaphores, and the FIFO buffer.
#include "core/threads.h"

#include <gtest/gtest.h>
#include <pthread.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <string>

#include "core/fifo.h"
#include "testsupport/threadinfo.h"

namespace orv {
namespace {

TEST(EventSemObj, WaitAlwaysLeavesItReset) {
  EventSemObj ev;
  EXPECT_FALSE(ev.WaitFor(0));  // not created: nothing to wait for
  ASSERT_TRUE(ev.Create(false));
  EXPECT_FALSE(ev.WaitFor(10));
  ev.Post();  // posted while nobody waits: consumed by the next wait
  EXPECT_TRUE(ev.WaitFor(1000));
  EXPECT_FALSE(ev.WaitFor(0));
  ev.Post();
  ev.Reset();
  EXPECT_FALSE(ev.WaitFor(0));

  EventSemObj posted;
  ASSERT_TRUE(posted.Create(true));
  EXPECT_TRUE(posted.WaitFor(0));
  EXPECT_FALSE(posted.WaitFor(0));
  posted.Close();
  posted.Post();  // closed: ignored
  EXPECT_FALSE(posted.IsCreated());
}

TEST(EventSemObj, WakesAWaitingThread) {
  EventSemObj ev;
  ASSERT_TRUE(ev.Create(false));
  std::atomic<bool> got{false};
  ThreadObj t;
  static EventSemObj* shared;
  static std::atomic<bool>* result;
  shared = &ev;
  result = &got;
  EventSemObj done;
  static EventSemObj* doneShared;
  doneShared = &done;
  ASSERT_TRUE(done.Create(false));
  ASSERT_TRUE(t.Start(32768, [](int32_t) {
    *result = shared->WaitFor(EventSemObj::kIndefiniteWait);
    doneShared->Post();
  }, 0));
  ev.Post();
  EXPECT_TRUE(done.WaitFor(5000));
  EXPECT_TRUE(got);
}

TEST(MutexSemObj, ExcludesOtherThreadsAndAllowsItsOwnerAgain) {
  static MutexSemObj mutex;
  static long counter;
  static std::atomic<int> finished;
  ASSERT_TRUE(mutex.Create());
  counter = 0;
  finished = 0;
  ThreadObj threads[4];
  for (auto& t : threads)
    ASSERT_TRUE(t.Start(0, [](int32_t n) {
      for (int i = 0; i < 10000; ++i) {
        mutex.Request();
        mutex.Request();  // the owner may take it again
        counter += n;
        mutex.Release();
        mutex.Release();
      }
      ++finished;
    }, 1));
  for (int i = 0; i < 500 && finished < 4; ++i)
    platform::SleepMs(10);
  ASSERT_EQ(finished, 4);
  EXPECT_EQ(counter, 40000);
  mutex.Close();
  EXPECT_FALSE(mutex.IsCreated());
}

TEST(ThreadObj, StackOfAtLeast256KAndDoneLeavesTheThreadRunning) {
  static std::atomic<size_t> stack{0};
  static std::atomic<int> parameter{0};
  static EventSemObj go, ended;
  ASSERT_TRUE(go.Create(false));
  ASSERT_TRUE(ended.Create(false));
  {
    ThreadObj t;
    EXPECT_EQ(t.Identifier(), 0);
    ASSERT_TRUE(t.Start(16384, [](int32_t p) {
      stack = test::CurrentThreadStackSize();
      parameter = p;
      go.WaitFor(5000);
      {
        // The thread ends here, its stack unwound: what follows never runs.
        struct PostOnUnwind {
          ~PostOnUnwind() { ended.Post(); }
        } post;
        ThreadObj::ExitCurrentThread();
        parameter = -1;
      }
      parameter = -2;
    }, 42));
    EXPECT_GT(t.Identifier(), 0);
    // The object goes away here; its thread does not.
  }
  go.Post();
  EXPECT_TRUE(ended.WaitFor(5000));
  EXPECT_GE(stack.load(), 256u * 1024);
  EXPECT_EQ(parameter, 42);

  ThreadObj f;
  f.Forget();
  EXPECT_EQ(f.Identifier(), -1);
  ThreadObj::ExitCurrentThread();  // not a thread of ThreadObj: returns
}

TEST(FifoBufferObj, PutGetAndCompaction) {
  FifoBufferObj fifo(10);
  EXPECT_EQ(fifo.FreeSpace(), 10);
  EXPECT_EQ(fifo.UsedSpace(), 0);
  EXPECT_EQ(fifo.Put("abcdef", 6), 6);
  EXPECT_EQ(fifo.Put("0123456789", 10), 4);  // only 4 free
  EXPECT_EQ(fifo.Put("x", 1), 0);            // full
  EXPECT_EQ(fifo.Put("x", -1), 0);

  char buf[16] = {};
  EXPECT_EQ(fifo.Get(buf, 3, false), 3);  // look without taking
  EXPECT_EQ(std::string(buf, 3), "abc");
  EXPECT_EQ(fifo.Get(buf, 4, true), 4);
  EXPECT_EQ(std::string(buf, 4), "abcd");
  EXPECT_EQ(fifo.UsedSpace(), 6);
  // The room freed at the front is used: the unread bytes move first.
  EXPECT_EQ(fifo.Put("WXYZ", 4), 4);
  EXPECT_EQ(fifo.Get(buf, 16, true), 10);
  EXPECT_EQ(std::string(buf, 10), "ef0123WXYZ");
  EXPECT_EQ(fifo.UsedSpace(), 0);
  EXPECT_EQ(fifo.Get(buf, 5, true), 0);
  EXPECT_EQ(fifo.Get(buf, -5, true), 0);

  fifo.Put("abc", 3);
  fifo.Clear();
  EXPECT_EQ(fifo.FreeSpace(), 10);
  EXPECT_EQ(fifo.Scratch()[9], 0);
}

}  // namespace
}  // namespace orv
