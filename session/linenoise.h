// Line noise (ALT-G): a few random bytes sent to the caller, as a noisy
// line would bring them.
#pragma once

#include <cstdint>
#include <functional>

namespace orv {

// Five rounds; in each a random number 0..255 is drawn and, unless it is 1,
// a further random byte goes to the caller. The bytes go out raw: none of
// them is read as a display code (nothing can end the call, wait for Enter
// or run a function).
void LineNoise();

// The random numbers (0..255) line noise draws; empty: the session's own
// generator. Tests give a fixed sequence.
std::function<uint8_t()>& LineNoiseRandom();

}  // namespace orv
