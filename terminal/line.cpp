/*
 * Feeds key reads from stuffed type-ahead first, then the caller's line, then the operator's
 * keyboard. Peek and Take follow the same order and share a slot for one pending key, because
 * looking at a line or keyboard key means removing it from its source. ReadKey repeats Take, the
 * tests for a lost caller and a bounded wait.
 */
#include "terminal/line.h"

#include "terminal/output.h"
#include "terminal/outputstate.h"

namespace orv {

namespace {

// A read gives up waiting for this long between periodic checks.
constexpr int32_t kCheckEveryMs = 100;

}  // namespace

bool LineInput::Peek(char& key) {
    TypeAheadEntry e;
    if (Out().TypeAhead.PeekOldest(e)) {
        key = e.Ch;
        return true;
    }
    // The pending key is older than anything still in the line, so it must come first to keep the
    // typing order.
    if (haveLocal_) {
        key = localKey_;
        return true;
    }
    if (line_ != nullptr && line_->KeyAvailable()) {
        // The line offers no peek: take the byte and keep it as pending.
        char k;
        if (line_->GetKey(k)) {
            haveLocal_ = true;
            localKey_ = k;
            pendingFromOperator_ = false;
            key = k;
            return true;
        }
    }
    char k;
    if (LocalKey(k)) {
        haveLocal_ = true;
        localKey_ = k;
        pendingFromOperator_ = true;
        key = k;
        return true;
    }
    return false;
}

bool LineInput::Take(char& key) {
    TypeAheadEntry e;
    lastFromOperator_ = false;
    if (Out().TypeAhead.TakeOldest(e)) {
        key = e.Ch;
        return true;
    }
    if (haveLocal_) {
        haveLocal_ = false;
        key = localKey_;
        // The key's origin was noted when Peek fetched it, since it can no longer be told here.
        lastFromOperator_ = pendingFromOperator_;
        return true;
    }
    if (line_ != nullptr && line_->GetKey(key)) return true;
    lastFromOperator_ = LocalKey(key);
    return lastFromOperator_;
}

bool LineInput::KeyInSetWaiting(const CharSet& set, char& key) {
    char k;
    if (!Peek(k) || !set.Has(k)) return false;
    key = k;
    return true;
}

bool LineInput::AnyKeyWaiting(char& key) { return Peek(key); }

bool LineInput::KeyWaiting() {
    char k;
    return Peek(k);
}

bool LineInput::WaitKey(int32_t ms) {
    if (KeyWaiting()) return true;
    // The caller sees everything written before a wait for a key.
    FlushOutBuffer();
    if (line_ != nullptr && line_->Carrier()) line_->WaitKey(ms);
    else SessionSleep(ms);
    return KeyWaiting();
}

bool LineInput::ReadKey(char& key) {
    key = 0;
    for (;;) {
        // Taking comes before the tests, so keys already received are still delivered after the
        // caller has gone.
        if (Take(key)) return true;
        if (Out().OffLine) return false;
        if (line_ != nullptr && !line_->Carrier()) {
            Out().OffLine = true;
            return false;
        }
        if (!RunPeriodicCheck()) return false;
        WaitKey(kCheckEveryMs);
    }
}

void LineInput::WaitEnter() {
    char k;
    while (ReadKey(k)) {
        if (k == '\r') return;
    }
}

}  // namespace orv
