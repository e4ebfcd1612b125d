/*
 * Runs LineNoise with a scripted random source and checks the raw bytes the caller receives and
 * that the call stays up.
 */
#include "session/linenoise.h"

#include <gtest/gtest.h>

#include "session/context.h"
#include "operator_fixture.h"

namespace orv {
namespace {

using test::OperatorCall;

TEST(LineNoise, AtMostFiveRawBytesAndTheCallGoesOn) {
    OperatorCall t;
    t.call.Board().AddUser({.name = "John Doe", .security = 20});
    t.call.Start();
    // 1 skips a round; 11 (^K) and 24 (^X) would be display codes.
    const std::vector<uint8_t> seq{1, 11, 24, 1, 3, 11, 7, 1, 9, 24};
    std::size_t i = 0;
    // The rounds draw {1}, {11, 24}, {1}, {3, 11} and {7, 1}: two are skipped and the others send
    // their second draw, giving 24, 11, 1.
    LineNoiseRandom() = [&] { return seq[i++ % seq.size()]; };
    EXPECT_EQ(t.call.Run([] { LineNoise(); }), test::kStillOnLine);
    LineNoiseRandom() = nullptr;
    EXPECT_EQ(t.call.Output(), std::string("\x18\x0b\x01", 3));
    EXPECT_FALSE(Session().State.CallerOffLine);
    EXPECT_TRUE(t.call.Line().Carrier());
}

}  // namespace
}  // namespace orv
