/*
 * Runs DisplayFile inside a simulated call and judges it by its result code and by the bytes sent
 * on the line. The files to show are written first, then Start opens the call, and the display
 * happens inside Run. Output gathered by the driver is examined afterwards, except for the
 * operator's screen, which a hook has to read while a file is still being sent. The last test
 * sends macro codes through WriteOutput to see which session values replace them.
 */
#include "session/displayfile.h"

#include <gtest/gtest.h>

#include "core/screen.h"
#include "session/context.h"
#include "terminal/output.h"
#include "terminal/outputstate.h"
#include "testsupport/calldriver.h"

namespace orv {
namespace {

TEST(DisplayFile, VariantByTerminalType) {
    struct Case {
        bool ansi, avatar, rip;
        std::vector<const char*> files;
        const char* want;  // the file shown (its content is its name); "" none
    } cases[] = {
        {true, false, false, {"welcome.ans", "welcome.asc"}, "welcome.ans"},
        {false, false, false, {"welcome.ans", "welcome.asc"}, "welcome.asc"},
        {true, false, true, {"welcome.ans"}, "welcome.ans"},
        {true, true, false, {"welcome.ans", "welcome.avt"}, "welcome.avt"},
        {true, false, true, {"welcome.rip", "welcome.ri2", "welcome.ans"}, "welcome.ri2"},
        {true, false, false, {"WELCOME.ANS", "welcome.asc"}, "WELCOME.ANS"},
        {true, false, false, {"welcome"}, "welcome"},
        {false, false, false, {"welcome.ans"}, ""},
    };
    for (const auto& c : cases) {
        test::CallDriver call;
        for (const char* f : c.files) call.WriteFile(f, std::string("<") + f + ">");
        call.Start({.user = -1, .rate = 38400, .ansi = c.ansi, .avatar = c.avatar, .rip = c.rip});
        char result = 0;
        call.Run([&] { result = DisplayFile("WELCOME", ""); });
        const std::string& out = call.Output();
        if (*c.want) {
            EXPECT_EQ(result, kDisplayShown) << c.want;
            EXPECT_NE(out.find(std::string("<") + c.want + ">"), std::string::npos) << c.want << ": " << out;
            // Each file holds a single '<', so a count of 1 proves that no second variant was sent
            // after the first.
            EXPECT_EQ(std::count(out.begin(), out.end(), '<'), 1) << out;
        } else {
            EXPECT_EQ(result, kDisplayNotFound);
            EXPECT_EQ(out.find('<'), std::string::npos);
        }
    }
}

// "Screens/intro" lacks an extension and still finds Intro.ASC, so extension and letter case are
// resolved in the given directory too. "notes.txt" has no variant and is opened under the name as
// written.
TEST(DisplayFile, ANameWithAPathIsTriedThereThenAsWritten) {
    test::CallDriver call;
    call.Dir().MakeDir("Screens");
    call.WriteFile("Screens/Intro.ASC", "intro text");
    call.WriteFile("Screens/notes.txt", "plain notes");
    call.Start({.user = -1, .rate = 38400});
    call.Run([&] {
        EXPECT_EQ(DisplayFile(call.BoardDir() + "Screens/intro", ""), kDisplayShown);
        EXPECT_EQ(DisplayFile(call.BoardDir() + "Screens/notes.txt", ""), kDisplayShown);
        EXPECT_EQ(DisplayFile(call.BoardDir() + "Screens/none", ""), kDisplayNotFound);
    });
    EXPECT_NE(call.Output().find("intro text"), std::string::npos);
    EXPECT_NE(call.Output().find("plain notes"), std::string::npos);
}

TEST(DisplayFile, HotKeyStopsTheDisplayAndDiscardsWhatIsBuffered) {
    test::CallDriver call;
    std::string big;
    for (int i = 0; i < 400; ++i) big += "line " + std::to_string(i) + " of the welcome screen\r\n";
    call.WriteFile("welcome.asc", big);
    call.Start({.user = -1, .rate = 38400});
    call.Line().Keys("Q");
    char result = 0;
    call.Run([&] { result = DisplayFile("WELCOME", "Q"); });
    EXPECT_EQ(result, 'Q');
    EXPECT_EQ(call.Output().find("line 399"), std::string::npos);
    EXPECT_GE(call.Line().Purges(), 1);
    // The stop belongs to this one display: the flag must be clear again on return, or it would
    // reach into later output.
    EXPECT_FALSE(Out().Stopped);
}

TEST(DisplayFile, CodesOfTheFileEndWithItAndBinaryPassesBytes) {
    test::CallDriver call;
    call.WriteFile("unended.asc", std::string("before\x0b", 7));  // a ^K code left open
    // The literal is split because a hex escape takes in every hex digit that follows: "\x0bA"
    // would be one character, not ^K and 'A'. The six bytes are 0B, 'A', 18, '0', '1' and '|'.
    call.WriteFile("raw.asc", std::string("\x0b" "A\x18" "01|", 6));
    call.Start({.user = -1, .rate = 38400});
    call.Run([&] {
        DisplayFile("UNENDED", "");
        // If the open ^K outlived its file, the 'a' of "after" would be taken as its code letter
        // and vanish from the output.
        WriteOutput("after the file\r\n");
        DisplayFile("RAW /binary", "");
    });
    EXPECT_NE(call.Output().find("after the file"), std::string::npos) << call.Output();
    EXPECT_NE(call.Output().find(std::string("\x0b" "A\x18" "01|", 6)), std::string::npos);
    // The /binary display turns code handling off for its own bytes only; it has to be on again
    // afterwards.
    EXPECT_TRUE(Out().ControlCodes);
}

TEST(DisplayFile, NotFoundSendsOnlyTheDefaultColoursAndTheBoxShowsTheName) {
    test::CallDriver call;
    call.WriteFile("welcome.asc", "hello");
    call.Start({.user = -1, .rate = 38400, .ansi = true});
    std::string boxRow;
    // Reads 30 columns of screen row 12 from inside the output path, while the file is being sent.
    // The empty check keeps the first snapshot, so later characters cannot overwrite it.
    Out().OutputHook = [&](char ch, std::string&) {
        if (ch == 'h' && boxRow.empty())  // the file's first character
            for (int col = 24; col < 54; ++col) boxRow += char(GetChar(col, 12));
        return false;
    };
    call.Run([&] { EXPECT_EQ(DisplayFile("nothing", ""), kDisplayNotFound); });
    const std::string notFound = call.Output();
    EXPECT_EQ(notFound.find("nothing"), std::string::npos);
    call.Line().ClearSent();
    call.Run([&] { DisplayFile("welcome", ""); });
    EXPECT_NE(boxRow.find("Displaying WELCOME"), std::string::npos) << boxRow;
}

}  // namespace
}  // namespace orv

namespace orv {
namespace {

TEST(SessionMacros, TimeLimitsEventAndNode) {
    test::CallDriver call(3);
    call.Start({.user = -1, .rate = 38400, .timeLeft = 45, .dailyLimit = 90});
    call.Run([] { WriteOutput("[\x0bW|\x0bO|\x0bQ|\x06_]"); });
    EXPECT_NE(call.Output().find("[3|45|90|45]"), std::string::npos) << call.Output();
    // A daily limit of 32767 is shown as language string 684 instead of a number, while the 90
    // above prints as digits.
    Session().State.Limits.SetDailyTime(32767);
    call.Line().ClearSent();
    call.Run([] { WriteOutput("[\x0bQ]"); });
    EXPECT_NE(call.Output().find("[{684}]"), std::string::npos) << call.Output();
}

}  // namespace
}  // namespace orv
