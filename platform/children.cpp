/*
 * Wraps fork, child signals, stop signals and record locks for a server built around poll. The
 * signal handlers only set flags and write a byte to a pipe, and the poll loop sees the read end
 * become readable and does the real work outside the handler.
 */
#include "platform/children.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

#include "platform/fileerrors.h"

namespace orv::platform {

namespace {

int gChildPipe[2] = {-1, -1};
int gStopPipe[2] = {-1, -1};
volatile sig_atomic_t gStop = 0;
volatile sig_atomic_t gHangup = 0;

// Both handlers keep errno, as they may interrupt code about to read it. A failed write to a full
// pipe does no harm, because the pipe is then readable already.
void OnStop(int sig) {
  int saved = errno;
  gStop = 1;
  if (sig == SIGHUP) gHangup = 1;
  char b = 1;
  if (gStopPipe[1] >= 0) (void)!write(gStopPipe[1], &b, 1);
  errno = saved;
}

void OnChild(int) {
  int saved = errno;
  char b = 1;
  if (gChildPipe[1] >= 0) (void)!write(gChildPipe[1], &b, 1);
  errno = saved;
}

}  // namespace

long ForkProcess() { return long(::fork()); }

long ReapChild(int& exitCode) {
  // Several endings can merge into one SIGCHLD, so call this until it returns 0 or less.
  int status = 0;
  pid_t pid = ::waitpid(-1, &status, WNOHANG);
  if (pid <= 0) return pid == 0 ? 0 : -1;
  if (WIFEXITED(status))
    exitCode = WEXITSTATUS(status);
  else if (WIFSIGNALED(status))
    exitCode = 128 + WTERMSIG(status);
  else
    exitCode = -1;
  return long(pid);
}

bool TerminateProcess(long pid) { return pid > 0 && ::kill(pid_t(pid), SIGTERM) == 0; }
bool KillProcess(long pid) { return pid > 0 && ::kill(pid_t(pid), SIGKILL) == 0; }
// Signal 0 only tests the id; an ended child counts as alive until it is reaped.
bool ProcessAlive(long pid) { return pid > 0 && ::kill(pid_t(pid), 0) == 0; }

void WatchChildren() {
  if (gChildPipe[0] < 0 && ::pipe2(gChildPipe, O_CLOEXEC | O_NONBLOCK) != 0) return;
  struct sigaction sa {};
  sa.sa_handler = OnChild;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = SA_RESTART | SA_NOCLDSTOP;
  ::sigaction(SIGCHLD, &sa, nullptr);
}

int ChildEndedFd() { return gChildPipe[0]; }

void DrainChildEnded() {
  char buf[64];
  while (gChildPipe[0] >= 0 && ::read(gChildPipe[0], buf, sizeof buf) > 0) {
  }
}

void ResetChildSignal() {
  struct sigaction sa {};
  // The default action comes back before the pipe is closed, so the handler cannot write to a
  // closed descriptor.
  sa.sa_handler = SIG_DFL;
  sigemptyset(&sa.sa_mask);
  ::sigaction(SIGCHLD, &sa, nullptr);
  for (int& fd : gChildPipe) {
    if (fd >= 0) ::close(fd);
    fd = -1;
  }
}

void WatchStopSignals() {
  // Closing the inherited ends first keeps parent and child from waking each other.
  for (int& fd : gStopPipe) {
    if (fd >= 0) ::close(fd);
    fd = -1;
  }
  gStop = 0;
  gHangup = 0;
  if (::pipe2(gStopPipe, O_CLOEXEC | O_NONBLOCK) != 0) gStopPipe[0] = gStopPipe[1] = -1;
  struct sigaction sa {};
  sa.sa_handler = OnStop;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = SA_RESTART;
  for (int s : {SIGTERM, SIGINT, SIGHUP}) ::sigaction(s, &sa, nullptr);
  // Writing to a closed peer then fails with EPIPE instead of ending the process.
  signal(SIGPIPE, SIG_IGN);
}

int StopSignalFd() { return gStopPipe[0]; }
bool StopRequested() { return gStop != 0; }
bool HangupRequested() { return gHangup != 0; }
// Signal number 0 sets the stop but not the hangup flag.
void RequestStop() { OnStop(0); }

int32_t TryLockFdRange(int fd, int64_t offset, int64_t length) {
  struct flock fl {};
  fl.l_type = F_WRLCK;
  fl.l_whence = SEEK_SET;
  fl.l_start = offset;
  fl.l_len = length;
  // This lock belongs to the open file, so a forked copy of the descriptor holds it too.
  if (::fcntl(fd, F_OFD_SETLK, &fl) == 0) return 0;
  if (errno == EAGAIN || errno == EACCES) return kErrLockViolation;
  return FileErrorFromErrno(errno);
}

bool MakePipe(int fds[2]) {
  if (::pipe2(fds, O_CLOEXEC) == 0) return true;
  fds[0] = fds[1] = -1;
  return false;
}

void ExitProcessNow(int code) { ::_exit(code); }

}  // namespace orv::platform
