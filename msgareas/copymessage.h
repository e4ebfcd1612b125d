// The area operator's edit-and-move screen (reader key "*"): the sender,
// addressee, subject and attributes of the message shown are changed in
// place, the message marked deleted, or moved into another area (which
// the operator must be allowed to write to).
#pragma once

#include "boarddata/areas.h"
#include "boarddata/msgbase.h"

namespace orv {

// `msg` is open with the header read. True when the message was moved or
// deleted; false after a plain save, a cancel, a failed move or the caller
// going off line.
bool CopyMessage(const MessageAreaRecord& area, MsgBaseObj& msg);

}  // namespace orv
