// The two ends of a caller's session that the output and input layers talk
// to: the line the output goes to (and the caller's keys come from), and the
// session's input object.
//
// The node program fills both in (its adapter over the port object of the
// telnet or serial line); the output layer only holds pointers to them
// (OutputState::Line and OutputState::Input). Without a line, output goes
// to the local screen only and nothing waits for a caller.
//
// Everything here is called from the session's main thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "core/strings.h"

namespace orv {

// The caller's line, as the output and input layers need it.
class OutputLine {
public:
    virtual ~OutputLine() = default;

    // Sends bytes to the caller. The line may wait (a bounded time, giving
    // up the time slice) for room in its output buffer; it returns how many
    // bytes it took, 0..bytes.size(). What it did not take stays in the
    // session's remote buffer for the next flush.
    virtual std::size_t SendBlock(std::string_view bytes) = 0;

    // False once the caller has hung up (carrier lost, socket closed).
    virtual bool Carrier() = 0;

    // Bytes taken by SendBlock that are still waiting in the line's own
    // output buffer (not yet on the wire).
    virtual std::size_t OutBytesWaiting() { return 0; }

    // Discards what is still waiting in the line's output buffer (a clear
    // screen makes it pointless to send).
    virtual void PurgeOutput() {}

    // Waits up to `ms` milliseconds for the line's output buffer to shrink;
    // returns at once when it is empty. Used by the page pause.
    virtual void WaitOutput(int32_t ms) { (void)ms; }

    // True when a byte from the caller is waiting.
    virtual bool KeyAvailable() = 0;

    // Takes the next byte from the caller without waiting; false when none.
    virtual bool GetKey(char& key) = 0;

    // Waits up to `ms` milliseconds for a byte from the caller (or for the
    // carrier to drop); true when a byte is waiting then. A test line moves
    // its fake clock instead of sleeping.
    virtual bool WaitKey(int32_t ms) = 0;
};

// The session's input object. The first five operations are the ones every
// reader of keys uses; WaitKey bounds the waits of the timed reads.
//
// An implementation takes keys out of the type-ahead buffer first (from its
// end, so stuffed texts come out in the order they were stuffed: see
// TypeAheadBuffer::TakeOldest), then from the line and the operator's
// keyboard. LineInput below is such an implementation; a node program can
// use it as it is or derive from it.
class InputObj {
public:
    virtual ~InputObj() = default;
    // 1. A key of `set` is waiting: true and the key (it stays waiting).
    virtual bool KeyInSetWaiting(const CharSet& set, char& key) = 0;
    // 2. Any key is waiting: true and the key (it stays waiting).
    virtual bool AnyKeyWaiting(char& key) = 0;
    // 3. Whether a key is waiting.
    virtual bool KeyWaiting() = 0;
    // 4. Reads a key, waiting for it while running the periodic session
    //    checks. False (key 0) when the caller is gone: no read waits for
    //    ever.
    virtual bool ReadKey(char& key) = 0;
    // 5. Waits until Enter (CR) is read or the caller is gone.
    virtual void WaitEnter() = 0;
    // Waits up to `ms` milliseconds for a key to be waiting; true when one
    // is. Does not run the periodic checks.
    virtual bool WaitKey(int32_t ms) = 0;
    // Whether the key read last came from the operator's keyboard (or the
    // node monitor) rather than from the caller.
    virtual bool LastKeyFromOperator() const { return false; }
};

// The standard input object: the type-ahead buffer, then the line, then the
// operator's keyboard (LocalKey). Reads that wait call the session hooks'
// PeriodicCheck at least every 100 ms and end when it reports the caller
// gone, when the line loses carrier or when OutputState::OffLine is set.
// Uses the process-wide output state (terminal/outputstate.h).
class LineInput : public InputObj {
public:
    // `line` may be nullptr (a local session: only the operator's keys).
    explicit LineInput(OutputLine* line) : line_(line) {}

    bool KeyInSetWaiting(const CharSet& set, char& key) override;
    bool AnyKeyWaiting(char& key) override;
    bool KeyWaiting() override;
    bool ReadKey(char& key) override;
    void WaitEnter() override;
    bool WaitKey(int32_t ms) override;

    // The operator's keyboard: true and a key when one was typed locally.
    // The default reads nothing; a node program overrides it.
    virtual bool LocalKey(char& key) { (void)key; return false; }

    OutputLine* Line() const { return line_; }
    // The key taken last came through LocalKey (not the line or the
    // type-ahead buffer).
    bool LastKeyFromOperator() const override { return lastFromOperator_; }

private:
    // The next key without taking it (type-ahead, line, pending local key).
    bool Peek(char& key);
    bool Take(char& key);
    OutputLine* line_;
    bool haveLocal_ = false;
    char localKey_ = 0;
    bool pendingFromOperator_ = false;
    bool lastFromOperator_ = false;
};

}  // namespace orv
