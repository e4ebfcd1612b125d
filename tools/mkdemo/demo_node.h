// The node program's part of the demo board: its settings (telnet port
// 2323, nodes 1 to 4, the start questionnaire), the text directory with the
// logon screen and the start questionnaire, and the node log's name.
#pragma once

#include <string>

namespace orv {
class BoardWriter;

// Sets the configuration fields the node needs on w and writes the node's
// files into the board directory dir. False with a reason on failure.
bool AddDemoNode(BoardWriter& w, const std::string& dir, std::string* error);

}  // namespace orv
