// The protocol question of the download and upload drivers: the caller's
// default protocol (asked for, three times at most, while he has none), the
// key prompt with its answers by position.
#pragma once

#include <cstdint>

#include "boarddata/lookups.h"

namespace orv {

// The protocols this session offers (the configured built-in ones).
OfferedProtocols SessionProtocols();

enum class ProtocolAnswer { Gone, Start, StartAndLogOff, Back };

// Key prompt `prompt`: Enter or its first key starts, the second starts and
// logs off (when `logOffAllowed`), the third asks for another protocol and
// the question again, the fourth goes back. With `anyKeyAsksAgain` any
// other key shows the question again; else it is not taken. `proto` gets
// the protocol.
ProtocolAnswer AskTransferProtocol(uint16_t prompt, const OfferedProtocols& offered, ProtocolRecord& proto,
                                   bool logOffAllowed, bool anyKeyAsksAgain);

}  // namespace orv
