// Which node a call runs on. A node of the configured range is free when its
// who-is-online record (useron.bbs) is inactive and no live node process
// holds it. A process holds its node by a lock in useron.bbs, taken
// without waiting and kept for the whole call: when the process ends in any
// way, even killed, the lock is gone and the node is free again.
#pragma once

#include <string>

namespace orv::node {

class NodeClaim {
 public:
  NodeClaim() = default;
  ~NodeClaim();
  NodeClaim(const NodeClaim&) = delete;
  NodeClaim& operator=(const NodeClaim&) = delete;
  NodeClaim(NodeClaim&& o) noexcept;
  NodeClaim& operator=(NodeClaim&& o) noexcept;

  int Node() const { return node_; }
  bool Held() const { return node_ > 0; }
  // Gives the node up.
  void Release();

 private:
  friend NodeClaim ClaimLowestFreeNode(int, int);
  friend NodeClaim ClaimNode(int);
  int fd_ = -1;
  int node_ = 0;
};

// The lowest free node of first..last, claimed; an empty claim when every
// node is taken (or useron.bbs cannot be opened).
NodeClaim ClaimLowestFreeNode(int first, int last);
// Claims exactly this node (local and serial calls); empty when it is taken.
NodeClaim ClaimNode(int node);

// True when the who-is-online record of the node is in use (a name and a
// node number).
bool UseronActive(int node);
// After a node process ended: when nobody holds the node but its record is
// still active, the record is emptied. True when it was.
bool ReleaseDeadNode(int node);

}  // namespace orv::node
