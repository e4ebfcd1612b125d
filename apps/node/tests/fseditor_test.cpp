// The full-screen message editor end to end: a telnet caller on the demo
// board switches ANSI and the full-screen editor on, enters a message with
// it, and the message is in the area's JAM base (the board's, not one
// below the node's working directory).
#include <gtest/gtest.h>

#include <csignal>
#include <thread>

#include "apps/node/tests/demonode.h"
#include "apps/node/tests/telnetpeer.h"
#include "testsupport/jamoracle.h"
#include "testsupport/pyterender.h"

namespace orv {
namespace {

void Pause() { std::this_thread::sleep_for(std::chrono::milliseconds(300)); }

// Back at a menu's "Your choice: ", answering press-Enter prompts on the way.
bool ToMenu(test::TelnetPeer& c) {
    std::size_t answered = c.All().size();
    for (int i = 0; i < 30; ++i) {
        if (c.Expect("Your choice: ", 500)) return true;
        const std::size_t p = c.All().rfind("Press [Enter]");
        if (p != std::string::npos && p >= answered) {
            answered = c.All().size();
            c.Send("\r");
        }
    }
    return false;
}

TEST(NodeFullScreenEditor, AnsiCallerWritesAMessage) {
    test::DemoNode demo;
    ASSERT_TRUE(demo.Start()) << demo.Why();
    test::TelnetPeer caller(demo.port);
    ASSERT_TRUE(test::LogOnToMenu(caller, "John Doe", "secret")) << caller.All();
    caller.Send("A");  // ANSI on
    ASSERT_TRUE(ToMenu(caller)) << caller.All();
    caller.Send("R");
    ASSERT_TRUE(ToMenu(caller)) << caller.All();
    caller.Send("F");  // the full-screen editor on
    ASSERT_TRUE(ToMenu(caller)) << caller.All();
    caller.Send("A");  // choose area 3
    Pause();
    caller.Send("3\r");
    ASSERT_TRUE(ToMenu(caller)) << caller.All();
    caller.Send("E");
    Pause();
    caller.Send("All\r");
    Pause();
    caller.Send("Hello from the editor\r");
    Pause();
    caller.Send("N");  // no header change
    ASSERT_TRUE(caller.Expect("Ctrl-Z saves")) << caller.All();
    const std::size_t editorStart = caller.All().size();
    caller.Send("Typed in the full-screen editor\r\r/");
    ASSERT_TRUE(caller.Expect("(S)ave, (A)bort")) << caller.All();
    const auto screen = testsupport::RenderAnsi(caller.All().substr(editorStart));
    caller.Send("S");
    Pause();
    caller.Send("N");  // no carbon copies
    ASSERT_TRUE(ToMenu(caller)) << caller.All();
    caller.Send("Q");
    ASSERT_TRUE(ToMenu(caller)) << caller.All();
    caller.Send("G");
    EXPECT_TRUE(caller.ExpectEof()) << caller.All();
    demo.node.Signal(SIGTERM);
    EXPECT_EQ(demo.node.Wait(15000), 0) << demo.Why();

    test::jam::Base base;
    auto err = test::jam::Decode(demo.board + "/jam/members", base);
    ASSERT_FALSE(err.has_value()) << *err;
    bool found = false;
    for (const auto& m : base.messages)
        if (m.Field(6) == "Hello from the editor") {
            found = true;
            EXPECT_EQ(m.Field(2), "John Doe");
            EXPECT_EQ(m.Field(3), "All");
            EXPECT_NE(m.text.find("Typed in the full-screen editor\r"), std::string::npos) << m.text;
        }
    std::string subjects;
    for (const auto& m : base.messages) subjects += "[" + m.Field(6) + "]";
    EXPECT_TRUE(found) << subjects;
    if (screen.ok) {
        EXPECT_EQ(screen.Row(5).substr(0, 31), "Typed in the full-screen editor");
    }
}

}  // namespace
}  // namespace orv
