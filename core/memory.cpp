/*
 * Hands out zeroed blocks from the C heap, with a countdown that can make requests fail on
 * purpose, and ends the program with a message when a start-up lacks memory.
 */
#include "core/memory.h"

#include "platform/exitproc.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace orv {
namespace {
std::atomic<int32_t> g_failNext{0};
}  // namespace

void FailNextAllocations(int32_t count) { g_failNext.store(count < 0 ? 0 : count); }

bool AllocMem(void*& p, int64_t size, std::string_view /*what*/, std::string_view /*where*/) {
    p = nullptr;
    if (size < 0) return false;
    // fetch_sub gives the value before the decrement. With one failure left and two threads here,
    // one sees 1 and fails while the other sees 0 and allocates; a counter left at -1 counts as no
    // failures.
    if (g_failNext.load(std::memory_order_relaxed) > 0 && g_failNext.fetch_sub(1) > 0) return false;
    // A zero-byte request still gets a block of its own.
    p = std::calloc(1, size == 0 ? 1 : std::size_t(size));
    return p != nullptr;
}

void ReleaseMem(void*& p, int64_t /*size*/) {
    if (p == nullptr) return;
    std::free(p);
    p = nullptr;
}

std::string_view NeedMemoryPrefix() { return "Sorry you need at least "; }

void ExitNeedMemory(int64_t size, bool emptyLineFirst) {
    std::string text;
    if (emptyLineFirst) text += "\n";
    // The division drops the remainder, so 2500 bytes are reported as 2k.
    text += std::string(NeedMemoryPrefix()) + std::to_string(size / 1024) + "k more memory to run\n";
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fflush(stdout);
    platform::ProgramExit(255);
}

}  // namespace orv
