/*
 * Routes signals two ways. Ending signals reach EventHandler, which either writes one byte to a
 * pipe for PollSignalEvent and WaitSignalEvent to read, or runs the hook and lets the signal end
 * the process. Fatal signals reach FatalHandler, which runs the hook, then the registered handler,
 * then the default action. Handlers are installed once and stay; later calls change just the
 * atomics that the handlers read.
 */
#include "platform/signals.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <mutex>

namespace orv::platform {

namespace {

std::atomic<bool> g_catchEvents{false};
std::atomic<EndingSignalHook> g_endingHook{nullptr};
std::atomic<FatalSignalHandler> g_fatalHandler{nullptr};
std::atomic<bool> g_resized{false};
std::atomic<bool> g_inFatal{false};
int g_pipe[2] = {-1, -1};
std::once_flag g_setupOnce;
std::once_flag g_fatalOnce;

constexpr int kEndingSignals[] = {SIGTERM, SIGINT, SIGHUP, SIGQUIT};
constexpr int kFatalSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};

void EventHandler(int sig) {
    if (sig == SIGWINCH) {
        g_resized = true;
        return;
    }
    // SIGQUIT is not turned into an event, so it still ends a program that catches the others.
    if (g_catchEvents && sig != SIGQUIT) {
        // write may change errno, which the interrupted code could be about to read.
        int saved = errno;
        char b = sig == SIGTERM ? char(SignalEvent::Terminate)
                 : sig == SIGINT ? char(SignalEvent::Interrupt)
                                 : char(SignalEvent::Hangup);
        if (g_pipe[1] >= 0) (void)!write(g_pipe[1], &b, 1);
        errno = saved;
        return;
    }
    if (EndingSignalHook h = g_endingHook.load()) h(sig);
    // The signal is blocked while its handler runs, so the raised one takes effect, with the
    // default action, once this returns.
    signal(sig, SIG_DFL);
    raise(sig);
}

void FatalHandler(int sig, siginfo_t* info, void*) {
    // True already when another thread faults, or a different fatal signal comes, while the first
    // is being handled. It takes the default action instead of starting a second report.
    if (g_inFatal.exchange(true)) {
        signal(sig, SIG_DFL);
        raise(sig);
        return;
    }
    if (EndingSignalHook h = g_endingHook.load()) h(sig);
    if (FatalSignalHandler f = g_fatalHandler.load()) {
        // a report that hangs (a lock held by the faulting code) must not
        // keep the process alive
        alarm(10);
        f(sig, info ? info->si_code : 0, info ? info->si_addr : nullptr);
    }
    signal(sig, SIG_DFL);
    raise(sig);
}

void SetupPipe() {
    // Non-blocking, so a full pipe cannot stall a signal handler; on failure the -1 values turn
    // recording and polling into no-ops.
    if (pipe2(g_pipe, O_CLOEXEC | O_NONBLOCK) != 0) g_pipe[0] = g_pipe[1] = -1;
}

void InstallEndingHandlers() {
    std::call_once(g_setupOnce, [] {
        SetupPipe();
        struct sigaction sa {};
        sa.sa_handler = EventHandler;
        sigemptyset(&sa.sa_mask);
        sa.sa_flags = SA_RESTART;
        for (int s : kEndingSignals) sigaction(s, &sa, nullptr);
        sigaction(SIGWINCH, &sa, nullptr);
    });
}

void InstallFatalHandlers() {
    std::call_once(g_fatalOnce, [] {
        // A fault from an exhausted stack leaves no room to run a handler there, so SA_ONSTACK
        // moves it to this block. sigaltstack registers the block for the calling thread.
        static char altStack[256 * 1024];
        stack_t st{};
        st.ss_sp = altStack;
        st.ss_size = sizeof altStack;
        sigaltstack(&st, nullptr);
        struct sigaction sa {};
        sa.sa_sigaction = FatalHandler;
        sigemptyset(&sa.sa_mask);
        sa.sa_flags = SA_SIGINFO | SA_ONSTACK;
        for (int s : kFatalSignals) sigaction(s, &sa, nullptr);
    });
}

}  // namespace

void CatchSignalEvents() {
    InstallEndingHandlers();
    g_catchEvents = true;
}

// The handlers stay installed, and events already in the pipe can still be polled.
void ReleaseSignalEvents() { g_catchEvents = false; }

bool SignalEventsCaught() { return g_catchEvents; }

SignalEvent PollSignalEvent() {
    if (g_pipe[0] < 0) return SignalEvent::None;
    char b;
    if (read(g_pipe[0], &b, 1) == 1) return SignalEvent(uint8_t(b));
    return SignalEvent::None;
}

SignalEvent WaitSignalEvent(int timeoutMs) {
    InstallEndingHandlers();
    if (g_pipe[0] < 0) return SignalEvent::None;
    // An event recorded earlier is taken without waiting. A negative timeoutMs waits without
    // limit.
    SignalEvent ev = PollSignalEvent();
    if (ev != SignalEvent::None) return ev;
    pollfd p{g_pipe[0], POLLIN, 0};
    int r = poll(&p, 1, timeoutMs < 0 ? -1 : timeoutMs);
    if (r <= 0) return SignalEvent::None;
    return PollSignalEvent();
}

void RaiseSignalEvent(SignalEvent ev) {
    InstallEndingHandlers();
    char b = char(ev);
    if (g_pipe[1] >= 0) (void)!write(g_pipe[1], &b, 1);
}

void InstallFatalSignalHandler(FatalSignalHandler handler) {
    // Stored before installing, so a fault right after installation already finds it.
    g_fatalHandler = handler;
    InstallFatalHandlers();
}

void SetEndingSignalHook(EndingSignalHook hook) {
    g_endingHook = hook;
    InstallEndingHandlers();
    InstallFatalHandlers();
}

// Several size changes between two calls are reported as one.
bool TakeWindowResized() { return g_resized.exchange(false); }

}  // namespace orv::platform
