/*
 * Runs the last-callers list and the user list in scripted calls on a test board and checks the
 * text the caller receives. Each test fills the board before Start and queues the caller's keys
 * before running the list, so that its prompts find their answers. Expected texts are searched for
 * anywhere in the whole output.
 */
#include "session/callerlists.h"

#include <gtest/gtest.h>

#include "boarddata/users.h"
#include "core/stringarray.h"
#include "session/context.h"
#include "testsupport/calldriver.h"

namespace orv {
namespace {

// Gives one record per rule under test: a full one with a handle and a long city, a hidden one,
// the operator's, and one whose name carries a colour code and a bell character.
void AddCalls(test::CallDriver& call) {
    call.Board().AddLastCall({.line = 2, .name = "Ann Smith", .handle = "Annie", .city = "Springfield Heights Town",
                              .baud = 11520, .times = 7, .logOn = "10:02", .logOff = "10:30"});
    call.Board().AddLastCall({.line = 1, .name = "Hidden Man", .city = "Nowhere", .times = 3, .hidden = true});
    call.Board().AddLastCall({.line = 3, .name = "Sysop Person", .city = "Here", .times = 99});
    call.Board().AddLastCall({.line = 4, .name = "Bad `A12:Guy\x07", .city = "Evil", .baud = 2400, .times = 1,
                              .logOn = "11:00", .logOff = "11:05"});
}

TEST(CallerLists, LastCallersColumnsAndHiddenCallers) {
    test::CallDriver call;
    call.Board().AddUser({.name = "John Doe", .security = 20});
    AddCalls(call);
    call.Start({.user = 0});
    call.Line().Keys("\r");
    call.Run([] { ListLastCallers(""); });
    // In Ann's row, the stored rate 11520 must appear as 115200, and the city is compared over its
    // first 15 characters only.
    const std::string& out = call.Output();
    // Plain terminal: the column codes become blanks up to the column.
    EXPECT_NE(out.find("Ann Smith            2      115200    10:02  10:30    7      Springfield Hei"), std::string::npos)
        << out;
    EXPECT_EQ(out.find("Hidden Man"), std::string::npos);
    // The operator is listed unless the configuration hides him.
    EXPECT_NE(out.find("Sysop Person"), std::string::npos);
    // Another caller's name cannot colour or beep this caller's screen.
    EXPECT_NE(out.find("Bad `A12:Guy"), std::string::npos) << out;
    EXPECT_EQ(out.find('\x07'), std::string::npos);
}

TEST(CallerLists, LastCallersHandlesAndMissingFile) {
    {
        test::CallDriver call;
        call.Board().AddUser({.name = "John Doe", .security = 20});
        AddCalls(call);
        // Sets the configuration byte at 1490 to 1, under which the operator must disappear from
        // the list, unlike in the test above.
        call.Board().Config().configRaPatches.push_back({1490, {1}});
        call.Start({.user = 0});
        call.Line().Keys("\r");
        call.Run([] { ListLastCallers("/h"); });
        EXPECT_NE(call.Output().find("Annie"), std::string::npos) << call.Output();
        EXPECT_EQ(call.Output().find("Sysop Person"), std::string::npos) << call.Output();
    }
    // A second call on a board with no last calls added: {136} must appear in place of a list.
    test::CallDriver call;
    call.Board().AddUser({.name = "John Doe", .security = 20});
    call.Start({.user = 0});
    call.Line().Keys("\r");
    call.Run([] { ListLastCallers(""); });
    EXPECT_NE(call.Output().find("{136}"), std::string::npos) << call.Output();
}

TEST(CallerLists, FetchLastCallerSkipsHiddenRecords) {
    test::CallDriver call;
    call.Board().AddUser({.name = "John Doe", .security = 20});
    // The hidden record comes first on purpose: the visible count is 1, and a search from record 1
    // downwards must pass it and reach "Seen Two/Near". Upwards there is no visible record, and
    // the expected "/Far" is an empty name with the city of record 1.
    call.Board().AddLastCall({.line = 1, .name = "Hidden One", .city = "Far", .times = 5, .hidden = true});
    call.Board().AddLastCall({.line = 2, .name = "Seen Two", .city = "Near", .times = 6});
    call.Start({.user = 0});
    // The script shows the visible count, then record 1 searched downwards
    // and upwards.
    call.WriteFile("LASTCALL.Q-A",
                   "DISPLAY \"count=\" 1\n"
                   "GETRECORDINFO 1 10 DOWN\nDISPLAY \";down=\" 10\nDISPLAY \"/\" 14\n"
                   "GETRECORDINFO 1 10\nDISPLAY \";up=\" 10\nDISPLAY \"/\" 14\nDISPLAY \";\"\n");
    call.Line().Keys("\r");
    call.Run([] { ListLastCallers(""); });
    const std::string& out = call.Output();
    EXPECT_NE(out.find("count=1;down=Seen Two/Near;up=/Far;"), std::string::npos) << out;
    // The script replaced the built-in list.
    EXPECT_EQ(out.find("{136}"), std::string::npos);
}

TEST(CallerLists, UserListSearchGroupsAndShortFile) {
    // The search "ann" ignores case and position: it finds Joanne by name and Bob Jones by his
    // handle "Bobby ANNex". "/G=3" keeps the one user put in group 3 below, "/G" alone keeps those
    // in the caller's own group, and "/H" shows handles in place of names.
    struct Case {
        std::string options, search;
        std::vector<std::string> shown, hidden;
    } cases[] = {
        {"", "ann", {"Ann Smith", "Joanne Doe", "Bob Jones"}, {"Carl Hidden", "John Doe"}},
        {"/G=3", "", {"Bob Jones"}, {"Ann Smith", "Joanne Doe"}},
        {"/G", "", {"Ann Smith", "John Doe"}, {"Bob Jones", "Joanne Doe"}},
        {"/H", "", {"Bobby"}, {"Bob Jones"}},
    };
    for (const Case& c : cases) {
        // Names the options and search text in a failure message, since the cases share the same
        // checks.
        SCOPED_TRACE(c.options + " " + c.search);
        test::CallDriver call;
        call.Board().AddUser({.name = "John Doe", .security = 20, .location = "Town", .noCalls = 4});
        call.Board().AddUser({.name = "Ann Smith", .location = "Paris", .lastDate = "12-01-26", .noCalls = 12});
        call.Board().AddUser({.name = "Bob Jones", .handle = "Bobby ANNex", .security = 5});
        call.Board().AddUser({.name = "Joanne Doe"});
        call.Board().AddUser({.name = "Carl Hidden", .hidden = true});
        // The sixth user. Cutting the file to 5 * 1016 + 500 = 5580 bytes leaves five whole
        // records and part of this one. The name would match "ann", so its absence there comes
        // from the cut.
        call.Board().AddUser({.name = "Ann Tail"});
        call.Start({.user = 0});
        call.Run([] {
            UserRecord u;
            // Record numbers count from 0, so 1 is Ann Smith. The 3 and 11 written into her record
            // come back as "03:11" in the row checked at the end.
            ReadUserRecord(u, 1);
            u.SetI32(460, 3);
            u.SetI32(464, 11);
            WriteUserRecord(u, 1);
            ReadUserRecord(u, 2);
            // Offset 485 holds the group: Bob Jones gets 3 here and Joanne Doe gets 2 below, which
            // sets both apart from the caller's group.
            u.SetU16(485, 3);
            WriteUserRecord(u, 2);
            ReadUserRecord(u, 3);
            u.SetU16(485, 2);
            WriteUserRecord(u, 3);
            // The last record is cut short: the list stops before it.
            truncate(UsersFileName().c_str(), 5 * 1016 + 500);
        });
        // The first Enter ends the search text and the second is there for a later prompt. An
        // empty search sends just the two Enters.
        call.Line().Keys(c.search + "\r\r");
        call.Run([&] { ListUsers(c.options); });
        const std::string& out = call.Output();
        for (const std::string& s : c.shown) EXPECT_NE(out.find(s), std::string::npos) << s << "\n" << out;
        // List rows pad the name with blanks, so the added blank looks for a row and not for the
        // bare name elsewhere in the output.
        for (const std::string& s : c.hidden) EXPECT_EQ(out.find(s + " "), std::string::npos) << s << "\n" << out;
        EXPECT_EQ(out.find("Ann Tail"), std::string::npos);
        if (c.options.empty()) {
            EXPECT_NE(out.find("Ann Smith                     Paris                     12-01-26  12    03:11"),
                      std::string::npos)
                << out;
        }
    }
}

}  // namespace
}  // namespace orv
