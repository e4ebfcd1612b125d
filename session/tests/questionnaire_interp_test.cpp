/*
 * Runs small scripts through the questionnaire interpreter and checks what they display, log,
 * store and write. Script puts a script in place under a name, Run executes one, and the results
 * are then read from the run's out and log members and from the interpreter object q. Conditions
 * and quoted texts are checked without a script, by calling the interpreter object directly. The
 * last tests cover limits and endings: cut lines, loops that never finish by themselves, and
 * scripts put together from pseudo-random words.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <random>

#include "session/tests/qa_fixture.h"

using namespace orv;
using orv::test::QaRun;

namespace {

// The whole line must match, including its leading > or ! mark; a part of a line is not found.
bool HasLog(const std::vector<std::string>& log, const std::string& line) {
    return std::find(log.begin(), log.end(), line) != log.end();
}

// The iterator itself holds a descriptor while it reads the directory, so the number is too high
// by that one. It is the same extra in both calls, which is why counts are only compared with each
// other.
int OpenDescriptors() {
    int n = 0;
    for ([[maybe_unused]] auto& e : std::filesystem::directory_iterator("/proc/self/fd")) ++n;
    return n;
}

}  // namespace

// Variable 1 is "yes", so the outer IF shows a, and IF 1 = NO skips to its own ELSE. The innermost
// block is skipped as a unit although its condition would hold: its ELSE must not be taken for
// that of the skipped IF, or d and e would appear. Then come f and g, the outer ELSE drops h, and
// i follows the last ENDIF.
TEST(QuestionnaireRun, IfElseNestingWithSkippedInnerIf) {
    QaRun t;
    t.Script("main", {"ASSIGN 1 yes", "IF 1 = YES", "DISPLAY \"a\"", "  IF 1 = NO", "  DISPLAY \"b\"",
                      "    IF 1 = YES", "    DISPLAY \"c\"", "    ELSE", "    DISPLAY \"d\"", "    ENDIF",
                      "  DISPLAY \"e\"", "  ELSE", "  DISPLAY \"f\"", "  ENDIF", "DISPLAY \"g\"", "ELSE",
                      "DISPLAY \"h\"", "ENDIF", "DISPLAY \"i\""});
    t.Run("main");
    EXPECT_EQ(t.q.GetStatus(), 0);
    EXPECT_EQ(t.out, "afgi");
    EXPECT_EQ(t.q.Rec()->ifDepth, 0);
}

// The left operand names a variable by its bare number, while the right one needs a #. In "IF 2 >
// 5" the 42 of variable 2 is therefore compared with the text 5, not with variable 5. A ~ after
// the number switches to comparing numbers. Variable 5 is never set, so it stands for the empty
// case.
TEST(QuestionnaireRun, ConditionsTable) {
    QuestionnaireObj q;
    q.SetVar(1, "yes");
    q.SetVar(2, "42");
    q.SetVar(4, "A\"B");
    q.SetVar(6, "AB");
    q.SetVar(7, "B");
    q.SetVar(8, "ABC");
    struct Case {
        const char* line;
        bool holds;
    } cases[] = {
        {"IF 1 = YES", true},          // variable, upper-cased on both sides
        {"IF 1 = yes", true},
        {"IF 1 <> YES", false},
        {"IF 2~ > 10", true},          // numeric
        {"IF 2 > 5", false},           // as texts "42" < "5"
        {"IF 0 = 0", true},            // 0 names no variable: literal
        {"IF 200 = 200", true},
        {"IF 5~ >= 1", false},         // empty variable is 0
        {"IF 5~ =< 0", true},
        {"IF 1 == YES", true},
        {"IF 6 < ABC", true},          // a prefix is smaller
        {"IF 6 => ABC", false},
        {"IF 4 = \"A\\\"B\"", true},   // quoted operand with \"
        {"IF 7 IN #8", true},
        {"IF 7 NIN #8", false},
        {"IF 7 IN XYZ", false},
        {"IF 5 IN ABC", false},        // an empty text is in nothing
        {"IF 7 XX B", false},          // unknown operator
        {"IF 2~ IN 1425", true},       // IN stays a text test in numeric mode
    };
    for (const auto& c : cases) EXPECT_EQ(q.EvaluateCondition(c.line), c.holds) << c.line;

    // IN with a position variable.
    EXPECT_TRUE(q.EvaluateCondition("IF 7 IN #8 AT 3"));
    // B is the second character of ABC. Positions count from 1 and are stored as text.
    EXPECT_EQ(q.Var(3), "2");
    // Removes the 2 left by the match above. The check at the end can then tell that a failed IN
    // leaves the position variable empty rather than storing a 0.
    q.SetVar(3, "");
    EXPECT_FALSE(q.EvaluateCondition("IF 7 IN #6X at 3"));  // #6X names no variable: literal
    EXPECT_EQ(q.Var(3), "");
}

// The hook may change an operand before the comparison. Here @NAME@ becomes john, which equals
// John because case is ignored.
TEST(QuestionnaireRun, CodesHookSeesBothOperands) {
    QuestionnaireObj q;
    std::vector<std::string> seen;
    q.Rec()->hooks.codes = [&](std::string& s) {
        // Recorded before the replacement, so the list holds what the interpreter passed in. The
        // mixed case of John shows that the hook comes before any upper-casing, and the order
        // shows left before right.
        seen.push_back(s);
        if (s == "@NAME@") s = "john";
    };
    q.SetVar(1, "John");
    EXPECT_TRUE(q.EvaluateCondition("IF 1 = @NAME@"));
    EXPECT_EQ(seen, (std::vector<std::string>{"John", "@NAME@"}));
}

TEST(QuestionnaireRun, WhileLoopsBreakAndNestedFalseWhile) {
    QaRun t;
    // INC stands before DISPLAY, so the first loop runs with 0, 1 and 2 at its test and shows 1, 2
    // and 3. In the second part the skipped WHILE contains another WHILE, and the skip has to pass
    // both ENDWHILE lines to reach the DISPLAY of o.
    t.Script("main", {
                         "ASSIGN 1 0", "WHILE 1~ < 3 DO", "INC 1", "DISPLAY \"x\" 1", "ENDWHILE",
                         "DISPLAY \"|\"",
                         // A false WHILE inside a loop must not end the outer loop.
                         "ASSIGN 1 0", "ASSIGN 2 0", "WHILE 1~ < 3 DO", "INC 1", "WHILE 2~ > 5 DO",
                         "DISPLAY \"never\"", "WHILE 2~ > 5 DO", "ENDWHILE", "DISPLAY \"never\"", "ENDWHILE",
                         "DISPLAY \"o\" 1", "ENDWHILE", "DISPLAY \"|\"",
                         // BREAK leaves the loop; the loop after it still works.
                         "ASSIGN 1 0", "WHILE 1~ < 10 DO", "INC 1", "IF 1 = 3", "BREAK", "ENDIF", "DISPLAY 1",
                         "ENDWHILE", "WHILE 1~ < 5 DO", "INC 1", "DISPLAY 1", "ENDWHILE", "DISPLAY \"|\"",
                         // A four-word WHILE is ignored: its body runs once.
                         "WHILE 1~ < 9", "DISPLAY \"once\"", "ENDWHILE",
                     });
    t.Run("main");
    // The piece 1245 comes from two loops: the first shows 1 and 2 and breaks at 3 before its
    // DISPLAY, the next goes on from 3 and shows 4 and 5.
    EXPECT_EQ(t.out, "x1x2x3\r\no1o2o3\r\n1245\r\nonce");
    // Stays balanced although one loop was left by BREAK from inside an IF and the last ENDWHILE
    // had no loop to close.
    EXPECT_EQ(t.q.Rec()->whileDepth, 0);
}

TEST(QuestionnaireRun, GosubReturnAcrossIncludeAndIncludeLevels) {
    QaRun t;
    // RETURN inside part goes back to the line after GOSUB in main, so the rest of part and of the
    // subroutine is dropped. QUIT keeps main from running on into :SUB a second time. PART2.Q-A
    // finds the script part2, so neither case nor the extension matters.
    t.Script("main", {"GOSUB SUB", "DISPLAY \"back\"", "INCLUDEQA PART2.Q-A", "DISPLAY \"5\"", "QUIT", ":SUB",
                      "DISPLAY \"in\"", "INCLUDEQA part", "DISPLAY \"never\""});
    t.Script("part", {"DISPLAY \"p\"", "RETURN", "DISPLAY \"never\""});
    // An include whose last line includes another one returns through both.
    t.Script("part2", {"DISPLAY \"2\"", "INCLUDEQA part3"});
    // An include that cannot be found is passed over, and the script goes on with 4.
    t.Script("part3", {"DISPLAY \"3\"", "INCLUDEQA missing", "DISPLAY \"4\""});
    t.Run("main");
    EXPECT_EQ(t.out, "inpback2345");
}

TEST(QuestionnaireRun, QuitInsideIncludeEndsTheRunAndClosesEveryFile) {
    QaRun t;
    t.Script("main", {"DISPLAY \"m\"", "INCLUDEQA inc", "DISPLAY \"no\""});
    t.Script("inc", {"DISPLAY \"i\"", "INCLUDEQA inc2", "DISPLAY \"no\""});
    t.Script("inc2", {"DISPLAY \"q\"", "QUIT", "DISPLAY \"no\""});
    // Taken after the scripts are written and before the run. Three files are nested when QUIT is
    // reached, and an unclosed one would raise the second count.
    const int before = OpenDescriptors();
    t.Run("main");
    EXPECT_EQ(t.out, "miq");
    EXPECT_EQ(OpenDescriptors(), before);
}

TEST(QuestionnaireRun, IncludeDepthIsLimited) {
    QaRun t;
    t.Script("main", {"INCLUDEQA self", "DISPLAY \"m\""});
    // The include is the last line, so once the limit refuses it the copies have nothing left to
    // do and end one after the other, back to main, which still shows m.
    t.Script("self", {"DISPLAY \"s\"", "INCLUDEQA self"});
    t.Run("main /O");
    // Level 1 is main; levels 2 to 9 are the eight copies of self.
    EXPECT_EQ(t.out, "ssssssssm");
    // Just one refusal is logged, by the deepest copy; the limit does not stop the run.
    EXPECT_EQ(std::count_if(t.log.begin(), t.log.end(),
                            [](const std::string& l) { return l.find("INCLUDEQA") != std::string::npos; }),
              1);
}

TEST(QuestionnaireRun, LabelsGotoAndGosub) {
    QaRun t;
    // MENU#3 becomes MENUb and matches :menub, without regard to case or to the words after the
    // label. A label that is not found is logged and the next line runs, hence C. After GOTO L1 no
    // IF is open, so the ELSE does not skip and "goto" is shown; after GOSUB L2 the true IF is
    // still open, so its ELSE skips "gosub".
    t.Script("main", {"ASSIGN 3 b", "GOTO MENU#3", ":MENUA", "DISPLAY \"A\"", "QUIT", ":menub extra words",
                      "DISPLAY \"B\"", "GOTO nowhere", "DISPLAY \"C\"",
                      // GOTO out of an IF block forgets the IF; GOSUB keeps it.
                      "IF 0 = 0", "GOTO L1", "ENDIF", ":L1", "ELSE", "DISPLAY \"goto\"", "ENDIF", "IF 0 = 0",
                      "GOSUB L2", ":L2", "ELSE", "DISPLAY \"gosub\"", "ENDIF", "DISPLAY \"end\""});
    t.Run("main");
    EXPECT_EQ(t.out, "BCgotoend");
    EXPECT_TRUE(HasLog(t.log, ">Could not find label in GOTO/GOSUB statement: NOWHERE"));
}

TEST(QuestionnaireRun, StartLabel) {
    QaRun t;
    t.Script("main", {"DISPLAY \"a\"", ":Second", "DISPLAY \"b\""});
    // The second argument is the label to start at, matched without regard to case. The lines
    // before it are not run.
    t.q.RunQuestionnaire("main", "second", "", nullptr);
    EXPECT_EQ(t.out, "b");
}

// Quoted parts and variable numbers are joined without a space between them; the blank in "Hi X"
// is from inside the quotes. Reading stops at the first word that is neither, such as 101, which
// is no variable. A backslash is dropped and the character after it kept, and a missing end quote
// takes the text to its end.
TEST(QuestionnaireRun, QuotedTexts) {
    QuestionnaireObj q;
    q.SetVar(1, "X");
    struct Case {
        const char* in;
        const char* result;
        const char* consumed;  // what is left of the text with Consume
    } cases[] = {
        {"\"A\\\"B\"", "A\"B", ""},
        {"  \"Hi \" 1 rest ", "Hi X", "rest"},
        {"\"unterminated", "unterminated", ""},
        {"plain 1", "", "plain 1"},
        {"1 more", "X", "more"},
        {"\"a\" 101", "a", "101"},
        {"\"a\\b\"", "ab", ""},
    };
    for (const auto& c : cases) {
        std::string t = c.in;
        EXPECT_EQ(q.ParseQuotedText(true, t), c.result) << c.in;
        EXPECT_EQ(t, c.consumed) << c.in;
        std::string u = c.in;
        q.ParseQuotedText(false, u);
        // Without Consume the text is still trimmed at both ends, but nothing is taken from it.
        EXPECT_EQ(u, TrimStr(c.in)) << c.in;
    }
}

TEST(QuestionnaireRun, AnswersAreCommittedLimitedAndKeptOnFailure) {
    QaRun t;
    const std::string asw = t.dir.Dos("main.asw");
    // The loop test passes for 0 to 100, which makes 101 answers; the last one exceeds the limit
    // of 100 and is dropped with a log line. The COMMIT to the missing directory nodir fails and
    // must keep its answers, because "kept" is expected in main.asw once the output points there
    // again. No COMMIT follows that change, so the rest is written without one.
    t.Script("main", {"OUTPUTANSWER \"line\\|two\"", "COMMIT", "ASSIGN 1 0", "WHILE 1~ < 101 DO", "INC 1",
                      "OUTPUTANSWER 1", "ENDWHILE", "COMMIT", "OUTPUTANSWER \"after\"",
                      "DEFINEOUTPUT " + t.dir.Dos("nodir/x.asw"), "OUTPUTANSWER \"kept\"", "COMMIT",
                      "DEFINEOUTPUT " + asw});
    t.Run("main /O", asw);
    std::string want = "line\r\ntwo\r\n";
    for (int i = 1; i <= 100; ++i) want += std::to_string(i) + "\r\n";
    want += "after\r\nkept\r\n";
    EXPECT_EQ(t.Answers("main.asw"), want);
    EXPECT_EQ(std::count_if(t.log.begin(), t.log.end(),
                            [](const std::string& l) { return l.rfind("!Too many answers", 0) == 0; }),
              1);
    EXPECT_TRUE(HasLog(t.log, "!Unable to write questionnaire answers to " + t.dir.Dos("nodir/x.asw")));
    EXPECT_EQ(t.q.Rec()->answerCount, 0);
}

// /O drops the lines for start and end but keeps the others, and stays visible to the script as
// parameter 1. /N silences the log and is taken out of the parameters, so "first" moves up to
// position 1. Both work in either case for /n, and a missing file sets its status even when
// nothing is logged.
TEST(QuestionnaireRun, LogLinesAndOptions) {
    struct Case {
        const char* cmd;
        std::vector<std::string> log;
    } cases[] = {
        {"Main.Q-A", {">Questionnaire main initiated:", ">Could not find label in GOTO/GOSUB statement: X",
                      ">Questionnaire completed"}},
        {"main /O", {">Could not find label in GOTO/GOSUB statement: X"}},
        {"main /n", {}},
        {"nosuch", {"!Unable to find questionnaire file: nosuch.q-a"}},
        {"nosuch /N", {}},
    };
    for (const auto& c : cases) {
        QaRun t;
        // GOTO x finds no label, which gives a log line in the middle of the run without ending
        // it, so the parameters are still read.
        t.Script("main", {"GOTO x", "GETPARAMETER 1 1", "GETPARAMETER 2 2"});
        t.Run(std::string(c.cmd) + " first");
        EXPECT_EQ(t.log, c.log) << c.cmd;
        const bool found = std::string(c.cmd).rfind("nosuch", 0) != 0;
        EXPECT_EQ(t.q.GetStatus(), found ? 0 : kQaStatusNoFile) << c.cmd;
        if (found) {
            const bool keepsO = std::string(c.cmd).find("/O") != std::string::npos;
            EXPECT_EQ(t.q.Var(1) + "," + t.q.Var(2), keepsO ? "/O,first" : "first,") << c.cmd;
        }
    }
}

TEST(QuestionnaireRun, LongLinesAreCutAt255) {
    QaRun t;
    t.Script("main", {"DISPLAY \"" + std::string(300, 'x') + "\"", "DISPLAY \"n\""});
    t.Run("main");
    // DISPLAY, the blank and the opening quote take 9 characters, leaving 246 of the 300. The
    // closing quote is cut off too, and the text is shown all the same. The cut part is not read
    // as another line.
    EXPECT_EQ(t.out, std::string(255 - 9, 'x') + "n");
}

TEST(QuestionnaireRun, EndlessLoopEndsThroughTheAbortHook) {
    QaRun t;
    t.abortAfter = 3;
    // Variable 1 holds 0 and the right operand is the text 1, so this WHILE is false and its body
    // is skipped. The loop that never ends is the GOTO back to :again.
    t.Script("main", {"ASSIGN 1 0", "WHILE 1 = 1 DO", "INC 2", "ENDWHILE", ":again", "GOTO again"});
    t.Run("main");
    // Three calls let the script go on and the fourth ends it. An aborted run still logs its
    // completion.
    EXPECT_EQ(t.aborts, 4);
    EXPECT_EQ(t.log.back(), ">Questionnaire completed");
}

TEST(QuestionnaireRun, FuzzedScriptsEndWithoutFault) {
    // DEFINEOUTPUT is left out: the answers go to the test's own file only.
    static const char* words[] = {
        "IF", "ELSE", "ENDIF", "WHILE", "ENDWHILE", "BREAK", "GOTO", "GOSUB", "RETURN", "INCLUDEQA", "QUIT",
        "YIELD", "COMMIT", "ASCII", "ASSIGN", "BEEP", "CALC", "CAPITALISE", "CONCAT",
        "DELIMIT", "DEC", "DISPLAY", "EXTRACTWORD", "FILEEXIST", "GETRECORDINFO", "GETBBSOS",
        "GETVOLUMELABEL", "GETPARAMETER", "INC", "LISTANSWER", "LENGTH", "LOWERCASE", "OUTPUTANSWER", "ORD",
        "RANDOM", "RAWDISPLAY", "SETRESULT", "SUBSTRING", "SUBSTRINGVAR", "UPPERCASE", ":L1", ":L2",
    };
    static const char* argsPool[] = {"0", "1", "2", "101", "-1", "#3", "#0", "L1", "L2", "=", "<", "~", "IN",
                                     "NIN", "AT", "\"", "\\\"", "2147483647", "-2147483648", "/", "*", "fuzz",
                                     "ZERO", "FRONT", "YES", "DO", "|", "1~", "DOWN", "#L"};
    // A fixed seed gives the same scripts on each run, so a failing round can be repeated.
    std::mt19937 gen(12345);
    for (int round = 0; round < 60; ++round) {
        QaRun t;
        t.abortAfter = 2;
        std::vector<std::string> lines;
        const int n = 5 + int(gen() % 40);
        for (int i = 0; i < n; ++i) {
            std::string l;
            if (gen() % 8 == 0) {
                // Up to 299 raw bytes, which can include zero bytes and line ends and can pass the
                // 255-character cut.
                for (int k = int(gen() % 300); k > 0; --k) l += char(gen() % 256);
            } else {
                l = words[gen() % std::size(words)];
                for (int k = int(gen() % 6); k > 0; --k) l += std::string(" ") + argsPool[gen() % std::size(argsPool)];
            }
            lines.push_back(l);
        }
        t.Script("main", lines);
        // The same lines under the name that the argument pool contains, so that INCLUDEQA fuzz
        // can find a script and include itself.
        t.Script("fuzz", lines);
        t.Run("main", t.dir.Dos("fuzz.asw"));
        EXPECT_EQ(t.q.GetStatus(), 0);
    }
}
