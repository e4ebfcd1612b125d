// The node's own records as the session writes them: its who-is-online
// record with a status and status text, and the session values the door
// files are written with.
#pragma once

#include <cstdint>
#include <string>

#include "boarddata/exitinfo.h"

namespace orv {

// Writes this node's who-is-online record (and keeps status and text in the
// session state).
void WriteOwnUseron(uint8_t status, const std::string& text);
// The node's who-is-online status for the span of an activity: the new one
// is written at once, Restore() writes back what it was.
class UseronStatusScope {
public:
    explicit UseronStatusScope(uint8_t status);
    void Restore() const;

private:
    uint8_t savedStatus_;
    std::string savedText_;
};

// The door files' session values of the running call.
DoorSession SessionDoorValues();

}  // namespace orv
