#include "session/callstart.h"

#include "boarddata/config.h"
#include "boarddata/exitinfo.h"
#include "platform/clock.h"
#include "session/context.h"
#include "session/events.h"
#include "session/sessionhooks.h"
#include "session/timelimits.h"

namespace orv {

void SelectPendingEvent() {
    SessionContext& ctx = Session();
    const auto now = platform::NowLocal();
    const PendingEvent p =
        FindPendingEvent(DataFilePaths()[DataFile::Events], now.Hour * 60 + now.Min, TodayMmDdYy());
    EventRecord ev = p.record;
    if (p.number == 0) ev.SetStartTime("NONE");
    SetExitinfoEvent(SessionRecord(), ev);
    ctx.State.EventNumber = p.number;
    ctx.State.MinutesToEvent = p.minutesTo;
}

void BeginCall(const CallStartSettings& settings) {
    StartCall(settings.inactivitySecs);
    InstallSessionHooks();
    SelectPendingEvent();
    ApplyLimits(CurrentUser().Security(), settings.askOperatorReset);
}

}  // namespace orv
