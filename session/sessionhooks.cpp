#include "session/sessionhooks.h"

#include "session/displayfile.h"
#include "session/endofcall.h"
#include "session/periodic.h"
#include "session/scriptcmd.h"
#include "terminal/outputstate.h"

namespace orv {

void InstallSessionHooks() {
    SessionHooks& h = Out().Hooks;
    h.PeriodicCheck = [] { return PeriodicCheck(); };
    h.EndCall = [] { TerminateCall(); };
    h.HaltSession = [] { HaltCall(); };
    h.DisplayFile = [](const std::string& name) { DisplayFile(name, ""); };
    h.ResetIdle = [] { ResetIdleTimer(); };
    InstallScriptHooks();
}

}  // namespace orv
