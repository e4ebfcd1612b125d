/*
 * Checks the rules that decide whether a user may enter an area or group, use a language or read a
 * message, and whether a time window is open. Most cases build an area or group record in memory
 * from BoardWriter bytes and a user from MakeUser, then pair that user with an age in an
 * AccessSubject. An expected refusal usually differs from an allowed case in one respect, so a
 * failure points at the rule concerned. When a limit in a spec changes, recheck the users built
 * around it, since several sit exactly on a boundary.
 */
#include "boarddata/access.h"

#include <gtest/gtest.h>


#include "boarddata/lookups.h"
#include "boarddata/tests/boardfixture.h"

namespace orv {
namespace {

// The two groups are written by raw offset, 966 for the message group and 958 for the file group.
// They are what an access check falls back on when it is asked about group 0.
UserRecord MakeUser(uint16_t security, FlagSet flags, std::string name = "John Doe",
                    std::string handle = "Jd", uint16_t msgGroup = 0, uint16_t fileGroup = 0) {
    UserRecord u;
    u.SetName(name);
    u.SetHandle(handle);
    u.SetSecurity(security);
    u.SetFlags(flags);
    u.SetU16(966, msgGroup);
    u.SetU16(958, fileGroup);
    return u;
}

// Copies the raw bytes over the record from its start. The vector must not be longer than R,
// because the copy has no bound of its own.
template <class R>
R FromBytes(const std::vector<uint8_t>& b) {
    R r;
    std::copy(b.begin(), b.end(), r.raw.begin());
    return r;
}

// Required flags must be held, extra ones do no harm, and a forbidden flag refuses even a user who
// meets every requirement. The user a1b2 passes when a1 is required, but fails once the 0x04 of
// the second byte is forbidden.
TEST(UserFlags, RequiredThenForbidden) {
    const FlagSet none{}, a1{0x01, 0, 0, 0}, a1b2{0x01, 0x04, 0, 0}, d8{0, 0, 0, 0x80};
    EXPECT_TRUE(CheckUserFlags(a1, a1, none));
    EXPECT_FALSE(CheckUserFlags(a1, a1, a1));
    EXPECT_FALSE(CheckUserFlags(none, a1, none));
    EXPECT_TRUE(CheckUserFlags(a1b2, a1, d8));
    EXPECT_FALSE(CheckUserFlags(a1b2, a1b2, FlagSet{0, 0x04, 0, 0}));
    EXPECT_FALSE(CheckUserFlags(d8, none, d8));
    EXPECT_TRUE(CheckUserFlags(none, none, d8));
}

TEST(MessageAreaAccess, LevelFlagsGroupAndAge) {
    // The first bool switches the group check on; the second selects reading when true and writing
    // when false. The last argument is the group asked about.
    auto area = FromBytes<MessageAreaRecord>(BoardWriter::MessageAreaBytes(
        {.number = 3, .name = "Adults", .readLevel = 100, .writeLevel = 150, .sysopLevel = 500,
         .readRequired = {0x01, 0, 0, 0}, .writeForbidden = {0, 0, 0, 0x02}, .minAge = 18,
         .groups = {0, 4, 0, 0}}));
    // Security 100 equals the read level, so the pass below also shows that the limit is
    // inclusive. The forbidden write flag is held too, and must not hinder reading.
    UserRecord u = MakeUser(100, {0x01, 0, 0, 0x02}, "John Doe", "Jd", 4);
    AccessSubject adult{u, 30}, child{u, 0};
    EXPECT_TRUE(CheckMsgAreaAccess(adult, area, false, true, 0));
    EXPECT_FALSE(CheckMsgAreaAccess(child, area, false, true, 0));  // age 0: refused
    EXPECT_FALSE(CheckMsgAreaAccess(adult, area, false, false, 0)); // write level 150
    EXPECT_TRUE(CheckMsgAreaAccess(adult, area, true, true, 0));    // group 0: user's group 4
    EXPECT_TRUE(CheckMsgAreaAccess(adult, area, true, true, 4));
    EXPECT_FALSE(CheckMsgAreaAccess(adult, area, true, true, 5));
    // Level 200 clears the write level of 150, which leaves the forbidden flag as the only ground
    // for refusal.
    UserRecord strong = MakeUser(200, {0x01, 0, 0, 0x02});
    EXPECT_FALSE(CheckMsgAreaAccess({strong, 30}, area, false, false, 0));  // forbidden write flag
    UserRecord noFlag = MakeUser(200, {});
    EXPECT_FALSE(CheckMsgAreaAccess({noFlag, 30}, area, false, true, 0));
    // The same user without flags may write: the flags required for reading are not asked for when
    // writing.
    EXPECT_TRUE(CheckMsgAreaAccess({noFlag, 30}, area, false, false, 0));

    auto all = FromBytes<MessageAreaRecord>(
        BoardWriter::MessageAreaBytes({.number = 1, .name = "All", .allGroups = true}));
    // An area open to all groups accepts group 77, and with no minimum age set an age of 0 is no
    // obstacle.
    EXPECT_TRUE(CheckMsgAreaAccess({u, 0}, all, true, true, 77));
    auto unnamed = FromBytes<MessageAreaRecord>(BoardWriter::MessageAreaBytes({.number = 1}));
    // An area needs both a name and a non-zero number; each of these two records lacks one of
    // them.
    EXPECT_FALSE(CheckMsgAreaAccess({u, 0}, unnamed, false, true, 0));
    auto unnumbered = FromBytes<MessageAreaRecord>(BoardWriter::MessageAreaBytes({.name = "X"}));
    EXPECT_FALSE(CheckMsgAreaAccess({u, 0}, unnumbered, false, true, 0));
}

TEST(MessageAreaAccess, EachSubjectIsJudgedByItsOwnUserGroupAndAge) {
    // Two sessions' users asked about in turn: group 0 means each one's own
    // current group and each carries its own age, so nothing of one answer
    // may stay behind for the next.
    auto area = FromBytes<MessageAreaRecord>(BoardWriter::MessageAreaBytes(
        {.number = 3, .name = "Staff", .readLevel = 100, .minAge = 18, .groups = {0, 4, 0, 0}}));
    UserRecord inGroup = MakeUser(100, {}, "John Doe", "Jd", 4), otherGroup = MakeUser(100, {}, "Jane Roe", "Jr", 5),
               low = MakeUser(10, {}, "Low", "Lo", 4);
    struct Ask { const UserRecord* user; int age; bool allowed; };
    // Allowed and refused subjects alternate so that a leftover group or age would show up. The
    // user low is in the right group and old enough, and fails on level 10 against 100 alone.
    const Ask asks[] = {{&inGroup, 30, true}, {&otherGroup, 30, false}, {&inGroup, 30, true}, {&low, 30, false},
                        {&inGroup, 0, false}, {&inGroup, 30, true}, {&otherGroup, 30, false}};
    for (const Ask& a : asks)
        EXPECT_EQ(CheckMsgAreaAccess({*a.user, a.age}, area, true, true, 0), a.allowed) << a.user->Name() << " " << a.age;
}

TEST(FileAreaAccess, EachAccessKind) {
    // The bools stand for download, group check, upload and listing, in that order. Security 45
    // lies between the download level of 40 and the upload level of 50, so one user shows both
    // outcomes.
    auto area = FromBytes<FileAreaRecord>(BoardWriter::FileAreaBytes(
        {.number = 5, .name = "Files", .path = "c:\\f\\", .minAge = 16, .groups = {0, 0, 0, 9},
         .uploadLevel = 50, .downloadLevel = 40, .listLevel = 30,
         .downloadForbidden = {0, 0, 0x10, 0}}));
    UserRecord u = MakeUser(45, {}, "A B", "", 0, 9);
    AccessSubject s{u, 20};
    EXPECT_TRUE(CheckFileAreaAccess(s, area, true, false, false, false, 0));
    EXPECT_FALSE(CheckFileAreaAccess(s, area, false, false, true, false, 0));  // upload 50
    EXPECT_TRUE(CheckFileAreaAccess(s, area, false, false, false, true, 0));
    EXPECT_TRUE(CheckFileAreaAccess(s, area, true, true, false, true, 0));      // group 0: user's 9
    EXPECT_FALSE(CheckFileAreaAccess(s, area, true, true, false, true, 3));
    EXPECT_FALSE(CheckFileAreaAccess({u, 15}, area, false, false, false, true, 0));
    UserRecord flagged = MakeUser(45, {0, 0, 0x10, 0});
    // A forbidden download flag blocks downloading only; the same user may still list the area.
    EXPECT_FALSE(CheckFileAreaAccess({flagged, 20}, area, true, false, false, false, 0));
    EXPECT_TRUE(CheckFileAreaAccess({flagged, 20}, area, false, false, false, true, 0));
    auto blankPath = FromBytes<FileAreaRecord>(
        BoardWriter::FileAreaBytes({.number = 5, .name = "Files", .path = "   "}));
    // A path of spaces counts as none, and refuses even when no kind of access is asked for.
    EXPECT_FALSE(CheckFileAreaAccess(s, blankPath, false, false, false, false, 0));
}

TEST(OtherAccess, GroupsLanguagesSysopAndPrivateMessages) {
    UserRecord u = MakeUser(60, {0, 2, 0, 0}, "John Doe", "Night Owl");
    AccessSubject s{u, 0};
    auto g = FromBytes<GroupRecord>(BoardWriter::GroupBytes({.number = 2, .name = "G", .level = 60,
                                                             .required = {0, 2, 0, 0}}));
    // Level 60 against 60 passes, and the next group, at 61, is just out of reach.
    EXPECT_TRUE(CheckGroupAccess(s, g));
    auto g2 = FromBytes<GroupRecord>(BoardWriter::GroupBytes({.number = 2, .name = "G", .level = 61}));
    EXPECT_FALSE(CheckGroupAccess(s, g2));
    auto g3 = FromBytes<GroupRecord>(BoardWriter::GroupBytes({.number = 0, .name = "G"}));
    EXPECT_FALSE(CheckGroupAccess(s, g3));

    LanguageRecord lang;
    lang.SetPStr(0, 20, "English");
    lang.SetPStr(21, 61, "english.ral");
    lang.SetU16(266, 10);
    EXPECT_TRUE(CheckLanguageAccess(s, lang));
    lang.SetPStr(21, 61, "");
    // Only the file name was emptied since the passing check, so a language without one is
    // refused.
    EXPECT_FALSE(CheckLanguageAccess(s, lang));

    auto area = FromBytes<MessageAreaRecord>(BoardWriter::MessageAreaBytes(
        {.number = 1, .name = "Mail", .sysopLevel = 100, .sysopRequired = {0, 2, 0, 0}}));
    // The user holds the required sysop flag but has level 60 against 100. The reads below
    // therefore depend on the addressee and the private flag, not on sysop rights.
    EXPECT_FALSE(HasAreaSysopAccess(s, area));
    EXPECT_TRUE(CanReadMessage(s, area, "night owl", true));  // handle, other case
    EXPECT_TRUE(CanReadMessage(s, area, "JOHN DOE", true));
    EXPECT_FALSE(CanReadMessage(s, area, "Someone Else", true));
    EXPECT_TRUE(CanReadMessage(s, area, "Someone Else", false));
    UserRecord op = MakeUser(100, {0, 2, 0, 0});
    EXPECT_TRUE(HasAreaSysopAccess({op, 0}, area));
    EXPECT_TRUE(CanReadMessage({op, 0}, area, "Someone Else", true));
    // A user without a handle cannot read private messages without addressee.
    UserRecord noHandle = MakeUser(10, {}, "Plain User", "");
    // The empty addressee equals the empty handle, and that must not count as a match.
    EXPECT_FALSE(CanReadMessage({noHandle, 0}, area, "", true));
}

TEST(TimeWindow, HoursAndQuirks) {
    // The field equal is the answer expected when both texts are the same; it has no say for 10:00
    // to 10:30, where they differ. Both ends belong to the window: 06:00 is open and 06:30 is not.
    // A start hour above the end hour wraps past midnight, which is why 98:00 to 02:00 is open at
    // 1:00 but closed at 23:00, an hour after 2 and before 98.
    struct Case { const char* start; const char* end; bool equal; int h, m; bool open; } cases[] = {
        {"22:00", "06:00", false, 23, 30, true},
        {"22:00", "06:00", false, 6, 30, false},
        {"22:00", "06:00", false, 6, 0, true},
        {"22:00", "06:00", false, 21, 59, false},
        {"22:00", "06:00", false, 2, 0, true},
        {"22:30", "06:00", false, 22, 29, false},
        {"08:15", "17:45", false, 8, 15, true},
        {"08:15", "17:45", false, 17, 46, false},
        {"08:15", "17:45", false, 12, 0, true},
        {"10:00", "10:30", true, 10, 15, false},  // same hour: never open
        {"00:00", "23:59", false, 3, 3, true},
        {"00:00", "00:00", true, 12, 0, true},
        {"00:00", "00:00", false, 12, 0, false},
        {"05:05", "05:05", true, 1, 0, true},
        // Damaged texts: hours past 23 are never the current hour.
        {"25:00", "99:00", true, 23, 0, false},
        {"98:00", "02:00", false, 1, 0, true},
        {"98:00", "02:00", false, 23, 0, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(InTimeWindowAt(c.start, c.end, c.equal, c.h, c.m), c.open)
            << c.start << "-" << c.end << " at " << c.h << ":" << c.m;
}

}  // namespace
}  // namespace orv
