/*
 * Runs a child program with fork and execvp and waits for it, using a pipe to tell a failed start
 * from a program that ran. The other functions are thin calls for the current directory and the
 * process id.
 */
#include "platform/process.h"

#include <cerrno>
#include <fcntl.h>
#include <csignal>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/files.h"

namespace orv::platform {

int RunProgramWait(const std::string& path, const std::vector<std::string>& argv) {
    if (path.empty()) return -1;
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    if (args.empty()) args.push_back(const_cast<char*>(path.c_str()));
    args.push_back(nullptr);
    // A pipe with close-on-exec tells the parent whether exec succeeded.
    int status_pipe[2];
    if (::pipe2(status_pipe, O_CLOEXEC) != 0) return -1;
    pid_t pid = ::fork();
    if (pid < 0) {
        ::close(status_pipe[0]);
        ::close(status_pipe[1]);
        return -1;
    }
    if (pid == 0) {
        ::close(status_pipe[0]);
        ::signal(SIGINT, SIG_DFL);
        ::signal(SIGQUIT, SIG_DFL);
        ::signal(SIGPIPE, SIG_DFL);
        // The signal mask survives fork and exec, so signals blocked in the calling thread would
        // stay blocked in the new program.
        sigset_t none;
        sigemptyset(&none);
        ::sigprocmask(SIG_SETMASK, &none, nullptr);
        ::execvp(path.c_str(), args.data());
        int err = errno;
        (void)!::write(status_pipe[1], &err, sizeof err);
        ::_exit(127);
    }
    ::close(status_pipe[1]);
    int execErr = 0;
    ssize_t n;
    // Ends with n == 0 when a successful exec closes the child's write end, or with the errno the
    // child wrote. The parent's own write end must be closed before this, or end of file would not
    // come.
    do {
        n = ::read(status_pipe[0], &execErr, sizeof execErr);
    } while (n < 0 && errno == EINTR);
    ::close(status_pipe[0]);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0)
        if (errno != EINTR) return -1;
    // Tested after waitpid, so a child that failed to start is reaped too. A program that itself
    // exits with 127 is still reported as 127.
    if (n > 0) return -1;  // the program could not be started
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    return -1;
}

std::string CurrentDirectory() { return CurrentHostDir(); }

bool ChangeDirectory(const std::string& dir) { return !dir.empty() && ::chdir(dir.c_str()) == 0; }

long CurrentProcessId() { return long(::getpid()); }

}  // namespace orv::platform
