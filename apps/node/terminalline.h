// The session output and input layers over the node's line: an OutputLine
// over the communication object, and an input object whose operator keys
// are those of an attached monitor (and of the local console in a local
// call). InstallTerminal points the output layer at them and fills the
// hooks the node answers: the periodic check notices a lost carrier and a
// stop request and serves the monitor link while the session waits.
#pragma once

#include <memory>

#include "apps/node/nodeline.h"
#include "terminal/line.h"

namespace orv {
class ComObj;
}

namespace orv::node {

class ComOutputLine : public OutputLine {
 public:
  explicit ComOutputLine(ComObj* com) : com_(com) {}
  std::size_t SendBlock(std::string_view bytes) override;
  bool Carrier() override;
  std::size_t OutBytesWaiting() override;
  void PurgeOutput() override;
  void WaitOutput(int32_t ms) override;
  bool KeyAvailable() override;
  bool GetKey(char& key) override;
  bool WaitKey(int32_t ms) override;

 private:
  ComObj* com_;
};

class NodeInput : public LineInput {
 public:
  NodeInput(OutputLine* line, NodeLine* node) : LineInput(line), node_(node) {}
  // The operator's keys; an extended key goes to the operator keys first
  // and reaches the session only when it is none.
  bool LocalKey(char& key) override;

 private:
  NodeLine* node_;
  bool pendingScan_ = false;
  char scan_ = 0;
};

// Sends what still waits for the caller, the output layer's buffer (when
// terminalToo: only the session's thread may touch it) and then the line's
// own, within maxMs; for an end of the program that would otherwise close
// the line under it.
void DrainOutput(ComObj* com, int32_t maxMs, bool terminalToo);

// The output layer's line, input and hooks for the call; undone when the
// returned object goes. While it lives, an end of the program through the
// exit chain (a file error, say) first sends what waits for the caller.
class TerminalBinding {
 public:
  TerminalBinding(ComObj* com, NodeLine& line);
  ~TerminalBinding();
  TerminalBinding(const TerminalBinding&) = delete;
  TerminalBinding& operator=(const TerminalBinding&) = delete;

 private:
  std::unique_ptr<ComOutputLine> out_;
  std::unique_ptr<NodeInput> in_;
  int exitProc_ = -1;
};

}  // namespace orv::node
