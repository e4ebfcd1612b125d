/*
 * Starts a program in a forked child, waits for it and returns its exit code. Before exec the
 * child resets its signals, marks its descriptors close-on-exec and then takes that mark off the
 * one to keep. A pipe carries the exec error back, so the parent can tell a failed start from a
 * program that itself ended with 127.
 */
#include "platform/childprogram.h"

#include <cerrno>
#include <csignal>
#include <dirent.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

namespace orv::platform {

namespace {

// In the child, before exec: every descriptor from 3 up except keep and the
// status pipe gets close-on-exec (the pipe has it already).
void MarkCloseOnExec(int keep) {
#ifdef SYS_close_range
    // close_range with CLOEXEC marks whole ranges in one call.
    constexpr unsigned kCloexec = 1u << 2;
    if (keep < 3) {
        if (::syscall(SYS_close_range, 3u, ~0u, kCloexec) == 0) return;
    } else {
        // The range is split around the kept descriptor: for 7 it marks 3 to 6, then 8 and up. For
        // 3 the lower range would be empty, which the kernel refuses, so it is skipped.
        const bool a = keep == 3 || ::syscall(SYS_close_range, 3u, unsigned(keep - 1), kCloexec) == 0;
        const bool b = ::syscall(SYS_close_range, unsigned(keep + 1), ~0u, kCloexec) == 0;
        if (a && b) return;
    }
#endif
    rlimit rl{};
    long max = (::getrlimit(RLIMIT_NOFILE, &rl) == 0 && rl.rlim_cur != RLIM_INFINITY) ? long(rl.rlim_cur) : 65536;
    if (max > 65536) max = 65536;
    for (int fd = 3; fd < max; ++fd) {
        if (fd == keep) continue;
        const int flags = ::fcntl(fd, F_GETFD);
        if (flags >= 0) ::fcntl(fd, F_SETFD, flags | FD_CLOEXEC);
    }
}

}  // namespace

int RunProgramKeeping(const std::string& path, const std::vector<std::string>& argv, int keepFd) {
    if (path.empty()) return -1;
    // The pointers borrow the caller's strings, and the list is built before the fork so the child
    // need not allocate.
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    if (args.empty()) args.push_back(const_cast<char*>(path.c_str()));
    args.push_back(nullptr);
    int statusPipe[2];
    if (::pipe2(statusPipe, O_CLOEXEC) != 0) return -1;
    const pid_t pid = ::fork();
    if (pid < 0) {
        ::close(statusPipe[0]);
        ::close(statusPipe[1]);
        return -1;
    }
    if (pid == 0) {
        ::signal(SIGINT, SIG_DFL);
        ::signal(SIGQUIT, SIG_DFL);
        ::signal(SIGPIPE, SIG_DFL);
        ::signal(SIGTERM, SIG_DFL);
        ::signal(SIGHUP, SIG_DFL);
        // Ignored signals and the signal mask survive exec, so the program would otherwise inherit
        // them.
        sigset_t none;
        sigemptyset(&none);
        ::sigprocmask(SIG_SETMASK, &none, nullptr);
        MarkCloseOnExec(keepFd);
        if (keepFd >= 0) {
            const int flags = ::fcntl(keepFd, F_GETFD);
            if (flags >= 0) ::fcntl(keepFd, F_SETFD, flags & ~FD_CLOEXEC);
        }
        ::execvp(path.c_str(), args.data());
        const int err = errno;
        (void)!::write(statusPipe[1], &err, sizeof err);
        ::_exit(127);
    }
    ::close(statusPipe[1]);
    int execErr = 0;
    ssize_t n;
    // A successful exec closes the child's write end and the read gives 0; a failed one delivers
    // errno.
    do {
        n = ::read(statusPipe[0], &execErr, sizeof execErr);
    } while (n < 0 && errno == EINTR);
    ::close(statusPipe[0]);
    int status = 0;
    // The wait comes before the error check so that a child whose exec failed is reaped too.
    while (::waitpid(pid, &status, 0) < 0)
        if (errno != EINTR) return -1;
    if (n > 0) return -1;
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    return -1;
}

}  // namespace orv::platform
