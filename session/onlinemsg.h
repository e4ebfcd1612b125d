// On-line messages (menu function 54): a short text typed in the line
// editor and appended to NODE<n>.RA of the node it is for, which shows it
// to its caller at its next periodic check.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "boarddata/useron.h"

namespace orv {

// True when node may be sent a message now; r gets its useron.bbs record.
// A node that is not on line, hidden or out of range gets language string
// 99; one that does not want to be disturbed gets 100 (and the operator is
// asked whether to send all the same).
bool CheckMessageTarget(int32_t node, UseronRecord& r);

// The bytes of one message for a node whose long node number is
// targetLongNode: the ^A header line from node 1000 up, the ^K framing
// below. Lines end CR LF; bytes below 32 in the sender and the lines become
// blanks and backquotes apostrophes, so nothing typed acts at the receiver.
std::string OnlineMessageText(int32_t targetLongNode, std::string_view sender, int32_t ownNode,
                              const std::vector<std::string>& lines);

// Appends one message to NODE<node>.RA in one write (two senders never
// interleave); logs a '!' line with the file name when it cannot.
bool AppendOnlineMessage(int32_t node, std::string_view bytes);

// Asks for the node when node is 0, then the text; "/H" in data (any case)
// uses handles for the addressee and the sender.
void SendOnlineMessage(int32_t node, std::string_view data);

// Registers 52 (who is on line), 54 (send an on-line message) and 11
// (page the operator).
void RegisterPeopleMenuFunctions();

}  // namespace orv
