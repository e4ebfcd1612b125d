/*
 * Checks how a door's command line becomes an argument list, and how a call survives the run of an
 * outside program. BuildDoorCommand is tested alone with fixed values; the Doors tests go through
 * RunExternal, where the driver's Runner either starts a real program or calls the test's action
 * in its place. Door files and exitinfo.bbs are written before the program runs, the line is
 * closed or passed on, and the time used is settled from exitinfo.bbs afterwards. Run tells
 * whether the caller is still on line, while exitCode carries the program's own result.
 */
#include "session/external.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "boarddata/exitinfo.h"
#include "session/context.h"
#include "session/doorcommand.h"
#include "session/timelimits.h"
#include "testsupport/calldriver.h"

namespace orv {
namespace {

// The command is split into words by its own spaces, not by those in the values, so a name with
// spaces or shell signs remains one argument. Minutes are capped, 40000 becoming 32767, and a rate
// of 11520 is written as 115200. An unknown code such as *Z and a lone '*' stay as text, while *M,
// *V, *H and *U add no argument. *O2400 makes the following *B give 2400 instead of 115200.
TEST(DoorCommand, CodesBecomeWholeArguments) {
    DoorCodeValues v;
    v.node = 3;
    v.firstName = "x & touch";
    v.lastName = "PWNED; $(id)";
    v.rate = 11520;
    v.minutesLeft = 40000;
    v.port = 2;
    v.comspec = "/bin/sh";
    v.lineHandle = 9;
    struct Case {
        const char* command;
        std::vector<std::string> argv;
    } cases[] = {
        {"door.sh *N", {"door.sh", "3"}},
        {"door *F *L", {"door", "x & touch", "PWNED; $(id)"}},
        {"door *Z -n*N", {"door", "*Z", "-n3"}},
        {"door *T *B *P", {"door", "32767", "115200", "2"}},
        {"door \"two words\" *M *V *H", {"door", "two words"}},
        {"*C *M", {"/bin/sh"}},
        {"door /W=*W *Uplaying_a_game *O2400 *B", {"door", "/W=9", "2400"}},
        {"door trailing*", {"door", "trailing*"}},
    };
    for (const auto& c : cases) {
        const DoorCommand d = BuildDoorCommand(c.command, v, nullptr);
        EXPECT_EQ(d.argv, c.argv) << c.command;
    }
    // Codes work in lower case too, and these six raise the six flags tested below.
    const DoorCommand d = BuildDoorCommand("door *Uplaying_a_game *w *x *! *# *a *d", v, nullptr);
    EXPECT_TRUE(d.hasStatusText);
    // Underscores become spaces and the text is cut to 10 characters, so "playing a game" ends
    // after its second space.
    EXPECT_EQ(d.statusText, "playing a ");
    EXPECT_TRUE(d.keepPortOpen && d.keepTagList && d.restoreTime && d.clearWantsChat && d.useHandle &&
                d.plainRate);
    // The extension decides, in any letter case; a bare name or .exe is no batch file.
    EXPECT_TRUE(IsBatchFile("DOOR.SH") && IsBatchFile("x.bat") && IsBatchFile("a.Cmd"));
    EXPECT_FALSE(IsBatchFile("door") || IsBatchFile("door.exe"));
}

class Doors : public ::testing::Test {
protected:
    void StartCall(const char* name, uint16_t rate = 38400, int node = 1) {
        // Assignment alone would build the new driver before destroying the old one, whose
        // destructor would then put its earlier clock back over the new driver's.
        call.reset();  // one driver at a time: each installs and restores the clock
        call = std::make_unique<test::CallDriver>(node);
        call->Board().AddUser({.name = name, .security = 20});
        // Level 20, the user's own, is allowed 60 minutes; ApplyLimits(20, false) in the tests
        // below relies on this entry.
        call->Limits({{20, 60}});
        call->Start({.user = 0, .rate = rate, .timeLeft = 60, .dailyLimit = 60});
    }
    int Run(const std::string& command, int32_t& exitCode) {
        return call->Run([&] { RunExternal(command, false, true, exitCode); });
    }
    std::unique_ptr<test::CallDriver> call;
};

// The name is divided at its first space: *F gives "x" and *L all the rest. The script prints each
// argument on a line of its own, so args.txt shows both their number and their exact text.
TEST_F(Doors, HostileNameReachesARealDoorAsArgumentsOnly) {
    StartCall("x & touch PWNED; $(id)");
    call->WriteFile("door.sh",
                    "for a in \"$@\"; do printf '%s\\n' \"$a\"; done > args.txt\n"
                    "exit 5\n");
    call->Runner().realPrograms = true;
    int32_t exitCode = -1;
    EXPECT_EQ(Run("door.sh *F *L *N", exitCode), test::kStillOnLine);
    EXPECT_EQ(exitCode, 5);
    EXPECT_EQ(call->ReadFile("args.txt"), "x\n& touch PWNED; $(id)\n1\n");
    // Had a shell read the name as part of a command, its "touch PWNED" would have created this
    // file.
    EXPECT_FALSE(std::filesystem::exists(call->Dir() / "PWNED"));
    ASSERT_EQ(call->Runner().calls.size(), 1u);
    // The script's name and the values go to /bin/sh as separate arguments, not as one command
    // string.
    EXPECT_EQ(call->Runner().calls[0].argv,
              (std::vector<std::string>{"/bin/sh", "door.sh", "x", "& touch PWNED; $(id)", "1"}));
    // The log holds the command as configured, with its codes not filled in.
    EXPECT_TRUE(call->LogHas('>', "OS shell : door.sh *F *L *N"));
}

// A wantInherit of 7 is the line's descriptor handed to the child, and -1 means none. Whatever was
// closed must be reopened once, and the line is paused and resumed once even when it stays open.
TEST_F(Doors, TheLineIsHandedOverAsTheCommandSays) {
    struct Case {
        const char* command;
        bool telnet;
        uint16_t rate;
        int wantClosed, wantInherit;
    } cases[] = {
        {"door", false, 38400, 1, -1},   // serial line closed around the door
        {"door", true, 38400, 0, -1},    // a telnet line never is
        {"door *H", false, 38400, 0, 7}, // held: the child gets the line
        {"door *W", false, 38400, 0, 7},
        {"door *P", false, 0, 0, -1},    // local: no line at all
    };
    for (const auto& c : cases) {
        StartCall("Jane Caller", c.rate);
        call->CallSide().telnet = c.telnet;
        int32_t exitCode = -1;
        Run(c.command, exitCode);
        ASSERT_EQ(call->Runner().calls.size(), 1u);
        EXPECT_EQ(call->CallSide().closed, c.wantClosed) << c.command;
        EXPECT_EQ(call->CallSide().reopened, c.wantClosed) << c.command;
        EXPECT_EQ(call->Runner().calls[0].inheritFd, c.wantInherit) << c.command;
        if (c.rate == 0) {
            EXPECT_EQ(call->Runner().calls[0].argv.back(), "1");
        } else {
            EXPECT_EQ(call->CallSide().paused, 1);
            EXPECT_EQ(call->CallSide().resumed, 1);
        }
    }
}

TEST_F(Doors, DoorFilesAreThereWhileTheDoorRunsAndExitinfoIsGoneAfter) {
    StartCall("Jane Caller");
    std::string dorinfo, doorsys;
    bool exitinfo = false;
    // The files are captured from inside the action because exitinfo.bbs no longer exists when Run
    // returns.
    call->Runner().action = [&](const test::ProgramCall&) {
        dorinfo = call->ReadFile("dorinfo1.def");
        doorsys = call->ReadFile("door.sys");
        exitinfo = call->FileExists("exitinfo.bbs");
        return 0;
    };
    int32_t exitCode = -1;
    Run("door *Uin_a_door", exitCode);
    // dorinfo1.def has the first and last name in capitals on separate lines; door.sys keeps the
    // name as the user record has it.
    EXPECT_NE(dorinfo.find("\r\nJANE\r\nCALLER\r\n"), std::string::npos) << dorinfo;
    EXPECT_EQ(doorsys.substr(0, 8), "COM0:\r\n3");
    EXPECT_NE(doorsys.find("Jane Caller\r\n"), std::string::npos);
    EXPECT_TRUE(exitinfo);
    EXPECT_FALSE(call->FileExists("exitinfo.bbs"));
}

TEST_F(Doors, TimeComesFromARewrittenExitinfoElseTheMinutesLessOneAreCharged) {
    StartCall("Jane Caller");
    // A door that runs five minutes and leaves exitinfo.bbs as it was.
    call->Runner().action = [&](const test::ProgramCall&) {
        call->Clock().AdvanceSecs(300);
        return 0;
    };
    int32_t exitCode = -1;
    // Sets the 60-minute allowance before the door runs; both TimeLeft checks count down from it.
    call->Run([&] { ApplyLimits(20, false); });
    Run("door", exitCode);
    // Four charged, and the minute that was running when the door started
    // is counted by the checks that follow.
    EXPECT_EQ(MinutesUsedToday(), 5);
    EXPECT_EQ(TimeLeft(), 55);

    // One that rewrites it: 50 minutes used today.
    call->Runner().action = [&](const test::ProgramCall&) {
        // Reading the record first keeps all its other fields; only the minutes used today change.
        ExitinfoRecord ex;
        ReadExitinfo(ex);
        ex.SetI16(ExitinfoRecord::kUserOffset + 480, 50);
        WriteExitinfo(ex);
        call->Clock().AdvanceSecs(600);
        return 0;
    };
    Run("door", exitCode);
    // The value the door wrote replaces both the 5 minutes counted before and the 10 that passed
    // on the clock: 50 + 1 = 51, and 60 - 51 = 9.
    EXPECT_EQ(MinutesUsedToday(), 51);  // the door's 50 and the running minute
    EXPECT_EQ(TimeLeft(), 9);
}

TEST_F(Doors, ADoorThatDeletesExitinfoEndsTheCallOneThatCannotStartDoesNot) {
    StartCall("Jane Caller");
    int32_t exitCode = -1;
    // A result of -1 from the Runner means the program did not start. That is logged, exitCode
    // becomes 0, and the caller stays on line.
    call->Runner().action = [](const test::ProgramCall&) { return -1; };
    EXPECT_EQ(Run("nosuchdoor", exitCode), test::kStillOnLine);
    EXPECT_EQ(exitCode, 0);
    EXPECT_TRUE(call->LogHas('!', "Unable to execute nosuchdoor"));

    call->Runner().action = [&](const test::ProgramCall&) {
        std::filesystem::remove(call->Dir() / "exitinfo.bbs");
        return 0;
    };
    // Without exitinfo.bbs the session cannot be taken up again, so the call is ended and Run
    // returns its errorlevel 0.
    EXPECT_EQ(Run("door", exitCode), 0);
    EXPECT_TRUE(call->LogHas('!', "Unable to open EXITINFO.BBS, terminating call (not ml)"));
}

TEST_F(Doors, RestoreTimeAndOperatorShell) {
    StartCall("Jane Caller");
    call->Run([&] { ApplyLimits(20, false); });
    call->Runner().action = [&](const test::ProgramCall&) {
        call->Clock().AdvanceSecs(600);
        return 0;
    };
    int32_t exitCode = -1;
    // With *! the ten minutes in the door cost nothing, and all 60 are still left.
    Run("door *!", exitCode);
    EXPECT_EQ(TimeLeft(), 60);
    const std::size_t logLines = call->LogLines().size();
    call->Run([&] { RunExternal("*C *M", true, true, exitCode); });
    EXPECT_EQ(call->LogLines().size(), logLines);  // the operator's shell is not logged
    EXPECT_FALSE(call->FileExists("door.sys") && call->Runner().calls.size() != 2);
}

}  // namespace
}  // namespace orv
