/*
 * Gathers the menu functions of the message, file, transfer and network client libraries in one
 * call, and connects the operator page to message entry.
 */
#include "apps/node/menufunctions.h"

#include "boarddata/areas.h"
#include "filearea/register.h"
#include "msgareas/entry.h"
#include "msgareas/menufunctions.h"
#include "netclients/ircsession.h"
#include "netclients/telnetclient.h"
#include "session/paging.h"
#include "transfer/register.h"

namespace orv::node {

void RegisterNodeMenuFunctions() {
  RegisterTelnetClientFunctions();
  RegisterMessageAreaFunctions();
  RegisterIrcClientFunctions();
  // The message to the operator offered after an unanswered page.
  OperatorMessageEntry() = [](uint8_t area, std::string_view to) {
    EntryRequest r;
    r.areaRecNo = int32_t(GetMessageAreaRecNo(area));
    r.to = std::string(to);
    // Without a positive record number for the area, no entry starts and nothing is reported here.
    if (r.areaRecNo > 0) EnterMessage(r);
  };
  RegisterFileAreaFunctions();
  RegisterTransferFunctions();
}

}  // namespace orv::node
