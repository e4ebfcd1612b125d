/*
 * Checks flag texts such as "A1B3" against four bytes, one per letter A to D, in which digit n
 * stands for bit n-1 (B3 is 0x04 in the second byte). Testing changes nothing; setting, toggling
 * and signed changes edit the set in place.
 */
#include "session/userflags.h"

#include <gtest/gtest.h>

#include "testsupport/calldriver.h"

namespace orv {
namespace {

UserFlagSets Flags(uint8_t a, uint8_t b = 0, uint8_t c = 0, uint8_t d = 0) { return {a, b, c, d}; }

TEST(UserFlags, TestNamesEveryFlagOfTheText) {
    struct Case {
        const char* text;
        UserFlagSets flags;
        bool want;
    } cases[] = {
        {"", Flags(0), true},
        {"A1B3", Flags(0x01), false},
        {"A1B3", Flags(0x01, 0x04), true},
        {"a1 b3", Flags(0x01, 0x04), true},   // any case, other characters skipped
        {"D8", Flags(0, 0, 0, 0x80), true},
        {"A9", Flags(0), true},                // no flag 9: the pair names nothing
        {"AX", Flags(0), true},
    };
    for (const auto& c : cases) EXPECT_EQ(TestUserFlags(c.text, c.flags), c.want) << c.text;
}

TEST(UserFlags, ChangesStayInsideTheFourBytesAndAreLoggedAsWritten) {
    test::CallDriver call;
    call.Start();
    UserFlagSets f = Flags(0);
    SetUserFlags("a1", f);
    EXPECT_EQ(f, Flags(0x01));
    SetUserFlags("A9B0c8", f);  // A9 and B0 name no flag
    EXPECT_EQ(f, Flags(0x01, 0, 0x80));
    // A1 goes on and off again and C8* flips the bit set above, so the bytes return to 0.
    ChangeUserFlags("A1+ A1- C8*", f);
    EXPECT_EQ(f, Flags(0, 0, 0));
    ToggleUserFlags("B2", f);
    EXPECT_EQ(f, Flags(0, 0x02));
    ChangeUserFlags("B2* D1? X1+", f);  // toggles back; '?' and X are ignored
    EXPECT_EQ(f, Flags(0));
    // Log lines keep the letter case of the text, and the toggles of C8 and B2 leave none.
    std::vector<std::string> want = {"> Flag a1 set ON", "> Flag c8 set ON", "> Flag A1 set ON",
                                     "> Flag A1 set OFF"};
    EXPECT_EQ(call.LogLines(), want);
}

}  // namespace
}  // namespace orv
