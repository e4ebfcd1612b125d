// The operator's keys for the local user editor: the local keyboard, or the
// node monitor's keys when one is attached. None of them come from the
// caller's line.
#pragma once

#include <cstdint>

#include "core/keyboard.h"

namespace orv {

// One key of the operator: a character, or an extended key's scan code.
struct EditorKey {
    uint8_t code = 0;
    bool extended = false;

    static constexpr EditorKey Char(uint8_t c) { return {c, false}; }
    static constexpr EditorKey Scan(uint8_t s) { return {s, true}; }
    bool Is(uint8_t c) const { return !extended && code == c; }
    bool IsScan(uint8_t s) const { return extended && code == s; }
};

// The next key byte of the operator (a character, or 0 followed by the scan
// code): a waiting key is taken, otherwise the monitor link is served and
// the time slice given up (1 ms) before the next look. ESC once the
// operator has gone.
uint8_t ReadLocalKey();
// ReadLocalKey with an extended key read whole (0 and its scan code).
EditorKey ReadEditorKey();

// While it lives, the keyboard layer's reads (the field editor's among them)
// also take the operator console's keys; the hooks set before come first
// and are put back at the end.
class OperatorKeySource {
public:
    OperatorKeySource();
    ~OperatorKeySource();
    OperatorKeySource(const OperatorKeySource&) = delete;
    OperatorKeySource& operator=(const OperatorKeySource&) = delete;

private:
    RemoteKeyReady prevReady_;
    RemoteKeyGet prevGet_;
};

}  // namespace orv
