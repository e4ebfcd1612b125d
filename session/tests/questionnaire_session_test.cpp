/*
 * Runs scripts inside a simulated call, with a caller, a terminal that has keys typed ahead, a
 * clock and a log. The tests prepare the session and the keys first, run the script, and then
 * compare its variables, the bytes sent to the caller, the log and the stored records. Hooks look
 * into the session while a script is still running, since several settings are put back at its
 * end. Scripts are also started indirectly, through GetYesNo and through a code inside a displayed
 * text.
 */
#include <gtest/gtest.h>

#include "boarddata/exitinfo.h"
#include "session/tests/qa_session_fixture.h"
#include "terminal/codes.h"
#include "terminal/sessionio.h"

using namespace orv;
using orv::test::CallSetup;
using orv::test::ScriptCall;

namespace {

// Returns a copy, so a change to it counts only after it is handed back with SetUser.
UserRecord SessionUser() { return GlobalExitinfoRecord().User(); }

}  // namespace

TEST(QuestionnaireSession, RunScriptStatusAnswersFileAndLogLines) {
    ScriptCall t;
    // POSTINFO writes the time and date into the answers file, so the clock is fixed before the
    // run. Together with the date format set below it gives 13:05 and 12-24-26.
    t.call.Clock().SetLocal(2026, 12, 24, 13, 5, 0);
    UserRecord u = SessionUser();
    u.SetU8(916, 2);  // MM-DD-YY
    GlobalExitinfoRecord().SetUser(u);
    t.Script("survey", {"OUTPUTANSWER \"First\"", "MENUCMD 47 during", "POSTINFO"});
    uint8_t during = 0;
    // The status is 5 only while the script runs and 0 again afterwards, so it has to be read from
    // inside, through the menu command.
    ScriptHooks().MenuFunction = [&](int32_t, const std::string&) { during = t.UseronStatus(); };
    t.Run("SURVEY.Q-A extra");
    EXPECT_EQ(t.status, 0);
    EXPECT_EQ(during, 5);
    EXPECT_EQ(t.UseronStatus(), 0);
    EXPECT_EQ(t.call.ReadFile("survey.asw"),
              "First\r\n*** John Doe completed questionaire at 13:05 on 12-24-26 ***\r\n");
    EXPECT_TRUE(t.call.LogHas('>', "Questionnaire survey initiated:"));
    EXPECT_TRUE(t.call.LogHas('>', "Questionnaire completed"));

    // A missing script: its log line and status, and the call goes on.
    t.Run("nosuch");
    EXPECT_EQ(t.status, kQaStatusNoFile);
    EXPECT_TRUE(t.call.LogHas('!', "Unable to find questionnaire file: nosuch.q-a"));
    EXPECT_EQ(t.UseronStatus(), 0);
}

TEST(QuestionnaireSession, MenuCommandsAndCallerData) {
    ScriptCall t;
    // Functions 7, 12 and 15 refuse data that comes from a variable, here the evil.exe typed by
    // the caller, while function 7 accepts the same kind of data written in the script. Function 5
    // takes variables but refuses ..\config and a*b for their content. MENUCMND is accepted as
    // another spelling, with or without # before the function number, and function 0 and the
    // MENUCND line start nothing.
    t.Script("menus", {"ASSIGN 3 BULLET", "MENUCMD 1 MAIN", "MENUCMD 5 #3", "MENUCMD 0 NOTHING", "MENUCND 2 x",
                       "MENUCMND #5 two words", "MENUCMD 7 door.exe *N", "ASK 20 1", "MENUCMD 7 #1",
                       "MENUCMD 12 #1", "MENUCMD 15 #1", "ASK 20 2", "MENUCMD 5 #2", "ASSIGN 4 a*b",
                       "MENUCMD 5 #4", "MENUCMD 52"});
    t.term.Keys("evil.exe\r..\\config\r");
    t.Run("menus");
    EXPECT_EQ(t.menus, (std::vector<std::pair<int32_t, std::string>>{
                           {1, "MAIN"}, {5, "BULLET"}, {5, "two words"}, {7, "door.exe *N"}, {52, ""}}));
    for (int fn : {7, 12, 15})
        EXPECT_TRUE(t.call.LogHas('!', "Script menu function " + std::to_string(fn) +
                                           " refused: data from a variable"))
            << fn;
    EXPECT_TRUE(t.call.LogHas('!', "Script menu function 5 refused: unsafe data"));
    // None of the commands, refused or accepted, started a program through the runner.
    EXPECT_TRUE(t.call.Runner().calls.empty());
}

// Keys outside the list are ignored, so "xy" stores Y. Enter counts only if | is in the list, and
// is then stored as |; without it, "\ry" waits for the y. NO leaves out the line end after the
// echo, but only in capitals. If the caller hangs up, the variable stays empty.
TEST(QuestionnaireSession, GetChoiceKeysAndEcho) {
    struct Case {
        const char* line;
        const char* keys;
        const char* stored;
        const char* echo;
    } cases[] = {
        {"GETCHOICE YN| 4", "xy", "Y", "Y\r\n"},
        {"GETCHOICE YN| 4", "n", "N", "N\r\n"},
        {"GETCHOICE YN| 4", "q\r", "|", "\r\n"},
        {"GETCHOICE YN 4 NO", "\ry", "Y", "Y"},
        {"GETCHOICE YN 4 no", "y", "Y", "Y\r\n"},
        {"GETCHOICE 123 4", "", "", ""},   // the caller hangs up
    };
    for (const auto& c : cases) {
        ScriptCall t;
        t.Script("choice", {c.line});
        t.term.Keys(c.keys);
        t.Run("choice /N");
        EXPECT_EQ(t.vars[4], c.stored) << c.line << " / " << c.keys;
        EXPECT_EQ(t.Sent(), c.echo) << c.line << " / " << c.keys;
    }
}

TEST(QuestionnaireSession, AskEndsAtItsLengthWithAuto) {
    ScriptCall t;
    t.Script("ask", {"ASK 10 1 YES", "ASK 5 2", "ASK 3 3"});
    // The first field ends by itself at its tenth character, so KL stays in the queue for the
    // second, which ends at the Enter. The third takes xyz, ignores the w beyond its length and
    // waits for the last Enter.
    t.term.Keys("abcdefghijKL\rxyzw\r");
    t.Run("ask");
    EXPECT_EQ(t.vars[1], "abcdefghij");
    EXPECT_EQ(t.vars[2], "KL");
    EXPECT_EQ(t.vars[3], "xyz");  // without YES the field waits for Enter
}

TEST(QuestionnaireSession, GetGraphByTerminal) {
    struct Case {
        bool ansi, avatar, rip;
        const char* graph;
    } cases[] = {
        {false, true, false, "AVATAR"}, {true, false, true, "ANSI,RIP"}, {false, false, false, ""},
        {true, true, false, "ANSI,AVATAR"}};
    for (const auto& c : cases) {
        // The terminal's abilities are chosen before the call is built, because ScriptCall takes
        // them from the setup.
        CallSetup s;
        s.ansi = c.ansi;
        s.avatar = c.avatar;
        s.rip = c.rip;
        ScriptCall t(s);
        // Variable 1 is filled beforehand so that the row without graphics proves GETGRAPH writes
        // an empty text instead of leaving the variable alone.
        t.Script("graph", {"ASSIGN 1 unset", "GETGRAPH 1", "GETTELNET 2", "GETBBSOS 3"});
        t.Run("graph");
        EXPECT_EQ(t.vars[1], c.graph);
        EXPECT_EQ(t.vars[2], "YES");
        EXPECT_EQ(t.vars[3], "OS2");
    }
}

TEST(QuestionnaireSession, SwitchesAreRestoredAfterTheRun) {
    ScriptCall t;
    SessionState& st = Session().State;
    st.OnlineMessagesEnabled = true;
    Out().BackquoteCodes = false;
    // Both start as the opposite of the expected value, so the test fails if the hook is never
    // called.
    bool olmDuring = true, backquoteDuring = false;
    ScriptHooks().MenuFunction = [&](int32_t, const std::string&) {
        olmDuring = st.OnlineMessagesEnabled;
        backquoteDuring = Out().BackquoteCodes;
    };
    // SETOLM has to come before MENUCMD, as the hook reads the switch at that moment. Nothing in
    // the script turns it on again; the end of the run does.
    t.Script("olm", {"SETOLM OFF", "SETUSERON Chatting", "MENUCMD 1 x"});
    t.Run("olm");
    EXPECT_FALSE(olmDuring);
    EXPECT_TRUE(backquoteDuring);
    EXPECT_TRUE(st.OnlineMessagesEnabled);
    EXPECT_FALSE(Out().BackquoteCodes);
    UseronRecord r;
    ASSERT_TRUE(ReadUseronRecord(r, 1));
    EXPECT_EQ(r.StatusText(), "");
}

TEST(QuestionnaireSession, SecurityChangesAreCheckedAndAlwaysLogged) {
    ScriptCall t;
    // The level goes to 50, then to the 30 typed by the caller. 70000 and abc are refused and
    // leave the level as it was. SETUSERVAR takes O in either case and follows the same rules as
    // SETSECURITY.
    t.Script("sec", {"SETSECURITY 70000", "SETSECURITY 50", "ASK 5 1", "SETUSERVAR O #1", "ASSIGN 2 abc",
                     "SETUSERVAR o #2"});
    t.term.Keys("30\r");
    t.Run("sec /N");
    EXPECT_EQ(SessionUser().Security(), 30);
    EXPECT_EQ(Session().State.Limits.DailyTime(), 90);  // the limits of level 30
    EXPECT_TRUE(t.call.LogHas('!', "Security level change to 70000 refused"));
    EXPECT_TRUE(t.call.LogHas('!', "Security level altered to 50"));
    EXPECT_TRUE(t.call.LogHas('!', "Security level altered to 30"));
    EXPECT_TRUE(t.call.LogHas('!', "Security level change to abc refused"));
    // /N silences the usual lines, but the security lines above are logged regardless.
    EXPECT_FALSE(t.call.LogHas('>', "Questionnaire completed"));
}

TEST(QuestionnaireSession, ScreenWordsWriteTheirCodes) {
    ScriptCall t;
    std::string out;
    // Collects the codes instead of sending them, so the cursor does not move. That is why PUSHX 2
    // stores column 1 although X3 was just written, and POPX 2 gives X1.
    t.prepare = [&](QuestionnaireObj& q) { q.Rec()->hooks.output = [&](std::string_view s) { out += s; }; };
    // CURSOR with one number writes nothing, and neither does POPY 21, whose variable was never
    // filled.
    t.Script("screen", {"CHANGECOLOR 14 1", "CURSOR 5 7", "CURSOR 5", "SETX 3", "SETY 9", "PUSHX 2", "POPX 2",
                        "POPY 21", "DISPLAY \"ab\"", "DOCONTINUE 3", "KEYPRESS 4"});
    t.Run("screen");
    EXPECT_EQ(out, "`F14:`B1:`X5:`Y7:`X3:`Y9:`X1:ab");
    EXPECT_EQ(t.vars[3], "YES");
    EXPECT_EQ(t.vars[4], "NO");

    // Without the hook the text reaches the screen and moves the cursor. After "abc|de" it is at
    // column 3 of row 2; the next | goes to row 3, and POPX brings back column 3, hence 3,3.
    t.prepare = nullptr;
    t.Script("where", {"DISPLAY \"abc|de\"", "GETXY 1 2", "PUSHX 3", "DISPLAY \"|\"", "POPX 3", "GETXY 4 5"});
    t.Run("where");
    EXPECT_EQ(t.vars[1] + "," + t.vars[2], "3,2");
    EXPECT_EQ(t.vars[4] + "," + t.vars[5], "3,3");
}

// Parameter 1 carries the default answer. Enter is stored as |, and SETRESULTVAR 1 then returns
// that default; other keys set YES or NO directly.
TEST(QuestionnaireSession, YesNoScriptOnAnsiAndPlainFormElsewhere) {
    const std::vector<std::string> yesno = {
        "GETPARAMETER 1 1", "DISPLAY \"<bar>\"", "GETCHOICE YN| 2 NO", "IF 2 = |", "SETRESULTVAR 1", "QUIT",
        "ENDIF", "IF 2 = Y", "SETRESULT YES", "ELSE", "SETRESULT NO", "ENDIF"};
    {
        CallSetup s;
        s.ansi = true;
        ScriptCall t(s);
        t.Script("yesno", yesno);
        // One key for each of the two calls below: y for the first, Enter for the second.
        t.term.Keys("y\r");
        EXPECT_TRUE(GetYesNo(false));
        EXPECT_FALSE(GetYesNo(false));  // Enter: the default given to the script
        EXPECT_EQ(t.Sent(), "<bar>Y<bar>");
        EXPECT_FALSE(t.call.LogHas('>', "Questionnaire yesno initiated:"));
    }
    {
        // The script is present here too, but without ANSI the built-in prompt is used.
        ScriptCall t;  // plain terminal
        t.Script("yesno", yesno);
        t.term.Keys("y");
        EXPECT_TRUE(GetYesNo(true));
        EXPECT_EQ(t.Sent(), " [Y{472}n]? Yes\r\n");
    }
}

TEST(QuestionnaireSession, ScriptRunFromADisplayText) {
    ScriptCall t;
    t.Script("inline", {"DISPLAY \"from script\"", "SETRESULT done"});
    // The control character, @ and a name up to | start a script in the middle of a text. Its
    // output appears in that place, and the text goes on with B. No start line is logged.
    WriteOutput("A\x0b@INLINE|B");
    EXPECT_EQ(t.Sent(), "Afrom scriptB");
    EXPECT_FALSE(t.call.LogHas('>', "Questionnaire inline initiated:"));
}

TEST(QuestionnaireSession, EndlessLoopEndsWhenTheCallerHangsUp) {
    ScriptCall t;
    // Variable 1 holds 0, so the condition is true on each pass, and variable 2 counts the passes.
    t.Script("spin", {"ASSIGN 1 0", "WHILE 1 = 0 DO", "INC 2", "ENDWHILE"});
    // The carrier is dropped before the run, so the first check for it can end the loop.
    t.term.SetCarrier(false);
    t.call.Run([&] { t.Run("spin"); });
    EXPECT_TRUE(Session().State.CallerOffLine);
    EXPECT_LT(StrToNum(t.vars[2]), 250);  // stopped at the first idle step
}
