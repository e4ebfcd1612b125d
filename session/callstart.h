// The start of a caller's session, after the node program has logged the
// caller in and filled the session record (Session(), SessionRecord()) and
// the terminal output's line and input: the session state reset, the
// pending event from events.ra, the caller's limits, the session hooks.
#pragma once

#include <cstdint>

namespace orv {

struct CallStartSettings {
    int32_t inactivitySecs = 0;   // 0: no inactivity limit
    bool askOperatorReset = false;
};

// Everything a call needs before its first output. Ends the call (through
// the periodic checks) when the caller has no time left.
void BeginCall(const CallStartSettings& settings);

// Looks up the next event of today in events.ra and puts it into the
// session record (its copy and number) and MinutesToEvent; none gives
// "NONE" and -1.
void SelectPendingEvent();

}  // namespace orv
