// A fixed-size byte FIFO: a straight buffer compacted on demand (no ring),
// with a zeroed scratch block of the same size for the owner's own use.
// Not locked: a FIFO shared by two threads is guarded by its owner's mutex.
#pragma once

#include <cstdint>
#include <vector>

namespace orv {

class FifoBufferObj {
 public:
  FifoBufferObj() = default;
  explicit FifoBufferObj(int32_t size) { Init(size); }

  // Allocates and zeroes the data and scratch blocks; empty. False when the
  // blocks could not be allocated (the buffer then has size 0).
  bool Init(int32_t size);
  void Done();

  int32_t FreeSpace() const { return size_ - (last_ + 1); }
  int32_t UsedSpace() const { return last_ + 1; }
  int32_t Size() const { return size_; }
  // Appends up to count bytes; the number appended (0 for count < 0).
  int32_t Put(const void* buffer, int32_t count);
  // Copies up to count unread bytes from the front, removing them when
  // take is true; the number copied (0 for count < 0).
  int32_t Get(void* buffer, int32_t count, bool take);
  void Clear();

  uint8_t* Scratch() { return scratch_.data(); }

 private:
  std::vector<uint8_t> data_;
  std::vector<uint8_t> scratch_;
  int32_t size_ = 0;
  int32_t start_ = 0;  // where the unread bytes begin
  int32_t last_ = -1;  // unread bytes - 1
};

}  // namespace orv
