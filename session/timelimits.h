// The caller's time: the limits record of his security level, the time left
// in this call, the download limit for his connection speed, the cut before
// a scheduled event, and the operator's security change and lockout.
#pragma once

#include <cstdint>

namespace orv {

// Looks up the record for `level` in limits.ra (a missing file ends the
// node through the file-error report), offers the operator a reset of the
// day's time when asked and none is left, sets the time left and the
// download limit, and applies the event limit.
void ApplyLimits(uint16_t level, bool askReset);
// The caller's time left := minutes (an unlimited caller's used minutes go
// to 0 instead).
void SetTimeLeft(int32_t minutes);
// Gives (positive) or takes (negative) minutes; with doCheck the periodic
// checks run afterwards.
void ChangeTime(int32_t minutes, bool doCheck);
// Shortens the time left to the minutes before the next event.
void ApplyEventLimit();
// The operator's security dialog and lockout.
void ChangeSecurity();
void LockoutUser();
// Sets the day clock again, which restarts the minute count (a minute from
// now).
void RestartMinuteCount();

}  // namespace orv
