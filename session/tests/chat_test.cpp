#include "session/chat.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <deque>

#include "core/screen.h"
#include "platform/clock.h"
#include "platform/console.h"
#include "terminal/line.h"
#include "terminal/outputstate.h"
#include "testsupport/calldriver.h"

namespace orv {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

// Operator keys through the session input's operator keyboard, each due at
// a time of the fake clock, as the node program delivers the local
// keyboard's and the monitor's keys.
class OperatorInput final : public LineInput {
public:
    explicit OperatorInput(OutputLine* line) : LineInput(line) {}
    std::deque<std::pair<int64_t, char>> keys;
    bool LocalKey(char& key) override {
        if (keys.empty() || platform::MonotonicMs() < keys.front().first) return false;
        key = keys.front().second;
        keys.pop_front();
        return true;
    }
};

struct ChatRun {
    std::string out;
    test::CallDriver* call = nullptr;
};

// The caller's keys go first; the operator's come at opAtMs and end with Esc.
std::string RunWith(test::CallDriver& call, const std::string& callerKeys, int64_t opAtMs,
                    const std::string& opKeys) {
    if (!callerKeys.empty()) call.Line().Keys(callerKeys);
    call.Line().KeysAfter(60'000, "z");  // keeps the caller on line
    call.Run([&] {
        OperatorInput op(Out().Line);
        const int64_t t0 = platform::MonotonicMs();
        int64_t at = t0 + opAtMs;
        for (char k : opKeys) op.keys.emplace_back(at += 10, k);
        InputObj* saved = Out().Input;
        Out().Input = &op;
        RunChat();
        Out().Input = saved;
    });
    return call.Output();
}

TEST(Chat, LocalCallShowsTheTextsWithoutAKeyLoop) {
    test::CallDriver call;
    call.Board().AddUser({.name = "John Doe", .security = 20});
    call.Start({.user = 0, .rate = 0});
    call.Run([] { RunChat(); });
    // A local call is on the local screen only.
    std::string out;
    for (int row = 1; row <= 25; ++row)
        for (int col = 1; col <= 80; ++col) {
            uint8_t ch = 0, attr = 0;
            GetScreenCell(col, row, ch, attr);
            out += char(ch);
        }
    const auto a = out.find("{69}"), b = out.find("{70}"), c = out.find("{71}");
    ASSERT_NE(a, std::string::npos) << out;
    EXPECT_LT(a, b);
    EXPECT_LT(b, c);
}

TEST(Chat, ColoursPerSideAndOnlyTheOperatorsEscEnds) {
    test::CallDriver call;
    call.Board().AddUser({.name = "John Doe", .security = 20});
    call.Start({.user = 0, .rate = 38400, .ansi = true});
    // The caller's Esc, Ctrl-A and a control byte are dropped; a backquote
    // shows as typed.
    std::string out = RunWith(call, "ab\x1b\x01\x02`A12:c", 500, "XY\x1b");
    EXPECT_THAT(out, HasSubstr("ab`A12:c"));
    EXPECT_THAT(out, HasSubstr("XY"));
    EXPECT_THAT(out, HasSubstr("{71}"));
    EXPECT_FALSE(CaptureLogOpen());
    EXPECT_FALSE(call.FileExists("CHAT.LOG"));
    // Yellow before the operator's text, cyan before the caller's.
    const auto caller = out.find("ab`A12:c"), op = out.find("XY");
    EXPECT_THAT(out.substr(0, caller), HasSubstr("36;40m"));
    EXPECT_THAT(out.substr(caller, op - caller), HasSubstr("1;33;40m"));
}

TEST(Chat, OperatorsCtrlAOpensTheCaptureWithItsHeader) {
    test::CallDriver call;
    call.Board().AddUser({.name = "John Doe", .security = 20, .location = "Demo Town"});
    call.Start({.user = 0, .rate = 38400});
    platform::Console::Instance().PushKeys("\r");  // the name box: CHAT.LOG as offered
    RunWith(call, "", 500, "\x01hi\r\x1b");
    ASSERT_TRUE(call.FileExists("CHAT.LOG"));
    const std::string log = call.ReadFile("CHAT.LOG");
    EXPECT_THAT(log, HasSubstr("\r\n** Capture log file opened at 12:00 on 03-14-26\r\n"
                               "** Chatting with John Doe of Demo Town\r\n\r\nhi\r\n"));
    EXPECT_FALSE(CaptureLogOpen());
}

TEST(Chat, AWordReachingColumn79MovesToTheNextLine) {
    {
        test::CallDriver call;
        call.Board().AddUser({.name = "John Doe", .security = 20});
        call.Start({.user = 0, .rate = 38400});
        std::string out = RunWith(call, "\r" + std::string(70, 'x') + " abcdefghij", 500, "\x1b");
        EXPECT_THAT(out, HasSubstr("\r\nabcdefghij")) << out;
    }
    {
        test::CallDriver call;
        call.Board().AddUser({.name = "John Doe", .security = 20});
        call.Start({.user = 0, .rate = 38400});
        std::string out = RunWith(call, "\r" + std::string(85, 'y'), 500, "\x1b");
        EXPECT_THAT(out, HasSubstr(std::string(85, 'y')));
    }
}

TEST(Chat, EmsiSequenceOnceAfterAnAcknowledgementTwiceAfterSilence) {
    auto count = [](const std::string& hay, const std::string& needle) {
        int n = 0;
        for (auto p = hay.find(needle); p != std::string::npos; p = hay.find(needle, p + 1)) ++n;
        return n;
    };
    ChatEmsi() = {true, "ZAP,CHT,TAB"};
    {
        test::CallDriver call;
        call.Board().AddUser({.name = "John Doe", .security = 20});
        call.Start({.user = 0, .rate = 38400});
        call.Line().Keys("**EMSI_ACKA490");
        call.Line().KeysAfter(60'000, "z");
        bool sent = false;
        call.Run([&] { sent = EmsiChatSignal(true); });
        EXPECT_TRUE(sent);
        EXPECT_EQ(count(call.Output(), "**EMSI_CHTF5D4\r"), 1);
    }
    {
        test::CallDriver call;
        call.Board().AddUser({.name = "John Doe", .security = 20});
        call.Start({.user = 0, .rate = 38400});
        call.Line().KeysAfter(60'000, "z");
        int64_t took = 0;
        call.Run([&] {
            const int64_t t0 = platform::MonotonicMs();
            EmsiChatSignal(false);
            took = platform::MonotonicMs() - t0;
        });
        EXPECT_EQ(count(call.Output(), "**EMSI_TCH3C60\r"), 2);
        EXPECT_GE(took, 10'000);
        EXPECT_LT(took, 12'000);
    }
    {
        // The caller hangs up at once: the wait ends without its 10 s.
        test::CallDriver call;
        call.Board().AddUser({.name = "John Doe", .security = 20});
        call.Start({.user = 0, .rate = 38400});
        int64_t took = 0;
        call.Run([&] {
            const int64_t t0 = platform::MonotonicMs();
            EmsiChatSignal(true);
            took = platform::MonotonicMs() - t0;
        });
        EXPECT_LT(took, 2'000);
    }
    ChatEmsi() = {};
    test::CallDriver call;
    call.Board().AddUser({.name = "John Doe", .security = 20});
    call.Start({.user = 0, .rate = 38400});
    call.Run([] { EXPECT_FALSE(EmsiChatSignal(true)); });
    EXPECT_THAT(call.Output(), Not(HasSubstr("EMSI")));
}

}  // namespace
}  // namespace orv
