// Deleting messages by number (menu function 26 and the reader), the
// call's list of marked messages, and what follows when a message has been
// shown: the received mark, a return receipt, the last-read pointer.
#pragma once

#include <cstdint>
#include <string_view>

#include "boarddata/areas.h"
#include "boarddata/msgbase.h"

namespace orv {

// Menu function 26.
void KillMessage(std::string_view options);

// Deletes message `msgNum` (exactly that number) of area number `area` when
// the caller may; with verbose the outcome is told.
void DeleteMessageNumber(int32_t area, int32_t msgNum, bool verbose = false);

// Whether the caller may delete the message whose header `msg` holds.
bool MayDeleteMessage(MsgBaseObj& msg, const MessageAreaRecord& area);

// The marked list of the call: at most 100 (area, message) pairs.
bool IsMsgMarked(int32_t area, int32_t msgNum);
void MarkMsg(int32_t area, int32_t msgNum);
int32_t MarkedCount();
void ClearMarked();

}  // namespace orv
