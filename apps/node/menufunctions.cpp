#include "apps/node/menufunctions.h"

#include "netclients/telnetclient.h"

namespace orv::node {

void RegisterNodeMenuFunctions() {
  RegisterTelnetClientFunctions();
}

}  // namespace orv::node
