/*
 * Tests the RIP text helpers, the screens a caller can ask for, and the ways a caller leaves the
 * board. The helpers are called directly; the rest runs inside a simulated call whose keys are
 * queued before Run, with the output searched afterwards. Language strings appear in it as their
 * number in braces, so a check can name a prompt without its wording. For the exits, the value
 * returned by Run tells whether the call ended.
 */
#include "session/infoscreens.h"

#include <gtest/gtest.h>

#include "boarddata/taglist.h"
#include "session/context.h"
#include "testsupport/calldriver.h"

namespace orv {
namespace {

// Numbers are base 36 with digits 0-9 and A-Z. Two digits reach 35 * 36 + 35 = 1295, or "ZZ"; a
// value above that or below zero gives two blanks, which keeps the field's width.
TEST(InfoScreens, MegaNumbersAndRipEscapes) {
    EXPECT_EQ(MegaNum2(0), "00");
    EXPECT_EQ(MegaNum2(1295), "ZZ");
    EXPECT_EQ(MegaNum2(1296), "  ");
    EXPECT_EQ(MegaNum2(-1), "  ");
    EXPECT_EQ(MegaNum4(1), "0001");
    EXPECT_EQ(MegaNum4(36 * 36 * 36 * 36 - 1), "ZZZZ");
    // '!', '|' and the backslash have meaning in RIP commands, so each gets a backslash in front.
    EXPECT_EQ(RipEscape("a!b|c\\d"), "a\\!b\\|c\\\\d");
}

TEST(InfoScreens, RipButtonLines) {
    test::CallDriver call;
    call.Board().AddUser({.name = "John Doe", .security = 20});
    call.Start({.user = 0});
    call.Run([] { SendRipButton("/X=100 /Y=200 /LABEL=Read_mail /HOTKEY=R /FILE=mail.icn"); });
    const std::string& out = call.Output();
    EXPECT_NE(out.find("!|1B3C0F020001DS04000007080F0000000000\r"), std::string::npos) << out;
    // X=100 is 2 * 36 + 28, written 2S, and Y=200 is 5 * 36 + 20, written 5K. The icon, label and
    // hot key follow, parted by "<>", and the label's underscore has become a space.
    EXPECT_NE(out.find("!|1U2S5K00000000mail.icn<>Read mail<>R\r"), std::string::npos) << out;
}

TEST(InfoScreens, AskDisplayFileTakesOnlyNameCharacters) {
    test::CallDriver call;
    call.Board().AddUser({.name = "John Doe", .security = 20});
    call.WriteFile("BULLET.ASC", "<bulletins>");
    call.WriteFile("BULLET1.ASC", "<first>");
    // Placed beside the bulletins, so it would be shown if the typed name were used without the
    // BULLET prefix.
    call.WriteFile("secret.asc", "<secret>");
    call.Start({.user = 0});
    // "../" cannot be typed: only letters, digits, '-' and '_' reach the name.
    call.Line().Keys("../secret\r\r1\r\r");
    // What the caller types is added to the prefix: "1" shows BULLET1.ASC, while "secret", left
    // after the dots and slash are dropped, cannot reach secret.asc.
    call.Run([&] { AskDisplayFile("BULLET"); });
    const std::string& out = call.Output();
    EXPECT_NE(out.find("<bulletins>"), std::string::npos) << out;
    EXPECT_EQ(out.find("<secret>"), std::string::npos) << out;
    EXPECT_NE(out.find("<first>"), std::string::npos) << out;
}

TEST(InfoScreens, TimeScreenAndVersion) {
    test::CallDriver call;
    call.Board().AddUser({.name = "John Doe", .security = 20});
    call.Start({.user = 0, .timeLeft = 42});
    call.Line().Keys("\r\r");
    call.Run([] {
        ShowTimeInfo();
        ShowVersion();
    });
    const std::string& out = call.Output();
    EXPECT_NE(out.find("{154}42 {40}"), std::string::npos) << out;
    EXPECT_NE(out.find("Orvane/OS2 version v0.07"), std::string::npos) << out;
}

TEST(InfoScreens, ErrorlevelExitWritesDoorFilesWithTheHandle) {
    test::CallDriver call;
    call.Board().AddUser({.name = "John Doe", .handle = "Johnny", .security = 20});
    call.Start({.user = 0});
    // The leading number is the errorlevel, and *A puts the handle into dorinfo1.def in place of
    // the real name, in capitals like other names there.
    int code = call.Run([] { ExitWithErrorlevel("5 *A"); });
    EXPECT_EQ(code, 5);
    EXPECT_TRUE(call.LogHas('>', "Exit to OS at errorlevel 5"));
    EXPECT_NE(call.ReadFile("dorinfo1.def").find("JOHNNY"), std::string::npos) << call.ReadFile("dorinfo1.def");
}

TEST(InfoScreens, LogoffShowsGoodbyeAndEndsTheCall) {
    test::CallDriver call;
    call.Board().AddUser({.name = "John Doe", .security = 20});
    call.WriteFile("GOODBYE.ASC", "<goodbye>");
    call.Start({.user = 0});
    int code = call.Run([] { LogoffUser(true); });
    EXPECT_NE(code, test::kStillOnLine);
    EXPECT_NE(call.Output().find("<goodbye>"), std::string::npos) << call.Output();
    EXPECT_TRUE(call.LogHas('!', "User requested to terminate call"));
}

}  // namespace
}  // namespace orv

namespace orv {
namespace {

// Runs the same logoff twice: N at the question keeps the caller on line, and Y lets the goodbye
// screen and the end of the call follow.
TEST(InfoScreens, LogoffAsksFirstWhenFilesAreStillTagged) {
    for (bool stay : {true, false}) {
        SCOPED_TRACE(stay);
        test::CallDriver call;
        call.Board().AddUser({.name = "John Doe", .security = 20});
        call.Board().Config().configRaPatches.push_back({5750, {1}});
        call.WriteFile("GOODBYE.ASC", "<goodbye>");
        call.Start({.user = 0});
        call.Line().Keys(stay ? "N" : "Y");
        // A failed ASSERT in this lambda leaves only the lambda; the checks after Run are still
        // made.
        int code = call.Run([] {
            std::unique_ptr<FileObj>& list = TagListHandle();
            ASSERT_TRUE(OpenTagList(list));
            TagRecord tag;
            tag.SetName("DEMO.ZIP");
            tag.SetArea(1);
            ASSERT_TRUE(WriteTag(*list, tag, 0));
            // Makes sure the tag is really in the list, since without one the question would have
            // no cause to appear.
            ASSERT_EQ(TagCount(*list), 1);
            LogoffUser(true);
            // Reached only after N, because with Y the call ends inside LogoffUser.
            CloseTagList(list);
        });
        EXPECT_NE(call.Output().find("{668"), std::string::npos) << call.Output();
        // Comparing with stay tests both directions: still on line and no goodbye after N, the
        // reverse after Y.
        EXPECT_EQ(code == test::kStillOnLine, stay);
        EXPECT_EQ(call.Output().find("<goodbye>") == std::string::npos, stay) << call.Output();
    }
}

}  // namespace
}  // namespace orv
