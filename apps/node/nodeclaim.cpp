#include "apps/node/nodeclaim.h"

#include <utility>
#include <vector>

#include "boarddata/datafile.h"
#include "boarddata/useron.h"
#include "platform/children.h"
#include "platform/files.h"
#include "platform/locks.h"

namespace orv::node {

namespace {

int OpenUseronFile() {
  int fd = -1;
  // Opened (created when missing) read-write only to hold the locks.
  platform::OpenHostFile(datafile::Host(UseronFileName()), 2, platform::OpenAction::kOpenOrCreate, fd);
  return fd;
}

int64_t RecordOffset(int node) { return int64_t(node - 1) * int64_t(UseronRecord::kSize); }

// The byte whose lock holds a node: far beyond the records, so that record
// locks of other programs never meet it.
int64_t ClaimByte(int node) { return (int64_t(1) << 40) + node; }

// Tries to take the node on fd; true when it is now held by fd.
bool TryTake(int fd, int node) {
  if (platform::TryLockFdRange(fd, ClaimByte(node), 1) != 0) return false;
  if (UseronActive(node)) {
    // Made active by another program: not ours to take.
    platform::UnlockFdRange(fd, ClaimByte(node), 1);
    return false;
  }
  return true;
}

}  // namespace

NodeClaim::~NodeClaim() { Release(); }

NodeClaim::NodeClaim(NodeClaim&& o) noexcept
    : fd_(std::exchange(o.fd_, -1)), node_(std::exchange(o.node_, 0)) {}

NodeClaim& NodeClaim::operator=(NodeClaim&& o) noexcept {
  if (this != &o) {
    Release();
    fd_ = std::exchange(o.fd_, -1);
    node_ = std::exchange(o.node_, 0);
  }
  return *this;
}

void NodeClaim::Release() {
  if (fd_ >= 0) platform::CloseFd(fd_);
  fd_ = -1;
  node_ = 0;
}

bool UseronActive(int node) {
  UseronRecord rec;
  if (!ReadUseronRecord(rec, node)) return false;
  int32_t n = rec.Line() != 0 ? rec.Line() : rec.NodeNumber();
  return !rec.Name().empty() && n != 0;
}

NodeClaim ClaimLowestFreeNode(int first, int last) {
  NodeClaim claim;
  int fd = OpenUseronFile();
  if (fd < 0) return claim;
  for (int node = first; node <= last; ++node) {
    if (TryTake(fd, node)) {
      claim.fd_ = fd;
      claim.node_ = node;
      return claim;
    }
  }
  platform::CloseFd(fd);
  return claim;
}

NodeClaim ClaimNode(int node) { return ClaimLowestFreeNode(node, node); }

bool ReleaseDeadNode(int node) {
  int fd = OpenUseronFile();
  if (fd < 0) return false;
  bool cleared = false;
  if (platform::TryLockFdRange(fd, ClaimByte(node), 1) == 0 && UseronActive(node)) {
    std::vector<uint8_t> zeros(UseronRecord::kSize, 0);
    cleared = datafile::WriteAt(UseronFileName(), uint64_t(RecordOffset(node)), zeros.data(), zeros.size(), false);
  }
  platform::CloseFd(fd);
  return cleared;
}

}  // namespace orv::node
