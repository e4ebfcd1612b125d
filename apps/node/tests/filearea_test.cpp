// The demo board's file area over telnet: an archive's members and a
// picture's facts, a text file, the listing's view and edit answers, and
// the tagged-files screen.
#include <gtest/gtest.h>

#include <signal.h>

#include "demonode.h"
#include "telnetpeer.h"

using namespace orv::test;

namespace {

TEST(NodeFileAreas, ViewArchivesPicturesTextAndTaggedFiles) {
    DemoNode demo;
    ASSERT_TRUE(demo.Start()) << demo.Why();
    TelnetPeer caller(demo.port);
    ASSERT_TRUE(LogOnToMenu(caller, "John Doe", "secret")) << caller.All();
    caller.Send("D");
    ASSERT_TRUE(caller.Expect("Downloads and uploads")) << caller.All();
    ASSERT_TRUE(caller.Expect("Your choice: ")) << caller.All();

    // The archive: its members without their directories, the totals.
    caller.Send("V");
    ASSERT_TRUE(caller.Expect("Archive to view: ")) << caller.All();
    caller.Send("demo\r");
    ASSERT_TRUE(caller.Expect("Contents of DEMO.ZIP")) << caller.All();
    ASSERT_TRUE(caller.Expect("MANUAL.TXT")) << caller.All();
    ASSERT_TRUE(caller.Expect("2400")) << caller.All();
    ASSERT_TRUE(caller.Expect("FAQ.TXT")) << caller.All();
    ASSERT_TRUE(caller.Expect("Press [Enter]")) << caller.All();
    caller.Send("\r");
    ASSERT_TRUE(caller.Expect("Your choice: ")) << caller.All();
    // The picture: PIC finds LOGO.GIF by LOGO.*.
    caller.Send("V");
    ASSERT_TRUE(caller.Expect("Archive to view: ")) << caller.All();
    caller.Send("logo\r");
    ASSERT_TRUE(caller.Expect("320x200, 256 colours")) << caller.All();
    caller.Send("\r");
    ASSERT_TRUE(caller.Expect("Your choice: ")) << caller.All();
    // A text file of the area.
    caller.Send("F");
    ASSERT_TRUE(caller.Expect("File to view: ")) << caller.All();
    caller.Send("readme.txt\r");
    ASSERT_TRUE(caller.Expect("Tag files in the file list")) << caller.All();
    ASSERT_TRUE(caller.Expect("Press [Enter]")) << caller.All();
    caller.Send("\r");
    ASSERT_TRUE(caller.Expect("Your choice: ")) << caller.All();

    // The listing: view entry 4 (the archive) from its end prompt, tag it,
    // see it on the tagged-files screen.
    caller.Send("L");
    ASSERT_TRUE(caller.Expect("LOGO.GIF")) << caller.All();
    ASSERT_TRUE(caller.Expect("to continue")) << caller.All();
    caller.Send("V");
    ASSERT_TRUE(caller.Expect("File to view: ")) << caller.All();
    caller.Send("4\r");
    ASSERT_TRUE(caller.Expect("Contents of DEMO.ZIP")) << caller.All();
    ASSERT_TRUE(caller.Expect("Press [Enter]")) << caller.All();
    caller.Send("\r");
    ASSERT_TRUE(caller.Expect("to continue")) << caller.All();
    caller.Send("T");
    ASSERT_TRUE(caller.Expect("Tag which files")) << caller.All();
    caller.Send("4\r");
    ASSERT_TRUE(caller.Expect("to continue")) << caller.All();
    caller.Send("E");
    ASSERT_TRUE(caller.Expect("Files tagged for download:")) << caller.All();
    ASSERT_TRUE(caller.Expect("01 DEMO.ZIP")) << caller.All();
    ASSERT_TRUE(caller.Expect("[Enter] to go on")) << caller.All();
    caller.Send("\r");
    ASSERT_TRUE(caller.Expect("to continue")) << caller.All();
    caller.Send("\r");
    ASSERT_TRUE(caller.Expect("Your choice: ")) << caller.All();
    // The menu's tagged-files screen: a file added by name.
    caller.Send("E");
    ASSERT_TRUE(caller.Expect("01 DEMO.ZIP")) << caller.All();
    ASSERT_TRUE(caller.Expect("[Enter] to go on")) << caller.All();
    caller.Send("A");
    ASSERT_TRUE(caller.Expect("File(s): ")) << caller.All();
    caller.Send("orvane.nfo\r");
    ASSERT_TRUE(caller.Expect("Tag it?")) << caller.All();
    caller.Send("Y");
    ASSERT_TRUE(caller.Expect("Look for more files of this name?")) << caller.All();
    caller.Send("N");
    ASSERT_TRUE(caller.Expect("1 file(s) tagged.")) << caller.All();
    caller.Send("\r");
    ASSERT_TRUE(caller.Expect("02 ORVANE.NFO")) << caller.All();
    ASSERT_TRUE(caller.Expect("[Enter] to go on")) << caller.All();
    caller.Send("\r");
    ASSERT_TRUE(caller.Expect("Your choice: ")) << caller.All();
    caller.Send("Q");
    ASSERT_TRUE(caller.Expect("Your choice: ")) << caller.All();
    caller.Send("G");
    caller.Send("Y");
    EXPECT_TRUE(caller.ExpectEof(20000)) << caller.All();
    demo.node.Signal(SIGTERM);
    EXPECT_EQ(demo.node.Wait(15000), 0) << demo.Why();
}

}  // namespace
