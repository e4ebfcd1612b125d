/*
 * Collects up to five random bytes and sends them to the caller in one piece.
 */
#include "session/linenoise.h"

#include <random>
#include <string>

#include "terminal/output.h"

namespace orv {

namespace {

uint8_t SystemRandom() {
    static std::mt19937 gen{std::random_device{}()};
    return uint8_t(std::uniform_int_distribution<int>(0, 255)(gen));
}

}  // namespace

std::function<uint8_t()>& LineNoiseRandom() {
    static std::function<uint8_t()> source;
    return source;
}

void LineNoise() {
    auto draw = [] { return LineNoiseRandom() ? LineNoiseRandom()() : SystemRandom(); };
    std::string noise;
    // A round that draws 1 uses up one number, any other round two; a fixed test sequence must
    // allow for that.
    for (int round = 0; round < 5; ++round)
        if (draw() != 1) noise += char(draw());
    SendRemoteStr(noise);
}

}  // namespace orv
