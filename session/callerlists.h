// The caller lists: the last callers of the board from lastcall.bbs (menu
// function 51, or the LASTCALL script when the board has one) and the user
// list from users.bbs with a search text and a group filter (13). Names,
// handles and cities come from other callers and are written as outside
// text, so nothing in them acts on this caller's screen.
#pragma once

#include <cstdint>
#include <string>

#include "core/stringarray.h"

namespace orv {

// Runs the LASTCALL script over lastcall.bbs; false when the file cannot
// be opened or the script did not run.
bool RunLastCallScript();
// The LASTCALL script's record hook: record recordNo (from 1) or, when it
// is hidden, the nearest visible one down (or up) the file, into variables
// varNo .. varNo+7 (name, handle, node, rate, city, calls, logon, logoff).
void FetchLastCaller(int32_t recordNo, StringArrayObj& variables, int32_t varNo, bool down);

// "/H": handles instead of names.
void ListLastCallers(const std::string& options);
// "/H": handles; "/G=n": only group n; "/G": the caller's own group.
void ListUsers(const std::string& options);

void RegisterCallerListFunctions();

}  // namespace orv
