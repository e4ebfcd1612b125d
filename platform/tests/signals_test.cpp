/*
 * Checks that caught signals become queued events, taken out one at a time by a poll or a bounded
 * wait.
 */
#include "platform/signals.h"

#include <gtest/gtest.h>

#include <csignal>

namespace orv::platform {
namespace {

TEST(SignalEvents, CaughtSignalsArePolledInOrder) {
    CatchSignalEvents();
    EXPECT_TRUE(SignalEventsCaught());
    // Drops events left from earlier, so that the order below starts from an empty queue.
    while (PollSignalEvent() != SignalEvent::None) {
    }
    // Uncaught, each of these would end the process. Their numbers, 1, 15 and 2, do not ascend, so
    // the checks prove order of arrival.
    raise(SIGHUP);
    raise(SIGTERM);
    raise(SIGINT);
    EXPECT_EQ(PollSignalEvent(), SignalEvent::Hangup);
    EXPECT_EQ(WaitSignalEvent(100), SignalEvent::Terminate);
    EXPECT_EQ(PollSignalEvent(), SignalEvent::Interrupt);
    EXPECT_EQ(PollSignalEvent(), SignalEvent::None);
    EXPECT_EQ(WaitSignalEvent(10), SignalEvent::None);
    RaiseSignalEvent(SignalEvent::Hangup);
    EXPECT_EQ(WaitSignalEvent(100), SignalEvent::Hangup);
}

}  // namespace
}  // namespace orv::platform
