// The call from the logon to its end under the session engine: the
// session's context filled for the caller and the line, the start of the
// call (limits, the next event, the state of the checks), the call itself
// (RunCall), and its end through the session's end-of-call processing
// (FinishSession, or TerminateCall when the caller is gone). Returns the
// exit code of the node.
#pragma once

#include "apps/node/runcall.h"

namespace orv {
class ComObj;
}

namespace orv::node {

int RunSessionCall(NodeCall& call, ComObj* com);

}  // namespace orv::node
