#include "core/ports.h"

#include <mutex>

#include "platform/exitproc.h"

namespace orv {

int32_t PortStatus = 0;
std::array<void*, kPortTableSize> PortTable{};

namespace {

std::array<PortCloseProc, kPortTableSize> gCloseProcs{};
std::mutex gPortTableMutex;  // entries may be opened by more than one thread
int gExitProcId = -1;
PortCloseProc gDefaultCloseProc = nullptr;

// Puts the exit routine in place once (the caller holds the table lock).
void EnsureExitProc() {
  if (gExitProcId < 0) gExitProcId = platform::InstallExitProc([] { ClosePortTable(); });
}

}  // namespace

void InitPortTable() {
  std::lock_guard<std::mutex> lock(gPortTableMutex);
  for (int i = 1; i < kPortTableSize; ++i) {
    PortTable[i] = nullptr;
    gCloseProcs[i] = nullptr;
  }
  EnsureExitProc();
}

void SetDefaultPortCloseProc(PortCloseProc closeProc) {
  std::lock_guard<std::mutex> lock(gPortTableMutex);
  gDefaultCloseProc = closeProc;
  EnsureExitProc();
}

int AssignPortEntry(void* record, PortCloseProc closeProc) {
  std::lock_guard<std::mutex> lock(gPortTableMutex);
  EnsureExitProc();
  for (int i = kFirstPortRecordEntry; i <= kLastPortRecordEntry; ++i) {
    if (PortTable[i] == nullptr) {
      PortTable[i] = record;
      gCloseProcs[i] = closeProc;
      return i;
    }
  }
  PortStatus = kPortTableFull;
  return -1;
}

void ReleasePortEntry(int entry) {
  if (entry < 0 || entry >= kPortTableSize) return;
  std::lock_guard<std::mutex> lock(gPortTableMutex);
  PortTable[entry] = nullptr;
  gCloseProcs[entry] = nullptr;
}

void ClosePortTable() {
  for (int i = 1; i < kPortTableSize; ++i) {
    PortCloseProc proc;
    {
      std::lock_guard<std::mutex> lock(gPortTableMutex);
      if (PortTable[i] == nullptr) continue;
      proc = gCloseProcs[i] ? gCloseProcs[i] : gDefaultCloseProc;
    }
    // The close procedure releases the record and clears the entry.
    if (proc) proc(i);
    ReleasePortEntry(i);
  }
}

}  // namespace orv
