/*
 * Tests the IRC client at three levels. The first test drives several clients against a real
 * ngircd and checks both the lines shown and the state behind them; the second runs the whole menu
 * client for a simulated caller, with another client answering from a thread. The remaining tests
 * need no server and check nick cleaning, numeric codes, the channel list and nick completion. In
 * the server tests ShowUntil moves a client forward to an expected line, so its place in the
 * sequence matters.
 */
#include "netclients/ircclient.h"

#include <gtest/gtest.h>

#include <csignal>
#include <fstream>

#include "netclients/ircserverline.h"
#include "netclients/ircsession.h"
#include "netclients/tests/ircpeer.h"
#include "testsupport/calldriver.h"

#include <thread>
#include "platform/clock.h"
#include "testsupport/childproc.h"
#include "testsupport/netpeers.h"
#include "testsupport/ports.h"
#include "testsupport/tempdir.h"

namespace orv {
namespace {

using Ngircd = test::NgircdServer;

using test::ShowUntil;
void Prepare(tIRCclient& c, const std::string& nick) { test::PrepareIrcPeer(c, nick); }

// The three clients are driven in turn from one thread, so a client's nick lists and codes are
// checked after ShowUntil has brought it to the line that changes them.
TEST(IrcClientNgircd, RegisterJoinTalkRenameQuit) {
    Ngircd server;
    ASSERT_TRUE(server.Ok());
    tIRCclient alice, bob, clash;
    std::string error;
    ASSERT_TRUE(alice.ConnectToServer("127.0.0.1", uint16_t(server.Port()), error)) << error;
    ASSERT_TRUE(bob.ConnectToServer("127.0.0.1", uint16_t(server.Port()), error)) << error;
    ASSERT_TRUE(clash.ConnectToServer("127.0.0.1", uint16_t(server.Port()), error)) << error;
    Prepare(alice, "alice");
    Prepare(bob, "bob");
    Prepare(clash, "alice");
    ASSERT_TRUE(IrcRegister(alice, nullptr));
    EXPECT_EQ(alice.userName, "username");
    ASSERT_TRUE(ShowUntil(alice, "End of MOTD"));
    EXPECT_TRUE(alice.endOfMotd);
    ASSERT_TRUE(IrcRegister(bob, nullptr));
    // The same nick again: refused with 433.
    EXPECT_FALSE(IrcRegister(clash, nullptr));
    EXPECT_EQ(clash.lastErrorCode, 433);
    // Only the nick changes; registration is then repeated on the same connection, which the 433
    // refusal left open.
    clash.nick = "alice2";
    EXPECT_TRUE(IrcRegister(clash, nullptr));
    clash.Disconnect();

    ASSERT_TRUE(IrcJoin(alice, "#demo", ""));
    // The name is found in another case than it was joined with, and the first channel of an empty
    // table gets entry 1. The nick checks below use that number for both clients.
    EXPECT_EQ(alice.FindChannel("#DEMO"), 1);
    ASSERT_TRUE(ShowUntil(alice, "End of NAMES"));
    ASSERT_TRUE(ShowUntil(bob, "End of MOTD"));
    ASSERT_TRUE(IrcJoin(bob, "#demo", ""));
    ASSERT_TRUE(ShowUntil(alice, "[#DEMO] *** bob"));
    ASSERT_TRUE(ShowUntil(bob, "End of NAMES"));
    EXPECT_GT(bob.IrcNickIndex(1, "alice"), 0);
    EXPECT_GT(bob.IrcNickIndex(1, "bob"), 0);
    EXPECT_GT(alice.IrcNickIndex(1, "bob"), 0);

    EXPECT_TRUE(IrcPrivmsg(bob, "#DEMO", "hello from bob"));
    EXPECT_TRUE(ShowUntil(alice, "[#DEMO] <bob> hello from bob"));
    EXPECT_TRUE(IrcPrivmsg(alice, "bob", "private word"));
    EXPECT_TRUE(ShowUntil(bob, "*** Private message from alice: private word"));
    // CTCP VERSION from bob: alice's line handling answers it.
    IrcPrivmsg(bob, "alice", "\x01VERSION\x01");
    // Alice has to handle the request before there is a reply, so this line must come before the
    // wait on bob.
    EXPECT_TRUE(ShowUntil(alice, "[alice] VERSION"));
    EXPECT_TRUE(ShowUntil(bob, "[alice VERSION reply]: Orvane/OS2 v0.07 OS2"));

    bob.SendStrLn("NICK robert");
    EXPECT_TRUE(ShowUntil(alice, "*** bob is now known as robert"));
    // A rename must swap the entry in alice's list: the new nick is present and the old one gives
    // -1.
    EXPECT_GT(alice.IrcNickIndex(1, "robert"), 0);
    EXPECT_LT(alice.IrcNickIndex(1, "bob"), 0);

    IrcQuit(bob, "Leaving");
    std::vector<std::string> seen;
    EXPECT_TRUE(ShowUntil(alice, "*** robert has quit IRC", &seen));
    // ngircd puts the reason in quotes.
    EXPECT_EQ(seen.back(), "*** robert has quit IRC (\"Leaving\")");
    EXPECT_LT(alice.IrcNickIndex(1, "robert"), 0);
    // A message to a nick that is gone comes back as 401.
    alice.SendStrLn("PRIVMSG robert :x");
    EXPECT_TRUE(ShowUntil(alice, "robert No such nick/channel"));
    EXPECT_EQ(alice.lastErrorCode, 401);
    EXPECT_TRUE(IrcPart(alice, "#DEMO"));
    // The entry is free as soon as IrcPart returns, before the server's own line about the leaving
    // is read below.
    EXPECT_EQ(alice.FindChannel("#demo"), -1);
    EXPECT_TRUE(ShowUntil(alice, "has left #"));
    IrcQuit(alice, "");
    alice.Disconnect();
    bob.Disconnect();
}

// A caller on the board: the client registers with the nick made of his
// handle, joins the channel of the option after the MOTD, says hello, sees
// a second client's answer and quits with /quit.
TEST(IrcClientNgircd, CallerJoinsTalksAndQuits) {
    Ngircd server;
    ASSERT_TRUE(server.Ok());
    tIRCclient bob;
    std::string error;
    ASSERT_TRUE(bob.ConnectToServer("127.0.0.1", uint16_t(server.Port()), error)) << error;
    Prepare(bob, "bob");
    ASSERT_TRUE(IrcRegister(bob, nullptr));
    ASSERT_TRUE(IrcJoin(bob, "#demo", ""));
    ASSERT_TRUE(ShowUntil(bob, "End of NAMES"));
    std::vector<std::string> bobSaw;
    // RunIrcClient keeps the main thread busy, so bob needs a thread of his own. The steps are
    // chained: if the join or the greeting is not seen, he sends nothing.
    std::thread peer([&] {
        if (ShowUntil(bob, "has joined", &bobSaw) && ShowUntil(bob, "hello all", &bobSaw)) {
            IrcPrivmsg(bob, "#demo", "hi `A12: John");
            ShowUntil(bob, "has quit IRC", &bobSaw);
        }
    });
    test::CallDriver call;
    // The handle has 11 characters; its first 8, with the space turned into an underscore, give
    // the nick Johnny_D, while the user name in the join line keeps all of Johnny_Doey.
    call.Board().AddUser({.name = "John Doe", .handle = "Johnny Doey", .security = 20});
    call.Start({.user = 0, .ansi = true});
    // The greeting is timed well ahead of /quit to leave room for registration, the join and bob's
    // answer.
    call.Line().KeysAfter(3000, "hello all\r");
    call.Line().KeysAfter(6000, "/quit\r");
    call.Run([&] { RunIrcClient("/SERVER=127.0.0.1:" + std::to_string(server.Port()) + " /CHANNEL=#demo"); });
    // Joined before bobSaw is read, as the thread writes to it until it ends.
    peer.join();
    const std::string& out = call.Output();
    EXPECT_NE(out.find("*** Johnny_D ("), std::string::npos) << out;
    std::string all;
    for (const auto& l : bobSaw) all += l + "\n";
    EXPECT_NE(all.find("*** Johnny_D (~Johnny_Doey@127.0.0.1) has joined #demo"), std::string::npos) << all;
    EXPECT_NE(all.find("<Johnny_D> hello all"), std::string::npos) << all;
    EXPECT_NE(all.find("*** Johnny_D has quit IRC"), std::string::npos) << all;
    // The peer's backquote code reaches the caller as text.
    EXPECT_NE(out.find("hi `A12: John"), std::string::npos) << out;
}

TEST(IrcClient, NickAndCodes) {
    // Cut to 8 characters, "John Doe", and the space becomes an underscore.
    EXPECT_EQ(IrcSafeNick("John Doe the third"), "John_Doe");
    // The literal is split because "\x01b" would be read as the single character 0x1b. The control
    // character and the percent sign both become underscores.
    EXPECT_EQ(IrcSafeNick("a\x01" "b%c"), "a_b_c");
    // The code is the number at the start of the line or right after a ":server" prefix; a number
    // further on, as in the PING line, does not count.
    EXPECT_EQ(IrcLineCode(":srv 433 * x :in use"), 433);
    EXPECT_EQ(IrcLineCode("PING 12345"), 0);
    EXPECT_EQ(IrcLineCode("433 x"), 433);
    EXPECT_EQ(IrcLineCode(":srv NOTICE x"), 0);
    EXPECT_EQ(IrcLineCode(""), 0);
}

}  // namespace
}  // namespace orv

namespace orv {
namespace {

TEST(IrcUserCommands, ChannelListAndNickCompletion) {
    test::TempDir dir;
    std::string list = (dir / "chanlist.txt").string();
    {
        std::ofstream f(list);
        // A plus line allows a channel and a minus line forbids it. #okay has both and is allowed
        // by the earlier one; #other has none and is allowed too.
        f << "; board channels\r\n+#okay\r\n-#okay\r\n-#secret\r\n";
    }
    struct Case {
        const char* line;
        bool allowed;
    } cases[] = {
        {"JOIN #okay", true},  // the first matching line decides
        {"JOIN #secret", false},       {"J #other", true},
        {"JOIN #other,#secret", false},  // every channel of a list is checked
    };
    for (const Case& c : cases) EXPECT_EQ(IrcChannelAllowed(c.line, list), c.allowed) << c.line;
    // With no list named, or a list that does not exist, nothing is forbidden.
    EXPECT_TRUE(IrcChannelAllowed("JOIN #secret", ""));
    EXPECT_TRUE(IrcChannelAllowed("JOIN #secret", (dir / "missing.txt").string()));

    IrcClientState st;
    EXPECT_EQ(IrcCompleteNick(st, "jo"), "");  // no channel current
    int32_t ch = st.AddChannel("#chat");
    st.AddNick(ch, "John");
    st.AddNick(ch, "joe");
    // AddChannel does not make the new channel current, and completion looks at the current one.
    st.currentChannel = ch;
    // Both nicks begin with "jo" in some case; the one added first wins and comes back as it was
    // stored. "JOE" fits only the second.
    EXPECT_EQ(IrcCompleteNick(st, "jo"), "John");
    EXPECT_EQ(IrcCompleteNick(st, "JOE"), "joe");
    EXPECT_EQ(IrcCompleteNick(st, "x"), "");
}

}  // namespace
}  // namespace orv
