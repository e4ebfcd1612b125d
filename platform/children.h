// Child processes of a forking server: fork, reap without waiting, signal,
// a descriptor that becomes readable when a child ends (for poll loops), and
// a non-waiting byte-range lock test (for claims a dead process must give up
// by itself).
#pragma once

#include <cstdint>

namespace orv::platform {

// fork(): the child's id in the parent, 0 in the child, -1 on failure.
long ForkProcess();
// One ended child without waiting: its id (and exit code, or 128 + the
// signal that ended it), 0 when none has ended, -1 when there are no
// children.
long ReapChild(int& exitCode);
// Sends SIGTERM (terminate) or SIGKILL (kill). False when the process is gone.
bool TerminateProcess(long pid);
bool KillProcess(long pid);
bool ProcessAlive(long pid);

// From now on SIGCHLD makes ChildEndedFd() readable; DrainChildEnded empties
// it. The child of a fork calls ResetChildSignal to go back to the default.
void WatchChildren();
int ChildEndedFd();
void DrainChildEnded();
void ResetChildSignal();

// From now on SIGTERM, SIGINT and SIGHUP only set the stop request and make
// StopSignalFd() readable (the program ends by itself). A forked child calls
// it again to get a pipe of its own.
void WatchStopSignals();
int StopSignalFd();
bool StopRequested();
// The stop came from SIGHUP: the program's terminal hung up.
bool HangupRequested();
// Sets the stop request as the signal would (tests, and the program itself).
void RequestStop();

// An exclusive open-file-description lock on [offset, offset+length) taken
// without waiting: 0 taken, 33 held by somebody else, else a file error. The
// lock goes with the descriptor: when the process ends, it is released.
int32_t TryLockFdRange(int fd, int64_t offset, int64_t length);

// A pipe, both ends close-on-exec: fds[0] reads, fds[1] writes. False on
// failure (both -1).
bool MakePipe(int fds[2]);

// Ends the process at once with the code (no exit procedures): for a forked
// child whose parent's state must not be run down twice.
[[noreturn]] void ExitProcessNow(int code);

}  // namespace orv::platform
