// A writer killed part-way through a save, at each of its writes in turn: the
// base still opens, every message is whole or absent, numbers stay unique,
// the counts are right again (a JAM base's by the next save), the next save
// gets a new number, and JAM bases stay readable by an independent decoder
// and by crashmail.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <set>

#include "boarddata/msgbase.h"
#include "boarddata/tests/msgbase_testutil.h"
#include "testsupport/bytes.h"
#include "testsupport/fsfault.h"
#include "testsupport/jamoracle.h"
#include "testsupport/pktwriter.h"
#include "testsupport/tempdir.h"

namespace orv {
namespace {

namespace fs = std::filesystem;
const char* kCrashmail = "/usr/bin/crashmail";

int32_t PutEcho(MsgBaseObj& b, const std::string& subject, const std::string& tossDir) {
    b.NewMsg();
    b.SetMailType(kMailTypeEcho);
    b.SetEcho(true);
    b.SetLocal(true);
    b.SetFrom("Ann Sender");
    b.SetTo("All");
    b.SetSubject(subject);
    b.SetDate("12-21-26");
    b.SetTime("15:40");
    b.SetOrig({2, 200, 2, 0});
    b.WriteKludge("\x01MSGID: 2:200/2 " + std::string(8 - std::min<std::size_t>(8, subject.size()), '0') + subject);
    b.WriteTextLine("Text of " + subject);
    b.WriteTextLine(" * Origin: here (2:200/2)");
    b.SetTossListDir(tossDir);
    return b.WriteMsg();
}

// Saves message `subject` in a child process that is killed at write number
// `at` of the files under `dir`. True when the child was killed (false when
// the save finished before that write).
bool SaveKilledAt(const std::string& baseId, const std::string& dir, int at, const std::string& subject) {
    pid_t pid = fork();
    if (pid == 0) {
        test::FsFault kill = test::FsFault::KilledAtWrite(dir, at);
        MsgBasePtr b;
        if (!OpenMsgBase(b, baseId)) _exit(2);
        int32_t rc = PutEcho(*b, subject, dir);
        _exit(rc == 0 ? 0 : 3);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    if (WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) return true;
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
    return false;
}

struct Seen {
    std::vector<int32_t> numbers;
    std::vector<std::string> subjects;
};

// Every message by a forward walk, each read whole.
Seen ReadAll(MsgBaseObj& b) {
    Seen s;
    for (int32_t n : test::WalkForward(b)) {
        b.SeekFirst(n);
        b.ReadHeader();
        s.numbers.push_back(n);
        s.subjects.push_back(b.GetSubject());
        auto lines = test::AllLines(b, 79, false);
        EXPECT_NE(std::find(lines.begin(), lines.end(), "Text of " + b.GetSubject()), lines.end())
            << "message " << n << " is not whole";
    }
    return s;
}

void ExpectUniqueAscending(const std::vector<int32_t>& v) {
    for (std::size_t i = 1; i < v.size(); ++i) EXPECT_LT(v[i - 1], v[i]) << "numbers repeat or go back";
}

int RunCrashmail(const fs::path& dir, std::vector<std::string> args) {
    pid_t pid = fork();
    if (pid == 0) {
        std::string out = (dir / "crashmail.out").string();
        FILE* f = std::freopen(out.c_str(), "w", stdout);
        (void)f;
        std::vector<char*> argv{const_cast<char*>(kCrashmail)};
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        execv(kCrashmail, argv.data());
        _exit(127);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Kills the save of a third message at each write in turn, on a fresh base
// each time, and checks the base after the restart and after one more save.
void KillAtEveryWrite(bool jam) {
    test::FastLocks fast;
    int killedRounds = 0;
    for (int at = 0; at < 60; ++at) {
        SCOPED_TRACE("killed at write " + std::to_string(at));
        test::TempDir tmp;
        std::string dir = (tmp / "msg").string() + "/";
        fs::create_directories(dir);
        std::string baseId = jam ? "J" + dir + "ours" : "H001" + dir;
        {
            MsgBasePtr b;
            ASSERT_TRUE(OpenOrCreateMsgBase(b, baseId));
            ASSERT_EQ(PutEcho(*b, "one", dir), 0);
            ASSERT_EQ(PutEcho(*b, "two", dir), 0);
            CloseMsgBase(b);
        }
        bool killed = SaveKilledAt(baseId, dir, at, "three");
        MsgBasePtr b;
        ASSERT_TRUE(OpenMsgBase(b, baseId)) << "the base does not open after the kill";
        Seen before = ReadAll(*b);
        ExpectUniqueAscending(before.numbers);
        ASSERT_GE(before.numbers.size(), 2u);
        ASSERT_LE(before.numbers.size(), 3u);
        EXPECT_EQ(before.subjects[0], "one");
        EXPECT_EQ(before.subjects[1], "two");
        if (!jam) {
            EXPECT_EQ(b->MsgCount(), int32_t(before.numbers.size()));
        }
        EXPECT_GE(b->HighMsgNum(), before.numbers.back());

        ASSERT_EQ(PutEcho(*b, "four", dir), 0) << "the next save fails";
        int32_t fourth = b->GetMsgNum();
        EXPECT_GT(fourth, before.numbers.back()) << "the next save reuses a number";
        CloseMsgBase(b);
        ASSERT_TRUE(OpenMsgBase(b, baseId));
        Seen after = ReadAll(*b);
        ExpectUniqueAscending(after.numbers);
        EXPECT_EQ(after.numbers.size(), before.numbers.size() + 1);
        EXPECT_EQ(after.subjects.back(), "four");
        EXPECT_EQ(b->MsgCount(), int32_t(after.numbers.size())) << "the count is not right again";
        CloseMsgBase(b);

        if (jam) {
            test::jam::Base decoded;
            auto err = test::jam::Decode(dir + "ours", decoded);
            EXPECT_FALSE(err.has_value()) << *err;
            if (fs::exists(kCrashmail)) {
                std::string root = tmp.path().string();
                for (const char* d : {"inb", "outb", "tmp"}) fs::create_directories(tmp / d);
                std::ofstream(tmp / "cm.prefs")
                    << "SYSOP \"Test Sysop\"\nLOGFILE \"" << root << "/cm.log\"\nDEFAULTZONE 2\n"
                    << "INBOUND \"" << root << "/inb\"\nOUTBOUND \"" << root << "/outb\"\n"
                    << "TEMPDIR \"" << root << "/tmp\"\nCREATEPKTDIR \"" << root << "/tmp\"\n"
                    << "PACKETDIR \"" << root << "/outb\"\nSTATSFILE \"" << root << "/stats\"\n"
                    << "AKA 2:200/2\nDOMAIN \"FidoNet\"\nNODE 2:200/1 \"\" \"\"\n"
                    << "AREA \"BAD\" 2:200/2 JAM \"" << root << "/msg/bad\"\n"
                    << "AREA \"OURS\" 2:200/2 JAM \"" << dir << "ours\"\nEXPORT 2:200/1\n";
                ASSERT_EQ(RunCrashmail(tmp.path(), {"SETTINGS", (tmp / "cm.prefs").string(), "SCANAREA", "OURS",
                                                    "NOSECURITY"}),
                          0)
                    << test::ReadFileString(tmp / "crashmail.out");
                std::size_t exported = 0;
                for (auto& e : fs::directory_iterator(tmp / "outb")) {
                    if (e.path().extension() != ".pkt") continue;
                    test::pkt::Packet p;
                    ASSERT_TRUE(test::pkt::Parse(test::jam::ReadAll(e.path()), p));
                    exported += p.messages.size();
                }
                // This crashmail build misreads 32-bit fields holding a byte of
                // 0x80 or more (offsets past the first few headers), so only
                // the first messages are sure to come out.
                EXPECT_GE(exported, 1u) << test::ReadFileString(tmp / "crashmail.out");
            }
        }
        if (!killed) break;
        ++killedRounds;
    }
    EXPECT_GE(killedRounds, 4) << "the save did fewer writes than expected";
}

TEST(KilledSave, BbsBaseAtEveryWrite) { KillAtEveryWrite(false); }
TEST(KilledSave, JamBaseAtEveryWrite) { KillAtEveryWrite(true); }

// Damage that no unfinished save leaves is still refused.
TEST(KilledSave, BbsDamageThatIsNoUnfinishedSaveIsRefused) {
    test::FastLocks fast;
    test::TempDir tmp;
    std::string dir = (tmp / "msg").string() + "/";
    fs::create_directories(dir);
    MsgBasePtr b;
    ASSERT_TRUE(OpenOrCreateMsgBase(b, "H001" + dir));
    ASSERT_EQ(PutEcho(*b, "one", dir), 0);
    CloseMsgBase(b);
    // Two headers more than the index holds.
    auto hdr = test::ReadFileBytes(fs::path(dir) / "msghdr.bbs");
    std::vector<uint8_t> twice = hdr;
    twice.insert(twice.end(), hdr.begin(), hdr.end());
    twice.insert(twice.end(), hdr.begin(), hdr.end());
    test::WriteFileBytes(fs::path(dir) / "msghdr.bbs", twice);
    EXPECT_FALSE(OpenMsgBase(b, "H001" + dir));
    // One header more, but not the base's next message (its number is old).
    twice.resize(hdr.size() * 2);
    test::WriteFileBytes(fs::path(dir) / "msghdr.bbs", twice);
    EXPECT_FALSE(OpenMsgBase(b, "H001" + dir));
}

}  // namespace
}  // namespace orv
