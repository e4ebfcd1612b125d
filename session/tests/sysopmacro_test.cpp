/*
 * Runs operator macro strings against a simulated call and checks what the caller sees, what is
 * logged and which programs are started. The first character picks the kind: # shows a text file,
 * ? ends the call with an errorlevel, $ runs a questionnaire, and other text is taken as a command
 * line. One test passes macros in directly, the other reaches them through Alt-function keystrokes
 * and the configuration. Both share session-wide state, so the fixture sets up the menu stack and
 * script directory before a macro runs.
 */
#include "session/sysopmacro.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "boarddata/exitinfo.h"
#include "core/keyboard.h"
#include "session/operatorkeys.h"
#include "session/scriptcmd.h"
#include "terminal/outputstate.h"
#include "operator_fixture.h"

namespace orv {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Not;
using test::OperatorCall;

struct MacroCall : OperatorCall {
    MacroCall() {
        // Empties the ten macro slots, 61 bytes apart, before Start; the tenth lies at 1552 + 61 *
        // 9 = 2101.
        for (int n = 1; n <= 10; ++n) test::PatchPStr(Config(), 1552 + 61 * (n - 1), "");
        call.Board().AddUser({.name = "John Doe", .security = 20, .language = 2});
        call.Start();
        SetLanguageScriptDir(call.BoardDir());
        ExitinfoRecord& ex = SessionRecord();
        ex.SetMenuStackEntry(1, "TOP");
        ex.SetMenuStackEntry(2, "FILES");
        ex.SetMenuStackPointer(2);
    }
    // The script directory outlives the fixture, so it is reset here to keep one case's board out
    // of the next.
    ~MacroCall() { SetLanguageScriptDir(""); }
    int Run(const std::string& macro) {
        return call.Run([&] { RunSysopMacro(macro); });
    }
    // Peeks without removing the entry; the cast lets 255 match even where char is signed and
    // would hold -1.
    bool RefreshStuffed() {
        TypeAheadEntry e;
        return Out().TypeAhead.PeekOldest(e) && uint8_t(e.Ch) == 255;
    }
};

TEST(SysopMacro, EachKindOfMacro) {
    {
        MacroCall t;
        t.call.WriteFile("welcome.asc", "Hello there");
        EXPECT_EQ(t.Run("#WELCOME"), test::kStillOnLine);
        EXPECT_THAT(t.call.Output(), HasSubstr("Hello there"));
        EXPECT_FALSE(t.RefreshStuffed());
    }
    {
        MacroCall t;
        EXPECT_EQ(t.Run("?5"), 5);
        EXPECT_TRUE(t.call.LogHas('>', "Exit to OS at errorlevel 5"));
    }
    {
        MacroCall t;
        t.call.WriteFile("survey.q-a", "DISPLAY \"in the survey\"\r\n");
        const std::size_t before = t.call.LogLines().size();
        EXPECT_EQ(t.Run("$SURVEY /N"), test::kStillOnLine);
        EXPECT_THAT(t.call.Output(), HasSubstr("in the survey"));
        EXPECT_EQ(t.call.LogLines().size(), before);
    }
    {
        // The external form: an argument vector with the menu's name and the
        // language number, the menu drawn again afterwards.
        MacroCall t;
        // Placeholders match in either case, @REFRESH@ is taken out of the arguments, and x;y
        // stays one argument.
        EXPECT_EQ(t.Run("recorder @menu@ @LANGNR@ @REFRESH@ x;y"), test::kStillOnLine);
        ASSERT_EQ(t.call.Runner().calls.size(), 1u);
        EXPECT_THAT(t.call.Runner().calls[0].argv, ElementsAre("recorder", "FILES", "2", "x;y"));
        EXPECT_TRUE(t.RefreshStuffed());
    }
    {
        MacroCall t;
        SessionRecord().SetMenuStackPointer(0);  // outside 1..50: the first entry
        t.Run("record @MENU@ @MENU@");
        ASSERT_EQ(t.call.Runner().calls.size(), 1u);
        // Only the first @MENU@ is replaced; the second reaches the program as typed.
        EXPECT_THAT(t.call.Runner().calls[0].argv, ElementsAre("record", "TOP", "@MENU@"));
        // The fallback is also written back to the session record, not just used for this lookup.
        EXPECT_EQ(SessionRecord().MenuStackPointer(), 1);
    }
    {
        MacroCall t;
        EXPECT_EQ(t.Run(""), test::kStillOnLine);
        // With @REFRESH@ removed nothing is left to run, so no program starts.
        EXPECT_EQ(t.Run("@REFRESH@"), test::kStillOnLine);
        EXPECT_TRUE(t.call.Runner().calls.empty());
        EXPECT_EQ(t.call.Output(), "");
    }
}

TEST(SysopMacro, AltFunctionKeysRunTheConfiguredMacros) {
    MacroCall t;
    t.call.WriteFile("welcome.asc", "Hello there");
    // Re-read with two macros configured.
    test::PatchPStr(t.Config(), 1552, "#WELCOME");
    test::PatchPStr(t.Config(), 1552 + 61 * 9, "?7");
    t.call.Start();
    EXPECT_EQ(t.call.Run([] { LocalKeystroke(scan::AltF1, 0, true); }), test::kStillOnLine);
    EXPECT_THAT(t.call.Output(), HasSubstr("Hello there"));
    // The offset from Alt-F1 is the slot index: 9 picks the tenth slot, patched above to ?7.
    EXPECT_EQ(t.call.Run([] { LocalKeystroke(scan::AltF1 + 9, 0, true); }), 7);
}

}  // namespace
}  // namespace orv
