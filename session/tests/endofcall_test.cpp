/*
 * Ends simulated calls through HaltCall and TerminateCall and checks what is left behind: call
 * records, event dates, log lines and the state of the line. The fixture seeds the board data,
 * each test starts a call and may move the clock, and Run returns the errorlevel with which the
 * node ended. Records are then read back from disk, so the checks cover what was stored and not
 * only what is in memory. The last test exercises the modem string and timed read routines
 * directly.
 */
#include "session/endofcall.h"

#include <gtest/gtest.h>

#include "boarddata/callstats.h"
#include "boarddata/exitinfo.h"
#include "boarddata/useron.h"
#include "core/progstate.h"
#include "core/screen.h"
#include "session/context.h"
#include "session/events.h"
#include "session/userflags.h"
#include "testsupport/bytes.h"
#include "testsupport/calldriver.h"

namespace orv {
namespace {

// User record 0 is Jane, who also holds the online record of node 1. A user added by a test
// therefore gets record 1.
class EndOfCall : public ::testing::Test {
protected:
    void SetUp() override {
        call.Board().AddUser({.name = "Jane Caller", .security = 20, .location = "Springfield"});
        call.Board().AddUseron({.node = 1, .name = "Jane Caller"});
        call.Board().SetSysInfo({.totalCalls = 41});
    }
    test::CallDriver call;
};

TEST_F(EndOfCall, BookkeepingOfACallThatEnds) {
    call.Start({.user = 0, .rate = 38400});
    // Written here so that the last check, that the file is gone, has something to prove.
    WriteExitinfo(SessionRecord());
    // The call runs from 12:00:00 to 12:05:10. The odd ten seconds drop out: the log-off time is
    // 12:05 and hour 12 gains 5 busy minutes.
    call.Clock().AdvanceSecs(5 * 60 + 10);
    EXPECT_EQ(call.Run([] { HaltCall(); }), 0);

    const auto calls = ReadLastCalls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].Name(), "Jane Caller");
    EXPECT_EQ(calls[0].Line(), 1);
    EXPECT_EQ(calls[0].LogOn(), "12:00");
    EXPECT_EQ(calls[0].LogOff(), "12:05");
    SysInfoRecord si;
    ASSERT_TRUE(ReadSysInfo(si));
    EXPECT_EQ(si.TotalCalls(), 42);
    TimeLogRecord tl;
    ASSERT_TRUE(ReadTimeLog(tl));
    EXPECT_EQ(tl.BusyPerHour(12), 5);
    UserRecord u;
    ASSERT_TRUE(ReadUserRecord(u, 0));
    EXPECT_EQ(u.LastDate(), "03-14-26");
    EXPECT_EQ(u.LastTime(), "12:00");
    UseronRecord on;
    ReadUseronRecord(on, 1);
    // The node's online record stays in the file, with its name blanked.
    EXPECT_EQ(on.Name(), "");
    EXPECT_FALSE(call.FileExists("exitinfo.bbs"));
}

TEST_F(EndOfCall, AnEventDueEndsTheNodeWithItsErrorlevel) {
    // Events are numbered from 1, so the 12:05 event with errorlevel 9 is number 2. Its last run
    // was the day before, which leaves it free to run today.
    call.Events({{"none", 3}, {"12:05", 9, "03-13-26"}});
    call.Start({.user = 0, .rate = 38400});
    EventRecord ev;
    ASSERT_TRUE(ReadEventRecord(call.BoardDir() + "events.ra", 2, ev));
    // The end of the call learns of the event from the session: its record goes into the exitinfo
    // data and its number into EventNumber, both before HaltCall.
    SetExitinfoEvent(SessionRecord(), ev);
    Session().State.EventNumber = 2;
    call.Clock().AdvanceSecs(5 * 60);
    EXPECT_EQ(call.Run([] { HaltCall(); }), 9);
    EXPECT_NE(call.Output().find("\xFE Executing event; exiting at errorlevel 9\r\n"), std::string::npos);
    ASSERT_TRUE(ReadEventRecord(call.BoardDir() + "events.ra", 2, ev));
    EXPECT_EQ(ev.LastRunDate(), "03-14-26");
    ASSERT_TRUE(ReadEventRecord(call.BoardDir() + "events.ra", 1, ev));
    // Only the event that ran gets today's date; its neighbour in the file must stay untouched.
    EXPECT_EQ(ev.LastRunDate(), "");
}

TEST_F(EndOfCall, PendingEventFromEventsRa) {
    // At 12:00 (minute 720) the NONE entry is skipped, 11:00 has passed, and 12:45 already ran
    // today. Of the two left, 13:30 is nearer than 14:00: 810 - 720 gives 90 minutes, for event 3.
    call.Events({{"NONE", 3}, {"11:00", 4}, {"13:30", 5}, {"12:45", 6, "03-14-26"}, {"14:00", 7}});
    call.Start({.user = 0});
    const PendingEvent p = FindPendingEvent(call.BoardDir() + "events.ra", 12 * 60, "03-14-26");
    EXPECT_EQ(p.number, 3);
    EXPECT_EQ(p.minutesTo, 90);
    // These 26 bytes of junk must give number 0, meaning no event, instead of a made-up one.
    call.WriteFile("events.ra", std::string(19, '\x05') + "garbage");
    EXPECT_EQ(FindPendingEvent(call.BoardDir() + "events.ra", 0, "03-14-26").number, 0);
}

TEST_F(EndOfCall, LostCarrierIsLoggedTheLineDroppedAndTheGuestRestored) {
    call.Board().AddUser({.name = "Guest", .security = 5, .guest = true});
    call.Start({.user = 1, .rate = 38400});
    UserRecord u = CurrentUser();
    // The flags are raised in the session's copy of the guest only. The stored record must still
    // have 0 in the first set after the call, so what a guest changes does not carry over to the
    // next one.
    UserFlagSets f{0xFF, 0, 0, 0};
    u.SetFlags(f);
    SetCurrentUser(u);
    int reentered = 0;
    // The hook runs in the middle of TerminateCall and calls it again. The count of 1 shows that
    // the inner call does not start a second clean-up, which would otherwise recurse.
    Session().CleanupHook = [&] {
        ++reentered;
        TerminateCall();  // returns at once
    };
    call.Line().SetCarrier(false);
    EXPECT_EQ(call.Run([] { TerminateCall(); }), 0);
    EXPECT_EQ(reentered, 1);
    EXPECT_TRUE(call.LogHas('>', "Lost carrier"));
    EXPECT_TRUE(call.LogHas('!', "User off-line"));
    UserRecord stored;
    ASSERT_TRUE(ReadUserRecord(stored, 1));
    EXPECT_EQ(stored.Flags()[0], 0);
}

TEST_F(EndOfCall, TheLineIsDroppedWithDtrAndTheHangupString) {
    call.Start({.user = 0, .rate = 38400});
    // With this off, lowering DTR does not end the connection, so TerminateCall has to go on to
    // the hangup string.
    call.CallSide().dtrOffHangsUp = false;
    Session().Modem.sendHangup = true;
    Session().Modem.hangupString = "~~~+++~~~ATH0|";
    EXPECT_EQ(call.Run([] { TerminateCall(); }), 0);
    const auto& dtr = call.CallSide().dtr;
    ASSERT_GE(dtr.size(), 4u);
    // DTR goes low first, comes back up so that the modem can take the command, and is low at the
    // end. The '~' marks are pauses and never reach the line; '|' goes out as CR LF.
    EXPECT_FALSE(dtr.front());
    EXPECT_TRUE(dtr[1]);
    EXPECT_FALSE(dtr.back());
    EXPECT_NE(call.Output().find("+++ATH0\r\n"), std::string::npos);
}

TEST_F(EndOfCall, TheOperatorAcknowledgesTheEndWithEnterBeforeTheLineDrops) {
    call.Start({.user = 0, .rate = 38400});
    Session().AcknowledgeEnd = true;
    call.Operator().localKeys = {'x', ' ', 13};
    EXPECT_EQ(call.Run([] { TerminateCall(); }), 0);
    // Tones until Enter; the keys before it are taken and ignored.
    const auto& tones = call.Operator().tones;
    ASSERT_FALSE(tones.empty());
    EXPECT_EQ(tones.front(), (std::pair{800, 150}));
    EXPECT_TRUE(call.Operator().localKeys.empty());
    std::string box;
    for (int c = 32; c < 32 + 17; ++c) box += char(GetChar(c, 14));
    EXPECT_EQ(box, "SYSOP: Press (CR)");
    EXPECT_FALSE(call.CallSide().dtr.empty());  // then the line was dropped
}

TEST_F(EndOfCall, ModemStringsAndTimedReads) {
    call.Start({.user = 0, .rate = 38400});
    Session().Modem.charDelayMs = 20;
    call.Run([] { SendModemCommand("ATZ|"); });
    EXPECT_EQ(call.Output(), "ATZ\r\n");
    // Four characters at 20 ms each make 80 ms; the '|' counts as one although it sends two bytes.
    EXPECT_EQ(call.Process().sleptMs, 80);
    EXPECT_EQ(call.CallSide().purgedInput, 1);
    call.Run([] { SendModemCommand("^~v"); });
    // '^' raises DTR and 'v' lowers it, with the '~' pause between them.
    EXPECT_EQ(call.CallSide().dtr, (std::vector<bool>{true, false}));
    EXPECT_EQ(call.Process().sleptMs, 80 + 250);

    call.Line().SetCarrier(true);
    call.Line().Keys("ab");
    call.Line().KeysAfter(3000, "c");
    // Otherwise the carrier would go when the queued keys run out, and the reads would end for
    // that reason instead of by count or time.
    call.Line().DropCarrierWhenDry = false;
    char buf[8] = {};
    bool got = false;
    // Reading starts at index 1 of the buffer and wants 3 characters; 'c' arrives late but within
    // the wait of 10.
    call.Run([&] { got = ReadCommString(buf, 1, 3, 10); });
    EXPECT_TRUE(got);
    EXPECT_EQ(std::string(buf + 1, 3), "abc");
    // Across midnight with nothing coming: the wait still ends.
    call.Clock().SetLocal(2026, 3, 14, 23, 59, 55);
    call.Run([&] { got = ReadCommString(buf, 0, 2, 10); });
    EXPECT_FALSE(got);
}

}  // namespace
}  // namespace orv
