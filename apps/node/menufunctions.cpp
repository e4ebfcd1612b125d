#include "apps/node/menufunctions.h"

#include "msgareas/menufunctions.h"
#include "netclients/telnetclient.h"

namespace orv::node {

void RegisterNodeMenuFunctions() {
  RegisterTelnetClientFunctions();
  RegisterMessageAreaFunctions();
}

}  // namespace orv::node
