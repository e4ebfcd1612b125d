// The message reader end to end on a plain telnet terminal: a caller of the
// demo board reads the general area with the reader's prompt, replies to
// the first message with the line editor, and the reply is in the board's
// JAM base, linked to the message it answers. Every text and prompt key on
// the way comes from the node's built-in language.
#include <gtest/gtest.h>

#include <csignal>

#include "apps/node/tests/demonode.h"
#include "apps/node/tests/telnetpeer.h"
#include "testsupport/jamoracle.h"

namespace orv {
namespace {

TEST(NodeMessageReader, PlainCallerReadsAndRepliesWithThePromptKeys) {
    test::DemoNode demo;
    ASSERT_TRUE(demo.Start()) << demo.Why();
    test::TelnetPeer caller(demo.port);
    ASSERT_TRUE(test::LogOnToMenu(caller, "John Doe", "secret")) << caller.All();
    caller.Send("R");
    ASSERT_TRUE(caller.Expect("Your choice: ")) << caller.All();
    caller.Send("A");
    ASSERT_TRUE(caller.Expect("Area number: ")) << caller.All();
    caller.Send("1\r");
    ASSERT_TRUE(caller.Expect("Your choice: ")) << caller.All();

    // The read type, the start and the reader's prompt after each message.
    caller.Send("R");
    ASSERT_TRUE(caller.Expect("(F)orward,  (R)everse")) << caller.All();
    ASSERT_TRUE(caller.Expect("Select: ")) << caller.All();
    caller.Send("F");
    ASSERT_TRUE(caller.Expect("Area \"General chat\" holds 3 messages")) << caller.All();
    ASSERT_TRUE(caller.Expect("Start at message number")) << caller.All();
    caller.Send("\r");
    ASSERT_TRUE(caller.Expect("[Y/n]? ")) << caller.All();
    caller.Send("Y");
    ASSERT_TRUE(caller.Expect("Welcome to the demo board")) << caller.All();
    ASSERT_TRUE(caller.Expect("Hello and welcome!")) << caller.All();
    ASSERT_TRUE(caller.Expect("(A)gain, (N)ext, (P)revious, (R)eply, (E)nter")) << caller.All();
    ASSERT_TRUE(caller.Expect("(S)top: ")) << caller.All();
    // Enter goes on to the next message, (P)revious back to the first.
    caller.Send("\r");
    ASSERT_TRUE(caller.Expect("Second post")) << caller.All();
    ASSERT_TRUE(caller.Expect("(S)top: ")) << caller.All();
    caller.Send("P");
    ASSERT_TRUE(caller.Expect("Previous")) << caller.All();
    ASSERT_TRUE(caller.Expect("Welcome to the demo board")) << caller.All();
    ASSERT_TRUE(caller.Expect("(S)top: ")) << caller.All();

    // The reply: no header change, not private, no quote, two lines, saved.
    caller.Send("R");
    ASSERT_TRUE(caller.Expect("Reply in echomail area \"General chat\".")) << caller.All();
    ASSERT_TRUE(caller.Expect("Change the header?")) << caller.All();
    caller.Send("N");
    ASSERT_TRUE(caller.Expect("Private message?")) << caller.All();
    caller.Send("N");
    ASSERT_TRUE(caller.Expect("Quote the message")) << caller.All();
    caller.Send("N");
    ASSERT_TRUE(caller.Expect("1  : ")) << caller.All();
    caller.Send("Thanks for the welcome.\r");
    ASSERT_TRUE(caller.Expect("2  : ")) << caller.All();
    caller.Send("A reply over telnet.\r");
    ASSERT_TRUE(caller.Expect("3  : ")) << caller.All();
    caller.Send("\r");
    ASSERT_TRUE(caller.Expect("[S] Save")) << caller.All();
    ASSERT_TRUE(caller.Expect("Select: ")) << caller.All();
    caller.Send("S");
    ASSERT_TRUE(caller.Expect("Message saved (#4)")) << caller.All();
    // Back at the message replied to, now with its reply; (S)top ends the
    // reading.
    ASSERT_TRUE(caller.Expect("Thread -> (+), (A)gain")) << caller.All();
    ASSERT_TRUE(caller.Expect("(S)top: ")) << caller.All();
    caller.Send("S");
    ASSERT_TRUE(caller.Expect("Press [Enter]")) << caller.All();
    caller.Send("\r");
    ASSERT_TRUE(caller.Expect("Your choice: ")) << caller.All();
    caller.Send("Q");
    ASSERT_TRUE(caller.Expect("Your choice: ")) << caller.All();
    caller.Send("G");
    EXPECT_TRUE(caller.ExpectEof()) << caller.All();
    demo.node.Signal(SIGTERM);
    EXPECT_EQ(demo.node.Wait(15000), 0) << demo.Why();

    test::jam::Base base;
    auto err = test::jam::Decode(demo.board + "/jam/general", base);
    ASSERT_FALSE(err.has_value()) << *err;
    ASSERT_EQ(base.messages.size(), 4u);
    const test::jam::Message& reply = base.messages[3];
    EXPECT_EQ(reply.number, 4u);
    EXPECT_EQ(reply.Field(2), "John Doe");
    EXPECT_EQ(reply.Field(3), "Sysop Person");
    EXPECT_NE(reply.Field(6).find("Welcome to the demo board"), std::string::npos) << reply.Field(6);
    EXPECT_NE(reply.text.find("Thanks for the welcome.\rA reply over telnet.\r"), std::string::npos) << reply.text;
    EXPECT_EQ(reply.replyTo, 1u);
    EXPECT_EQ(base.messages[0].reply1st, 4u);
}

}  // namespace
}  // namespace orv
