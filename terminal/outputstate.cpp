/*
 * Holds the operations on the one session state: start values, emulation flags, the check that the
 * caller is still there, and the type-ahead queue. A failed RunPeriodicCheck only marks the
 * session off line; its caller decides whether to go on to EndCall, which runs the closing hook
 * once. SetEmulation and ResetOutputState keep the emulator's own switches in step with the flags
 * here.
 */
#include "terminal/outputstate.h"

#include "boarddata/exitinfo.h"
#include "core/emulator.h"
#include "core/timer.h"

namespace orv {

void TypeAheadBuffer::PushFront(TypeAheadEntry e) {
    // When full, 248 entries are kept and the oldest is overwritten by the shift. The count is
    // then 249, so the zero entry written behind it still fits in the 250 slots.
    int keep = count_ < kMaxHeld ? count_ : kMaxHeld - 1;
    for (int i = keep; i > 0; --i) entries_[std::size_t(i)] = entries_[std::size_t(i - 1)];
    entries_[0] = e;
    count_ = keep + 1;
    entries_[std::size_t(count_)] = TypeAheadEntry{};
}

bool TypeAheadBuffer::PeekOldest(TypeAheadEntry& e) const {
    if (count_ == 0) return false;
    e = entries_[std::size_t(count_ - 1)];
    return true;
}

bool TypeAheadBuffer::TakeOldest(TypeAheadEntry& e) {
    if (!PeekOldest(e)) return false;
    --count_;
    entries_[std::size_t(count_)] = TypeAheadEntry{};
    return true;
}

void TypeAheadBuffer::Clear() {
    entries_.fill(TypeAheadEntry{});
    count_ = 0;
}

void OutputState::AddPageLine(std::string_view line) {
    if (PageLines.size() >= kPageLines) PageLines.pop_front();
    PageLines.emplace_back(line.substr(0, kPageLineLen));
}


void ResetOutputState() {
    // Assigns into the existing object, so references obtained from Out() stay valid.
    Out() = OutputState();
    EmuSwitches().SessionAnsi = false;
    EmuSwitches().SessionAvatar = false;
}

void SetEmulation(bool ansi, bool avatar, bool rip) {
    OutputState& o = Out();
    o.Ansi = ansi;
    o.Avatar = avatar;
    o.Rip = rip;
    EmuSwitches().SessionAnsi = ansi;
    EmuSwitches().SessionAvatar = avatar;
}

bool RemoteConnected() {
    const OutputState& o = Out();
    return o.Line != nullptr && !o.LocalOnly && GlobalExitinfoRecord().BaudRate() != 0;
}

bool RunPeriodicCheck() {
    OutputState& o = Out();
    bool ok;
    if (o.Hooks.PeriodicCheck) ok = o.Hooks.PeriodicCheck();
    else ok = o.Line == nullptr || o.Line->Carrier();
    if (!ok) o.OffLine = true;
    return ok;
}

void EndCall() {
    OutputState& o = Out();
    if (o.CallEnded) {
        o.OffLine = true;
        return;
    }
    // Set before the hook runs, so output written by the hook cannot start it a second time.
    o.CallEnded = true;
    if (o.Hooks.EndCall) {
        // Called through a copy, which survives if the hook replaces or clears Hooks.
        auto hook = o.Hooks.EndCall;
        hook();
    }
    o.OffLine = true;
}

void SessionSleep(int32_t ms) {
    if (ms <= 0) return;
    OutputState& o = Out();
    if (o.Sleep) o.Sleep(ms);
    else DelayMs(ms);
}

}  // namespace orv
