/*
 * Tests the checks a node makes again and again during a call: time left, inactivity, carrier,
 * exit semaphores and messages from other nodes. Most tests start a call and let CheckFor move the
 * fake clock on in half-second steps with a PeriodicCheck after each; what happened is then read
 * from the output, the log and the files in the board directory. Run gives the exit code if the
 * checks ended the call, otherwise kStillOnLine. Idle time and output carry over from one CheckFor
 * to the next within the same call.
 */
#include "session/periodic.h"

#include <gtest/gtest.h>

#include "core/progstate.h"
#include "session/context.h"
#include "session/semaphores.h"
#include "terminal/outputstate.h"
#include "testsupport/calldriver.h"

namespace orv {
namespace {

// Goes on one character after each hit, so overlapping hits count too: "aa" is found twice in
// "aaa".
int Count(const std::string& hay, const std::string& needle) {
    int n = 0;
    for (std::size_t p = hay.find(needle); p != std::string::npos; p = hay.find(needle, p + 1)) ++n;
    return n;
}

// Runs the checks every half second of the fake clock until the call ends
// or `seconds` have passed.
int CheckFor(test::CallDriver& call, int seconds) {
    return call.Run([&] {
        for (int i = 0; i < seconds * 2; ++i) {
            call.Clock().AdvanceMs(500);
            // A false check stops the loop but does not decide the result: with a lost carrier Run
            // still returns kStillOnLine.
            if (!PeriodicCheck()) return;
        }
    });
}

TEST(PeriodicCheck, TwoMinutesRunDownWithEachWarningOnceThenTheDailyLimit) {
    test::CallDriver call;
    call.Board().AddUser({.name = "Jane Caller", .security = 20});
    call.Start({.user = 0, .rate = 38400, .timeLeft = 2, .dailyLimit = 60});
    // 58 minutes used and 2 left make exactly the daily limit of 60, so the log must name the
    // daily limit as the reason.
    SetMinutesUsedToday(58);
    call.Line().Keys("\r\r");  // the press-Enter prompts after the warnings
    // 200 s is more than the 120 s the caller has, so the call has to end by itself within the
    // loop.
    EXPECT_EQ(CheckFor(call, 200), 0);
    const std::string& out = call.Output();
    EXPECT_EQ(Count(out, "{65} 2 {40}!"), 1) << out;
    EXPECT_EQ(Count(out, "{65} 1 {40}!"), 1) << out;
    EXPECT_EQ(Count(out, "{64}"), 1);
    EXPECT_LT(out.find("{65} 2"), out.find("{65} 1"));
    EXPECT_LT(out.find("{65} 1"), out.find("{64}"));
    EXPECT_TRUE(call.LogHas('!', "Daily timelimit exceeded"));
    EXPECT_TRUE(call.LogHas('!', "User off-line"));
    EXPECT_EQ(TimeLeft(), 0);
    EXPECT_EQ(Session().State.MinutesOnLine, 2);
}

TEST(PeriodicCheck, InactivityWarnsAtThirtySecondsAndTimesOutAcrossMidnight) {
    test::CallDriver call;
    // Midnight comes 50 s into the call, between the warning at 30 s and the cut-off at 60 s, so
    // idle time must not be lost when the time of day starts again at 0.
    call.Clock().SetLocal(2026, 3, 14, 23, 59, 10);
    call.Start({.user = -1, .rate = 38400, .timeLeft = 100, .inactivitySecs = 60});
    // 29 s after the last key: nothing yet.
    EXPECT_EQ(CheckFor(call, 29), test::kStillOnLine);
    EXPECT_EQ(call.Output().find("{67}"), std::string::npos);
    // 29 + 2 = 31 s idle, just past the point where 30 of the 60 s remain.
    EXPECT_EQ(CheckFor(call, 2), test::kStillOnLine);
    EXPECT_NE(call.Output().find("{67}\a\a\r\n"), std::string::npos);
    EXPECT_EQ(CheckFor(call, 60), 0);
    EXPECT_EQ(Count(call.Output(), "{67}"), 1);
    EXPECT_NE(call.Output().find("{66}\r\n"), std::string::npos);
    EXPECT_TRUE(call.LogHas('!', "Inactivity timeout"));
}

TEST(PeriodicCheck, KeysKeepAnIdleCallerOnAndALocalCallNeverTimesOut) {
    {
        test::CallDriver call;
        call.Start({.user = -1, .rate = 38400, .timeLeft = 100, .inactivitySecs = 60});
        EXPECT_EQ(call.Run([&] {
            for (int i = 0; i < 5; ++i) {
                call.Clock().AdvanceSecs(50);
                // Without this the second pass would find the caller idle for 100 s and cut him
                // off.
                ResetIdleTimer();  // a key
                ASSERT_TRUE(PeriodicCheck());
            }
        }), test::kStillOnLine);
    }
    test::CallDriver local;
    // Rate 0 makes the call local; 300 s is five times the limit.
    local.Start({.user = -1, .rate = 0, .timeLeft = 100, .inactivitySecs = 60});
    EXPECT_EQ(CheckFor(local, 300), test::kStillOnLine);
    EXPECT_FALSE(local.LogHas('!', "Inactivity timeout"));
}

TEST(PeriodicCheck, LostCarrierEndsTheCall) {
    test::CallDriver call;
    call.Start({.user = -1, .rate = 38400});
    call.Line().SetCarrier(false);
    EXPECT_EQ(call.Run([] { EXPECT_FALSE(PeriodicCheck()); }), test::kStillOnLine);
    // The check only marks the caller as gone and returns false; ending the call is left to
    // whoever called it.
    EXPECT_TRUE(Session().State.CallerOffLine);
}

TEST(ExitSemaphore, NamesForThisNodeEndItWithTheirLevel) {
    // The digits before the dot must give this node's number, 2, in either case of letters and
    // with leading zeros allowed; what follows the dot is the exit level, and 0 if it is missing
    // or no number. Another node's number, or none, leaves the node running.
    struct Case {
        const char* name;
        int want;  // -1: the node goes on
    } cases[] = {{"RIVOZ2.7", 7},   {"rivoz2.9", 9},  {"RIVOZ2", 0}, {"RIVOZ2.", 0},
                 {"RIVOZ2.ABC", 0}, {"RIVOZ02.4", 4}, {"RIVOZ3.1", -1}, {"RIVOZX.5", -1},
                 {"RIVOZ.5", -1}};
    for (const auto& c : cases) {
        test::CallDriver call(2);
        call.WriteFile(c.name, "");
        // Stands beside every case to show that a file meant for node 3 neither ends node 2 nor
        // gets deleted by it.
        call.WriteFile("RIVOZ3.1", "");
        call.Start({.user = -1, .rate = 38400, .timeLeft = 100});
        const int code = call.Run([] { PeriodicCheck(); });
        EXPECT_EQ(code, c.want) << c.name;
        // The file that ended the node is removed, while one that does not concern it stays.
        EXPECT_EQ(call.FileExists(c.name), c.want < 0) << c.name;
        EXPECT_TRUE(call.FileExists("RIVOZ3.1"));
    }
}

TEST(OnlineMessages, ShownOnceAndRemovedAnEmptyOneStays) {
    test::CallDriver call;
    call.WriteFile("NODE1.RA", "Hello from node 2\r\n");
    call.Start({.user = -1, .rate = 38400, .timeLeft = 100});
    // Eight checks in 4 s, so a message that was not removed after the first showing would appear
    // again.
    EXPECT_EQ(CheckFor(call, 4), test::kStillOnLine);
    EXPECT_EQ(Count(call.Output(), "Hello from node 2"), 1);
    EXPECT_FALSE(call.FileExists("NODE1.RA"));
    EXPECT_EQ(CheckFor(call, 4), test::kStillOnLine);
    EXPECT_EQ(Count(call.Output(), "Hello from node 2"), 1);

    call.WriteFile("node1.ra", "");
    EXPECT_EQ(CheckFor(call, 4), test::kStillOnLine);
    EXPECT_TRUE(call.FileExists("node1.ra"));
}

TEST(OnlineMessages, OneAppendedWhileTheFirstIsShownArrivesToo) {
    test::CallDriver call;
    call.WriteFile("NODE1.RA", "first message\r\n");
    call.Start({.user = -1, .rate = 38400, .timeLeft = 100});
    // Takes the first message by hand, as the check would, to leave room for a second write before
    // it is discarded.
    const auto taken = TakeNodeMessage(call.BoardDir(), 1);
    ASSERT_TRUE(taken);
    call.WriteFile("NODE1.RA", "second message\r\n");  // another node writes meanwhile
    // Must remove only what was taken; deleting NODE1.RA by name here would lose the second
    // message.
    DiscardNodeMessage(*taken);
    ASSERT_TRUE(call.FileExists("NODE1.RA"));
    EXPECT_EQ(CheckFor(call, 4), test::kStillOnLine);
    EXPECT_EQ(Count(call.Output(), "second message"), 1);
    EXPECT_FALSE(call.FileExists("NODE1.RA"));
}

}  // namespace
}  // namespace orv

namespace orv {
namespace {

TEST(PeriodicCheck, EveryKeyReadRestartsTheIdleTime) {
    test::CallDriver call;
    call.Start({.user = -1, .rate = 38400, .timeLeft = 100, .inactivitySecs = 60});
    // Each delay counts from the previous key, and 50 s stays below the limit of 60 s. Nothing in
    // the loop resets the idle timer, so ReadKey itself has to.
    for (int i = 0; i < 6; ++i) call.Line().KeysAfter(50'000, "x");
    // Otherwise the line would hang up once the keys run out, and the inactivity timeout would
    // never be reached.
    call.Line().DropCarrierWhenDry = false;
    int keys = 0;
    const int code = call.Run([&] {
        char k = 0;
        while (Out().Input->ReadKey(k)) ++keys;
    });
    EXPECT_EQ(keys, 6);  // 300 s of a caller typing every 50 s
    EXPECT_EQ(code, 0);  // then silence: cut off
    EXPECT_TRUE(call.LogHas('!', "Inactivity timeout"));
}

}  // namespace
}  // namespace orv
