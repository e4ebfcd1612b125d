// Test doubles for the session's line: a line that records every byte sent
// to the caller and plays a script of the caller's keys.
//
//     orv::testsupport::FakeClock clock;
//     orv::testsupport::RecordingLine line(&clock);
//     line.Keys("john smith\r");              // keys waiting at once
//     line.KeysAfter(2000, "y");              // typed 2 s (fake time) later
//     line.KeysOnceSent("Name: ", "john\r");  // typed once the prompt went out
//     orv::Out().Line = &line;                // plus an input object over it
//     ... line.Sent() holds the bytes the caller received.
//
// When the script has run dry, a wait for a key moves the fake clock by the
// waited time and, with DropCarrierWhenDry (the default), drops the carrier,
// so a test that reads more keys than it scripted ends instead of hanging.
// Keys waiting for a text the caller is to receive first keep the line from
// running dry, for at most kOnceSentLimitMs of waiting (fake time).
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <utility>

#include "terminal/line.h"
#include "testsupport/fakeclock.h"

namespace orv::testsupport {

// The caller's keys, each with the fake time at which it arrives.
class ScriptedKeys {
public:
    explicit ScriptedKeys(FakeClock* clock = nullptr) : clock_(clock) {}
    // Keys that are waiting now.
    void Add(std::string_view keys);
    // Keys that arrive `ms` milliseconds (fake time) after the previous
    // scripted ones.
    void AddAfter(int64_t ms, std::string_view keys);
    // A key whose time has come is waiting.
    bool Ready();
    bool Take(char& key);
    // Waits (moves the fake clock, or sleeps without one) at most `ms` for
    // the next key; true when one is ready then.
    bool Wait(int32_t ms);
    bool Empty() const { return keys_.empty(); }
    std::size_t Taken() const { return taken_; }

private:
    int64_t Now();
    struct Key {
        int64_t at;
        char ch;
    };
    FakeClock* clock_;
    std::deque<Key> keys_;
    int64_t last_ = 0;
    std::size_t taken_ = 0;
};

class RecordingLine : public OutputLine {
public:
    explicit RecordingLine(FakeClock* clock = nullptr) : keys_(clock), clock_(clock) {}

    // ---- the script ----
    void Keys(std::string_view keys) { keys_.Add(keys); }
    void KeysAfter(int64_t ms, std::string_view keys) { keys_.AddAfter(ms, keys); }
    // Keys typed as soon as the caller has received `text` (after what the
    // earlier such keys waited for): for a peer whose output comes when it
    // comes, such as a real server behind the line.
    void KeysOnceSent(std::string_view text, std::string_view keys) {
        onceSent_.emplace_back(std::string(text), std::string(keys));
    }
    static constexpr int64_t kOnceSentLimitMs = 60000;
    ScriptedKeys& Script() { return keys_; }
    bool DropCarrierWhenDry = true;

    // ---- what the caller received ----
    const std::string& Sent() const { return sent_; }
    std::string TakeSent() { std::string s; s.swap(sent_); onceSentFrom_ = 0; return s; }
    void ClearSent() { sent_.clear(); onceSentFrom_ = 0; }
    int Purges() const { return purges_; }
    int SendCalls() const { return sendCalls_; }

    // ---- behaviour ----
    void SetCarrier(bool on) { carrier_ = on; }
    // Bytes the line takes per SendBlock call (-1: everything).
    void SetTakeLimit(int64_t n) { takeLimit_ = n; }
    // Bytes reported as waiting in the line's output buffer.
    void SetOutBytesWaiting(std::size_t n) { waiting_ = n; }
    // Drops the carrier once this many bytes have been sent (-1: never).
    void DropCarrierAfter(int64_t bytes) { dropAfter_ = bytes; }

    std::size_t SendBlock(std::string_view bytes) override;
    bool Carrier() override { return carrier_; }
    std::size_t OutBytesWaiting() override { return waiting_; }
    void PurgeOutput() override { ++purges_; }
    void WaitOutput(int32_t ms) override;
    bool KeyAvailable() override;
    bool GetKey(char& key) override;
    bool WaitKey(int32_t ms) override;

private:
    // Moves the keys whose text has been received into the script.
    void ReleaseOnceSent();
    ScriptedKeys keys_;
    FakeClock* clock_;
    std::deque<std::pair<std::string, std::string>> onceSent_;
    std::size_t onceSentFrom_ = 0;  // where the next text is looked for
    int64_t onceSentWaited_ = 0;
    std::string sent_;
    bool carrier_ = true;
    int64_t takeLimit_ = -1;
    int64_t dropAfter_ = -1;
    std::size_t waiting_ = 0;
    int purges_ = 0;
    int sendCalls_ = 0;
};

}  // namespace orv::testsupport
