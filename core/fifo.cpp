/*
 * Keeps unread bytes as one contiguous run that begins at start_. Get moves that mark forward, and
 * Put slides the run back to the front before appending, so the free space then lies in one piece
 * behind it.
 */
#include "core/fifo.h"

#include <cstring>
#include <new>

namespace orv {

bool FifoBufferObj::Init(int32_t size) {
  Done();
  if (size < 0) size = 0;
  try {
    data_.assign(static_cast<size_t>(size), 0);
    scratch_.assign(static_cast<size_t>(size), 0);
  } catch (const std::bad_alloc&) {
    Done();
    return false;
  }
  size_ = size;
  return true;
}

void FifoBufferObj::Done() {
  // Swapping with an empty vector gives the memory back; clear() would keep the capacity.
  std::vector<uint8_t>().swap(data_);
  std::vector<uint8_t>().swap(scratch_);
  size_ = 0;
  Clear();
}

int32_t FifoBufferObj::Put(const void* buffer, int32_t count) {
  if (count <= 0 || !buffer) return 0;
  int32_t used = UsedSpace();
  if (start_ > 0) {
    // Move the unread bytes to the front: the buffer never wraps.
    if (used > 0) std::memmove(data_.data(), data_.data() + start_, static_cast<size_t>(used));
    start_ = 0;
  }
  int32_t n = count < FreeSpace() ? count : FreeSpace();
  if (n <= 0) return 0;
  std::memcpy(data_.data() + used, buffer, static_cast<size_t>(n));
  last_ += n;
  return n;
}

int32_t FifoBufferObj::Get(void* buffer, int32_t count, bool take) {
  if (count <= 0 || !buffer) return 0;
  int32_t used = UsedSpace();
  int32_t n = count < used ? count : used;
  if (n <= 0) return 0;
  std::memcpy(buffer, data_.data() + start_, static_cast<size_t>(n));
  if (take) {
    if (n == used) {
      Clear();
    } else {
      // last_ is a count, not an index, so it shrinks as start_ grows: with 10 unread bytes,
      // taking 4 gives start_ 4 and last_ 5, which leaves 6.
      start_ += n;
      last_ -= n;
    }
  }
  return n;
}

void FifoBufferObj::Clear() {
  last_ = -1;
  start_ = 0;
}

}  // namespace orv
