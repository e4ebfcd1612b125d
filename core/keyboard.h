// The local keyboard layer: every key read of the local console goes through
// it. Extended keys arrive as 0 followed by the scan code. Other parts feed
// keys (remote-key hooks, a pushed-back key), filter extended keys and do
// work while a read waits (the idle procedure).
#pragma once

#include <cstdint>
#include <functional>

namespace orv {

// Scan codes of the extended keys.
namespace scan {
constexpr uint8_t ShiftTab = 15;
constexpr uint8_t AltQ = 16, AltW = 17, AltE = 18, AltR = 19, AltT = 20, AltY = 21,
                  AltU = 22, AltI = 23, AltO = 24, AltP = 25;
constexpr uint8_t AltA = 30, AltS = 31, AltD = 32, AltF = 33, AltG = 34, AltH = 35,
                  AltJ = 36, AltK = 37, AltL = 38;
constexpr uint8_t AltZ = 44, AltX = 45, AltC = 46, AltV = 47, AltB = 48, AltN = 49,
                  AltM = 50;
constexpr uint8_t F1 = 59, F2 = 60, F3 = 61, F4 = 62, F5 = 63, F6 = 64, F7 = 65, F8 = 66,
                  F9 = 67, F10 = 68;
constexpr uint8_t Home = 71, Up = 72, PgUp = 73, Left = 75, Right = 77, End = 79, Down = 80,
                  PgDn = 81, Ins = 82, Del = 83;
constexpr uint8_t ShiftF1 = 84, CtrlF1 = 94, AltF1 = 104;
constexpr uint8_t CtrlLeft = 115, CtrlRight = 116, CtrlEnd = 117, CtrlPgDn = 118,
                  CtrlHome = 119;
constexpr uint8_t Alt1 = 120, Alt0 = 129, AltMinus = 130, AltEquals = 131, CtrlPgUp = 132;
constexpr uint8_t F11 = 133, F12 = 134;
}  // namespace scan

// True when a local key is waiting, a key is pushed back, or the
// remote-key-ready hook says so.
bool KeyPressedHooked();
// The next key (waits, calling the idle procedure, until there is one).
uint8_t ReadKeyHooked();
// Puts one key back; the next read returns it before anything else.
void PushBackKey(uint8_t key);
bool KeyPushedBack();
// The key returned by the last read, and whether it was an extended key's
// scan code (72 may be 'H' or Up).
uint8_t PreviousKey();
bool PreviousKeyWasExtended();
// Reads and drops every waiting key (local and pushed back).
void FlushKeys();

// Sleeps 1 ms.
void ReleaseTimeSlice();
void DetectMultitasker();
uint8_t Multitasker();

// Hooks (the defaults do nothing or answer false).
using IdleProc = std::function<void()>;
using RemoteKeyReady = std::function<bool()>;
using RemoteKeyGet = std::function<bool(uint8_t& key)>;
using KeyFilterProc = std::function<void(uint8_t& key)>;
using EnterHookProc = std::function<void(uint8_t& key)>;
using F1HookProc = std::function<void(int param)>;

void InitKeyInput();
void SetIdleProc(IdleProc proc);
void SetRemoteKeyHooks(RemoteKeyReady ready, RemoteKeyGet get);
// The remote-key hooks now set (so a caller can put them back).
void GetRemoteKeyHooks(RemoteKeyReady& ready, RemoteKeyGet& get);
// Called with the scan code of every extended key; may change it.
void SetKeyFilter(KeyFilterProc filter);
void SetEnterHook(EnterHookProc hook);
void SetEnterHookDisabled(bool disabled);
void SetF1Hook(F1HookProc hook, int param = 0);

// Puts the console keyboard in binary mode (keys delivered unprocessed).
void SetKeyboardBinary();

}  // namespace orv
