// Concurrent writers (threads and processes) in one base lose nothing and
// mix nothing; a reader walking the base meanwhile sees whole messages.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <map>
#include <set>
#include <thread>

#include "boarddata/msgbase.h"
#include "boarddata/tests/msgbase_testutil.h"
#include "testsupport/jamoracle.h"
#include "testsupport/tempdir.h"

namespace orv {
namespace {

// Enters every expected total: six writers, for example, must leave 6 * 40 = 240 messages.
constexpr int kPerWriter = 40;

// The text of message i of writer w: long for some, so the JAM spool is used.
std::string TextOf(int w, int i) {
    std::string line = "writer " + std::to_string(w) + " message " + std::to_string(i);
    std::string t;
    // Messages 0, 7, 14, 21, 28 and 35 of a writer are long. "writer 0 message 7" with its \r is
    // 19 bytes, so 200 repeats make 3800 bytes. The text depends on w and i alone, which lets a
    // reader rebuild it from the subject.
    int repeat = (i % 7 == 0) ? 200 : 2;
    for (int k = 0; k < repeat; ++k) t += line + "\r";
    return t;
}

// With a toss-list directory the messages are echomail and go on its list.
bool WriteMessages(const std::string& id, int w, const std::string& tossDir = "") {
    MsgBasePtr b;
    if (!CreateMsgBaseObj(b, id)) return false;
    // Several writers may find the base missing at the same moment, so the result of Create is not
    // looked at; Open decides whether this writer can go on.
    if (!b->Exists()) b->Create(200, 10);
    if (int32_t rc = b->Open(); rc != 0) {
        // Recorded here and also returned as false: in a forked child the recorded failure stays
        // in that process, and only the return value reaches the parent, as exit status.
        ADD_FAILURE() << "open failed: " << rc << " writer " << w;
        return false;
    }
    for (int i = 0; i < kPerWriter; ++i) {
        b->NewMsg();
        if (!tossDir.empty()) {
            b->SetMailType(kMailTypeEcho);
            b->SetTossListDir(tossDir);
        }
        b->SetFrom("W" + std::to_string(w));
        b->SetTo("All");
        // The subject "writer/message" is the key by which CheckBase and the reader thread work
        // out the expected text.
        b->SetSubject(std::to_string(w) + "/" + std::to_string(i));
        b->WriteText(TextOf(w, i));
        if (int32_t rc = b->WriteMsg(); rc != 0) {
            ADD_FAILURE() << "write failed: " << rc << " writer " << w << " message " << i;
            return false;
        }
    }
    return CloseMsgBase(b);
}

// Reads every message and checks its text against its subject.
void CheckBase(const std::string& id, int writers, int boardsShare = 1) {
    MsgBasePtr b;
    ASSERT_TRUE(OpenMsgBase(b, id));
    std::set<std::string> seen;
    std::vector<int32_t> numbers;
    b->SeekFirst(1);
    while (b->SeekFound()) {
        ASSERT_EQ(b->ReadHeader(), 0);
        numbers.push_back(b->GetMsgNum());
        std::string subj = b->GetSubject();
        int w = std::stoi(subj.substr(0, subj.find('/')));
        int i = std::stoi(subj.substr(subj.find('/') + 1));
        std::string text;
        // Width 0 gives the lines as stored, without wrapping and without their \r. Putting the \r
        // back must yield exactly TextOf, so text mixed in from another writer shows up.
        b->StartText();
        while (!b->EndOfText()) text += b->ReadTextLine(0) + "\r";
        EXPECT_EQ(text, TextOf(w, i)) << subj;
        EXPECT_TRUE(seen.insert(subj).second) << "twice: " << subj;
        b->SeekNext();
    }
    // Together with the check for duplicates this proves that no message was lost: the right
    // number of subjects, each seen once.
    EXPECT_EQ(int(seen.size()), writers * kPerWriter);
    for (std::size_t k = 1; k < numbers.size(); ++k) EXPECT_LT(numbers[k - 1], numbers[k]);
    // Boards in one *.bbs base draw their numbers from one sequence, so the first and last number
    // on a board depend on the order of the saves. Only a base with a single board runs from 1 to
    // the total.
    if (boardsShare == 1) {
        EXPECT_EQ(b->MsgCount(), writers * kPerWriter);
        EXPECT_EQ(numbers.front(), 1);
        EXPECT_EQ(numbers.back(), writers * kPerWriter);
    }
}

TEST(MsgBaseConcurrency, JamThreadsWithAReader) {
    test::TempDir dir;
    std::string id = "J" + dir.Str() + "busy";
    MsgBasePtr b;
    // The base exists before the threads start, so the reader has something to open from its first
    // pass.
    ASSERT_TRUE(OpenOrCreateMsgBase(b, id));
    CloseMsgBase(b);
    constexpr int kWriters = 6;
    std::atomic<bool> done{false};
    std::atomic<int> readerErrors{0};
    std::thread reader([&] {
        while (!done.load()) {
            MsgBasePtr r;
            // Each pass opens the base afresh. A failed open is tried again and does not count as
            // an error.
            if (!OpenMsgBase(r, id)) continue;
            for (r->SeekFirst(1); r->SeekFound(); r->SeekNext()) {
                // Errors are counted and checked in the main thread after the join. The continue
                // still runs SeekNext, so a bad header cannot stall the walk.
                if (r->ReadHeader() != 0) { ++readerErrors; continue; }
                std::string subj = r->GetSubject();
                auto slash = subj.find('/');
                if (slash == std::string::npos) { ++readerErrors; continue; }
                std::string text;
                r->StartText();
                while (!r->EndOfText()) text += r->ReadTextLine(0) + "\r";
                if (text != TextOf(std::stoi(subj.substr(0, slash)), std::stoi(subj.substr(slash + 1))))
                    ++readerErrors;
            }
        }
    });
    std::vector<std::thread> writers;
    std::atomic<int> failed{0};
    for (int w = 0; w < kWriters; ++w)
        writers.emplace_back([&, w] { if (!WriteMessages(id, w)) ++failed; });
    // The order matters: the reader loops until done is set, so joining it first would never
    // return, and setting done before the writers end would leave their last saves unobserved.
    for (auto& t : writers) t.join();
    done = true;
    reader.join();
    EXPECT_EQ(failed.load(), 0);
    EXPECT_EQ(readerErrors.load(), 0);
    CheckBase(id, kWriters);
    test::jam::Base ob;
    // Decodes the files without the message base classes, so an error shared by their writing and
    // reading code would still be noticed.
    auto err = test::jam::Decode(dir.Str() + "busy", ob);
    ASSERT_FALSE(err) << *err;
    EXPECT_EQ(ob.activeMsgs, uint32_t(kWriters * kPerWriter));
}

TEST(MsgBaseConcurrency, JamProcesses) {
    test::TempDir dir;
    std::string id = "J" + dir.Str() + "procs";
    constexpr int kWriters = 4;
    std::vector<pid_t> kids;
    for (int w = 0; w < kWriters; ++w) {
        pid_t pid = fork();
        ASSERT_GE(pid, 0);
        // _exit ends the child without running exit handlers or flushing output buffers copied
        // from the parent. The exit status carries the result.
        if (pid == 0) _exit(WriteMessages(id, w) ? 0 : 1);
        kids.push_back(pid);
    }
    for (pid_t k : kids) {
        int status = 0;
        ASSERT_EQ(waitpid(k, &status, 0), k);
        // WIFEXITED is false for a child killed by a signal, so a crash fails the test as well.
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    CheckBase(id, kWriters);
}

TEST(MsgBaseConcurrency, JamBasesSharingOneTossList) {
    // Each base has its own lock; the toss list is shared by all of them.
    test::TempDir dir;
    constexpr int kWriters = 4;
    std::vector<std::thread> writers;
    std::atomic<int> failed{0};
    for (int w = 0; w < kWriters; ++w)
        writers.emplace_back([&, w] {
            if (!WriteMessages("J" + dir.Str() + "area" + std::to_string(w), w, dir.Str())) ++failed;
        });
    for (auto& t : writers) t.join();
    EXPECT_EQ(failed.load(), 0);
    auto bytes = test::jam::ReadAll(dir / "echomail.jam");
    std::string list(bytes.begin(), bytes.end());
    std::set<std::string> lines;
    // Entries have the form "<base path> <message number>" and end in \r\n. A missing line end or
    // a repeated entry points to writers that overwrote or mixed their additions; 4 * 40 = 160
    // different lines must remain.
    for (std::size_t at = 0; at < list.size();) {
        std::size_t end = list.find("\r\n", at);
        ASSERT_NE(end, std::string::npos);
        EXPECT_TRUE(lines.insert(list.substr(at, end - at)).second);
        at = end + 2;
    }
    EXPECT_EQ(int(lines.size()), kWriters * kPerWriter);
    for (int w = 0; w < kWriters; ++w)
        for (int i = 1; i <= kPerWriter; ++i)
            EXPECT_TRUE(lines.count(dir.Str() + "area" + std::to_string(w) + " " + std::to_string(i))) << w << " " << i;
}

// The locks sit on exactly the documented bytes: another holder of that
// byte stops a save, a holder of the bytes around it does not, and while a
// base is locked here an outside lock test sees the byte taken.
TEST(MsgBaseConcurrency, LocksSitOnTheDocumentedBytes) {
    test::FastLocks fast;
    test::TempDir dir;
    // Open file description locks belong to the open file and not to the process. That is why a
    // lock on fd can conflict with the base object in this same process, which classic fcntl locks
    // would not do. F_OFD_SETLK does not wait: it fails at once if the range is taken. These
    // commands need l_pid to be 0, which the {} provides.
    auto rangeLock = [](int fd, short type, off_t start, off_t len) {
        struct flock fl {};
        fl.l_type = type;
        fl.l_whence = SEEK_SET;
        fl.l_start = start;
        fl.l_len = len;
        return fcntl(fd, F_OFD_SETLK, &fl) == 0;
    };
    // Takes no lock. The kernel overwrites fl with a conflicting lock, or sets l_type to F_UNLCK
    // if there is none. Asking for a write lock finds shared holders too.
    auto heldByOthers = [](int fd, off_t start) {
        struct flock fl {};
        fl.l_type = F_WRLCK;
        fl.l_whence = SEEK_SET;
        fl.l_start = start;
        fl.l_len = 1;
        return fcntl(fd, F_OFD_GETLK, &fl) == 0 && fl.l_type != F_UNLCK;
    };
    struct Case {
        std::string id, file;
        off_t lockByte, otherStart, otherLen;
    };
    // The JAM lock is byte 0 of .jhr, with bytes 1 to 1023 beside it. The *.bbs lock is byte 406
    // of msginfo.bbs, right after bytes 0 to 405. A lock may lie beyond the end of a file.
    std::vector<Case> cases = {
        {"J" + dir.Str() + "area", dir.Str() + "area.jhr", 0, 1, 1023},
        {"H005" + dir.Str() + "bbs/", dir.Str() + "bbs/msginfo.bbs", 406, 0, 406},
    };
    for (const auto& c : cases) {
        MsgBasePtr b;
        ASSERT_TRUE(OpenOrCreateMsgBase(b, c.id)) << c.id;
        int fd = open(c.file.c_str(), O_RDWR);
        ASSERT_GE(fd, 0) << c.file;
        auto save = [&] {
            b->NewMsg();
            b->WriteTextLine("text");
            return b->WriteMsg();
        };
        ASSERT_TRUE(rangeLock(fd, F_WRLCK, c.lockByte, 1));
        EXPECT_EQ(save(), kMsgErrLocked) << c.id;
        ASSERT_TRUE(rangeLock(fd, F_UNLCK, c.lockByte, 1));
        // This range and the next leave just the lock byte free. The next has length 0, which
        // means to the end of the file however far it grows; it starts at 1024 for JAM and at 407
        // for *.bbs.
        ASSERT_TRUE(rangeLock(fd, F_WRLCK, c.otherStart, c.otherLen));
        // ...and everything after the byte
        ASSERT_TRUE(rangeLock(fd, F_WRLCK, c.lockByte == 0 ? 1024 : c.lockByte + 1, 0));
        EXPECT_EQ(save(), 0) << c.id;
        // Start 0 with length 0 covers the whole file and drops both ranges at once.
        ASSERT_TRUE(rangeLock(fd, F_UNLCK, 0, 0));
        ASSERT_TRUE(b->Lock());
        EXPECT_TRUE(heldByOthers(fd, c.lockByte)) << c.id;
        EXPECT_FALSE(heldByOthers(fd, c.lockByte + 1)) << c.id;
        // The JAM lock is at byte 0 and has no byte before it to test.
        if (c.lockByte > 0) {
            EXPECT_FALSE(heldByOthers(fd, c.lockByte - 1)) << c.id;
        }
        b->Unlock();
        EXPECT_FALSE(heldByOthers(fd, c.lockByte)) << c.id;
        close(fd);
    }
}

TEST(MsgBaseConcurrency, BbsThreadsAndProcessesOnTwoBoards) {
    test::TempDir dir;
    std::string d = dir.Str();
    std::vector<std::thread> writers;
    std::atomic<int> failed{0};
    for (int w = 0; w < 4; ++w)
        writers.emplace_back([&, w] { if (!WriteMessages((w % 2 ? "H002" : "H001") + d, w)) ++failed; });
    // All threads have ended before the fork. A child gets only the forking thread, and a mutex
    // held by another one would stay locked in it forever.
    for (auto& t : writers) t.join();
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) _exit(WriteMessages("H001" + d, 4) ? 0 : 1);
    // Runs beside the child, on the other board. A failure here does not leave the test, so the
    // child is still waited for.
    EXPECT_TRUE(WriteMessages("H002" + d, 5));
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_EQ(failed.load(), 0);
    // Each board holds its three writers' messages, in ascending numbers.
    for (const char* board : {"H001", "H002"}) CheckBase(board + d, 3, 2);
    MsgBasePtr b;
    ASSERT_TRUE(OpenMsgBase(b, "H001" + d));
    EXPECT_EQ(b->MsgCount(), 3 * kPerWriter);
    // The highest number belongs to the whole base: 6 * 40 = 240, although this board holds only
    // 120 messages.
    EXPECT_EQ(b->HighMsgNum(), 6 * kPerWriter);
}

}  // namespace
}  // namespace orv
