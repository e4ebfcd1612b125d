/*
 * Executes single statements on an interpreter object without a script file and checks the
 * variables, answers, result text and output they leave behind. Most cases are rows of one table:
 * preset variables, a statement, and the expected value of one variable. The later tests replace
 * the output and record hooks to see what a statement passes on, and the last one runs a real
 * script with the default output through to the terminal.
 */
#include <gtest/gtest.h>

#include "session/tests/qa_fixture.h"
#include "terminal/output.h"
#include "testsupport/terminalsession.h"

using namespace orv;

namespace {

// The counter is thrown away after the call, so whatever carries over from one statement to the
// next is held in q.
void Exec(QuestionnaireObj& q, const std::string& line) {
    int32_t counter = 0;
    q.ExecuteStatement(line, nullptr, counter);
}

}  // namespace

TEST(QuestionnaireStatements, VariableTable) {
    orv::test::TempDir dir;
    // Has to exist before the FILEEXIST rows run; gone.txt is never created.
    orv::test::WriteFileString(dir / "here.txt", "x");
    // CALC works in 32 bits and wraps: 65536 * 65536 gives 0. Division cuts toward zero, so -7 / 2
    // is -3. An empty or zero divisor is replaced by 1, and that 1 is stored back in its variable.
    // With an unknown operator neither the target nor the divisor changes.
    struct Case {
        // Variables not listed here are empty, and several rows depend on that.
        std::vector<std::pair<int, std::string>> vars;
        std::string line;
        // Often the target of the statement, but some rows look at an operand to see whether it
        // was changed as a side effect.
        int check;
        // Positions count from 1, so SUBSTRING from 5 of ABCDEF gives EF, and a start of 0 acts
        // like 1. CONCAT stops at 255 characters: 200 of a and 55 of b. ASCII uses the low byte of
        // its number, 321 - 256 = 65 or A, and ORD reads characters as unsigned, so \xE1 is 225.
        std::string want;
    } cases[] = {
        {{{2, "7"}}, "CALC 1 2 / 3", 1, "7"},                       // empty divisor becomes 1
        {{{2, "7"}, {3, "0"}}, "CALC 1 2 / 3", 3, "1"},
        {{{1, "keep"}, {2, "7"}, {3, "2"}}, "CALC 1 2 % 3", 1, "keep"},  // unknown operator
        {{{1, "keep"}, {2, "7"}}, "CALC 1 2 % 3", 3, ""},
        {{{2, "-2147483648"}, {3, "-1"}}, "CALC 1 2 / 3", 1, "-2147483648"},
        {{{2, "-7"}, {3, "2"}}, "CALC 1 2 / 3", 1, "-3"},
        {{{2, "65536"}, {3, "65536"}}, "CALC 1 2 * 3", 1, "0"},      // wraps at 32 bits
        {{{2, "5"}, {3, "7"}}, "CALC 1 2 - 3", 1, "-2"},
        {{{2, "5"}, {3, "7"}}, "CALC 1 #2 + #3", 1, "12"},
        {{{1, "ABCDEFG"}}, "DELIMIT 1 5", 1, "ABCDE"},
        {{{1, "42"}}, "DELIMIT 1 5 ZERO FRONT YES", 1, "00042"},
        {{{1, "ABCDEFG"}}, "DELIMIT 1 5 ZERO FRONT YES", 1, "CDEFG"},
        {{{1, "ab"}}, "DELIMIT 1 4 x END YES", 1, "ab  "},
        {{{1, "`A12:ab"}}, "DELIMIT 1 4 x x NO", 1, "`A12:ab  "},  // codes do not count
        {{{1, "42"}}, "DELIMIT 1 5 zero front yes", 1, "42   "},    // options are capitals
        {{{1, "ABC"}}, "DELIMIT 1 0", 1, "ABC"},
        {{{1, "ABC"}}, "DELIMIT 1 101 ZERO", 1, "ABC"},
        {{}, "FILEEXIST 1", 1, "NO"},
        {{}, "FILEEXIST 1 " + dir.Dos("here.txt"), 1, "YES"},
        {{}, "FILEEXIST 1 " + dir.Dos("gone.txt"), 1, "NO"},
        {{}, "LENGTH 1 2", 1, "0"},
        {{{2, "abc"}}, "LENGTH 1 2", 1, "3"},
        {{}, "ORD 1 2", 1, "0"},
        {{{2, "\xE1x"}}, "ORD 1 2", 1, "225"},
        {{}, "RANDOM 1 5", 5, "0"},
        {{}, "RANDOM 0 5", 5, "0"},
        {{}, "RANDOM -3 5", 5, "0"},
        {{}, "ASSIGN 1 Hello  world ", 1, "Hello  world"},
        {{}, "ASSIGN 12 abc", 12, "abc"},
        {{{2, "copy"}}, "ASSIGN 1 #2", 1, "copy"},
        {{{1, "old"}}, "ASSIGN 1 #0", 1, "old"},
        {{{1, "old"}}, "ASSIGN 1", 1, "old"},
        {{}, "ASCII 1 321", 1, "A"},
        {{{2, "ab"}, {3, "cd"}}, "CONCAT 1 2 3", 1, "abcd"},
        {{{2, std::string(200, 'a')}, {3, std::string(200, 'b')}}, "CONCAT 1 2 3", 1,
         std::string(200, 'a') + std::string(55, 'b')},
        {{{2, "a \"b c\";d"}}, "EXTRACTWORD 1 2 2", 1, "\"b"},
        {{{2, "a \"b c\";d"}}, "EXTRACTWORD 1 2 2 yes", 1, "b c"},
        {{{2, "a \"b c\";d"}}, "EXTRACTWORD 1 2 3 yes", 1, "d"},
        {{{2, "a"}}, "EXTRACTWORD 1 2 3", 1, ""},
        {{{2, "ABCDEF"}}, "SUBSTRING 1 2 0 3", 1, "ABC"},
        {{{2, "ABCDEF"}}, "SUBSTRING 1 2 5 10", 1, "EF"},
        {{{2, "ABCDEF"}}, "SUBSTRING 1 2 9 2", 1, ""},
        {{{2, "ABCDEF"}}, "SUBSTRING 1 2 2 -1", 1, ""},
        {{{2, "ABCDEF"}, {3, "2"}, {4, "2"}}, "SUBSTRINGVAR 1 2 3 4", 1, "BC"},
        {{{1, "a\x84z"}}, "UPPERCASE 1", 1, "A\x8EZ"},
        {{{1, "A\x8EZ"}}, "LOWERCASE 1", 1, "a\x84z"},
        {{{1, "2147483647"}}, "INC 1", 1, "-2147483648"},
        {{{1, "x"}}, "DEC 1", 1, "-1"},
        {{}, "GETBBSOS 1", 1, "OS2"},
        {{{1, "x"}}, "GETVOLUMELABEL 1 C", 1, ""},
        {{{100, "v"}}, "ASSIGN 101 x", 100, "v"},                  // variable 101 does nothing
        {{{1, "1"}}, "INC 0", 1, "1"},
        {{{1, "1"}}, "UNKNOWNWORD 1", 1, "1"},
    };
    for (const auto& c : cases) {
        // A new object for each row, so no variable carries over from the row before.
        QuestionnaireObj q;
        for (const auto& [n, v] : c.vars) q.SetVar(n, v);
        Exec(q, c.line);
        EXPECT_EQ(q.Var(c.check), c.want) << c.line;
    }
}

TEST(QuestionnaireStatements, RandomStaysInRange) {
    QuestionnaireObj q;
    for (int i = 0; i < 50; ++i) {
        Exec(q, "RANDOM 3 1");
        const int v = StrToNum(q.Var(1));
        // A limit of 3 allows 0, 1 and 2; the limit itself is never drawn.
        EXPECT_TRUE(v >= 0 && v < 3) << v;
    }
}

TEST(QuestionnaireStatements, OutputAnswersResultAndRecordInfo) {
    QuestionnaireObj q;
    std::string out;
    q.Rec()->hooks.output = [&](std::string_view t) { out += t; };
    q.SetVar(1, "X");
    Exec(q, "DISPLAY \"a|b\" 1");
    Exec(q, "RAWDISPLAY \"a|b\" 1");
    Exec(q, "BEEP");
    Exec(q, "LISTANSWER 1");
    Exec(q, "DISPLAY plain");
    // DISPLAY turns | into a line end and RAWDISPLAY leaves it as it is. BEEP sends \a, LISTANSWER
    // adds a line end, and DISPLAY with an unquoted word shows nothing.
    EXPECT_EQ(out, "a\r\nbXa|bX\aX\r\n");

    // In an answer the line break is written as \| instead of a bare |. Each answer also gets a
    // line end of its own, and words after the last quoted part or variable, such as tail, are
    // dropped.
    Exec(q, "OUTPUTANSWER \"a\\|b\"");
    Exec(q, "OUTPUTANSWER \"v=\" 1 tail");
    // Stops the test here if the count is wrong, since the next lines read both answers.
    ASSERT_EQ(q.Rec()->answerCount, 2);
    EXPECT_EQ(q.Rec()->answers.Get(1), "a\r\nb\r\n");
    EXPECT_EQ(q.Rec()->answers.Get(2), "v=X\r\n");

    Exec(q, "SETRESULT   some  text ");
    // The ends are trimmed, while the two blanks inside are kept.
    EXPECT_EQ(q.GetResult(), "some  text");
    Exec(q, "CAPITALISE on");
    EXPECT_TRUE(q.Rec()->capitalise);
    Exec(q, "CAPITALISE off");
    EXPECT_FALSE(q.Rec()->capitalise);
    Exec(q, "DEFINEOUTPUT other.asw");
    EXPECT_EQ(q.Rec()->outputFile, "other.asw");

    std::vector<std::string> calls;
    // Receives the record number already resolved, so #2 arrives as 17, and writes into the
    // variable table itself. DOWN is recognised in any case.
    q.Rec()->hooks.recordInfo = [&](int32_t rec, StringArrayObj& vars, int32_t varNo, bool down) {
        calls.push_back(std::to_string(rec) + "/" + std::to_string(varNo) + (down ? "/down" : ""));
        vars.Put(varNo, "filled");
    };
    q.SetVar(2, "17");
    Exec(q, "GETRECORDINFO #2 5 Down");
    Exec(q, "GETRECORDINFO 3 6");
    // 101 is not a variable, so the hook is not called and the list below has two entries.
    Exec(q, "GETRECORDINFO 3 101");
    EXPECT_EQ(calls, (std::vector<std::string>{"17/5/down", "3/6"}));
    EXPECT_EQ(q.Var(5), "filled");
}

TEST(QuestionnaireStatements, DefaultOutputReachesTheCaller) {
    orv::testsupport::TerminalSession ts;
    orv::test::TempDir dir;
    orv::test::WriteFileString(dir / "hello.q-a", "ASSIGN 1 World\r\nDISPLAY \"Hello, `A15:\" 1\r\nDISPLAY \"!|\"\r\n");
    QuestionnaireObj q;
    // The directory has to be set before the run, as the script is looked up there by its bare
    // name.
    q.Rec()->scriptDir = dir.Str();
    q.RunQuestionnaire("hello", "", "", nullptr);
    // Output is buffered, so it must be flushed before the sent bytes are compared. The colour
    // code `A15: leaves no trace on this plain terminal, and the | becomes the final line end.
    FlushOutBuffer();
    EXPECT_EQ(ts.line.Sent(), "Hello, World!\r\n");
}
