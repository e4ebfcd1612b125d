/*
 * Sends single operator keys into a running call through LocalKeystroke and checks what each one
 * changes: the type-ahead buffer, the time left, the session record, the log or the caller's
 * output. An OperatorCall sets up the board, the user is added and the call started, and the key
 * is then pressed inside Run, whose result tells whether the call survived it. The last argument
 * of LocalKeystroke is true for a key from the monitor and false for one at the node. Settings
 * shared by the whole program are put back by the fixture's destructor, so each call needs its own
 * fixture.
 */
#include "session/operatorkeys.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>

#include "core/emulator.h"
#include "core/keyboard.h"
#include "session/context.h"
#include "terminal/outputstate.h"
#include "operator_fixture.h"

namespace orv {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using test::OperatorCall;

// What the type-ahead buffer holds, oldest first.
std::string Stuffed() {
    // Reading empties the buffer, so a second call returns only what was stuffed since the first.
    std::string s;
    TypeAheadEntry e;
    while (Out().TypeAhead.TakeOldest(e)) s += e.Ch;
    return s;
}

// before runs once the call has started, ahead of the key, and may be empty; check looks at the
// outcome after Run has returned.
struct KeyCase {
    const char* what;
    uint8_t scan;
    std::function<void()> before;
    std::function<void(OperatorCall&)> check;
    // The value LocalKeystroke must return. A key dropped because the node is busy still counts as
    // an operator key and gives true.
    bool operatorKey = true;
};

TEST(OperatorKeys, KeyTable) {
    const std::vector<KeyCase> cases = {
        {"Left", scan::Left, {}, [](OperatorCall&) { EXPECT_EQ(Stuffed(), "\x1b[D"); }},
        {"Home", scan::Home, {}, [](OperatorCall&) { EXPECT_EQ(Stuffed(), "\x1b[H"); }},
        {"End", scan::End, {}, [](OperatorCall&) { EXPECT_EQ(Stuffed(), "\x1b[K"); }},
        {"Ins", scan::Ins, {}, [](OperatorCall&) { EXPECT_EQ(Stuffed(), "\x16\t"); }},
        {"Del", scan::Del, {}, [](OperatorCall&) { EXPECT_EQ(Stuffed(), "\x7f"); }},
        {"F1", scan::F1, {}, [](OperatorCall& t) { EXPECT_THAT(t.call.Operator().statusPages, ElementsAre(11)); }},
        {"F10", scan::F10, {}, [](OperatorCall& t) { EXPECT_THAT(t.call.Operator().statusPages, ElementsAre(20)); }},
        {"PgUp gives a minute", scan::PgUp, {},
         [](OperatorCall& t) {
             // Each case starts with 60 minutes, so one PgUp gives 61 and one PgDn 59.
             EXPECT_EQ(TimeLeft(), 61);
             EXPECT_EQ(t.call.Operator().statusPages.back(), 1);
         }},
        {"PgDn takes one", scan::PgDn, {}, [](OperatorCall&) { EXPECT_EQ(TimeLeft(), 59); }},
        {"PgDn at 0", scan::PgDn, [] { SetTimeLeftWord(0); },
         [](OperatorCall& t) {
             // At 0 the key has no effect at all: the time does not go below zero and the status
             // bar is not redrawn.
             EXPECT_EQ(TimeLeft(), 0);
             EXPECT_TRUE(t.call.Operator().statusPages.empty());
         }},
        {"PgUp at 32000", scan::PgUp, [] { SetTimeLeftWord(32000); },
         [](OperatorCall&) { EXPECT_EQ(TimeLeft(), 32000); }},
        {"ALT-N", scan::AltN, {},
         [](OperatorCall& t) {
             EXPECT_TRUE(SessionRecord().SysopNext());
             EXPECT_THAT(t.call.Operator().statusPages, ElementsAre(1));
         }},
        {"ALT-D", scan::AltD, {}, [](OperatorCall&) { EXPECT_FALSE(EmuSwitches().LocalDisplay); }},
        {"ALT-P", scan::AltP, {}, [](OperatorCall&) { EXPECT_TRUE(PrinterEcho()); }},
        {"ALT-G", scan::AltG, {}, [](OperatorCall& t) { EXPECT_LE(t.call.Output().size(), 5u); }},
        {"ALT-J from the monitor", scan::AltJ, {},
         [](OperatorCall& t) { EXPECT_TRUE(t.call.Runner().calls.empty()); }},
        {"busy: dropped", scan::AltN, [] { Processinglowlevel() = true; },
         [](OperatorCall&) { EXPECT_FALSE(SessionRecord().SysopNext()); }},
        {"F11 is no operator key", scan::F11, {}, [](OperatorCall&) {}, false},
        {"ALT-A is no operator key", scan::AltA, {}, [](OperatorCall&) {}, false},
    };
    for (const KeyCase& c : cases) {
        SCOPED_TRACE(c.what);
        OperatorCall t;
        t.call.Board().AddUser({.name = "John Doe", .security = 20});
        t.call.Start({.timeLeft = 60, .dailyLimit = 60});
        // ALT-D is expected to turn the display off, so it has to be on beforehand.
        EmuSwitches().LocalDisplay = true;
        if (c.before) c.before();
        bool result = false;
        EXPECT_EQ(t.call.Run([&] { result = LocalKeystroke(c.scan, 0, true); }), test::kStillOnLine);
        EXPECT_EQ(result, c.operatorKey);
        c.check(t);
        // The busy flag must be clear again after a handled key, while a dropped key leaves it as
        // its case had set it. The std::string makes this compare the text and not two pointers.
        EXPECT_EQ(Processinglowlevel(), c.what == std::string("busy: dropped"));
        // The fixture's destructor does not reset this switch, so it is put back here for the next
        // test.
        EmuSwitches().LocalDisplay = true;
    }
}

TEST(OperatorKeys, HangUpLocallyRefusedWhenKeptOffTheConsoleButFromTheMonitorEndsTheCall) {
    OperatorCall t;
    test::PatchByte(t.Config(), 3026, 1);
    t.call.Board().AddUser({.name = "John Doe", .security = 20});
    t.call.Start();
    // A refused ALT-H is still taken as an operator key, hence true.
    EXPECT_EQ(t.call.Run([] { EXPECT_TRUE(LocalKeystroke(scan::AltH, 0, false)); }), test::kStillOnLine);
    EXPECT_FALSE(t.call.LogHas('!', "User off-line"));
    EXPECT_NE(t.call.Run([] { LocalKeystroke(scan::AltH, 0, true); }), test::kStillOnLine);
    EXPECT_TRUE(t.call.LogHas('!', "User off-line"));
    // The busy flag does not outlive the call's end.
    EXPECT_FALSE(Processinglowlevel());
}

TEST(OperatorKeys, ShellRunsOnTheNodesTerminalWithTheCallerTold) {
    OperatorCall t;
    t.call.Board().AddUser({.name = "John Doe", .security = 20});
    t.call.Start();
    // No terminal: refused.
    t.call.Run([] { EXPECT_TRUE(LocalKeystroke(scan::AltJ, 0, false)); });
    EXPECT_TRUE(t.call.Runner().calls.empty());

    // The three callbacks write into one list, which proves the order: suspend, run, resume.
    std::vector<std::string> events;
    std::string rowOne;
    ShellHooks().available = [] { return true; };
    ShellHooks().suspend = [&](const std::string& banner) {
        events.push_back("suspend " + banner);
        // Row 1 is copied inside the hook because the banner has to be there at the moment the
        // terminal is handed over.
        rowOne = OperatorCall::ScreenRow(1);
    };
    ShellHooks().resume = [&] { events.push_back("resume"); };
    t.call.Runner().action = [&](const test::ProgramCall&) {
        events.push_back("run");
        return 0;
    };
    t.call.Run([] { EXPECT_TRUE(LocalKeystroke(scan::AltJ, 0, false)); });
    ASSERT_EQ(t.call.Runner().calls.size(), 1u);
    EXPECT_EQ(t.call.Runner().calls[0].argv.size(), 1u);
    EXPECT_THAT(events, ElementsAre("suspend Type \"EXIT\" to return to Orvane/OS2", "run", "resume"));
    // The text has 35 characters; the 36th must be a blank.
    EXPECT_EQ(rowOne.substr(0, 36), "Type \"EXIT\" to return to Orvane/OS2 ");
    // Output gathers over both runs, so this exact match also shows that the refused attempt sent
    // the caller nothing.
    EXPECT_EQ(t.call.Output(), "\r\n\r\n{72}\r\n\r\n{73}\r\n");
    EXPECT_FALSE(t.call.LogHas('>', "OS shell"));
    EXPECT_TRUE(Out().PagePausing);
}

}  // namespace
}  // namespace orv
