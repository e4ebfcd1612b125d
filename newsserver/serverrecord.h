// nwserver.orv: the news server's own settings (168 bytes, read whole).
#pragma once

#include <cstdint>

#include "core/record.h"

namespace orv {

struct ServerRecord : FixedRecord<168> {
    int32_t MaxConnections() const { return GetI32(0); }
    int32_t Port() const { return GetI32(4); }
    uint32_t Flags() const { return GetU32(8); }
    // Bit 0: a login whose name equals the board's system name is allowed.
    bool SystemNameLoginAllowed() const { return (Flags() & 1u) != 0; }

    void SetMaxConnections(int32_t v) { SetI32(0, v); }
    void SetPort(int32_t v) { SetI32(4, v); }
    void SetFlags(uint32_t v) { SetU32(8, v); }
};
static_assert(sizeof(ServerRecord) == 168);

// The table has at most this many slots.
inline constexpr int kMaxSessionSlots = 5000;

}  // namespace orv
