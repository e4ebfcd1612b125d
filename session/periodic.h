// The periodic session checks: everything that can end or interrupt a call
// without the caller asking (carrier, the operator's exit semaphore,
// on-line messages, inactivity, the caller's time, the next event, the
// monitor link). Called from every place where the session writes or waits.
#pragma once

#include <cstdint>

namespace orv {

// True while the caller is on line. Ends the call (TerminateCall) when the
// caller has gone, timed out or run out of time.
bool PeriodicCheck();
// The idle deadline := now + the inactivity limit (every key calls it).
void ResetIdleTimer();
// The caller's remaining time in seconds (0 when no minutes are left);
// counts a minute when one has passed. The seconds are those of the
// minutes after the current one plus the seconds to the next minute, so
// the last minute reads below 60.
int32_t UpdateTimeLeft();
// The steps of PeriodicCheck.
bool CheckInactivity();
void TimeWarnings();
void DailyLimitReached();
bool EventTimeReached();
void CheckExitSemaphore();
// Rereads sysinfo.bbs and shows a waiting on-line message.
void CheckOnlineMessages();

}  // namespace orv
