// The operator's side of a call in the node program: the status bar as the
// session's console, the node monitor's operator keys and page requests,
// the monitor's keys to the operator's boxes, and the shell on the node's
// own terminal. Set up for the session and undone when it ends.
#pragma once

#include "apps/node/nodeline.h"
#include "apps/node/nodesettings.h"
#include "session/statusbar.h"

namespace orv::node {

class OperatorBinding {
 public:
  // local: the operator's call on the node's console.
  OperatorBinding(NodeLine& line, const NodeSettings& s, bool local);
  ~OperatorBinding();
  OperatorBinding(const OperatorBinding&) = delete;
  OperatorBinding& operator=(const OperatorBinding&) = delete;

  StatusBarConsole& Console() { return console_; }

 private:
  // The status bar's console, and a vanished operator as the node sees it.
  class NodeConsole final : public StatusBarConsole {
   public:
    bool OperatorGone() override;
  };
  NodeConsole console_;
};

// True while the operator's dialog of a node without a terminal (headless,
// or its terminal gone) waits for a monitor that is no longer logged in,
// or while a dialog waits after a stop request: the wait then ends as Esc
// would.
bool OperatorGone();

}  // namespace orv::node
