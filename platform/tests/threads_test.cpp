// Platform threads and events.
#include "platform/threads.h"

#include <gtest/gtest.h>
#include <pthread.h>

#include <atomic>
#include <thread>

#include "testsupport/threadinfo.h"

namespace orv::platform {
namespace {

TEST(PlatformThreads, DetachedThreadGetsAtLeastTheMinimumStack) {
  Event done;
  std::atomic<size_t> size{0};
  // Asks for 1024 bytes, far below the minimum of 262144, so the size measured inside the thread
  // shows that the request was raised.
  long id = StartDetachedThread([&] {
    // Stored before the post, so the waiting test reads a finished value.
    size = orv::test::CurrentThreadStackSize();
    done.Post();
  }, 1024);
  EXPECT_GT(id, 0);
  ASSERT_TRUE(done.WaitFor(5000));
  EXPECT_GE(size.load(), kMinThreadStack);
}

TEST(PlatformThreads, EventWaitClearsAndTimesOut) {
  Event e;
  EXPECT_FALSE(e.WaitFor(0));
  EXPECT_FALSE(e.WaitFor(20));
  e.Post();
  EXPECT_TRUE(e.IsPosted());
  // Already posted, so even an unbounded wait returns at once, and it takes the post with it.
  EXPECT_TRUE(e.WaitFor(-1));
  EXPECT_FALSE(e.IsPosted());
  std::thread t([&] {
    SleepMs(30);
    e.Post();
  });
  EXPECT_TRUE(e.WaitFor(10000));
  t.join();
}

}  // namespace
}  // namespace orv::platform
