// The operator's view of a transfer on the local screen: the status window
// (protocol, file, sizes, speed, time left, errors, progress bars for the
// file and the batch, the protocol's status) and the batch window with the
// tagged files. The speed last computed (characters per second) is kept in
// the transfer state for the log lines, whether the local screen shows the
// window or not.
#pragma once

#include <cstdint>
#include <string>

#include "protocols/protocol.h"

namespace orv {

// The speed of a transfer: the bytes moved since its start offset over the
// elapsed ticks (18.2 a second); `previous` while no time has passed.
int32_t TransferCps(int64_t transferred, int64_t initialOffset, int32_t elapsedTicks, int32_t previous);
// A bar of `width` characters 0xDB over a background of 0xB0 for a fraction
// of 0..1.
std::string ProgressBar(double fraction, int width);

// The protocol's status hook.
void ShowTransferStatus(ProtocolObj& p, bool starting, bool ending);
// The batch window with tag `current` (0-based) highlighted.
void ShowBatchFiles(int32_t current);

}  // namespace orv
