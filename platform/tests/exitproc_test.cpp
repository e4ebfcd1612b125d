/*
 * Checks that exit procedures run once each, the last installed first, whether the chain is
 * started directly, by ProgramExit or by std::exit.
 */
#include "platform/exitproc.h"

#include <cstdio>
#include <cstdlib>
#include <gtest/gtest.h>
#include <string>

namespace orv::platform {
namespace {

TEST(ExitProcs, RunInReverseOrderOnceEach) {
    std::string order;
    InstallExitProc([&] { order += '1'; });
    int two = InstallExitProc([&] { order += '2'; });
    InstallExitProc([&] { order += '3'; });
    // Removal goes by the handle from the install, leaving 3 and then 1. The second run finds the
    // chain empty and adds nothing.
    RemoveExitProc(two);
    RunExitProcs();
    RunExitProcs();
    EXPECT_EQ(order, "31");
}

TEST(ExitProcs, ProcedureInstalledWhileRunningAlsoRuns) {
    std::string order;
    InstallExitProc([&] {
        order += 'a';
        InstallExitProc([&] { order += 'b'; });
    });
    RunExitProcs();
    EXPECT_EQ(order, "ab");
}

TEST(ExitProcsDeathTest, ProgramExitRunsTheChainAndUsesTheCode) {
    // EXPECT_EXIT runs the block in a child process, so the test program survives, and matches the
    // child's stderr.
    EXPECT_EXIT(
        {
            InstallExitProc([] { std::fputs("first\n", stderr); });
            InstallExitProc([] { std::fputs("second\n", stderr); });
            ProgramExit(7);
        },
        ::testing::ExitedWithCode(7), "second\nfirst");
}

TEST(ExitProcsDeathTest, NormalExitRunsTheChain) {
    EXPECT_EXIT(
        {
            InstallExitProc([] { std::fputs("cleaned up\n", stderr); });
            std::exit(3);
        },
        ::testing::ExitedWithCode(3), "cleaned up");
}

}  // namespace
}  // namespace orv::platform
