/*
 * Waits for the caller's next key by polling, running the session checks each round and giving up
 * when they fail or he is gone.
 */
#include "transfer/callerkeys.h"

#include "session/context.h"
#include "session/periodic.h"
#include "session/termio.h"
#include "terminal/outputstate.h"

namespace orv {

bool XferCallerGone() { return Out().OffLine || Session().State.CallerOffLine; }

char XferReadKey() {
    while (!TermKeyWaiting()) {
        if (!PeriodicCheck() || XferCallerGone()) return 0;
        TermIdle();
    }
    return char(TermReadKeyNoWait());
}

}  // namespace orv
