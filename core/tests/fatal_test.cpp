/*
 * Checks what a program leaves behind when it dies: the error texts, the bug report form, the
 * window title and the fatal handler itself, along with the command line switches. The handler
 * ends its process, so those tests run a function in a forked child, capture its standard output
 * through a pipe and judge it by exit code, output and the files in a temporary directory.
 * Settings, display type and report providers are shared by the whole process, so the tests that
 * change them put them back.
 */
#include "core/fatal.h"

#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <fstream>
#include <regex>
#include <sstream>

#include "core/bugreport.h"
#include "core/runerror.h"
#include "core/switches.h"
#include "core/tests/console_fixture.h"
#include "core/wintitle.h"
#include "testsupport/bytes.h"
#include "testsupport/tempdir.h"

namespace orv {
namespace {

TEST(RunErrorText, KnownAndUnknownCodes) {
    EXPECT_EQ(RunErrorText(216), "General Protection fault");
    EXPECT_EQ(RunErrorText(2), "File not found");
    EXPECT_EQ(RunErrorText(18), "No More Files");
    EXPECT_EQ(RunErrorText(100), "Disk read error");
    EXPECT_EQ(RunErrorText(200), "Division by zero");
    // 217 has no text of its own; it is also the exit code for an uncaught exception of an unknown
    // type, as checked further down.
    EXPECT_EQ(RunErrorText(217), "Unknown error, code 217");
    EXPECT_EQ(RuntimeErrorText(0), "Unknown error, code 0");
    EXPECT_EQ(RunErrorForSignal(SIGSEGV), 216);
    EXPECT_EQ(RunErrorForSignal(SIGFPE, FPE_INTDIV), 200);
}

TEST(CmdLineSwitches, WholeParametersOnly) {
    // Either a slash or a dash introduces a switch, and case does not matter. The third row holds
    // near misses: a path, a switch with extra letters and a parameter that merely ends in /B.
    // Debug logging has two spellings, each tried in one of the last rows.
    struct Case {
        std::vector<std::string> params;
        bool debug, nd, simple, mono, noraw;
    } cases[] = {
        {{"/simple"}, false, false, true, false, false},
        {{"-SIMPLE", "/b"}, false, false, true, true, false},
        {{"/home/bbs", "/nd-x", "/NDX", "C:\\BBS\\/B"}, false, false, false, false, false},
        {{"/ND", "-NORAW", "/XDEBUGLOG"}, true, true, false, false, true},
        {{"/DebugLog", "-nd"}, true, false, false, false, false},
    };
    for (const auto& c : cases) {
        CmdLineSwitches s = MatchCmdLineSwitches(c.params);
        EXPECT_EQ(s.DebugLog, c.debug) << c.params[0];
        EXPECT_EQ(s.SingleFrames, c.nd) << c.params[0];
        EXPECT_EQ(s.Simple, c.simple) << c.params[0];
        EXPECT_EQ(s.Monochrome, c.mono) << c.params[0];
        EXPECT_EQ(s.NoRaw, c.noraw) << c.params[0];
    }
}

TEST(CmdLineSwitches, EffectsOnTheSettings) {
    // Starts from the defaults, since parsing changes the shared settings and leaves alone what no
    // switch touches.
    Ui() = UiSettings();
    ParseCmdLineSwitches({"/SIMPLE", "/B"});
    EXPECT_EQ(Ui().FrameStyle, 6);
    EXPECT_EQ(Ui().BackgroundChar, ' ');
    EXPECT_EQ(Ui().BackgroundAttr, 0x10);
    EXPECT_EQ(Ui().ArrowUp, '^');
    EXPECT_EQ(Ui().TitleAttr, 0x70);
    EXPECT_EQ(Ui().NormalAttr, 0x0F);
    Ui() = UiSettings();
    // a monochrome display selects the monochrome values without "/B"
    platform::Console::Instance().SetDisplayType(5);
    ParseCmdLineSwitches({"/ND"});
    // The display type is consulted while parsing, so it can go back to 8 before the results are
    // checked.
    platform::Console::Instance().SetDisplayType(8);
    EXPECT_EQ(Ui().FrameStyle, 1);
    EXPECT_EQ(Ui().WindowAttr, 0x07);
    Ui() = UiSettings();
    ParseCmdLineSwitches({"/home/bbs"});
    // A path is no switch, so title colour and frame style keep their defaults.
    EXPECT_EQ(Ui().TitleAttr, 0x1E);
    EXPECT_EQ(Ui().FrameStyle, 4);
}

TEST(WindowTitle, SetAndRestore) {
    auto& con = platform::Console::Instance();
    con.SetTitle("shell");
    // 108 characters go in and 60 remain. The call also keeps the earlier title, which the first
    // restore puts back and forgets; a second restore then changes nothing.
    SetWindowTitle("Quellan " + std::string(100, 'x'));
    EXPECT_EQ(con.Title().size(), 60u);   // cut to the title field
    RestoreWindowTitle();
    EXPECT_EQ(con.Title(), "shell");
    RestoreWindowTitle();   // nothing saved any more
    EXPECT_EQ(con.Title(), "shell");
}

TEST(BugReport, LinesOfTheForm) {
    // With both providers null the form has no system or session part, which fixes the positions
    // checked below.
    SetBugReportSystemInfo(nullptr);
    SetBugReportSessionInfo(nullptr);
    std::vector<std::string> l = BugReportLines(216, std::time(nullptr));
    // Must stop the test on failure, because fixed positions up to 19 are read next.
    ASSERT_GE(l.size(), 20u);
    EXPECT_EQ(l[0], "");
    for (int i = 1; i <= 6; ++i) EXPECT_EQ(l[size_t(i)].substr(0, 15), std::string(15, ' '));
    EXPECT_EQ(l[9], std::string(89, '-'));
    EXPECT_EQ(l[11], "The program is part of...................: Orvane/OS2 0.07");
    EXPECT_EQ(l[12], "Error....................................: 216 / General Protection fault");
    EXPECT_EQ(l[13].substr(0, 43), "Time and Date............................: ");
    // 43 characters of label, 8 for the time, 3 between and 10 for the date. The length is checked
    // rather than the text, as the time varies.
    EXPECT_EQ(l[13].size(), 43u + 8 + 3 + 10);
    EXPECT_EQ(l[14].substr(0, 43), "defExitCode..............................: ");
    // without configuration there are no system lines
    EXPECT_EQ(l[15].substr(0, 43), "Program name.............................: ");
    EXPECT_EQ(l[16], "Program name.............................: _____________________________");
    EXPECT_EQ(l[17], "Do you have an idea what caused it?......: _____________________________");
    EXPECT_EQ(l[18], "Can you reproduce the error..............: ( )es, ( )o");
    EXPECT_EQ(l[19], "Is this the first time you get this error: ( )es, ( )o");
    EXPECT_EQ(l[l.size() - 2], std::string(89, '-'));

    SetBugReportSystemInfo([] {
        return std::optional<BugReportSystemInfo>({"Board", "Op", "Here", "/bbs/", true});
    });
    SetBugReportSessionInfo([] {
        BugReportSessionInfo s;
        s.HasExitinfo = true;
        s.UserName = "Caller";
        s.PendingKeys = 7;
        return std::optional<BugReportSessionInfo>(s);
    });
    l = BugReportLines(2, std::time(nullptr));
    // The form is already built, so the providers can be removed before the checks and no later
    // test sees them.
    SetBugReportSystemInfo(nullptr);
    SetBugReportSessionInfo(nullptr);
    EXPECT_EQ(l[15], "System name..............................: Board");
    EXPECT_EQ(l[19], "Multiline system.........................: TRUE");
    // The session lines are looked for anywhere in the form, since their position depends on the
    // parts before them.
    std::string all;
    for (const auto& s : l) all += s + "\n";
    EXPECT_NE(all.find("User logged on...........................: Caller"), std::string::npos);
    // the type-ahead buffer is reported by its count only
    EXPECT_NE(all.find("Complete not processed key buffer........: 7 keys"), std::string::npos);
}

// An exception leaving fn ends the child through std::terminate, as it
// would in a program (the test framework must not catch it).
void CallNoexcept(void (*fn)()) noexcept { fn(); }

// Runs fn in a child process inside dir; returns its wait status and output.
int RunChild(const std::filesystem::path& dir, void (*fn)(), std::string& out) {
    int pipefd[2];
    if (pipe(pipefd) != 0) return -1;
    pid_t pid = fork();
    if (pid == 0) {
        dup2(pipefd[1], STDOUT_FILENO);
        close(pipefd[0]);
        // The reports are written to the current directory. Changing it in the child leaves the
        // parent's directory alone, and code 99 marks a failed change.
        if (chdir(dir.c_str()) != 0) _exit(99);
        CallNoexcept(fn);
        // Reached only if fn returns. _exit skips the exit handlers and buffered output that the
        // child inherited from the test program.
        _exit(0);
    }
    // The parent has to give up its copy of the write end; while one is open, read would wait for
    // more data and never report the end.
    close(pipefd[1]);
    char buf[4096];
    ssize_t n;
    while ((n = read(pipefd[0], buf, sizeof buf)) > 0) out.append(buf, size_t(n));
    close(pipefd[0]);
    int status = 0;
    // Waits only after the pipe is drained. The other way round, a child with more output than the
    // pipe holds would block on writing while the parent waits for it.
    waitpid(pid, &status, 0);
    return status;
}

TEST(FatalHandler, RunErrorWritesTheReports) {
    test::TempDir dir;
    std::string out;
    // A lambda without captures converts to the plain function pointer that RunChild takes, so the
    // child function can use no local variables of the test.
    int st = RunChild(dir.path(), [] {
        InitFatalHandler();
        RunError(201);
    }, out);
    // A normal exit, not death by a signal, is expected even for the crash below: the handler
    // catches the signal and exits with the run error number.
    ASSERT_TRUE(WIFEXITED(st));
    EXPECT_EQ(WEXITSTATUS(st), 201);
    EXPECT_NE(out.find("\xE2\x96\xA0 Critical error in this program."), std::string::npos) << out;
    EXPECT_NE(out.find("\xE2\x96\xA0 Range check error"), std::string::npos);
    EXPECT_NE(out.find("\xE2\x96\xA0 Program halted at "), std::string::npos);
    std::string fatal = test::ReadFileString(dir / "fatal.err");
    // rfind with start position 0 can match only at the beginning, so this asks whether the file
    // starts with the text.
    EXPECT_EQ(fatal.rfind("Runtime error 201 at ", 0), 0u) << fatal;
    EXPECT_NE(fatal.find("\r\nCritical error in this program.\r\n"), std::string::npos);
    EXPECT_NE(fatal.find("bugrep.frm"), std::string::npos);
    EXPECT_NE(fatal.find("\r\n\r\n\r\n"), std::string::npos);   // two empty lines at the end
    // the lines of fatal.err in their order
    {
        // The address differs from run to run, so the first one is captured and \\1 demands the
        // same one in the next two lines. The whole file must match, which rules out additional
        // lines.
        std::regex want(
            "Runtime error 201 at ([0-9A-F]{4}:[0-9A-F]{4})\r\n"
            "Critical error in this program\\.\r\n"
            "Runtime error 201 at \\1\\.\r\n"
            "Runtime error 201 at \\1\r\n"
            "Program halted at [0-9]{2}-[0-9]{2}-[0-9]{4} on [0-9]{2}:[0-9]{2}:[0-9]{2}\r\n"
            "Please fill in the form bugrep\\.frm and send it[^\r\n]*\r\n\r\n\r\n");
        EXPECT_TRUE(std::regex_match(fatal, want)) << fatal;
        // the console: a bell, then the four lines behind the square
        std::regex console(
            "[\\s\\S]*\a\r\n"
            "\xE2\x96\xA0 Critical error in this program\\.\r\n"
            "\xE2\x96\xA0 Range check error\r\n"
            "\xE2\x96\xA0 Program halted at [0-9-]{10} on [0-9:]{8}\r\n"
            "\xE2\x96\xA0 Runtime error 201 at [0-9A-F]{4}:[0-9A-F]{4}\r\n[\\s\\S]*");
        // [\\s\\S]* admits any text, line breaks included, before the bell and after the last
        // line; a dot would stop at a line break.
        EXPECT_TRUE(std::regex_match(out, console)) << out;
    }
    std::string form = test::ReadFileString(dir / "bugrep.frm");
    EXPECT_NE(form.find("Error....................................: 201 / Range check error"),
              std::string::npos);

    // a second error appends to fatal.err and replaces the form
    out.clear();
    st = RunChild(dir.path(), [] {
        InitFatalHandler();
        // volatile keeps the compiler from dropping the write through the null pointer, which has
        // to raise SIGSEGV.
        volatile int* p = nullptr;
        *p = 1;
    }, out);
    ASSERT_TRUE(WIFEXITED(st));
    EXPECT_EQ(WEXITSTATUS(st), 216);
    std::string fatal2 = test::ReadFileString(dir / "fatal.err");
    // The earlier contents must be an exact prefix of the new file. The next search starts behind
    // them, so it can find only the second report.
    EXPECT_EQ(fatal2.rfind(fatal, 0), 0u);
    EXPECT_NE(fatal2.find("Runtime error 216 at ", fatal.size()), std::string::npos);
    form = test::ReadFileString(dir / "bugrep.frm");
    EXPECT_NE(form.find("216 / General Protection fault"), std::string::npos);
    EXPECT_EQ(form.find("201 / "), std::string::npos);
}

TEST(FatalHandler, DivisionByZeroSignal) {
    test::TempDir dir;
    std::string out;
    int st = RunChild(dir.path(), [] {
        InitFatalHandler();
        // A raised signal does not carry the FPE_INTDIV code of a real division, yet it is
        // reported as 200 all the same.
        raise(SIGFPE);
    }, out);
    ASSERT_TRUE(WIFEXITED(st));
    EXPECT_EQ(WEXITSTATUS(st), 200);
    EXPECT_NE(out.find("Division by zero"), std::string::npos);
}

TEST(FatalHandler, UncaughtExceptions) {
    test::TempDir dir;
    std::string out;
    int st = RunChild(dir.path(), [] {
        InitFatalHandler();
        // Nothing catches this, so it ends in std::terminate. bad_alloc has its own number, 203,
        // while the int thrown below gets 217; the thrown value 42 plays no part in the exit code.
        throw std::bad_alloc();
    }, out);
    ASSERT_TRUE(WIFEXITED(st));
    EXPECT_EQ(WEXITSTATUS(st), 203);
    EXPECT_NE(out.find("Heap overflow error"), std::string::npos);
    out.clear();
    st = RunChild(dir.path(), [] {
        InitFatalHandler();
        throw 42;
    }, out);
    ASSERT_TRUE(WIFEXITED(st));
    EXPECT_EQ(WEXITSTATUS(st), 217);
    EXPECT_NE(out.find("Unknown error, code 217"), std::string::npos);
}

TEST(FatalHandler, NormalEndWritesNothing) {
    test::TempDir dir;
    std::string out;
    int st = RunChild(dir.path(), [] {
        InitFatalHandler();
        SetWindowTitle("demo");
        // Unlike _exit, this runs the registered exit handlers, so the test shows that an ordinary
        // end with code 0 writes neither report and prints nothing, even with a window title still
        // set.
        exit(0);
    }, out);
    ASSERT_TRUE(WIFEXITED(st));
    EXPECT_EQ(WEXITSTATUS(st), 0);
    EXPECT_FALSE(std::filesystem::exists(dir / "fatal.err"));
    EXPECT_FALSE(std::filesystem::exists(dir / "bugrep.frm"));
    EXPECT_EQ(out, "");
}

}  // namespace
}  // namespace orv
