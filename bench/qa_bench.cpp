// Questionnaire interpreter throughput: statements per second of a counting
// WHILE loop, of a GOTO loop whose label lies at the end of a 200-line
// script (every jump reads the file from its start), and of a GOSUB into an
// included file.
//
//     build/bench/orv_qa_bench
#include <chrono>
#include <cstdio>
#include <string>

#include "session/questionnaire.h"
#include "testsupport/bytes.h"
#include "testsupport/tempdir.h"

using namespace orv;

namespace {

double Run(const test::TempDir& dir, const std::string& name, int32_t& statements) {
    QuestionnaireObj q;
    q.Rec()->scriptDir = dir.Str();
    statements = 0;
    q.Rec()->hooks.idle = [&](int32_t&) { ++statements; };
    const auto t0 = std::chrono::steady_clock::now();
    q.RunQuestionnaire(name, "", "", nullptr);
    const auto t1 = std::chrono::steady_clock::now();
    return std::chrono::duration<double>(t1 - t0).count();
}

void Report(const char* what, double secs, int32_t statements) {
    std::printf("%-40s %9d statements %8.3f s %12.0f statements/s\n", what, statements, secs,
                statements / secs);
}

}  // namespace

int main() {
    test::TempDir dir;
    test::WriteFileString(dir / "loop.q-a",
                          "ASSIGN 1 0\r\nWHILE 1~ < 200000 DO\r\nINC 1\r\nCALC 2 1 * 1\r\n"
                          "IF 2~ > 100\r\nASSIGN 3 big\r\nELSE\r\nASSIGN 3 small\r\nENDIF\r\nENDWHILE\r\n");
    std::string jumps = "ASSIGN 1 0\r\n:top\r\nINC 1\r\nIF 1~ > 20000\r\nQUIT\r\nENDIF\r\nGOTO bottom\r\n";
    for (int i = 0; i < 200; ++i) jumps += "; filler line " + std::to_string(i) + "\r\n";
    jumps += ":bottom\r\nGOTO top\r\n";
    test::WriteFileString(dir / "jumps.q-a", jumps);
    test::WriteFileString(dir / "calls.q-a",
                          "ASSIGN 1 0\r\nWHILE 1~ < 50000 DO\r\nGOSUB sub\r\nENDWHILE\r\nQUIT\r\n"
                          ":sub\r\nINCLUDEQA callee\r\n");
    test::WriteFileString(dir / "callee.q-a", "INC 1\r\nRETURN\r\n");

    int32_t n = 0;
    double s = Run(dir, "loop", n);
    Report("WHILE loop (INC, CALC, IF/ELSE)", s, n);
    s = Run(dir, "jumps", n);
    Report("GOTO over 200 lines", s, n);
    s = Run(dir, "calls", n);
    Report("GOSUB into an included file", s, n);
    return 0;
}
