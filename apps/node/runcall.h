// The call after the logon. This is the seam where the session engine takes
// over: RunCall gets the logged-on caller with the line and runs the call
// to its end; the node program then writes the records and ends with
// defExitCode.
#pragma once

#include <cstdint>

#include "apps/node/nodeline.h"
#include "apps/node/nodesettings.h"
#include "boarddata/users.h"

namespace orv::node {

struct NodeCall {
  int node = 0;
  const NodeSettings* settings = nullptr;
  NodeLine* line = nullptr;
  int32_t userNumber = -1;
  UserRecord user;
  bool local = false;
};

// Runs the start questionnaire of the node settings when there is one;
// otherwise shows the logon display file. Returns when the call ends.
void RunCall(NodeCall& call);

}  // namespace orv::node
