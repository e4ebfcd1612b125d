#include "session/chat.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <deque>
#include <functional>

#include "core/screen.h"
#include "platform/clock.h"
#include "platform/console.h"
#include "session/context.h"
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
    std::function<void()> beforeLastKey;  // looks at the chat before the operator's last key
    bool LocalKey(char& key) override {
        if (keys.empty() || platform::MonotonicMs() < keys.front().first) return false;
        if (keys.size() == 1 && beforeLastKey) beforeLastKey();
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
                    const std::string& opKeys, std::function<void()> beforeLastKey = nullptr) {
    if (!callerKeys.empty()) call.Line().Keys(callerKeys);
    call.Line().KeysAfter(60'000, "z");  // keeps the caller on line
    call.Run([&] {
        OperatorInput op(Out().Line);
        const int64_t t0 = platform::MonotonicMs();
        int64_t at = t0 + opAtMs;
        for (char k : opKeys) op.keys.emplace_back(at += 10, k);
        op.beforeLastKey = beforeLastKey;
        InputObj* saved = Out().Input;
        Out().Input = &op;
        RunChat();
        Out().Input = saved;
    });
    return call.Output();
}

// Row `row` of the local screen: its characters and their attributes.
std::pair<std::string, std::string> ScreenRow(int row) {
    std::string text, attrs;
    for (int col = 1; col <= 80; ++col) {
        uint8_t ch = 0, attr = 0;
        GetScreenCell(col, row, ch, attr);
        text += char(ch);
        attrs += char(attr);
    }
    return {text, attrs};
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
    // The name box takes the operator's Enter (CHAT.LOG as offered) from the
    // local keyboard or from the operator console (the node monitor's keys).
    for (const bool fromMonitor : {false, true}) {
        test::CallDriver call;
        call.Board().AddUser({.name = "John Doe", .security = 20, .location = "Demo Town"});
        call.Start({.user = 0, .rate = 38400});
        if (fromMonitor) call.Operator().localKeys.push_back('\r');
        else platform::Console::Instance().PushKeys("\r");
        RunWith(call, "", 500, "\x01hi\r\x1b");
        ASSERT_TRUE(call.FileExists("CHAT.LOG")) << fromMonitor;
        const std::string log = call.ReadFile("CHAT.LOG");
        EXPECT_THAT(log, HasSubstr("\r\n** Capture log file opened at 12:00 on 03-14-26\r\n"
                                   "** Chatting with John Doe of Demo Town\r\n\r\nhi\r\n"));
        EXPECT_FALSE(CaptureLogOpen());
    }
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

TEST(Chat, EmsiChatSplitsTheOperatorsScreen) {
    ChatEmsi() = {true, "ZAP,CHT,TAB"};
    test::CallDriver call;
    call.Board().AddUser({.name = "John Doe", .security = 20});
    call.Start({.user = 0, .rate = 38400, .ansi = true});
    // Twelve operator lines in a half of eleven rows: the first scrolls off.
    std::string opKeys;
    for (int i = 1; i <= 12; ++i) opKeys += "op" + std::to_string(i) + (i < 12 ? "\r" : "");
    opKeys += "\b\x1b";
    std::vector<std::pair<std::string, std::string>> rows;
    const std::string out = RunWith(call, "**EMSI_ACKA490hi\r", 500, opKeys, [&] {
        for (int r = 1; r <= 25; ++r) rows.push_back(ScreenRow(r));
    });
    ChatEmsi() = {};
    ASSERT_EQ(rows.size(), 25u);
    // The divider in the middle of 25 rows, in the highlight colours.
    const auto& [divider, dividerAttrs] = rows[11];
    EXPECT_EQ(divider.substr(0, 19), std::string(19, char(196)));
    EXPECT_EQ(divider.substr(19, 8), std::string(" Local ") + char(25));
    EXPECT_EQ(divider.substr(49, 9), std::string(" Remote ") + char(24));
    EXPECT_EQ(divider.substr(58), std::string(22, char(196)));
    // The operator's half: rows 1-11 in yellow, scrolled by one; the last
    // line's backspace took its last character.
    EXPECT_EQ(rows[0].first.substr(0, 4), "op2 ");
    EXPECT_EQ(rows[0].second[0], char(14));
    EXPECT_EQ(rows[10].first.substr(0, 5), "op1  ");
    // The caller's half below the divider, in cyan.
    EXPECT_EQ(rows[12].first.substr(0, 3), "hi ");
    EXPECT_EQ(rows[12].second[0], char(3));
    EXPECT_EQ(rows[13].first, std::string(80, ' '));
    // The caller gets the operator's text as typed, line ends as CR LF, no
    // colour codes, and none of his own text back.
    const auto start = out.find("**EMSI_CHTF5D4\r");
    const auto stop = out.find("**EMSI_TCH3C60\r");
    ASSERT_NE(start, std::string::npos);
    ASSERT_NE(stop, std::string::npos);
    const std::string talk = out.substr(start + 15, stop - start - 15);
    EXPECT_THAT(talk, HasSubstr("op1\r\nop2\r\n"));
    EXPECT_THAT(talk, HasSubstr("op12\b \b"));
    EXPECT_THAT(talk, Not(HasSubstr("hi")));
    EXPECT_THAT(talk, Not(HasSubstr("\x1b[")));
    // The screen comes back after the chat.
    EXPECT_NE(ScreenRow(12).first.substr(0, 19), std::string(19, char(196)));
}

TEST(Chat, TimeIsFrozenWhileChattingWhenTheConfigurationSaysSo) {
    for (const bool frozen : {false, true}) {
        test::CallDriver call;
        call.Board().AddUser({.name = "John Doe", .security = 20});
        if (frozen) call.Board().Config().configRaPatches.push_back({1498, {1}});
        call.Start({.user = 0, .rate = 38400});
        bool during = !frozen;
        RunWith(call, "", 500, "x\x1b", [&] { during = Session().State.TimeFrozen; });
        EXPECT_EQ(during, frozen);
        EXPECT_FALSE(Session().State.TimeFrozen);
    }
}

TEST(Chat, AnExternalChatProgramRunsInsteadOfTheKeyLoop) {
    test::CallDriver call;
    call.Board().AddUser({.name = "John Doe", .security = 20});
    call.Start({.user = 0, .rate = 38400});
    ExternalChatProgram() = "chatter *N";
    // The operator's keys would end a built-in chat at once; none is read.
    const std::string out = RunWith(call, "", 0, "hello\x1b");
    ExternalChatProgram().clear();
    ASSERT_EQ(call.Runner().calls.size(), 1u);
    EXPECT_EQ(call.Runner().calls[0].argv, (std::vector<std::string>{"chatter", "1"}));
    EXPECT_THAT(out, HasSubstr("{69}"));
    EXPECT_THAT(out, HasSubstr("{71}"));
    EXPECT_THAT(out, Not(HasSubstr("hello")));
}

}  // namespace
}  // namespace orv
