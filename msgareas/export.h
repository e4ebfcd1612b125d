// The area operator's export (reader key "X"): the message shown appended
// to a text file, with a short header and its text wrapped at 79.
#pragma once

#include <cstdint>
#include <string_view>

#include "boarddata/areas.h"
#include "boarddata/msgbase.h"

namespace orv {

// Asks the file name and appends the message (`msg` open with the header
// read); `msgNum` is the number the reader was asked for.
void ExportMessage(MsgBaseObj& msg, const MessageAreaRecord& area, int32_t msgNum);

// Whether an export name may be used: the board's operator names any
// file; an area operator only a file name of the node's own directory (no
// directory part, not "." or "..").
bool ExportNameAllowed(std::string_view name, bool boardOperator);

}  // namespace orv
