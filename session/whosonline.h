// Who is on line: the list of the callers now on the board's nodes (menu
// function 52) from useron.bbs, or the board's WHONLINE questionnaire fed
// record by record through the record-information hook.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "boarddata/useron.h"
#include "core/stringarray.h"

namespace orv {

// The record's node: the long form when above 0, else the short form.
int32_t UseronNode(const UseronRecord& r);
// In use, not hidden and on a node above 0.
bool UseronListed(const UseronRecord& r);
// The status as text: language strings 170-175, 571, 573, the record's own
// text for 255, 651 for any other value.
std::string UseronStatusText(const UseronRecord& r);

// useron.bbs as it is now, record by record (a short last record is read
// as far as it goes); false when the file is missing or cannot be read.
bool ReadUseronFile(std::vector<UseronRecord>& records);

// The list of callers; "/H" (upper case) in `data` shows handles. With
// withPrompt a press-Enter prompt ends it.
void ShowWhoIsOnline(std::string_view data, bool withPrompt);
// Runs WHONLINE with the count of listed callers in variable 1 and
// "YES"/"NO" for the prompt in variable 2; true when it ran (status 0).
bool RunWhoIsOnlineScript(bool withPrompt);
// The record-information hook of the WHONLINE run over `file`: variables
// varNo..varNo+7 get name, handle, node, speed, city, status text, calls
// and the number of the record read. An empty record is passed over in the
// direction asked (down: toward the end).
void UseronRecordInfo(const std::vector<UseronRecord>& file, int32_t recordNo, StringArrayObj& vars,
                      int32_t varNo, bool down);

}  // namespace orv
