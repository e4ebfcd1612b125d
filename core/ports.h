// The program-wide port status code and the port table.
//
// PortStatus: 0 no error; n + 10000 is the warning form of n. It belongs to
// the thread that drives the port (the session's thread).
// PortTable: 37 entries; entry 0 is the session's communication object,
// entries 9 to 36 hold open port records (lowest free first), 1 to 8 are
// never assigned.
#pragma once

#include <array>
#include <cstdint>

namespace orv {

inline constexpr int kPortTableSize = 37;
inline constexpr int kFirstPortRecordEntry = 9;
inline constexpr int kLastPortRecordEntry = 36;
// Status when every port record entry is taken.
inline constexpr int32_t kPortTableFull = 2900;

extern int32_t PortStatus;

// An entry is an opaque pointer: the communication object in entry 0, a
// port record in 9..36. Owners cast back to their own type.
extern std::array<void*, kPortTableSize> PortTable;

// Close procedure of a port record: releases the record and clears the entry
// it is given.
using PortCloseProc = void (*)(int entry);

// Takes the lowest free entry from 9 up for record and remembers its close
// procedure; the entry number, or -1 with PortStatus := 2900 when all are
// taken.
int AssignPortEntry(void* record, PortCloseProc closeProc);
// The close procedure for entries written into PortTable directly (without
// AssignPortEntry).
void SetDefaultPortCloseProc(PortCloseProc closeProc);
// Clears an entry (and its close procedure).
void ReleasePortEntry(int entry);
// Empties entries 1 to 36 (start-up of the layer) and puts the exit
// routine in place (AssignPortEntry does that too).
void InitPortTable();
// Exit routine: calls the close procedure of every port record still in
// entries 1 to 36; entry 0 is left alone. Called once at program exit.
void ClosePortTable();

}  // namespace orv
