// The selection scripts of the area and group screens. Each answers
// whether the script ran; `result` gets its result text (a record number).
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "core/stringarray.h"

namespace orv {

using RecordInfoHook = std::function<void(int32_t recordNo, StringArrayObj& variables, int32_t first, bool down)>;

// Runs a script with `params` as its variables 1.. and `hook` behind its
// GETRECORDINFO statement.
bool RunSelectionScript(std::string_view commandLine, const std::vector<std::string>& params,
                        const RecordInfoHook& hook, std::string& result);

// "MA-CHNG /N" (or "COMBINED /N"): 1 the number of areas the caller may
// read (of his group with groupOnly), 2 the current area's record number,
// 3 its position among the usable areas. GETRECORDINFO gives the record
// number, area number, name and mark (">" combined, "*" new mail).
bool RunAreaChangeScript(bool groupOnly, bool combined, std::string& result);
// "FA-CHNG /N" over files.ra; the hook gives record number, area number, name.
bool RunFileAreaChangeScript(bool groupOnly, std::string& result);
// "MG-CHNG /N" or "FG-CHNG /N"; parameter 2 is "0" without a group.
bool RunGroupChangeScript(bool isMessage, std::string& result);

}  // namespace orv
