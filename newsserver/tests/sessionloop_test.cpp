// The session loop with a scripted link and a fake clock: the idle limit,
// blank lines, time-outs while an article arrives, and the end of a session.
#include <gtest/gtest.h>

#include <deque>

#include "newsserver/session.h"
#include "testsupport/fakeclock.h"
#include "testsupport/tempdir.h"

namespace orv {
namespace {

// Delivers scripted lines, each after a pause; when the script is empty
// every wait runs out (and the clock moves by the whole wait).
class ScriptedLink final : public NewsLink {
public:
    // The link only borrows the clock, so the clock must outlive it; the fixture declares the
    // clock first for that reason.
    ScriptedLink(testsupport::FakeClock& clock) : clock_(clock) {}
    void Add(int64_t afterMs, std::string line) { script_.push_back({afterMs, std::move(line)}); }

    // A wait shorter than the pause takes its length off the front step, so pauses add up over
    // several calls. With a pause of 150000 and waits of 60000, two calls time out and the third
    // returns the line after the last 30000.
    LinkRead ReadLine(std::string& line, int64_t timeoutMs) override {
        ++waits;
        // Tested before the time-out branch, so a lost peer is reported at once and the clock
        // stays where it is.
        if (closeWhenEmpty && script_.empty()) return LinkRead::Closed;
        if (script_.empty() || script_.front().afterMs > timeoutMs) {
            if (!script_.empty()) script_.front().afterMs -= timeoutMs;
            clock_.AdvanceMs(timeoutMs);
            return LinkRead::Timeout;
        }
        clock_.AdvanceMs(script_.front().afterMs);
        line = script_.front().line;
        script_.pop_front();
        return LinkRead::Line;
    }
    // Only a line with no pause left counts as waiting; one that is due later does not.
    bool LineWaiting() override { return !script_.empty() && script_.front().afterMs == 0; }
    bool DropWaitingEmptyLine() override {
        if (LineWaiting() && script_.front().line.empty()) {
            script_.pop_front();
            return true;
        }
        return false;
    }
    void Write(std::string_view text) override { sent += text; }
    bool Flush() override { return true; }
    bool IsConnected() override { return true; }

    std::string sent;
    int waits = 0;
    bool closeWhenEmpty = false;

private:
    struct Step { int64_t afterMs; std::string line; };
    testsupport::FakeClock& clock_;
    std::deque<Step> script_;
};

class SessionLoop : public ::testing::Test {
protected:
    SessionLoop() : ctx(dir.path()), link(clock) {
        ctx.systemName = "Test BBS";
        // Each entry becomes the level character, a space, the text and a newline, which is the
        // form the tests compare.
        ctx.log = [this](char level, std::string_view text) { log += std::string(1, level) + " " + std::string(text) + "\n"; };
    }
    SessionEnd Run() {
        NewsSession s(ctx, link, "10.1.2.3");
        return s.Run();
    }
    test::TempDir dir;
    testsupport::FakeClock clock;
    NewsServerContext ctx;
    ScriptedLink link;
    std::string log;
};

const char* kGreeting = "200 Orvane news server running at Test BBS ready - posting allowed\r\n";

TEST_F(SessionLoop, IdleClientTimesOutWithoutAReply) {
    int64_t start = clock.MonotonicMs();
    EXPECT_EQ(Run(), SessionEnd::TimedOut);
    EXPECT_EQ(link.sent, kGreeting);
    EXPECT_EQ(clock.MonotonicMs() - start, kSessionIdleMs);
    EXPECT_EQ(log, "> [QUELLAN] [10.1.2.3] Connection timedout\n");
}

// The blank lines arrive at 150000, 300000 and so on up to 750000 ms, and SLAVE would follow at
// 751000. The limit, counted from the start, must run out before that, so SLAVE gets no reply.
TEST_F(SessionLoop, BlankLinesDoNotKeepTheSessionAlive) {
    for (int i = 0; i < 5; ++i) link.Add(150000, "");
    link.Add(1000, "SLAVE");
    int64_t start = clock.MonotonicMs();
    EXPECT_EQ(Run(), SessionEnd::TimedOut);
    EXPECT_EQ(clock.MonotonicMs() - start, kSessionIdleMs);
    EXPECT_EQ(link.sent, kGreeting);
}

// The three gaps add up to 1797000 ms, so the session reaches quit only if each command starts the
// count again. The xcrash command sends nothing back and logs nothing.
TEST_F(SessionLoop, CommandsRestartTheIdleTimer) {
    link.Add(599000, "SLAVE");
    link.Add(599000, "xcrash");
    link.Add(599000, "quit");
    EXPECT_EQ(Run(), SessionEnd::Quit);
    EXPECT_EQ(link.sent, std::string(kGreeting) + "202 Slave status noted\r\n" +
                             "205 Closing connection - don't forget to hug your Sysop today!\r\n");
    EXPECT_EQ(log, "");
}

// The article never gets its closing dot line, so the silence after the second header must end the
// session.
TEST_F(SessionLoop, StalledArticleTimesOut) {
    link.Add(1000, "POST");
    link.Add(1000, "From: a <a@b.c>");
    link.Add(1000, "Newsgroups: x.y");
    EXPECT_EQ(Run(), SessionEnd::TimedOut);
    EXPECT_EQ(link.sent, std::string(kGreeting) + "340 Send article to be posted. End with <CR-LF>.<CR-LF>\r\n");
    EXPECT_EQ(log, "> [QUELLAN] [10.1.2.3] Connection timedout\n");
    // An abandoned article must leave no work file behind in the data directory.
    for (auto& e : std::filesystem::directory_iterator(dir.path()))
        EXPECT_NE(e.path().extension(), ".$$$");
}

// Unlike a time-out, a closed link leaves no log entry.
TEST_F(SessionLoop, LostPeerEndsTheSession) {
    link.Add(10, "SLAVE");
    link.closeWhenEmpty = true;
    EXPECT_EQ(Run(), SessionEnd::PeerGone);
    EXPECT_EQ(log, "");
}

// The log takes only the first word of the argument, so what follows "pass" stays out of it. The
// escape byte turns into a question mark and cannot act on a terminal that shows the log.
TEST_F(SessionLoop, UnknownCommandIsLoggedWithoutPasswords) {
    link.Add(0, "FROB bar\x1b[2J");
    link.Add(0, "AUTHINF pass Secret99");
    link.Add(0, "QUIT");
    EXPECT_EQ(Run(), SessionEnd::Quit);
    EXPECT_EQ(log,
              "> [QUELLAN] [10.1.2.3] Bad formed command (bar?[2J)\n"
              "> [QUELLAN] [10.1.2.3] Bad formed command (pass)\n");
}

}  // namespace
}  // namespace orv
