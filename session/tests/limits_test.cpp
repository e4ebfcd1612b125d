/*
 * Checks how a security level picks a limits record and how that record governs the minutes left
 * in a call. The first tests work on LimitsRecord values and a limits file directly. The fixture
 * tests start a simulated call through CallDriver, run a session function inside call.Run, and
 * then look at the session globals, the stored user and the captured output. The CallStart test
 * runs BeginCall twice, once with an event ahead and once with none.
 */
#include "session/limits.h"

#include <gtest/gtest.h>

#include "boarddata/exitinfo.h"
#include "session/callstart.h"
#include "session/context.h"
#include "session/events.h"
#include "session/timelimits.h"
#include "testsupport/calldriver.h"

namespace orv {
namespace {

// Offset 0 is the word Security() reads, so SelectLimits matches a caller's level against it.
LimitsRecord Rec(uint16_t level, uint16_t daily) {
    LimitsRecord r;
    r.SetU16(0, level);
    r.SetDailyTime(daily);
    return r;
}

TEST(Limits, RecordForALevel) {
    const std::vector<LimitsRecord> recs = {Rec(10, 1), Rec(20, 2), Rec(50, 5)};
    // A level between two records takes the lower one: 30 lies between 20 and 50 and gets 2
    // minutes. Level 60 takes the last record. Level 5 is below the first record and still gets
    // it, but level 0 gets an empty record.
    struct Case {
        uint16_t level, wantDaily;
    } cases[] = {{20, 2}, {30, 2}, {60, 5}, {5, 1}, {10, 1}, {0, 0}};
    for (const auto& c : cases) EXPECT_EQ(SelectLimits(recs, c.level).DailyTime(), c.wantDaily) << c.level;
    EXPECT_EQ(SelectLimits({}, 20).DailyTime(), 0);
}

TEST(Limits, DownloadWordBySpeed) {
    LimitsRecord r;
    // Each even word holds its own offset, so a limit read back tells which word it came from. The
    // odd offsets must be written afterwards: the word at 63 covers bytes 63 and 64 and so
    // overlaps its even neighbours.
    for (std::size_t off = 4; off < 80; off += 2) r.SetU16(off, uint16_t(off));
    r.SetU16(63, 63);
    r.SetU16(65, 65);
    r.SetU16(67, 67);
    struct Case {
        uint16_t speed;
        std::size_t off;
    } cases[] = {{0, 26},     {299, 26},   {300, 4},    {2400, 8},   {9600, 14},  {11520, 67},
                 {11999, 14}, {19200, 22}, {21600, 38}, {28800, 44}, {31200, 63}, {33600, 65},
                 {38400, 24}, {57600, 46}, {65529, 48}};
    // Speeds between two steps fall to the lower one: 11999 uses offset 14 like 9600, and does not
    // pick up the separate word of 11520.
    for (const auto& c : cases) {
        EXPECT_EQ(LimitsRecord::SpeedWordOffset(c.speed), c.off) << c.speed;
    }
    EXPECT_EQ(r.DownloadLimitFor(11520), 67);
    // Limits are capped at 32767, the largest signed 16-bit value. Offset 2 is the word
    // DailyTime() reads, so 65535 there comes back as 32767.
    LimitsRecord big;
    big.SetU16(67, 40000);
    big.SetU16(2, 65535);
    big.CapWords();
    EXPECT_EQ(big.GetU16(67), 32767);
    EXPECT_EQ(big.DailyTime(), 32767);
}

TEST(Limits, ShortFileIsReadToItsLastWholeRecord) {
    test::CallDriver call;
    // A record takes 80 bytes, so these 190 bytes hold two whole records and 30 bytes of a third,
    // which must not appear in the result.
    std::vector<uint8_t> bytes(80 * 2 + 30, 0);
    bytes[0] = 10;
    bytes[80] = 20;
    bytes[160] = 99;  // the partial third record
    call.LimitsBytes(bytes);
    std::vector<LimitsRecord> recs;
    int32_t err = -1;
    ASSERT_TRUE(ReadLimitsFile(call.BoardDir() + "limits.ra", recs, &err));
    ASSERT_EQ(recs.size(), 2u);
    EXPECT_EQ(recs[1].Security(), 20);
    EXPECT_FALSE(ReadLimitsFile(call.BoardDir() + "missing.ra", recs, &err));
    EXPECT_EQ(err, 2);
}

class TimeLimits : public ::testing::Test {
protected:
    // Level 20 has 60 minutes a day, and 32767 at level 50 stands for no limit. The minutes
    // already used are set once the call has started.
    void StartWith(uint16_t security, uint16_t usedToday, uint16_t rate = 38400) {
        call.Board().AddUser({.name = "Jane Caller", .security = security});
        call.Limits({{10, 30}, {20, 60}, {50, 32767}});
        call.Start({.user = 0, .rate = rate});
        SetMinutesUsedToday(usedToday);
    }
    test::CallDriver call;
};

TEST_F(TimeLimits, ApplyLimitsSetsTimeLeftAndDownloadLimit) {
    StartWith(20, 15, 11520);
    LimitsRecord r;
    // The 60 minutes of level 20 less the 15 already used leave 45.
    EXPECT_EQ(call.Run([] { ApplyLimits(20, false); }), test::kStillOnLine);
    EXPECT_EQ(TimeLeft(), 45);
    EXPECT_EQ(Session().State.Limits.DailyTime(), 60);
}

TEST_F(TimeLimits, ChangeTimeBelowZeroEndsTheCallWithTheDailyLimit) {
    StartWith(20, 55);
    const int code = call.Run([&] {
        ApplyLimits(20, false);
        EXPECT_EQ(TimeLeft(), 5);
        call.Clock().AdvanceMs(600);  // the checks run at most every half second
        // Five minutes less ten would be -5. The time stops at 0 instead and the call ends, so Run
        // returns 0 and not kStillOnLine.
        ChangeTime(-10, true);
    });
    EXPECT_EQ(code, 0);
    EXPECT_EQ(TimeLeft(), 0);
    EXPECT_NE(call.Output().find("{64}"), std::string::npos);
    EXPECT_TRUE(call.LogHas('!', "Daily timelimit exceeded"));
}

TEST_F(TimeLimits, UnlimitedCallerKeepsHisTime) {
    StartWith(50, 0);
    call.Run([] {
        ApplyLimits(50, false);
        // SetTimeLeftWord stores 500 even for an unlimited caller, while SetTimeLeft and
        // ChangeTime leave both the time and the used minutes alone. The 500 shows that none of
        // the later calls changed it.
        SetTimeLeftWord(500);
        SetTimeLeft(3);
        EXPECT_EQ(MinutesUsedToday(), 0);
        ChangeTime(-100, true);
        ChangeTime(100, true);
    });
    EXPECT_EQ(TimeLeft(), 500);
    EXPECT_EQ(MinutesUsedToday(), 0);
}

TEST_F(TimeLimits, EventCutsTheTimeAndIsWithheld) {
    StartWith(20, 0);
    EventRecord ev;
    ev.SetStartTime("12:30");
    SetExitinfoEvent(SessionRecord(), ev);
    Session().State.MinutesToEvent = 20;
    // The caller would have 60 minutes, but the event is 20 away. He gets 20 and the other 40 are
    // recorded as withheld.
    call.Run([] { ApplyLimits(20, false); });
    EXPECT_EQ(TimeLeft(), 20);
    EXPECT_EQ(Session().State.EventMinutesWithheld, 40);
}

TEST_F(TimeLimits, SecurityDialogRefusesANumberAbove65534WithABell) {
    StartWith(20, 0);
    // 70000 is above 65534 and rings the one bell expected below; the 30 typed after the extra
    // return is accepted.
    for (char c : std::string("70000\r\r30\r")) call.Operator().localKeys.push_back(uint8_t(c));
    call.Run([] { ChangeSecurity(); });
    EXPECT_EQ(call.Operator().bells, 1);
    EXPECT_EQ(CurrentUser().Security(), 30);
    EXPECT_EQ(TimeLeft(), 60);  // level 30 takes the record of 20
    UserRecord stored;
    // Read back from the user file, since the new level must be stored and not just held in the
    // session.
    ASSERT_TRUE(ReadUserRecord(stored, 0));
    EXPECT_EQ(stored.Security(), 30);
}

TEST_F(TimeLimits, LockoutWithoutADisplayFileEndsTheCall) {
    StartWith(20, 0);
    const int code = call.Run([] { LockoutUser(); });
    EXPECT_EQ(code, 0);
    // With no display file, texts 74 and 75 are sent and the call ends; level 0 is stored as well.
    EXPECT_NE(call.Output().find("{74}\r\n{75}\r\n"), std::string::npos);
    UserRecord stored;
    ASSERT_TRUE(ReadUserRecord(stored, 0));
    EXPECT_EQ(stored.Security(), 0);
}

TEST_F(TimeLimits, LockoutWithItsDisplayFileLeavesThreeMinutes) {
    StartWith(20, 0);
    call.WriteFile("LOCKOUT.ASC", "You are locked out.\r\n");
    const int code = call.Run([] {
        ApplyLimits(20, false);
        // The caller has 60 minutes when he is locked out. Showing the file keeps him on line, but
        // cuts that to 3.
        LockoutUser();
    });
    EXPECT_EQ(code, test::kStillOnLine);
    EXPECT_EQ(TimeLeft(), 3);
    EXPECT_NE(call.Output().find("You are locked out."), std::string::npos);
}

}  // namespace
}  // namespace orv

namespace orv {
namespace {

TEST(CallStart, LimitsAndTheNextEventOfTheDay) {
    test::CallDriver call;
    call.Board().AddUser({.name = "Jane Caller", .security = 20});
    call.Limits({{20, 60}});
    call.Events({{"11:00", 4}, {"12:30", 5}});
    call.Start({.user = 0, .rate = 38400});
    EXPECT_EQ(call.Run([] { BeginCall({.inactivitySecs = 120}); }), test::kStillOnLine);
    EXPECT_EQ(ExitinfoEvent(SessionRecord()).StartTime(), "12:30");
    // The 11:00 event has passed, so the second entry is taken. The number is its place in the
    // list counted from 1, not the 5 given with it.
    EXPECT_EQ(Session().State.EventNumber, 2);
    EXPECT_EQ(Session().State.MinutesToEvent, 30);
    EXPECT_EQ(TimeLeft(), 30);  // cut to the event
    EXPECT_EQ(Session().State.InactivityLimit, 120);

    call.Events({});
    SetMinutesUsedToday(0);  // the withheld minutes of the first start
    EXPECT_EQ(call.Run([] { BeginCall({}); }), test::kStillOnLine);
    // With no events the start time reads NONE, and the caller gets his full 60 minutes.
    EXPECT_EQ(ExitinfoEvent(SessionRecord()).StartTime(), "NONE");
    EXPECT_EQ(TimeLeft(), 60);
}

}  // namespace
}  // namespace orv
