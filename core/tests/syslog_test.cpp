/*
 * Checks the system log from the format of a single line up to many writers sharing one file. The
 * log's name, style, node number and on/off switch are process-wide settings, so most tests set
 * them through a scope object that puts them back. Messages go through one call, and the tests
 * then read the file back as bytes and compare it. A missing log must get exactly one creation
 * line, an existing one must keep what it holds, and lines of concurrent writers must stay whole.
 * Forked children serve where a test needs separate processes or a private descriptor limit.
 */
#include "core/syslog.h"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <regex>
#include <sstream>
#include <thread>
#include <vector>

#include "testsupport/bytes.h"
#include "testsupport/fakeclock.h"
#include "testsupport/tempdir.h"

using namespace orv;

namespace {

// The lines of a CR LF text file; false when a line lacks its CR.
bool SplitCrLf(const std::string& text, std::vector<std::string>& lines) {
    lines.clear();
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t lf = text.find('\n', start);
        // A CR must stand before the LF. The check for lf == start comes first because the
        // character before it would belong to the previous line or lie before the text. Text after
        // the last LF also fails.
        if (lf == std::string::npos || lf == start || text[lf - 1] != '\r') return false;
        // The length leaves out the CR: in "a\r\n" the LF is at 2, so one character is taken. A
        // bare CR LF gives an empty line.
        lines.push_back(text.substr(start, lf - 1 - start));
        start = lf + 1;
    }
    return true;
}

// Puts the log settings back for the next test.
struct LogScope {
    // Logging is switched on last, when name, style and node are already set. Declare the scope
    // after the temporary directory, so that it is destroyed first and the log no longer points
    // there when the directory object goes.
    explicit LogScope(const std::string& name, uint8_t style = 0, int32_t node = 1) {
        SetSystemLogName(name);
        SetLogStyle(style);
        SetLogNodeNumber(node);
        SetLogEnabled(true);
    }
    ~LogScope() {
        // Off before the name changes, so no message can land in the default log in between.
        SetLogEnabled(false);
        SetSystemLogName(kDefaultSystemLogName);
        SetLogStyle(0);
        SetLogNodeNumber(1);
    }
};

// Year, month, day, weekday with 0 for Sunday, then 09:03:07.
const LogStamp kSunday{2025, 1, 5, 0, 9, 3, 7};

}  // namespace

TEST(SysLogFormat, LinesOfBothStyles) {
    EXPECT_EQ(FormatLogLine('!', "X", kSunday, false, 1), "! 05-Jan 09:03:07 OV01 X");
    // The short style leaves out the date and the node tag, and two blanks remain before the text.
    EXPECT_EQ(FormatLogLine('!', "X", kSunday, true, 1), "! 09:03:07  X");
    // The node number has at least two digits and grows when it needs more.
    EXPECT_EQ(FormatLogLine('>', "hi", kSunday, false, 123), "> 05-Jan 09:03:07 OV123 hi");
    EXPECT_EQ(FormatLogLine('>', ">x", kSunday, false, 7), "> 05-Jan 09:03:07 OV07 >x");
    EXPECT_EQ(FormatLogSeparator(kSunday, 1),
              "----------  Sun 05 Jan 25, Orvane/OS2 v0.07 line #1");
    EXPECT_EQ(FormatLogSeparator(kSunday, 123),
              "----------  Sun 05 Jan 25, Orvane/OS2 v0.07 line #123");
    std::string longText(300, 'x');
    // The limit covers the whole line, stamp included, so less than 255 characters of the text
    // remain.
    EXPECT_EQ(FormatLogLine('>', longText, kSunday, false, 1).size(), 255u);
}

TEST(SysLog, NothingBeforeTheConfigurationIsRead) {
    orv::test::TempDir dir;
    SetSystemLogName(dir.Dos("orvane.log"));
    // While logging is off a message must not even create the file.
    SetLogEnabled(false);
    LogMsg('>', "too early");
    EXPECT_FALSE(std::filesystem::exists(dir / "orvane.log"));
    SetSystemLogName(kDefaultSystemLogName);
}

TEST(SysLog, NewLogStartsWithHeaderThenAppends) {
    orv::test::TempDir dir;
    orv::test::FakeClock clock;
    clock.SetLocal(2025, 1, 5, 9, 3, 7);
    LogScope scope(dir.Dos("orvane.log"));
    LogMsg('!', "X");
    // 61 seconds carry into the minute, from 09:03:07 to 09:04:08.
    clock.AdvanceSecs(61);
    LogMsg('>', "second");
    // An empty message writes a bare line end, without stamp or node.
    LogMsg('>', "");
    std::string text = test::ReadFileString(dir / "orvane.log");
    EXPECT_EQ(text,
              "> 05-Jan 09:03:07 OV01 Orvane/OS2 v0.07 system log created.\r\n"
              "! 05-Jan 09:03:07 OV01 X\r\n"
              "> 05-Jan 09:04:08 OV01 second\r\n"
              "\r\n");
}

TEST(SysLog, ShortStyleAndSeparator) {
    orv::test::TempDir dir;
    orv::test::FakeClock clock;
    clock.SetLocal(2025, 1, 5, 9, 3, 7);
    // An existing log is appended to, never rewritten.
    { std::ofstream(dir / "orvane.log", std::ios::binary) << "old line\r\n"; }
    LogScope scope(dir.Dos("orvane.log"), 1, 1);
    LogMsg('!', "X");
    // In the short style an empty message also writes the dated separator, since the lines
    // themselves carry no date.
    LogMsg('>', "");
    LogMsg('>', std::string("a\r\nb\x01", 5));
    EXPECT_EQ(test::ReadFileString(dir / "orvane.log"),
              "old line\r\n"
              "! 09:03:07  X\r\n"
              "\r\n"
              "----------  Sun 05 Jan 25, Orvane/OS2 v0.07 line #1\r\n"
              "> 09:03:07  a??b?\r\n");
}

TEST(SysLog, DosStyleNameAndLongLines) {
    orv::test::TempDir dir;
    dir.MakeDir("LOGS");
    orv::test::FakeClock clock;
    // The backslash has to work as a path separator, so the log is expected inside LOGS.
    LogScope scope(dir.Str() + "LOGS\\board.log", 0, 2);
    LogMsg('>', std::string(400, 'y'));
    std::vector<std::string> lines;
    ASSERT_TRUE(SplitCrLf(test::ReadFileString(dir / "LOGS" / "board.log"), lines));
    // The creation line comes first, then the message.
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[1].size(), 255u);
    // "> " takes 2 characters, the date 6, a blank 1 and the time 8, so the node tag starts at
    // index 17.
    EXPECT_EQ(lines[1].substr(17, 6), " OV02 ");
}

// A log that exists but cannot be opened (here: no descriptor left, as in a
// server with many sessions) loses the line and keeps every earlier one.
TEST(SysLog, FailedOpenNeverTruncates) {
    orv::test::TempDir dir;
    const std::string before = "> 01-Jan 00:00:00 OV01 keep me\r\n";
    { std::ofstream(dir / "orvane.log", std::ios::binary) << before; }
    // The limit set below would stay in force for the whole process, so a child takes it.
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        LogScope scope(dir.Dos("orvane.log"));
        // Use up every descriptor below a tiny limit.
        rlimit lim{8, 8};
        setrlimit(RLIMIT_NOFILE, &lim);
        // dup fails once descriptors 0 to 7 are all in use, and then the log cannot be opened
        // either.
        while (dup(0) >= 0) {
        }
        LogMsg('!', "lost");
        // _exit runs no destructors, so the child's copy of the directory object does not act on
        // files the parent still checks.
        _exit(0);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    EXPECT_EQ(test::ReadFileString(dir / "orvane.log"), before);
    // A directory in the log's place is left alone as well.
    orv::test::TempDir dir2;
    std::filesystem::create_directory(dir2 / "orvane.log");
    LogScope scope(dir2.Dos("orvane.log"));
    LogMsg('!', "lost");
    EXPECT_TRUE(std::filesystem::is_directory(dir2 / "orvane.log"));
    // One entry, the directory itself: no new log was made under another name.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir2.path()),
                            std::filesystem::directory_iterator()),
              1);
}

namespace {
// Checks a log written by many writers: one creation line, first; every
// line whole; `expected` event lines.
void CheckSharedLog(const std::string& text, std::size_t expected) {
    std::vector<std::string> lines;
    ASSERT_TRUE(SplitCrLf(text, lines)) << "a line without CR LF";
    ASSERT_FALSE(lines.empty());
    EXPECT_NE(lines[0].find("Orvane/OS2 v0.07 system log created."), std::string::npos) << lines[0];
    std::size_t headers = 0, events = 0;
    // regex_match needs the whole line to fit, so a line mixed with another writer's text fails.
    // The 100 x at the end make the lines long enough to show a broken write.
    const std::regex event(R"(> \d\d-[A-Z][a-z][a-z] \d\d:\d\d:\d\d OV01 writer \d+ line \d+ x{100})");
    for (const auto& l : lines) {
        if (l.find("system log created.") != std::string::npos) {
            ++headers;
        } else {
            EXPECT_TRUE(std::regex_match(l, event)) << l;
            ++events;
        }
    }
    // Two writers that both found the log missing would leave two creation lines.
    EXPECT_EQ(headers, 1u);
    EXPECT_EQ(events, expected);
}
}  // namespace

TEST(SysLog, ManyThreadsOnAMissingLog) {
    orv::test::TempDir dir;
    // Set before the threads start, because all of them use the same settings.
    LogScope scope(dir.Dos("orvane.log"));
    constexpr int kThreads = 8, kLines = 150;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([t] {
            for (int i = 0; i < kLines; ++i)
                LogMsg('>', "writer " + std::to_string(t) + " line " + std::to_string(i) + " " +
                                std::string(100, 'x'));
        });
    for (auto& th : threads) th.join();
    // 8 threads with 150 lines each make 1200 event lines.
    CheckSharedLog(test::ReadFileString(dir / "orvane.log"), kThreads * kLines);
}

TEST(SysLog, ManyProcessesOnAMissingLog) {
    constexpr int kProcs = 6, kLines = 100, kRounds = 5;
    // The race to create the log happens once per file, so each round starts with a fresh
    // directory.
    for (int round = 0; round < kRounds; ++round) {
        orv::test::TempDir dir;
        int go[2];
        ASSERT_EQ(pipe(go), 0);
        std::vector<pid_t> kids;
        for (int p = 0; p < kProcs; ++p) {
            pid_t pid = fork();
            ASSERT_GE(pid, 0);
            if (pid == 0) {
                // The read below returns when the last write end closes, so a child must not keep
                // its own copy open.
                close(go[1]);
                char c;
                (void)!read(go[0], &c, 1);  // all start together
                // Each child sets its own copy of the settings, which fork does not share.
                LogScope scope(dir.Dos("orvane.log"));
                for (int i = 0; i < kLines; ++i)
                    LogMsg('>', "writer " + std::to_string(p) + " line " + std::to_string(i) + " " +
                                    std::string(100, 'x'));
                // Leaves without returning into the test runner, which would carry on with the
                // tests in every child.
                _exit(0);
            }
            kids.push_back(pid);
        }
        close(go[0]);
        close(go[1]);  // releases every child at once
        for (pid_t k : kids) {
            int status = 0;
            waitpid(k, &status, 0);
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
        }
        CheckSharedLog(test::ReadFileString(dir / "orvane.log"), kProcs * kLines);
        // No temporary file is left beside the log.
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()),
                                std::filesystem::directory_iterator()),
                  1);
    }
}

// The time stamp of a line written with the real clock agrees with the
// system's date command.
TEST(SysLog, StampAgreesWithDateCommand) {
    orv::test::TempDir dir;
    // A fixed offset of five hours west without summer time. tzset makes the running process take
    // it over, and the date command gets the same zone in its own environment.
    setenv("TZ", "EST05", 1);
    tzset();
    LogScope scope(dir.Dos("orvane.log"));
    auto dateNow = [] {
        // The C locale gives the English month names that the log uses.
        FILE* p = popen("LC_ALL=C TZ=EST05 date '+%d-%b %H:%M:%S'", "r");
        char buf[64] = {0};
        if (p) {
            // An unread buffer becomes an empty string, which matches no stamp.
            if (!fgets(buf, sizeof buf, p)) buf[0] = 0;
            pclose(p);
        }
        std::string s(buf);
        while (!s.empty() && (s.back() == '\n' || s.back() == '\r')) s.pop_back();
        return s;
    };
    bool matched = false;
    // The stamp must equal the time just before or just after the call. If the clock ticks more
    // than once in between it may match neither, so there are five tries.
    for (int attempt = 0; attempt < 5 && !matched; ++attempt) {
        // A fresh log has the creation line at 0 and the stamped one at 1 in each try.
        std::filesystem::remove(dir / "orvane.log");
        std::string before = dateNow();
        LogMsg('>', "stamp");
        std::string after = dateNow();
        std::vector<std::string> lines;
        ASSERT_TRUE(SplitCrLf(test::ReadFileString(dir / "orvane.log"), lines));
        ASSERT_EQ(lines.size(), 2u);
        // 15 characters after the level and its blank: 6 for the date, a blank and 8 for the time.
        std::string stamp = lines[1].substr(2, 15);
        ASSERT_EQ(lines[1].substr(17), " OV01 stamp");
        matched = stamp == before || stamp == after;
    }
    EXPECT_TRUE(matched);
}
