// The internet menu of the demo board over telnet: a caller on orvane-node
// chats on a real IRC server with a second client, then reaches a real
// telnet server's target program, and is back at the menu each time.
#include <gtest/gtest.h>

#include <signal.h>

#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "demonode.h"
#include "netclients/tests/ircpeer.h"
#include "telnetpeer.h"
#include "testsupport/netpeers.h"
#include "testsupport/ports.h"

using namespace orv;
using namespace orv::test;

namespace {

// A peer missing from the machine skips the test, but fails it under CI,
// where .ci/run installs it.
#define REQUIRE_PEER(ok, what)                                              \
    do {                                                                    \
        if (!(ok)) {                                                        \
            if (std::getenv("CI")) FAIL() << what << " is not available";   \
            GTEST_SKIP() << what << " is not installed";                    \
        }                                                                   \
    } while (0)

std::string Joined(const std::vector<std::string>& lines) {
    std::string all;
    for (const auto& l : lines) all += l + "\n";
    return all;
}

TEST(NodeNetClients, CallerChatsOnIrcAndUsesTheTelnetTarget) {
    NgircdServer irc;
    REQUIRE_PEER(irc.Ok(), "ngircd");
    REQUIRE_PEER(TelnetdTarget::Installed(), "telnetd and socat");
    DemoNode demo;
    const int telnetPort = PickFreePort();
    ASSERT_TRUE(demo.Write({std::to_string(irc.Port()), std::to_string(telnetPort)})) << demo.Why();
    TelnetdTarget target(demo.board + "/telnet/target.sh", telnetPort);
    ASSERT_TRUE(target.Ok());
    ASSERT_TRUE(demo.Run()) << demo.Why();

    // Bob waits in #demo for the caller.
    tIRCclient bob;
    std::string error;
    ASSERT_TRUE(bob.ConnectToServer("127.0.0.1", uint16_t(irc.Port()), error)) << error;
    PrepareIrcPeer(bob, "bob");
    ASSERT_TRUE(IrcRegister(bob, nullptr));
    ASSERT_TRUE(IrcJoin(bob, "#demo", ""));
    ASSERT_TRUE(ShowUntil(bob, "End of NAMES"));

    TelnetPeer caller(demo.port);
    ASSERT_TRUE(LogOnToMenu(caller, "John Doe", "secret")) << caller.All();
    caller.Send("J");
    ASSERT_TRUE(caller.Expect("IRC chat on the board's server")) << caller.All();
    ASSERT_TRUE(caller.Expect("Your choice: ")) << caller.All();
    caller.Send("I");

    // The caller has no handle: his name is his nick.
    std::vector<std::string> bobSaw;
    ASSERT_TRUE(ShowUntil(bob, "John_Doe", &bobSaw)) << Joined(bobSaw) << caller.All();
    EXPECT_NE(Joined(bobSaw).find("has joined #demo"), std::string::npos) << Joined(bobSaw);
    ASSERT_TRUE(caller.Expect("End of NAMES")) << caller.All();
    // The who-is-online list has the caller in IRC (status 6) while he is.
    {
        std::string useron = ReadText(demo.board + "/useron.bbs");
        ASSERT_GE(useron.size(), 214u);
        EXPECT_EQ(useron.substr(1, 8), "John Doe");
        EXPECT_EQ(int(uint8_t(useron[101])), 6);
    }
    caller.Send("hello from the board\r");
    ASSERT_TRUE(ShowUntil(bob, "<John_Doe> hello from the board", &bobSaw)) << Joined(bobSaw);
    // Bob's text carries board codes and a terminal sequence: they reach the
    // caller as text.
    IrcPrivmsg(bob, "#demo", "hi John `A12: \x1b[2J");
    ASSERT_TRUE(caller.Expect("hi John `A12: .[2J")) << caller.All();
    // CTCP requests are answered by the caller's client, at most one a second.
    IrcPrivmsg(bob, "John_Doe", "\x01VERSION\x01");
    EXPECT_TRUE(ShowUntil(bob, "[John_Doe VERSION reply]: Orvane/OS2 v0.07 OS2", &bobSaw)) << Joined(bobSaw);
    std::this_thread::sleep_for(std::chrono::milliseconds(1200));
    IrcPrivmsg(bob, "John_Doe", "\x01PING 12345\x01");
    EXPECT_TRUE(ShowUntil(bob, "PING reply", &bobSaw)) << Joined(bobSaw);
    EXPECT_NE(bobSaw.back().find("12345"), std::string::npos) << Joined(bobSaw);
    caller.Send("/nick Johnny\r");
    EXPECT_TRUE(ShowUntil(bob, "John_Doe is now known as Johnny", &bobSaw)) << Joined(bobSaw);
    caller.Send("/part\r");
    EXPECT_TRUE(ShowUntil(bob, "has left #demo", &bobSaw)) << Joined(bobSaw);
    caller.Send("/quit\r");
    ASSERT_TRUE(caller.Expect("IRC chat on the board's server")) << caller.All();
    ASSERT_TRUE(caller.Expect("Your choice: ")) << caller.All();

    // The telnet target: its greeting, a line typed and repeated, ESC back.
    caller.Send("T");
    ASSERT_TRUE(caller.Expect("Welcome to the Orvane demo telnet target.")) << caller.All();
    caller.Send("hello target\r");
    ASSERT_TRUE(caller.Expect("You typed: hello target")) << caller.All();
    caller.Send("\x1b");
    ASSERT_TRUE(caller.Expect("Your choice: ")) << caller.All();
    caller.Send("Q");
    ASSERT_TRUE(caller.Expect("Your choice: ")) << caller.All();
    caller.Send("G");
    caller.Send("Y");
    EXPECT_TRUE(caller.ExpectEof(20000)) << caller.All();
    IrcQuit(bob, "");
    demo.node.Signal(SIGTERM);
    EXPECT_EQ(demo.node.Wait(15000), 0) << demo.Why();
}

}  // namespace
