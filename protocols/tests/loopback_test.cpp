// Our senders against our receivers over the loopback pair, for every
// protocol, with the fake clock: file sizes round the block sizes, every byte
// value, line faults, time-outs, renames and resumes.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <memory>
#include <string>

#include "kit.h"
#include "platform/files.h"
#include "protocols/xmodem.h"
#include "protocols/ymodem.h"
#include "protocols/zmodem.h"
#include "protocols/zframe.h"
#include "testsupport/tempdir.h"

using namespace orv;
using namespace orv::test;
namespace fs = std::filesystem;

namespace {

std::unique_ptr<ProtocolObj> Make(char letter, PortObj* port) { return MakeTestProtocol(letter, port); }

// The other letters carry no file name over the line, so their receiver must be given one, and
// what they store is padded to whole blocks.
bool IsBatch(char letter) { return letter == 'Y' || letter == 'G' || letter == 'Z'; }

void SendList(ProtocolObj& p, std::vector<std::string> files) {
    // List and position are shared so that they outlive this call, and copies of the callback go
    // on from the same place instead of starting the list again.
    auto list = std::make_shared<std::vector<std::string>>(std::move(files));
    auto pos = std::make_shared<size_t>(0);
    p.SetNextFileFunc([list, pos](ProtocolObj&, std::string& name) {
        // Returning false tells the sender that there are no more files, which ends a batch.
        if (*pos >= list->size()) return false;
        name = (*list)[(*pos)++];
        return true;
    });
}

// Both ends of one transfer with their own directories. Members are destroyed in reverse order, so
// the ports outlive the protocol objects, which were given raw pointers to them.
struct Transfer {
    FakeClock clock;
    TempDir src, dst;
    std::unique_ptr<LoopbackPort> a, b;
    std::unique_ptr<ProtocolObj> tx, rx;
    EventLog txEvents, rxEvents;
    char letter;

    explicit Transfer(char l) : letter(l) {
        auto pair = LoopbackPort::MakePair();
        a = std::move(pair.first);
        b = std::move(pair.second);
        tx = Make(l, a.get());
        rx = Make(l, b.get());
        txEvents.Attach(*tx);
        rxEvents.Attach(*rx);
        rx->SetDestDir(dst.path().string());
        if (!IsBatch(l)) rx->SetReceiveFileName("RECV.BIN");
    }
    fs::path Source(const std::string& name, const std::vector<uint8_t>& data, int64_t mtime = 1767225600) {
        fs::path p = src / name;
        WriteFileBytes(p, data);
        // The time is set after the content is written, since writing would change it. Both
        // entries get the same value: access time first, then modification time.
        struct timespec ts[2] = {{mtime, 0}, {mtime, 0}};
        utimensat(AT_FDCWD, p.c_str(), ts, 0);
        return p;
    }
    // Batch receivers store names in upper case, so the caller passes the name as it should appear
    // on disk; for the other protocols the argument is ignored.
    fs::path Received(const std::string& upperName) const { return IsBatch(letter) ? dst / upperName : dst / "RECV.BIN"; }
    bool Run(int limitSecs = 3600) { return RunPair(tx.get(), rx.get(), clock, limitSecs); }
};

int64_t MTime(const fs::path& p) {
    struct stat st{};
    // -1 for a missing file cannot match the fixed time that the tests expect.
    if (stat(p.c_str(), &st) != 0) return -1;
    return st.st_mtime;
}

// What an Xmodem receiver keeps: the data padded with 0x1A to the block.
bool PaddedCopy(const std::vector<uint8_t>& got, const std::vector<uint8_t>& want) {
    // The length test must come first, because std::equal reads as many bytes from got as want
    // holds.
    if (got.size() < want.size() || !std::equal(want.begin(), want.end(), got.begin())) return false;
    // Only padding may follow the data: 129 bytes arrive as 256, the last 127 of them 0x1A. An
    // empty file passes with nothing stored, as 0 is a multiple of 128 too.
    return std::all_of(got.begin() + static_cast<long>(want.size()), got.end(), [](uint8_t c) { return c == 0x1A; }) &&
           (got.size() % 128) == 0;
}

}  // namespace

TEST(Loopback, EveryProtocolMovesEverySize) {
    const size_t sizes[] = {0, 1, 127, 128, 129, 1023, 1024, 1025, 8192, 8193, 300000};
    for (char letter : {'X', '1', 'Q', 'Y', 'G', 'Z'}) {
        // The loop runs one index past the table on purpose; that extra round sends 4096 bytes of
        // the special pattern. The size must therefore be chosen before sizes[idx] is read.
        for (size_t idx = 0; idx <= std::size(sizes); ++idx) {
            bool special = idx == std::size(sizes);
            size_t size = special ? 4096 : sizes[idx];
            SCOPED_TRACE(std::string("protocol ") + letter + " size " + std::to_string(size) + (special ? " special" : ""));
            Transfer t(letter);
            auto data = TestContent(size, static_cast<uint32_t>(size + 7), special);
            SendList(*t.tx, {t.Source("data.bin", data).string()});
            ASSERT_TRUE(t.Run());
            EXPECT_EQ(t.tx->Status(), 0) << t.tx->Status();
            EXPECT_EQ(t.rx->Status(), 0) << t.rx->Status();
            auto got = FileBytes(t.Received("DATA.BIN"));
            if (IsBatch(letter)) {
                EXPECT_TRUE(got == data) << got.size();
                // Batch protocols carry the modification time, so the copy must show the time that
                // Source gave the original.
                EXPECT_EQ(MTime(t.Received("DATA.BIN")), 1767225600);
            } else {
                EXPECT_TRUE(PaddedCopy(got, data)) << got.size();
            }
            // The exact lists also rule out doubled events and a failure reported beside the
            // success.
            EXPECT_EQ(t.txEvents.events, (std::vector<int>{kEvSendStart, kEvSent}));
            EXPECT_EQ(t.rxEvents.events, (std::vector<int>{kEvReceiveStart, kEvReceived}));
            EXPECT_TRUE(t.rx->CreatedFile());
        }
    }
}

TEST(Loopback, BatchesMoveSeveralFiles) {
    for (char letter : {'Y', 'G', 'Z'}) {
        SCOPED_TRACE(letter);
        Transfer t(letter);
        std::vector<std::string> names;
        for (int i = 0; i < 3; ++i)
            names.push_back(t.Source("f" + std::to_string(i) + ".dat", TestContent(3000 + i * 1000, i)).string());
        SendList(*t.tx, names);
        ASSERT_TRUE(t.Run());
        // The content is made again from the same sizes and seeds, 3000, 4000 and 5000 bytes with
        // seeds 0, 1 and 2, so a mix-up between files would show.
        for (int i = 0; i < 3; ++i)
            EXPECT_TRUE(FileBytes(t.dst / ("F" + std::to_string(i) + ".DAT")) == TestContent(3000 + i * 1000, i));
        // Three files with two events each, a start and an end.
        EXPECT_EQ(t.rxEvents.events.size(), 6u);
        EXPECT_EQ(t.tx->Status(), 0);
    }
}

TEST(Loopback, XmodemReceiverWithSilentSenderGivesUp) {
    FakeClock clock;
    TempDir dst;
    auto [a, b] = LoopbackPort::MakePair();
    auto rx = Make('X', b.get());
    rx->SetDestDir(dst.path().string());
    rx->SetReceiveFileName("RECV.BIN");
    EventLog ev;
    ev.Attach(*rx);
    ASSERT_TRUE(RunOne(*rx, false, clock));
    EXPECT_EQ(rx->Status(), 2923);
    std::string sent(b->Sent().begin(), b->Sent().end());
    // Ten start requests in all: four times 'C' to ask for CRC mode, then six NAKs (0x15) to ask
    // for the checksum form, before the receiver gives up.
    EXPECT_EQ(sent, "CCCC" + std::string(6, '\x15'));
    EXPECT_EQ(ev.events, (std::vector<int>{kEvReceiveStart, kEvReceiveFailed}));
}

TEST(Loopback, SenderWithoutReceiverTimesOut) {
    for (char letter : {'X', 'Y', 'Z'}) {
        SCOPED_TRACE(letter);
        FakeClock clock;
        TempDir src;
        auto [a, b] = LoopbackPort::MakePair();
        auto tx = Make(letter, a.get());
        WriteFileBytes(src / "x.bin", TestContent(100));
        SendList(*tx, {(src / "x.bin").string()});
        ASSERT_TRUE(RunOne(*tx, true, clock));
        // Either of the two codes is accepted here; the point is that the sender ends by itself
        // with a failure.
        EXPECT_TRUE(tx->Status() == 2923 || tx->Status() == 9934) << tx->Status();
    }
}

// Six damaged copies of the last 1 KB block make the sender fall back to
// 128-byte blocks; the rest of that chunk still goes before EOT.
TEST(Loopback, OneKFallbackStillSendsTheWholeFile) {
    for (char letter : {'1', 'Y'}) {
        SCOPED_TRACE(letter);
        Transfer t(letter);
        auto data = TestContent(1500, 3);
        SendList(*t.tx, {t.Source("short.bin", data).string()});
        // Offsets of the second data block's copies in the sender's stream.
        int64_t base = letter == 'Y' ? 133 + 1029 : 1029;
        // Copies follow each other without a gap in the sender's stream, so adding 1029 hits the
        // same place in each one. Offset 40 lies past the three header bytes, in the data.
        for (int k = 0; k < 6; ++k) t.a->Faults().FlipAt(base + k * 1029 + 40);
        ASSERT_TRUE(t.Run());
        auto got = FileBytes(t.Received("SHORT.BIN"));
        if (letter == 'Y') {
            EXPECT_TRUE(got == data) << got.size();
        } else {
            EXPECT_TRUE(PaddedCopy(got, data)) << got.size();
        }
        // The sender does not go back to 1 KB blocks after the fallback.
        EXPECT_EQ(t.tx->GetBlockSize(), 128);
        EXPECT_EQ(t.txEvents.events.back(), kEvSent);
    }
}

TEST(Loopback, DamagedBlocksAreRetried) {
    for (char letter : {'X', '1', 'Y', 'Z'}) {
        SCOPED_TRACE(letter);
        Transfer t(letter);
        auto data = TestContent(20000, 9);
        SendList(*t.tx, {t.Source("noisy.bin", data).string()});
        // Three kinds of damage in one run: a changed byte, a gap that leaves a block short, and a
        // changed reply on the way back. The file must still arrive whole.
        t.a->Faults().FlipAt(3000);
        t.a->Faults().DropRange(9000, 9010);
        t.b->Faults().FlipAt(3, 0x40);  // a reply of the receiver
        ASSERT_TRUE(t.Run());
        auto got = FileBytes(t.Received("NOISY.BIN"));
        if (IsBatch(letter)) {
            EXPECT_TRUE(got == data);
        } else {
            EXPECT_TRUE(PaddedCopy(got, data));
        }
        // Which side notices a fault differs by protocol, so only the sum is checked.
        EXPECT_GT(t.tx->GetTotalErrors() + t.rx->GetTotalErrors(), 0);
    }
}

TEST(Loopback, StreamingGivesUpOnTheFirstError) {
    for (char letter : {'Q', 'G'}) {
        SCOPED_TRACE(letter);
        Transfer t(letter);
        SendList(*t.tx, {t.Source("g.bin", TestContent(20000)).string()});
        // Offset 5000 falls into the data of a 20000 byte file. These two modes do not wait for an
        // answer to each block, so a damaged one cannot be asked for again and both ends must
        // report failure.
        t.a->Faults().FlipAt(5000);
        ASSERT_TRUE(t.Run());
        EXPECT_NE(t.rx->Status(), 0);
        EXPECT_EQ(t.rxEvents.events.back(), kEvReceiveFailed);
        EXPECT_EQ(t.txEvents.events.back(), kEvSendFailed);
    }
}

// A flipped data byte: the receiver asks for the position again, the sender
// halves its subpackets and the file arrives exact.
TEST(Loopback, ZmodemFlippedByteGivesZrposAndHalvedBlock) {
    Transfer t('Z');
    auto data = TestContent(60000, 4);
    SendList(*t.tx, {t.Source("z.bin", data).string()});
    // The start value is above any block size, so the first status call replaces it. The final
    // size alone would not show the halving, as it is back at 1024 by then.
    int32_t smallest = 1 << 30;
    t.tx->SetShowStatusProc([&](ProtocolObj& p, bool, bool) { smallest = std::min(smallest, p.GetBlockSize()); });
    t.a->Faults().FlipAt(30000);
    ASSERT_TRUE(t.Run());
    EXPECT_TRUE(FileBytes(t.dst / "Z.BIN") == data);
    EXPECT_EQ(t.rx->Status(), 0);
    // A ZRPOS other than the first one at 0 went out.
    std::string sent(t.b->Sent().begin(), t.b->Sent().end());
    size_t first = sent.find("**\x18" "B09");
    ASSERT_NE(first, std::string::npos);
    // The first ZRPOS only starts the file at 0; a second one proves that the receiver asked again
    // after the damage.
    EXPECT_NE(sent.find("**\x18" "B09", first + 1), std::string::npos);
    EXPECT_EQ(smallest, 512);
    EXPECT_EQ(t.tx->GetBlockSize(), 1024);  // restored after four good frames
}

TEST(Loopback, ZmodemWireBytes) {
    Transfer t('Z');
    auto data = TestContent(10);
    SendList(*t.tx, {t.Source("w.bin", data).string()});
    ASSERT_TRUE(t.Run());
    EXPECT_TRUE(t.b->SentContains("**\x18" "B0100000027fed4\r\x8a\x11"));  // ZRINIT
    EXPECT_TRUE(t.b->SentContains("**\x18" "B0900000000a87c\r\x8a\x11"));  // ZRPOS(0)
    EXPECT_TRUE(t.b->SentContains("**\x18" "B0800000000022d\r\x8a"));      // ZFIN
    // The sender opens with "rz" and a CR, then a hex header of type 00 whose four bytes and CRC
    // are all zero.
    EXPECT_TRUE(t.a->SentContains("rz\r**\x18" "B00000000000000\r\x8a\x11"));
    // The sender answers the receiver's ZFIN with "OO".
    std::string out(t.a->Sent().begin(), t.a->Sent().end());
    EXPECT_EQ(out.substr(out.size() - 2), "OO");
}

TEST(Loopback, YmodemBlockZeroOfAKnownFile) {
    uint8_t block[1024];
    size_t n = YmodemObj::BuildHeader("C:\\DIR\\REPORT.TXT", false, 1500, 1767225600, block);
    // The length is given because the text holds a NUL: 10 for the name, 1 for the NUL and 17 for
    // size and time make 28. The literal is split after \0, or the digits behind it would join the
    // octal escape.
    std::string want("report.txt\0" "1500 015125334400", 28);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(block), n), want);
    EXPECT_TRUE(std::all_of(block + n, block + 1024, [](uint8_t c) { return c == 0; }));
    Transfer t('Y');
    SendList(*t.tx, {t.Source("report.txt", TestContent(1500)).string()});
    ASSERT_TRUE(t.Run());
    // SOH, block 0, its complement, then the header (it fits 128 bytes).
    std::string out(t.a->Sent().begin(), t.a->Sent().end());
    // The prefix needs its length of 3 for the same reason, its second byte being zero. The rest
    // matches want because Source gives the file the same time as the direct call above.
    EXPECT_EQ(out.substr(0, 3 + want.size()), std::string("\x01\x00\xff", 3) + want);
}

TEST(Loopback, UserAbortSendsTheCancelSequence) {
    struct Case { char letter; bool abortSender; std::string tail; };
    // The Xmodem family sends three CANs and three backspaces, Zmodem eight CANs and ten
    // backspaces.
    const std::string xcan("\x18\x18\x18\x08\x08\x08");
    const std::string zcan = std::string(8, '\x18') + std::string(10, '\x08');
    const Case cases[] = {{'1', true, xcan}, {'1', false, xcan}, {'Y', false, xcan}, {'Z', true, zcan}, {'Z', false, zcan}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(1, c.letter) + (c.abortSender ? " sender" : " receiver"));
        Transfer t(c.letter);
        SendList(*t.tx, {t.Source("big.bin", TestContent(200000)).string()});
        // The abort comes once the sender has sent 50,000 bytes.
        LoopbackPort* side = c.abortSender ? t.a.get() : t.b.get();
        LoopbackPort* sender = t.a.get();
        // The condition looks at the sender's count even when the receiver is the one to abort, so
        // both cases stop at the same point, well inside the 200000 byte file.
        side->SetAbort([sender] { return sender->Sent().size() > 50000; });
        ASSERT_TRUE(t.Run());
        ProtocolObj& aborted = c.abortSender ? *t.tx : *t.rx;
        EXPECT_EQ(aborted.Status(), 9902);
        EXPECT_TRUE(side->SentContains(c.tail));
        EventLog& ev = c.abortSender ? t.txEvents : t.rxEvents;
        EXPECT_EQ(ev.events.back(), c.abortSender ? kEvSendFailed : kEvReceiveFailed);
        // The peer notices too and ends.
        ProtocolObj& peer = c.abortSender ? *t.rx : *t.tx;
        // The peer's code depends on how it learns of the end, so it only has to differ from 0.
        EXPECT_NE(peer.Status(), 0);
    }
}

TEST(Loopback, LostLineEndsInBoundedTime) {
    for (char letter : {'1', 'Y', 'Z'}) {
        SCOPED_TRACE(letter);
        Transfer t(letter);
        SendList(*t.tx, {t.Source("cut.bin", TestContent(100000)).string()});
        LoopbackPort* a = t.a.get();
        // The abort hook serves as a place to cut the line in mid-transfer. It returns false, so
        // neither side sees a user abort and both must find out from the lost line.
        t.a->SetAbort([a] {
            if (a->Sent().size() > 30000) a->Hangup();
            return false;
        });
        // True only when both sides ended before the idle time used up the limit, so a side that
        // waits for ever fails here.
        ASSERT_TRUE(t.Run(3600));
        EXPECT_NE(t.tx->Status(), 0);
        EXPECT_NE(t.rx->Status(), 0);
        EXPECT_EQ(t.rxEvents.events.back(), kEvReceiveFailed);
    }
}

TEST(Loopback, ZmodemFiveCansEndTheTransfer) {
    Transfer t('Z');
    SendList(*t.tx, {t.Source("c.bin", TestContent(50000)).string()});
    // The CANs are put into the sender's stream at offset 20000, so the receiver meets them inside
    // the file. It reports the same 9902 as for a user abort.
    t.a->Faults().InsertCans(20000, 5);
    ASSERT_TRUE(t.Run());
    EXPECT_EQ(t.rx->Status(), 9902);
    EXPECT_EQ(t.rxEvents.events.back(), kEvReceiveFailed);
}

// Resume: the receiver holds the first 1000 bytes and is told to resume.
TEST(Loopback, ZmodemResumeAsksForTheLocalLength) {
    Transfer t('Z');
    auto data = TestContent(5000, 5);
    SendList(*t.tx, {t.Source("part.bin", data).string()});
    // The partial file is a true prefix of the source, since the receiver keeps these 1000 bytes
    // and takes only the remaining 4000.
    WriteFileBytes(t.dst / "PART.BIN", std::vector<uint8_t>(data.begin(), data.begin() + 1000));
    static_cast<ZmodemObj*>(t.rx.get())->SetForceResume(true);
    ASSERT_TRUE(t.Run());
    // The content check alone would also pass if the whole file were sent again; the request for
    // position 1000 proves the resume.
    EXPECT_TRUE(t.b->SentContains(zmodem::HexHeader(zmodem::ZRPOS, zmodem::PositionBytes(1000))));
    EXPECT_TRUE(FileBytes(t.dst / "PART.BIN") == data);
    EXPECT_EQ(t.rx->GetInitialOffset(), 1000);
    // The file was there before the transfer, so it does not count as created even though it grew.
    EXPECT_FALSE(t.rx->CreatedFile());
}

// Management option 6: an identical file is skipped and the next one is
// received; a file that differs replaces the old one.
TEST(Loopback, ZmodemSkipsOnlyTheIdenticalFile) {
    Transfer t('Z');
    auto same = TestContent(3000, 1), other = TestContent(4000, 2), changed = TestContent(2000, 3);
    SendList(*t.tx, {t.Source("same.bin", same).string(), t.Source("other.bin", other).string(),
                     t.Source("changed.bin", changed).string()});
    // SAME.BIN gets the content and length of its source here and the same time just below, so
    // nothing tells the two apart. CHANGED.BIN has another length and content.
    WriteFileBytes(t.dst / "SAME.BIN", same);
    struct timespec ts[2] = {{1767225600, 0}, {1767225600, 0}};
    utimensat(AT_FDCWD, (t.dst / "SAME.BIN").c_str(), ts, 0);
    WriteFileBytes(t.dst / "CHANGED.BIN", TestContent(100, 9));
    ASSERT_TRUE(t.Run());
    // The pair 0, 3 is the skipped file and each 0, 1 a received one; the sender sees the same as
    // 4, 7 and then 4, 5 twice.
    EXPECT_EQ(t.rxEvents.events, (std::vector<int>{0, 3, 0, 1, 0, 1}));
    EXPECT_EQ(t.txEvents.events, (std::vector<int>{4, 7, 4, 5, 4, 5}));
    EXPECT_TRUE(FileBytes(t.dst / "OTHER.BIN") == other);
    EXPECT_TRUE(FileBytes(t.dst / "CHANGED.BIN") == changed);
    EXPECT_EQ(t.tx->Status(), 0);
}

// An existing file is never overwritten by Ymodem: '$' replaces the first
// character, and a further name is found when that one exists too.
TEST(Loopback, YmodemRenameNeverReplaces) {
    Transfer t('Y');
    auto data = TestContent(700, 4);
    // The same file goes out twice: the first copy finds REPORT.TXT taken and becomes $EPORT.TXT,
    // the second finds that taken too and becomes $EPORT_1.TXT.
    SendList(*t.tx, {t.Source("report.txt", data).string(), t.Source("report.txt", data).string()});
    WriteFileBytes(t.dst / "REPORT.TXT", {'o', 'l', 'd'});
    ASSERT_TRUE(t.Run());
    EXPECT_EQ(FileBytes(t.dst / "REPORT.TXT"), (std::vector<uint8_t>{'o', 'l', 'd'}));
    EXPECT_TRUE(FileBytes(t.dst / "$EPORT.TXT") == data);
    EXPECT_TRUE(FileBytes(t.dst / "$EPORT_1.TXT") == data);
}

// Xmodem refuses an existing file, and the file is left alone (and not
// marked as created, so the front end does not erase it).
TEST(Loopback, XmodemRefusesAnExistingFile) {
    Transfer t('X');
    SendList(*t.tx, {t.Source("a.bin", TestContent(300)).string()});
    WriteFileBytes(t.dst / "RECV.BIN", {'k', 'e', 'e', 'p'});
    // The refusal must also end the sender, or the run would reach its limit and return false.
    ASSERT_TRUE(t.Run());
    EXPECT_EQ(t.rx->Status(), 19911);
    EXPECT_FALSE(t.rx->CreatedFile());
    EXPECT_EQ(FileBytes(t.dst / "RECV.BIN"), (std::vector<uint8_t>{'k', 'e', 'e', 'p'}));
    EXPECT_EQ(t.rxEvents.events.back(), kEvReceiveFailed);
}

// Hostile names from the sender stay inside the destination or are skipped,
// and the next file is still received.
TEST(Loopback, HostileNamesStayInside) {
    for (char letter : {'Z', 'Y'}) {
        SCOPED_TRACE(letter);
        Transfer t(letter);
        auto data = TestContent(500);
        // The directory has to exist, or the path through "sub/.." could not be opened on the
        // sending side.
        fs::create_directories(t.src / "sub");
        std::vector<std::string> files = {t.Source("we ird$.bin", data).string(),
                                          (t.src / "sub" / ".." / "up.bin").string()};
        t.Source("up.bin", data);
        // The refused name goes first, so the two good files show that the batch continues after a
        // skip.
        if (letter == 'Z') files.insert(files.begin(), t.Source(".hidden", data).string());
        SendList(*t.tx, files);
        // With this option the sender puts the path into the name it sends, so the receiver has
        // directories and a ".." to strip.
        t.tx->SetOptions(kOptSendFullPath);
        ASSERT_TRUE(t.Run());
        std::vector<std::string> names;
        for (auto& e : fs::directory_iterator(t.dst.path())) names.push_back(e.path().filename().string());
        // A directory iterator gives no fixed order. The comparison of the full list also shows
        // that nothing else was stored.
        std::sort(names.begin(), names.end());
        EXPECT_EQ(names, (std::vector<std::string>{"UP.BIN", "WE_IRD_.BIN"}));
        if (letter == 'Z') {
            EXPECT_EQ(t.rxEvents.events, (std::vector<int>{0, 3, 0, 1, 0, 1}));
        }
        EXPECT_TRUE(FileBytes(t.dst / "UP.BIN") == data);
    }
}

TEST(Loopback, DiskFullGives101AndTheFailureEvent) {
    for (char letter : {'X', 'Y', 'Z'}) {
        SCOPED_TRACE(letter);
        Transfer t(letter);
        SendList(*t.tx, {t.Source("full.bin", TestContent(40000)).string()});
        platform::FsFaultRule rule;
        rule.kind = platform::FsFaultKind::kDiskFull;
        // The rule matches paths below the destination only, so reading the source is not
        // affected. Its 5000 bytes run out long before the 40000 byte file is complete.
        rule.pathContains = t.dst.path().string();
        rule.bytes = 5000;
        int id = platform::AddFsFault(rule);
        ASSERT_TRUE(t.Run());
        platform::RemoveFsFault(id);
        EXPECT_EQ(t.rx->Status(), 101);
        EXPECT_EQ(t.rxEvents.events.back(), kEvReceiveFailed);
        // The partial file still counts as created by this transfer, unlike a file that was there
        // before.
        EXPECT_TRUE(t.rx->CreatedFile());
    }
}
