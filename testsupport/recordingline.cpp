/*
 * Keys sit in a queue with arrival times, and the line hands them out while it records what is
 * sent. Keys tied to a text stay in a second queue until that text shows up in the record; each
 * key call checks for this first. Waiting moves the fake clock, if there is one, so scripted
 * delays pass without real time.
 */
#include "testsupport/recordingline.h"

#include <chrono>
#include <thread>

#include "platform/clock.h"

namespace orv::testsupport {

int64_t ScriptedKeys::Now() { return platform::MonotonicMs(); }

void ScriptedKeys::Add(std::string_view keys) {
    int64_t now = Now();
    // An arrival time never lies in the past, so a later delay counts from now if the script has
    // fallen behind. At 1000 with nothing scripted, AddAfter(2000) gives 3000, and a further
    // AddAfter(500) gives 3500.
    if (last_ < now) last_ = now;
    for (char c : keys) keys_.push_back({last_, c});
}

void ScriptedKeys::AddAfter(int64_t ms, std::string_view keys) {
    int64_t now = Now();
    if (last_ < now) last_ = now;
    last_ += ms;
    for (char c : keys) keys_.push_back({last_, c});
}

bool ScriptedKeys::Ready() { return !keys_.empty() && keys_.front().at <= Now(); }

bool ScriptedKeys::Take(char& key) {
    if (!Ready()) return false;
    key = keys_.front().ch;
    keys_.pop_front();
    ++taken_;
    return true;
}

bool ScriptedKeys::Wait(int32_t ms) {
    if (Ready()) return true;
    int64_t step = ms;
    if (!keys_.empty()) {
        int64_t due = keys_.front().at - Now();
        // Stops at the next key's time: with a key due in 300 ms, a wait of 1000 moves only 300.
        if (due < step) step = due;
    }
    // At least 1 ms passes, so a loop of zero waits still reaches the next key.
    if (step < 1) step = 1;
    if (clock_ != nullptr) clock_->AdvanceMs(step);
    else std::this_thread::sleep_for(std::chrono::milliseconds(step));
    return Ready();
}

std::size_t RecordingLine::SendBlock(std::string_view bytes) {
    ++sendCalls_;
    if (!carrier_) return 0;
    std::size_t n = bytes.size();
    if (takeLimit_ >= 0 && int64_t(n) > takeLimit_) n = std::size_t(takeLimit_);
    sent_.append(bytes.substr(0, n));
    // Tested after the append, so the block that crosses the limit is recorded before the carrier
    // goes.
    if (dropAfter_ >= 0 && int64_t(sent_.size()) >= dropAfter_) carrier_ = false;
    return n;
}

void RecordingLine::WaitOutput(int32_t ms) {
    if (clock_ != nullptr) clock_->AdvanceMs(ms);
}

void RecordingLine::ReleaseOnceSent() {
    while (!onceSent_.empty()) {
        const auto& [text, keys] = onceSent_.front();
        const std::size_t at = sent_.find(text, onceSentFrom_);
        if (at == std::string::npos) return;
        // The next search starts behind this match, so two entries for the same prompt need it to
        // be sent twice.
        onceSentFrom_ = at + text.size();
        keys_.Add(keys);
        onceSent_.pop_front();
        onceSentWaited_ = 0;
    }
}

bool RecordingLine::KeyAvailable() {
    if (!carrier_) return false;
    ReleaseOnceSent();
    return keys_.Ready();
}

bool RecordingLine::GetKey(char& key) {
    if (!carrier_) return false;
    ReleaseOnceSent();
    return keys_.Take(key);
}

bool RecordingLine::WaitKey(int32_t ms) {
    if (!carrier_) return false;
    ReleaseOnceSent();
    if (keys_.Empty() && !onceSent_.empty() && onceSentWaited_ < kOnceSentLimitMs) {
        // Not dry yet: the keys wait for the caller's text.
        onceSentWaited_ += ms > 0 ? ms : 1;
        if (clock_ != nullptr) clock_->AdvanceMs(ms);
        else std::this_thread::sleep_for(std::chrono::milliseconds(ms));
        ReleaseOnceSent();
        return keys_.Ready();
    }
    if (keys_.Empty()) {
        if (clock_ != nullptr) clock_->AdvanceMs(ms);
        if (DropCarrierWhenDry) carrier_ = false;
        return false;
    }
    return keys_.Wait(ms);
}

}  // namespace orv::testsupport
