// Tick timers and the port table.
#include "core/timer.h"

#include <gtest/gtest.h>

#include "core/ports.h"
#include "testsupport/fakeclock.h"

namespace orv {
namespace {

TEST(Timer, SecsToTicks) {
  // The last row works out as 86400 * 1675 / 92 = 1573043, three above kTicksPerDay: SecsToTicks
  // does not clamp, StartTimer does.
  struct {
    int32_t secs, ticks;
  } cases[] = {{0, 0}, {1, 18}, {5, 91}, {10, 182}, {60, 1092}, {86400, 1573043}};
  for (auto& c : cases) EXPECT_EQ(SecsToTicks(c.secs), c.ticks) << c.secs;
}

TEST(Timer, ExpiryAndElapsedFollowTheClock) {
  testsupport::FakeClock clock;
  TimerRecord t;
  StartTimer(t, 18);
  EXPECT_EQ(t.Expiry, t.Start + 18);
  EXPECT_EQ(ElapsedTicks(t), 0);
  // Exactly 990 ms moves the count by 18 wherever in a tick the clock stands; now then equals
  // Expiry, and TimerExpired needs it to be greater.
  clock.AdvanceMs(18 * 55);
  EXPECT_FALSE(TimerExpired(t));  // 18 ticks passed: not yet
  EXPECT_EQ(ElapsedTicks(t), 18);
  clock.AdvanceMs(55);
  EXPECT_TRUE(TimerExpired(t));  // from the 19th

  TimerRecord zero;
  // Even a zero-length timer lasts until the next tick, by the same strict comparison.
  StartTimer(zero, 0);
  EXPECT_FALSE(TimerExpired(zero));
  clock.AdvanceMs(55);
  EXPECT_TRUE(TimerExpired(zero));

  TimerRecord day;
  StartTimer(day, 2000000);
  EXPECT_EQ(day.Expiry, day.Start + kTicksPerDay);
}

TEST(Timer, WrapRuleBelowTheStart) {
  testsupport::FakeClock clock;
  int32_t now = CurrentTicks();
  // A timer started "yesterday" near the end of the day count.
  TimerRecord t{now + 100, now + 100 + 50};
  EXPECT_TRUE(TimerExpired(t));  // now + 1573040 is past the expiry
  // Whatever now is, this comes to 1573040 - 100 = 1572940.
  EXPECT_EQ(ElapsedTicks(t), kTicksPerDay - (now + 100) + now);
}

TEST(Timer, RealTicksAdvance) {
  int32_t a = CurrentTicks();
  // A full 120 ms crosses at least two 55 ms boundaries, wherever in a tick it begins.
  DelayMs(120);
  EXPECT_GE(CurrentTicks() - a, 1);
}

struct PortRecordStub {
  int Entry = -1;
  bool Closed = false;
};

void CloseStub(int entry) {
  // The record is reached through its table slot, so the release has to come last.
  static_cast<PortRecordStub*>(PortTable[entry])->Closed = true;
  ReleasePortEntry(entry);
}

TEST(PortTable, LowestFreeEntryFromNineAndCloseAtExit) {
  InitPortTable();
  PortStatus = 0;
  PortRecordStub a, b, c;
  EXPECT_EQ(AssignPortEntry(&a, CloseStub), 9);
  EXPECT_EQ(AssignPortEntry(&b, CloseStub), 10);
  EXPECT_EQ(AssignPortEntry(&c, CloseStub), 11);
  ReleasePortEntry(10);
  EXPECT_EQ(AssignPortEntry(&b, CloseStub), 10);
  ReleasePortEntry(10);
  ReleasePortEntry(11);

  // Fill the rest; one more fails with 2900 and takes nothing.
  PortRecordStub many[28];
  // Entry i takes many[i - 9], so many[0] stays unused and entry 12 holds many[3]; with a still in
  // 9, the 28 entries from 9 to 36 are now taken.
  for (int i = 10; i <= 36; ++i) EXPECT_EQ(AssignPortEntry(&many[i - 9], CloseStub), i);
  PortRecordStub extra;
  EXPECT_EQ(AssignPortEntry(&extra, CloseStub), -1);
  EXPECT_EQ(PortStatus, kPortTableFull);
  for (int i = 13; i <= 36; ++i) ReleasePortEntry(i);
  ReleasePortEntry(10);
  ReleasePortEntry(11);

  // Entries 9 and 12 still open: both are closed; entry 0 is left alone.
  int comObj = 0;
  PortTable[0] = &comObj;
  ClosePortTable();
  EXPECT_TRUE(a.Closed);
  EXPECT_TRUE(many[3].Closed);
  EXPECT_EQ(PortTable[9], nullptr);
  EXPECT_EQ(PortTable[12], nullptr);
  EXPECT_EQ(PortTable[0], &comObj);
  // The table outlives this test, and comObj does not.
  PortTable[0] = nullptr;
}

}  // namespace
}  // namespace orv

namespace orv {
namespace {

int gDefaultClosed = 0;

TEST(PortTable, EntriesWrittenDirectlyUseTheDefaultCloser) {
  InitPortTable();
  SetDefaultPortCloseProc([](int entry) {
    ++gDefaultClosed;
    PortTable[entry] = nullptr;
  });
  int record = 0;
  // No AssignPortEntry call here, so no closer was given for entry 20.
  PortTable[20] = &record;
  ClosePortTable();
  EXPECT_EQ(gDefaultClosed, 1);
  EXPECT_EQ(PortTable[20], nullptr);
  SetDefaultPortCloseProc(nullptr);
}

}  // namespace
}  // namespace orv
