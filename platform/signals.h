// Signals as events, and the bridge from fatal signals to a handler.
//
// A program without a terminal (a service) is steered by signals: it asks for
// SIGTERM, SIGINT and SIGHUP to be caught and polls them as events from its
// own loop. The handler only records the signal; nothing else runs in it.
//
// Fatal signals of the program (SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT) can
// be routed to one handler, run on an alternate signal stack, which reports
// the fault and ends the process.
#pragma once

#include <cstdint>

namespace orv::platform {

enum class SignalEvent : uint8_t {
    None = 0,
    Terminate,   // SIGTERM
    Interrupt,   // SIGINT
    Hangup,      // SIGHUP
};

// Catches SIGTERM, SIGINT and SIGHUP from now on and records them as events.
// While they are caught, the console does not treat them as a reason to end.
void CatchSignalEvents();
// Back to the console's default handling (restore the terminal and end).
void ReleaseSignalEvents();
bool SignalEventsCaught();
// Takes the oldest recorded event (None when there is none).
SignalEvent PollSignalEvent();
// Waits up to timeoutMs for an event; returns None on time-out.
SignalEvent WaitSignalEvent(int timeoutMs);
// Records an event as if its signal had come (tests).
void RaiseSignalEvent(SignalEvent ev);

// Fatal signal handler: called once, on an alternate stack, with the signal
// number, its si_code and the faulting address (may be null), after the
// ending-signal hook has run. It must not return; when it does, the process
// ends with the signal's default action.
using FatalSignalHandler = void (*)(int sig, int code, const void* faultAddress);
void InstallFatalSignalHandler(FatalSignalHandler handler);

// Ending signals (SIGTERM, SIGINT, SIGHUP, SIGQUIT) that are not caught as
// events: the hook runs (async-signal-safe work only, e.g. restoring the
// terminal), then the signal's default action ends the process.
// The same hook runs first on a fatal signal.
using EndingSignalHook = void (*)(int sig);
void SetEndingSignalHook(EndingSignalHook hook);

// Set when the terminal window changed its size (SIGWINCH); cleared by the
// call.
bool TakeWindowResized();

}  // namespace orv::platform
