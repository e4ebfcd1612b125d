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

// The door files' session values of the running call.
DoorSession SessionDoorValues();

}  // namespace orv
