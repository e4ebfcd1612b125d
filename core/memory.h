// Heap allocation that reports failure instead of ending the program.
#pragma once

#include <cstdint>
#include <string_view>

namespace orv {

// p := nothing, then a heap block of `size` bytes (zero-filled). True when p
// refers to a block. `what` and `where` name the variable and the routine
// for the reader of the code; they have no effect.
bool AllocMem(void*& p, int64_t size, std::string_view what, std::string_view where);

template <class T>
bool AllocMem(T*& p, int64_t size, std::string_view what, std::string_view where) {
    void* v = nullptr;
    bool ok = AllocMem(v, size, what, where);
    p = static_cast<T*>(v);
    return ok;
}

// Releases a block of AllocMem and sets p to nothing; nothing when p is
// already nothing. `size` is not used.
void ReleaseMem(void*& p, int64_t size);

template <class T>
void ReleaseMem(T*& p, int64_t size) {
    void* v = p;
    ReleaseMem(v, size);
    p = nullptr;
}

// The start-up's answer to a failed allocation of a record of `size` bytes:
// writes (after an empty line when `emptyLineFirst`)
// "Sorry you need at least <size div 1024>k more memory to run" to standard
// output and ends the program with exit code 255.
[[noreturn]] void ExitNeedMemory(int64_t size, bool emptyLineFirst = false);

// For tests: the next `count` calls of AllocMem fail as a full heap would.
void FailNextAllocations(int32_t count);

// The message text of ExitNeedMemory, without line ends.
std::string_view NeedMemoryPrefix();

}  // namespace orv
