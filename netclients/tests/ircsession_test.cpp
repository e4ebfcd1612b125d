// The IRC client in a call against a scripted server (netclients/tests/
// fakeirc.py) that sends exactly the bytes a test needs: hostile lines,
// refused nicks, a server without an end of MOTD, lines that arrive while
// the caller types; and the caller's commands as the server receives them.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "core/tcp.h"
#include "netclients/ircsession.h"
#include "testsupport/calldriver.h"
#include "testsupport/childproc.h"
#include "testsupport/ports.h"
#include "testsupport/pyterender.h"
#include "testsupport/tempdir.h"

namespace orv {
namespace {

class FakeIrc {
public:
    explicit FakeIrc(const std::string& script) {
        std::ofstream(dir_.Dos("script.txt")) << script;
        EXPECT_TRUE(proc_.Start({test::PythonBinary(), std::string(ORV_SOURCE_DIR) + "/netclients/tests/fakeirc.py",
                                 std::to_string(port_), dir_.Dos("script.txt"), dir_.Dos("received.txt")},
                                dir_.Str(), {}, dir_.Dos("server.txt")));
        for (int i = 0; i < 1500 && !std::filesystem::exists(dir_ / "received.txt.ready"); ++i) tTcpClient::Delay(10);
    }
    std::string Options() const { return "/SERVER=127.0.0.1:" + std::to_string(port_) + " /CHANNEL=#demo"; }
    // The lines the server received so far.
    std::vector<std::string> Received() const {
        std::vector<std::string> lines;
        std::istringstream in(test::ReadText(dir_.Dos("received.txt")));
        for (std::string l; std::getline(in, l);) lines.push_back(l);
        return lines;
    }
    bool ReceivedLine(const std::string& prefix) const {
        for (const auto& l : Received())
            if (l.rfind(prefix, 0) == 0) return true;
        return false;
    }
    std::string ServerOutput() const { return test::ReadText(dir_.Dos("server.txt")); }

private:
    test::TempDir dir_;
    test::ChildProcess proc_;
    int port_ = test::PickFreePort();
};

// Registration and the channel: the client's lines answered as a server
// would, the caller joined to #demo with bob beside him.
const std::string kWelcome =
    "expect USER\n"
    "send :fake 001 Johnny :Welcome\n"
    "send :fake 376 Johnny :End of MOTD\n"
    "expect JOIN\n"
    "send :Johnny!u@h JOIN :#demo\n"
    "send :fake 353 Johnny = #demo :Johnny bob\n"
    "send :fake 366 Johnny #demo :End of NAMES list\n";

void StartCaller(test::CallDriver& call, bool ansi = false) {
    call.Board().AddUser({.name = "John Doe", .handle = "Johnny", .security = 20});
    call.Start({.user = 0, .ansi = ansi});
}

std::string Joined(const std::vector<std::string>& lines) {
    std::string all;
    for (const auto& l : lines) all += l + "\n";
    return all;
}

// Lines of megabytes, numerics and commands without their fields, binary
// garbage: the caller sees bounded text, the over-long line's start only,
// and when the server goes the client says so, logs it and returns.
TEST(IrcSession, HostileServerStaysBounded) {
    FakeIrc server(
        "expect USER\n"
        "send :fake 001 Johnny :Welcome\n"
        "send :fake 311\n"
        "send :fake 353\n"
        "send :fake 332 Johnny\n"
        "send :fake 401\n"
        "send :fake 999\n"
        "send :x PRIVMSG\n"
        "send :x!y@z PRIVMSG #c\n"
        "send :x!y@z PRIVMSG Johnny :\\x01PING\n"
        "send :x!y@z PRIVMSG Johnny :\\x01\\x01\n"
        "send PING\n"
        "send :\n"
        "send NICK\n"
        "send :a!b@c KICK\n"
        "send :a!b@c MODE\n"
        "send :a!b@c JOIN\n"
        "send :a!b@c PART\n"
        "send :a!b@c QUIT\n"
        "send :a!b@c TOPIC\n"
        "send :a!b@c NOTICE\n"
        "raw :fake NOTICE Johnny :\n"
        "flood 2000000\n"
        "send tail-of-the-flood\n"
        "send :fake NOTICE Johnny :after the flood\n"
        "garbage 3000\n"
        "send :fake NOTICE Johnny :still here\n"
        "sleep 300\n"
        "close\n");
    test::CallDriver call;
    StartCaller(call);
    call.Line().KeysAfter(120000, "\r");
    EXPECT_EQ(call.Run([&] { RunIrcClient(server.Options()); }), test::kStillOnLine);
    const std::string& out = call.Output();
    EXPECT_NE(out.find("after the flood"), std::string::npos);
    EXPECT_NE(out.find("still here"), std::string::npos);
    EXPECT_EQ(out.find("tail-of-the-flood"), std::string::npos) << "the rest of an over-long line was shown";
    EXPECT_LT(out.size(), 64u * 1024u);
    EXPECT_NE(out.find("{681}"), std::string::npos);
    // Nothing of the server's bytes acts on the caller's terminal.
    for (unsigned char ch : out) EXPECT_TRUE(ch >= 32 || ch == '\r' || ch == '\n' || ch == '\b') << int(ch);
    EXPECT_TRUE(call.LogHas('!', "IRC-CLIENT: connection to 127.0.0.1 lost")) << Joined(call.LogLines());
}

// A refused nick (433) asks for another; a second refusal (432, an
// erroneous nick) asks again, and an empty answer gives up with 675.
TEST(IrcSession, RefusedNickAsksAgainUntilEmpty) {
    FakeIrc server(
        "expect USER\n"
        "send :fake 433 * Johnny :Nickname is already in use\n"
        "expect USER\n"
        "send :fake 432 * Oth_r :Erroneous nickname\n"
        "sleep 3000\n");
    test::CallDriver call;
    StartCaller(call);
    call.Line().Keys("Oth!r\r");
    call.Line().KeysAfter(500, "\r");
    call.Line().KeysAfter(500, "\r");
    EXPECT_EQ(call.Run([&] { RunIrcClient(server.Options()); }), test::kStillOnLine);
    const std::string& out = call.Output();
    std::size_t first = out.find("{685}");
    ASSERT_NE(first, std::string::npos) << out;
    EXPECT_NE(out.find("{685}", first + 1), std::string::npos) << out;
    EXPECT_NE(out.find("{675}"), std::string::npos) << out;
    // The answer keeps only nick characters.
    std::vector<std::string> got = server.Received();
    EXPECT_NE(Joined(got).find("NICK Oth_r"), std::string::npos) << Joined(got);
}

// The caller's commands as the server receives them (the channel table
// keeps names upper-cased; a command the client does not know goes out as
// typed, HELP too when the board has no IRCHELP screen).
TEST(IrcSession, UserCommandsReachTheServer) {
    FakeIrc server(kWelcome + "expect QUIT\nsleep 200\nclose\n");
    test::CallDriver call;
    StartCaller(call);
    call.Line().KeysAfter(3000, "/msg bob hi there\r");
    call.Line().KeysAfter(300, "/me waves\r");
    call.Line().KeysAfter(300, "/ctcp bob version\r");
    call.Line().KeysAfter(300, "/nick Newnick\r");
    call.Line().KeysAfter(300, "/help\r");
    call.Line().KeysAfter(300, "/dns 127.0.0.1\r");
    call.Line().KeysAfter(300, "plain text\r");
    call.Line().KeysAfter(300, "/join #a%s%n\r");
    call.Line().KeysAfter(300, "/quit see you\r");
    EXPECT_EQ(call.Run([&] { RunIrcClient(server.Options()); }), test::kStillOnLine);
    std::string got = Joined(server.Received());
    for (const char* want : {"PRIVMSG bob :hi there\n", "PRIVMSG #DEMO :\x01" "ACTION waves\x01\n",
                             "PRIVMSG bob :\x01VERSION\x01\n", "NICK :Newnick\n", "help\n", "JOIN #a%s%n\n",
                             "PRIVMSG #DEMO :plain text\n", "QUIT :see you\n"})
        EXPECT_NE(got.find(want), std::string::npos) << want << "\n" << got;
    const std::string& out = call.Output();
    EXPECT_NE(out.find("-> *bob* hi there"), std::string::npos) << out;
    EXPECT_NE(out.find("*** Looking up 127.0.0.1"), std::string::npos) << out;
    EXPECT_NE(out.find("plain text"), std::string::npos) << out;
}

// With the board's input colours the caller's field is drawn in them: on an
// ANSI terminal as a bar of blanks, the cursor brought back over it.
TEST(IrcSession, InputFieldInTheBoardsInputColours) {
    FakeIrc server(kWelcome + "expect QUIT\n");
    test::CallDriver call;
    call.Board().Config().configRaPatches.push_back({2953, {15, 1}});
    StartCaller(call, true);
    call.Line().KeysAfter(3000, "/quit\r");
    EXPECT_EQ(call.Run([&] { RunIrcClient(server.Options()); }), test::kStillOnLine);
    const std::string& out = call.Output();
    // The prompt "{678}" leaves 73 columns of the 78.
    EXPECT_NE(out.find("\x1b[0;1;37;44m"), std::string::npos) << out;
    EXPECT_NE(out.find(std::string(73, ' ') + std::string(73, '\b')), std::string::npos) << out;
}

// The field scrolls: past its right end the cursor stands in its fifth
// column; back off its left end the view steps back by all but five of its
// columns, the cursor on the same character.
TEST(IrcSession, InputFieldScrolls) {
    if (!testsupport::PyteAvailable()) GTEST_SKIP() << "pyte is not installed";
    FakeIrc server(kWelcome + "expect QUIT\n");
    test::CallDriver call;
    StartCaller(call, true);
    std::string typed;
    for (int i = 0; i < 8; ++i) typed += "abcdefghij";
    call.Line().KeysAfter(3000, typed);
    call.Run([&] { RunIrcClient(server.Options()); });
    auto right = testsupport::RenderAnsi(call.Output());
    ASSERT_TRUE(right.ok) << right.error;
    // 73 columns after the prompt: the view starts at character 70.
    int row = right.cursorRow;
    EXPECT_EQ(right.Row(row).substr(0, 16), "{678}jabcdefghij") << right.Row(row);
    EXPECT_EQ(right.cursorCol, 17);

    FakeIrc server2(kWelcome + "expect QUIT\n");
    test::CallDriver call2;
    StartCaller(call2, true);
    std::string left;
    for (int i = 0; i < 12; ++i) left += "\x1b[D";
    call2.Line().KeysAfter(3000, typed + left);
    call2.Run([&] { RunIrcClient(server2.Options()); });
    auto back = testsupport::RenderAnsi(call2.Output());
    ASSERT_TRUE(back.ok) << back.error;
    row = back.cursorRow;
    EXPECT_EQ(back.Row(row).substr(0, 15), "{678}bcdefghija") << back.Row(row);
    EXPECT_EQ(back.cursorCol, 73);
}

// Without an end of MOTD the channel is joined 35 seconds after the
// registration, not before.
TEST(IrcSession, JoinWithoutEndOfMotdAfter35Seconds) {
    FakeIrc server(
        "expect USER\n"
        "send :fake 001 Johnny :Welcome\n"
        "expect JOIN\n"
        "send :Johnny!u@h JOIN :#demo\n"
        "expect QUIT\n");
    test::CallDriver call;
    StartCaller(call);
    call.Line().KeysAfter(60000, "/quit\r");
    std::atomic<bool> joinedEarly{false};
    std::thread clock([&] {
        for (int i = 0; i < 500 && !server.ReceivedLine("USER"); ++i) tTcpClient::Delay(10);
        tTcpClient::Delay(500);
        joinedEarly = server.ReceivedLine("JOIN");
        call.Clock().AdvanceSecs(36);
        for (int i = 0; i < 500 && !server.ReceivedLine("JOIN"); ++i) tTcpClient::Delay(10);
        call.Clock().AdvanceSecs(30);
    });
    EXPECT_EQ(call.Run([&] { RunIrcClient(server.Options()); }), test::kStillOnLine);
    clock.join();
    EXPECT_FALSE(joinedEarly);
    EXPECT_TRUE(server.ReceivedLine("JOIN #demo")) << Joined(server.Received());
}

// Server lines wait while the caller types: a line that comes in while he
// types shows after his line is sent; one that comes while he pauses in
// the middle of a line shows after ten seconds without a key.
TEST(IrcSession, ServerLinesHeldBackWhileTyping) {
    // The caller's raw PING lines tell the server when he starts typing.
    FakeIrc server(kWelcome +
                   "expect PING typing\n"
                   "sleep 1000\n"
                   "send :bob!u@h PRIVMSG #demo :line one\n"
                   "expect PING second\n"
                   "sleep 1000\n"
                   "send :bob!u@h PRIVMSG #demo :line two\n"
                   "expect QUIT\n");
    test::CallDriver call;
    StartCaller(call);
    call.Line().KeysAfter(3000, "//PING typing\r");
    call.Line().KeysAfter(100, "hel");
    call.Line().KeysAfter(2000, "lo\r");
    call.Line().KeysAfter(500, "//PING second\r");
    call.Line().KeysAfter(100, "x");
    call.Line().KeysAfter(15000, "\r");
    call.Line().KeysAfter(500, "/quit\r");
    EXPECT_EQ(call.Run([&] { RunIrcClient(server.Options()); }), test::kStillOnLine);
    const std::string& out = call.Output();
    std::size_t hello = out.find("{679}hello"), one = out.find("line one");
    std::size_t two = out.find("line two"), x = out.find("{679}x");
    ASSERT_NE(hello, std::string::npos) << out;
    ASSERT_NE(one, std::string::npos) << out;
    ASSERT_NE(two, std::string::npos) << out;
    ASSERT_NE(x, std::string::npos) << out;
    EXPECT_LT(hello, one) << "a line was shown while the caller typed";
    EXPECT_LT(two, x) << "a line waited for more than ten seconds without a key";
}

}  // namespace
}  // namespace orv
