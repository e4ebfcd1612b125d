/*
 * Hands out keys one byte at a time from a single process-wide state behind one mutex.
 * ReadKeyHooked alternates between testing for a key, idle work and a short wait, then runs the
 * hooks on the key it got and records it. Hooks are copied under the lock and called after its
 * release, so they may call back into these functions without a deadlock. State carries over from
 * read to read: a 0 makes the next key count as a scan code.
 */
#include "core/keyboard.h"

#include <chrono>
#include <mutex>
#include <thread>

#include "core/screen.h"
#include "platform/console.h"

namespace orv {

namespace {
struct KeyboardState {
    std::mutex m;
    bool pushed = false;
    uint8_t pushedKey = 0;
    uint8_t previous = 0;
    bool previousExtended = false;
    bool prefixPending = false;   // the last key was the 0 before a scan code
    IdleProc idle;
    RemoteKeyReady remoteReady;
    RemoteKeyGet remoteGet;
    KeyFilterProc filter;
    EnterHookProc enterHook;
    bool enterDisabled = false;
    F1HookProc f1Hook;
    int f1Param = 0;
    uint8_t multitasker = 4;
};

// Allocated once and never freed, so the state stays usable while static objects are being
// destroyed at exit.
KeyboardState& K() {
    static KeyboardState* k = new KeyboardState();
    return *k;
}

// The argument refers to a hook inside the state. It is copied while the guard is held, so a
// setter on another thread cannot change it halfway through.
template <class T>
T Copy(const T& hook) {
    std::lock_guard<std::mutex> g(K().m);
    return hook;
}
}  // namespace

bool KeyPressedHooked() {
    {
        std::lock_guard<std::mutex> g(K().m);
        if (K().pushed) return true;
    }
    if (platform::Console::Instance().KeyWaiting()) return true;
    RemoteKeyReady ready = Copy(K().remoteReady);
    return ready && ready();
}

namespace {
// Takes the next key: the remote source first, then the pushed-back key,
// then the console.
bool TakeKey(uint8_t& key) {
    RemoteKeyGet get = Copy(K().remoteGet);
    if (get && get(key)) return true;
    {
        std::lock_guard<std::mutex> g(K().m);
        if (K().pushed) {
            key = K().pushedKey;
            K().pushed = false;
            return true;
        }
    }
    return platform::Console::Instance().ReadKey(key, 0);
}
}  // namespace

uint8_t ReadKeyHooked() {
    auto& con = platform::Console::Instance();
    uint8_t key = 0;
    // wait until a key is there, doing the idle work meanwhile
    for (;;) {
        // A key that was waiting may be gone when TakeKey looks, for instance because another
        // thread read it, so both calls must succeed.
        if (KeyPressedHooked() && TakeKey(key)) break;
        IdleProc idle = Copy(K().idle);
        if (idle) idle();
        // The idle work may have pushed back a key or lasted long enough for one to arrive;
        // testing again saves a needless wait.
        if (KeyPressedHooked() && TakeKey(key)) break;
        // a short wait on the console's keys stands in for the time slice;
        // without idle work or other key sources it may be longer
        bool others;
        {
            std::lock_guard<std::mutex> g(K().m);
            others = K().idle || K().remoteReady;
        }
        con.WaitKey(others ? 1 : 20);
    }
    bool extended;
    {
        std::lock_guard<std::mutex> g(K().m);
        extended = K().prefixPending;
    }
    if (extended) {
        // Code 59 is F1. It is tested before the filter runs, so this hook depends on the code
        // that was read and not on what the filter makes of it.
        if (key == 59) {
            F1HookProc f1;
            int param;
            {
                std::lock_guard<std::mutex> g(K().m);
                f1 = K().f1Hook;
                param = K().f1Param;
            }
            if (f1) f1(param);
        }
        KeyFilterProc filter = Copy(K().filter);
        if (filter) filter(key);
    }
    if (key == 13) {
        EnterHookProc enter;
        {
            std::lock_guard<std::mutex> g(K().m);
            if (!K().enterDisabled) enter = K().enterHook;
        }
        if (enter) enter(key);
    }
    if (key == 12 && !extended) {
        con.Repaint();
        UpdateScreen(true);
    }
    std::lock_guard<std::mutex> g(K().m);
    K().previous = key;
    K().previousExtended = extended;
    // Up arrives as 0 and then 72: the first read sets the flag, the second finds it set, counts
    // as extended and clears it. A 0 in the place of the scan code does not start another prefix.
    K().prefixPending = key == 0 && !extended;
    return key;
}

void PushBackKey(uint8_t key) {
    std::lock_guard<std::mutex> g(K().m);
    // There is only one slot, so a second push before the next read replaces the first key.
    K().pushed = true;
    K().pushedKey = key;
}

bool KeyPushedBack() {
    std::lock_guard<std::mutex> g(K().m);
    return K().pushed;
}

uint8_t PreviousKey() {
    std::lock_guard<std::mutex> g(K().m);
    return K().previous;
}

bool PreviousKeyWasExtended() {
    std::lock_guard<std::mutex> g(K().m);
    return K().previousExtended;
}

void FlushKeys() {
    {
        std::lock_guard<std::mutex> g(K().m);
        K().pushed = false;
    }
    uint8_t k;
    auto& con = platform::Console::Instance();
    // The limit ends the loop even if keys keep arriving as fast as they are dropped. Keys of the
    // remote source are not touched.
    for (int i = 0; i < 100000 && con.ReadKey(k, 0); ++i) {
    }
    std::lock_guard<std::mutex> g(K().m);
    // With the flag left set, a ';' (code 59) typed next would pass for F1.
    K().prefixPending = false;   // the dropped keys end any extended-key prefix
}

void ReleaseTimeSlice() { std::this_thread::sleep_for(std::chrono::milliseconds(1)); }

void DetectMultitasker() {
    std::lock_guard<std::mutex> g(K().m);
    K().multitasker = 4;
}

uint8_t Multitasker() {
    std::lock_guard<std::mutex> g(K().m);
    return K().multitasker;
}

void InitKeyInput() {
    std::lock_guard<std::mutex> g(K().m);
    K().pushed = false;
    K().previous = 0;
    K().previousExtended = false;
    K().prefixPending = false;
    K().idle = nullptr;
    K().remoteReady = nullptr;
    K().remoteGet = nullptr;
    K().filter = nullptr;
    K().enterHook = nullptr;
    K().enterDisabled = false;
    // f1Param keeps its old value, which has no effect without a hook; SetF1Hook sets both
    // together.
    K().f1Hook = nullptr;
}

void SetIdleProc(IdleProc proc) {
    std::lock_guard<std::mutex> g(K().m);
    K().idle = std::move(proc);
}

void SetRemoteKeyHooks(RemoteKeyReady ready, RemoteKeyGet get) {
    std::lock_guard<std::mutex> g(K().m);
    K().remoteReady = std::move(ready);
    K().remoteGet = std::move(get);
}

void GetRemoteKeyHooks(RemoteKeyReady& ready, RemoteKeyGet& get) {
    std::lock_guard<std::mutex> g(K().m);
    ready = K().remoteReady;
    get = K().remoteGet;
}

void SetKeyFilter(KeyFilterProc filter) {
    std::lock_guard<std::mutex> g(K().m);
    K().filter = std::move(filter);
}

void SetEnterHook(EnterHookProc hook) {
    std::lock_guard<std::mutex> g(K().m);
    K().enterHook = std::move(hook);
}

void SetEnterHookDisabled(bool disabled) {
    std::lock_guard<std::mutex> g(K().m);
    K().enterDisabled = disabled;
}

void SetF1Hook(F1HookProc hook, int param) {
    std::lock_guard<std::mutex> g(K().m);
    K().f1Hook = std::move(hook);
    K().f1Param = param;
}

void SetKeyboardBinary() { platform::Console::Instance().SetBinary(true); }

}  // namespace orv
