/*
 * Tests finding, reading and writing users in users.bbs, along with the two files that run
 * parallel to it: usersidx.bbs with 8 bytes per user and lastread.bbs with 400. A user's record
 * number is the position in all three files. The UserBase tests write a board into a temporary
 * directory, load it, call the user functions and then compare results, raw bytes and log text.
 * Several of them first shorten, remove or block a file, to show that a search still gives the
 * right number or -1.
 */
#include "boarddata/users.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "boarddata/config.h"
#include "boarddata/tests/boardfixture.h"
#include "core/syslog.h"
#include "testsupport/bytes.h"

namespace orv {
namespace {

using test::FileBytes;
using test::TempDir;

class UserBase : public ::testing::Test {
protected:
    // The log goes into the temporary directory, so Log() sees only what the current test caused.
    void SetUp() override {
        SetSystemLogName(dir_.Dos("test.log"));
        SetLogEnabled(true);
    }
    // Logging is a process-wide switch, so it is turned off before dir_ goes away.
    void TearDown() override { SetLogEnabled(false); }

    std::string Log() const { return test::ReadFileString(dir_ / "test.log"); }

    TempDir dir_;
};

// The users get the record numbers 0 to 3 in this order, and users added later start at 4. Records
// 1 and 3 share a name, but 1 is deleted, so a search that stops at the first match by name would
// give the wrong answer.
BoardWriter FourUsers(const TempDir& dir) {
    BoardWriter w(dir.Str());
    w.AddUser({.name = "John Doe", .handle = "Jd", .password = "secret", .security = 100,
               .flags = {0x01, 0, 0, 0}, .location = "Harbour", .birthDate = "02-29-08"});
    w.AddUser({.name = "Old Timer", .handle = "", .deleted = true});
    w.AddUser({.name = "Mary Major", .handle = "Sparrow", .security = 20});
    w.AddUser({.name = "Old Timer", .handle = "Second life"});
    return w;
}

TEST_F(UserBase, SearchByNameOrHandleTrimmedAnyCase) {
    BoardWriter w = FourUsers(dir_);
    ASSERT_EQ(test::WriteAndLoad(w), "");
    EXPECT_EQ(SearchUser("John Doe"), 0);
    EXPECT_EQ(SearchUser("  jOHN dOE  "), 0);
    EXPECT_EQ(SearchUser("jd"), 0);         // through the handle
    EXPECT_EQ(SearchUser("SPARROW"), 2);
    EXPECT_EQ(SearchUser("Mary Major"), 2);
    EXPECT_EQ(SearchUser("Old Timer"), 3);  // the deleted record 1 is skipped
    EXPECT_EQ(SearchUser("Nobody"), -1);
    // An empty name finds nobody, even though user 1's handle is empty.
    EXPECT_EQ(SearchUser(""), -1);
    EXPECT_EQ(SearchUser("   "), -1);
    // The index already covers all four users, so none of these searches may cause a rebuild.
    EXPECT_EQ(Log().find("Rebuilding"), std::string::npos);
}

TEST_F(UserBase, EmptyHandleNeverMatchesEvenThroughItsKey) {
    BoardWriter w(dir_.Str());
    w.AddUser({.name = "No Handle", .handle = ""});
    ASSERT_EQ(test::WriteAndLoad(w), "");
    // The index's handle key of an empty handle is CrcString("") = -1; a name
    // whose key happens to be searched as -1 must not find the user.
    auto idx = FileBytes(dir_.Dos("usersidx.bbs"));
    ASSERT_EQ(idx.size(), 8u);
    EXPECT_EQ(LoadU32(idx.data() + 4), 0xFFFFFFFFu);
    EXPECT_EQ(SearchUser("No Handle"), 0);
    EXPECT_EQ(SearchUser(""), -1);
}

TEST_F(UserBase, ShortParallelFilesAreRebuiltAndLogged) {
    BoardWriter w = FourUsers(dir_);
    // With five users, an index of 2 entries and a last-read file of 1 record are both too short.
    w.SetUsersIdxRecords(2);
    w.SetLastReadRecords(1);
    UserSpec extra{.name = "Late Comer"};
    w.AddUser(extra);
    ASSERT_EQ(test::WriteAndLoad(w), "");
    // lastread.bbs record 0 carries data that must survive.
    auto lr = FileBytes(dir_.Dos("lastread.bbs"));
    ASSERT_EQ(lr.size(), 400u);
    // The first and the last byte of the record are marked, so a copy that loses either end is
    // noticed.
    lr[0] = 0x2A;
    lr[399] = 0x07;
    test::PutFileBytes(dir_.Dos("lastread.bbs"), lr);
    ::chmod((dir_ / "usersidx.bbs").c_str(), 0640);

    // Record 4 is not in the two-entry index, so it can be found only because the search rebuilds
    // the index first.
    EXPECT_EQ(SearchUser("late comer"), 4);
    struct stat st {};
    ASSERT_EQ(::stat((dir_ / "usersidx.bbs").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);  // the replacement keeps the old file's mode
    // The index is now exactly the writer's keys for all five users.
    auto idx = FileBytes(dir_.Dos("usersidx.bbs"));
    ASSERT_EQ(idx.size(), 5u * 8);
    // An entry holds the name key at offset 0 and the handle key at offset 4. Byte 32 is therefore
    // the name key of user 4, and byte 4 the handle key of user 0.
    EXPECT_EQ(LoadU32(idx.data() + 4 * 8), BoardWriter::NameKey("Late Comer"));
    EXPECT_EQ(LoadU32(idx.data() + 0 * 8 + 4), BoardWriter::NameKey("Jd"));
    lr = FileBytes(dir_.Dos("lastread.bbs"));
    ASSERT_EQ(lr.size(), 5u * 400);
    EXPECT_EQ(lr[0], 0x2A);
    EXPECT_EQ(lr[399], 0x07);
    // Last-read records added by the rebuild are all zeros.
    EXPECT_TRUE(std::all_of(lr.begin() + 400, lr.end(), [](uint8_t b) { return b == 0; }));
    const std::string log = Log();
    EXPECT_NE(log.find("Rebuilding user fast-index"), std::string::npos);
    EXPECT_NE(log.find("Rebuilding user lastread index"), std::string::npos);
    // No temporary file is left behind.
    for (auto& e : std::filesystem::directory_iterator(dir_.path()))
        EXPECT_EQ(e.path().filename().string().find(".orvnew"), std::string::npos) << e.path();
}

TEST_F(UserBase, LastReadLongerThanUsersIsCutAndMissingOneIsCreated) {
    BoardWriter w(dir_.Str());
    w.AddUser({.name = "Only One"});
    w.SetLastReadRecords(-2);  // no lastread.bbs at all
    ASSERT_EQ(test::WriteAndLoad(w), "");
    EXPECT_EQ(SearchUser("Only One"), 0);
    EXPECT_EQ(FileBytes(dir_.Dos("lastread.bbs")).size(), 400u);
    // A later search finds nothing to rebuild and logs only the first time.
    EXPECT_EQ(SearchUser("Only One"), 0);
    const std::string log = Log();
    auto first = log.find("Rebuilding user lastread index");
    ASSERT_NE(first, std::string::npos);
    EXPECT_EQ(log.find("Rebuilding user lastread index", first + 1), std::string::npos);

    // Three records for one user: the rebuild must cut the file to 400 bytes and keep the contents
    // of the first record.
    test::PutFileBytes(dir_.Dos("lastread.bbs"), std::vector<uint8_t>(3 * 400, 1));
    ASSERT_TRUE(RebuildLastRead());
    EXPECT_EQ(FileBytes(dir_.Dos("lastread.bbs")), std::vector<uint8_t>(400, 1));
}

TEST_F(UserBase, ConcurrentSearchesRebuildSafely) {
    BoardWriter w = FourUsers(dir_);
    // Filler n lands at record 4 + n, after the four fixed users.
    for (int i = 0; i < 200; ++i) w.AddUser({.name = "Filler " + std::to_string(i)});
    // Both parallel files start empty, so several threads can find a rebuild necessary at the same
    // moment.
    w.SetUsersIdxRecords(0);
    w.SetLastReadRecords(0);
    ASSERT_EQ(test::WriteAndLoad(w), "");
    std::vector<std::thread> threads;
    // The threads only count wrong answers; the check is made after all of them have been joined.
    std::atomic<int> wrong{0};
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([&, t] {
            // Each thread looks for five names of its own. Thread 3 with k = 2 wants Filler 62,
            // which is record 66; the highest one used is 144, well inside the 200.
            for (int k = 0; k < 5; ++k)
                if (SearchUser("Filler " + std::to_string(t * 20 + k)) != 4 + t * 20 + k) ++wrong;
        });
    for (auto& th : threads) th.join();
    EXPECT_EQ(wrong.load(), 0);
    EXPECT_EQ(FileBytes(dir_.Dos("usersidx.bbs")).size(), 204u * 8);
    EXPECT_EQ(FileBytes(dir_.Dos("lastread.bbs")).size(), 204u * 400);
}

TEST_F(UserBase, ReadUserRecordFieldsAndMissingFile) {
    BoardWriter w = FourUsers(dir_);
    ASSERT_EQ(test::WriteAndLoad(w), "");
    UserRecord u;
    ASSERT_TRUE(ReadUserRecord(u, 0));
    EXPECT_EQ(u.Name(), "John Doe");
    EXPECT_EQ(u.Handle(), "Jd");
    EXPECT_EQ(u.Location(), "Harbour");
    EXPECT_EQ(u.Security(), 100);
    EXPECT_EQ(u.Flags(), (std::array<uint8_t, 4>{1, 0, 0, 0}));
    EXPECT_EQ(uint32_t(u.PasswordCrc()), BoardWriter::PasswordKey("secret"));
    // The key stored for "secret" equals the key of "SECRET", so case makes no difference to a
    // password.
    EXPECT_EQ(u.PasswordCrc(), UserKey("SECRET"));
    EXPECT_EQ(u.ScreenLength(), 24);
    EXPECT_EQ(u.BirthDate(), "02-29-08");
    ASSERT_TRUE(ReadUserRecord(u, 1));
    EXPECT_TRUE(u.Deleted());
    // Reading past the end succeeds with an empty record, while a missing users.bbs makes the read
    // fail. A true result alone does not prove that the user exists.
    ASSERT_TRUE(ReadUserRecord(u, 99));  // past the end: zeros
    EXPECT_EQ(u.Name(), "");
    std::filesystem::remove(dir_ / "users.bbs");
    EXPECT_FALSE(ReadUserRecord(u, 0));
    // The index file is still there, but without users.bbs its keys lead to nobody.
    EXPECT_EQ(SearchUser("John Doe"), -1);
}

TEST_F(UserBase, WriteUserRecordKeepsUnknownBytesAndIndexesNewName) {
    BoardWriter w = FourUsers(dir_);
    ASSERT_EQ(test::WriteAndLoad(w), "");
    auto before = FileBytes(dir_.Dos("users.bbs"));
    // Reserved bytes of record 2 carry data from another program.
    before[2 * 1016 + 484] = 0x5A;
    before[2 * 1016 + 1010] = 0xA5;
    test::PutFileBytes(dir_.Dos("users.bbs"), before);
    UserRecord u;
    ASSERT_TRUE(ReadUserRecord(u, 2));
    // Only the handle changes. The expected record is built afresh by the writer, so apart from
    // the two marked bytes the whole 1016-byte record must match it.
    u.SetHandle("Heron");
    ASSERT_TRUE(WriteUserRecord(u, 2));
    auto after = FileBytes(dir_.Dos("users.bbs"));
    ASSERT_EQ(after.size(), before.size());
    UserSpec expect{.name = "Mary Major", .handle = "Heron", .security = 20};
    auto rec = BoardWriter::UserBytes(expect);
    rec[484] = 0x5A;
    rec[1010] = 0xA5;
    EXPECT_TRUE(std::equal(rec.begin(), rec.end(), after.begin() + 2 * 1016));
    EXPECT_TRUE(std::equal(before.begin(), before.begin() + 2 * 1016, after.begin()));
    // The write also updates the index entry: the new handle is found and the old one no longer
    // is.
    EXPECT_EQ(SearchUser("heron"), 2);
    EXPECT_EQ(SearchUser("Sparrow"), -1);
    // A new user at the end; users.bbs created by the system is owner-only.
    std::filesystem::remove(dir_ / "users.bbs");
    // The old index goes too, so the next write starts with neither file in place.
    std::filesystem::remove(dir_ / "usersidx.bbs");
    ASSERT_TRUE(WriteUserRecord(u, 0));
    struct stat st {};
    ASSERT_EQ(::stat((dir_ / "users.bbs").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    // True here does not mean that something was written: a missing session and a negative record
    // number are both skipped with success. The file size shows the difference.
    EXPECT_TRUE(WriteCurrentUser(false, u, 5));  // no session: nothing written
    EXPECT_EQ(FileBytes(dir_.Dos("users.bbs")).size(), 1016u);
    EXPECT_TRUE(WriteCurrentUser(true, u, -1));
    EXPECT_EQ(FileBytes(dir_.Dos("users.bbs")).size(), 1016u);
    // Record 1 goes directly behind record 0, giving 2 * 1016 = 2032 bytes.
    EXPECT_TRUE(WriteCurrentUser(true, u, 1));
    EXPECT_EQ(FileBytes(dir_.Dos("users.bbs")).size(), 2032u);
}

TEST(UserAge, SessionReadFacts) {
    // The birthday itself counts: on 12-21-2026 a birth date of 12-21-08 gives 18, while 12-22-08
    // still gives 17. The year 08 is read as 2008 but 11 as 1911, which gives 115. An empty or
    // unreadable date gives 0.
    struct Case { const char* birth; const char* today; int age; } cases[] = {
        {"02-29-08", "12-21-2026", 18}, {"12-22-08", "12-21-2026", 17}, {"12-21-08", "12-21-2026", 18},
        {"06-15-11", "06-15-2026", 0 + 2026 - 1911}, {"", "12-21-2026", 0}, {"xx-yy-zz", "12-21-2026", 0},
        {"01-01-10", "01-01-26", 16}};
    for (const auto& c : cases) EXPECT_EQ(AgeFromBirthDate(c.birth, c.today), c.age) << c.birth;
    UserRecord u;
    u.SetBirthDate("01-01-80");
    u.SetScreenWidth(132);
    u.SetBit(434, 3, false);
    u.SetBit(435, 1, true);
    // This call changes the record as well as returning facts: the width of 132 set above is 80
    // afterwards. The age is 46 because the birthday falls on the day itself.
    auto f = ApplySessionRead(u, true, "01-01-2026");
    EXPECT_TRUE(f.ansi);
    EXPECT_TRUE(f.avatar);
    EXPECT_FALSE(f.guest);
    EXPECT_EQ(f.age, 46);
    EXPECT_EQ(u.ScreenWidth(), 80);
}

}  // namespace
}  // namespace orv

#include "testsupport/fsfault.h"

namespace orv {
namespace {

TEST_F(UserBase, FailedRebuildKeepsTheOldFileAndTransientOpenErrorsAreRetried) {
    BoardWriter w = FourUsers(dir_);
    w.SetUsersIdxRecords(2);
    ASSERT_EQ(test::WriteAndLoad(w), "");
    const auto oldIdx = FileBytes(dir_.Dos("usersidx.bbs"));
    {
        // The fault lasts as long as this object, so the checks after the block run on a working
        // disk again.
        auto full = test::FsFault::DiskFull(".orvnew", 5);
        // The new index is written under a temporary name containing .orvnew, so running out of
        // space there leaves the real index untouched.
        EXPECT_FALSE(RebuildUserIndex());
        // The search still answers from the old index; nothing was logged.
        EXPECT_EQ(SearchUser("John Doe"), 0);
        EXPECT_EQ(Log().find("Rebuilding user fast-index"), std::string::npos);
    }
    EXPECT_EQ(FileBytes(dir_.Dos("usersidx.bbs")), oldIdx);
    for (auto& e : std::filesystem::directory_iterator(dir_.path()))
        EXPECT_EQ(e.path().filename().string().find(".orvnew"), std::string::npos) << e.path();
    {
        // Access denied three times in a row: the fourth open succeeds.
        auto denied = test::FsFault::OpenError("users.bbs", 5, 3);
        UserRecord u;
        EXPECT_TRUE(ReadUserRecord(u, 2));
        EXPECT_EQ(u.Name(), "Mary Major");
    }
    {
        // Without a count the error does not go away, so retrying cannot help and both the read
        // and the write report failure.
        auto denied = test::FsFault::OpenError("users.bbs", 5);
        UserRecord u;
        EXPECT_FALSE(ReadUserRecord(u, 2));
        EXPECT_FALSE(WriteUserRecord(u, 2));
    }
}

}  // namespace
}  // namespace orv

namespace orv {
namespace {

TEST_F(UserBase, WritingPastAShortIndexLeavesNoHole) {
    BoardWriter w = FourUsers(dir_);
    w.SetUsersIdxRecords(1);
    ASSERT_EQ(test::WriteAndLoad(w), "");
    UserRecord u;
    u.SetName("Fifth User");
    // The index has one entry and this write needs the fifth. Writing only that one at byte 32
    // would leave entries 1 to 3 without keys, so they have to be filled from users.bbs.
    ASSERT_TRUE(WriteUserRecord(u, 4));
    auto idx = FileBytes(dir_.Dos("usersidx.bbs"));
    ASSERT_EQ(idx.size(), 5u * 8);
    // Entry 2 lies inside the gap, so its key proves that the gap was filled with real keys and
    // not zeros.
    EXPECT_EQ(LoadU32(idx.data() + 2 * 8), BoardWriter::NameKey("Mary Major"));
    EXPECT_EQ(SearchUser("Mary Major"), 2);
    EXPECT_EQ(SearchUser("fifth user"), 4);
}

}  // namespace
}  // namespace orv

namespace orv {
namespace {

// Board n is a 16-bit value at byte (n - 1) * 2, so board 200 is at 398. Numbers outside 1 to 200
// are ignored when set and read as 0; the final loop shows that they did not spill into other
// boards.
TEST(LastReadRecords, BoardsOneToTwoHundredOnly) {
    LastReadRecord r;
    r.SetBoard(1, 11);
    r.SetBoard(200, 2200);
    r.SetBoard(0, 99);
    r.SetBoard(201, 99);
    EXPECT_EQ(LoadU16(r.data()), 11);
    EXPECT_EQ(LoadU16(r.data() + 398), 2200);
    EXPECT_EQ(r.Board(200), 2200);
    EXPECT_EQ(r.Board(0), 0);
    EXPECT_EQ(r.Board(201), 0);
    for (std::size_t i = 2; i < 398; ++i) EXPECT_EQ(r.raw[i], 0) << i;
}

}  // namespace
}  // namespace orv

namespace orv {
namespace {

TEST_F(UserBase, IndexEntriesPastTheEndOfUsersBbsAreNobody) {
    BoardWriter w = FourUsers(dir_);
    ASSERT_EQ(test::WriteAndLoad(w), "");
    // The last user was cut from users.bbs; the index still holds its keys.
    auto users = FileBytes(dir_.Dos("users.bbs"));
    // Records 0 to 2 remain while the index keeps four entries. It is not too short, so the search
    // has to notice by itself that entry 3 leads past the end.
    users.resize(3 * 1016);
    test::PutFileBytes(dir_.Dos("users.bbs"), users);
    EXPECT_EQ(SearchUser("Second life"), -1);
    EXPECT_EQ(SearchUser("Old Timer"), -1);  // the remaining one is deleted
    EXPECT_EQ(SearchUser("Mary Major"), 2);
}

}  // namespace
}  // namespace orv
