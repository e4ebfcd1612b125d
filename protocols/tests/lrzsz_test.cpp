// Interworking with lrzsz: our protocol objects on the telnet line (port
// object, telnet communication object, a socket) against sz, rz, sx, rx, sb
// and rb at the far end behind a telnet shim. Both exit codes, the files,
// their dates and our file events are checked.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <iostream>
#include <memory>

#include "comm/commsupport.h"
#include "comm/comobj.h"
#include "comm/portfront.h"
#include "kit.h"
#include "protocols/xmodem.h"
#include "protocols/ymodem.h"
#include "protocols/zframe.h"
#include "protocols/zmodem.h"
#include "testsupport/line/lrzsz.h"
#include "testsupport/line/telnetshim.h"
#include "testsupport/tempdir.h"

using namespace orv;
using namespace orv::test;
namespace fs = std::filesystem;

namespace {

constexpr int64_t kDate = 1767225600;  // 2026-01-01 00:00 UTC

// Sets access and modification time to a whole second with zero nanoseconds, so a later comparison
// of st_mtime in seconds is exact.
void SetMTime(const fs::path& p, int64_t t) {
    struct timespec ts[2] = {{t, 0}, {t, 0}};
    utimensat(AT_FDCWD, p.c_str(), ts, 0);
}

// A file that cannot be read by stat gives -1, so a missing file fails the date comparison instead
// of comparing leftover data.
int64_t MTime(const fs::path& p) {
    struct stat st{};
    return stat(p.c_str(), &st) == 0 ? st.st_mtime : -1;
}

// Our end on the telnet line, the peer behind the shim.
struct Interop {
    // Declared first and therefore destroyed last: the shim and the peer go away before the
    // directories they work with.
    TempDir ours, theirs;
    std::string log;
    LrzszPeer peer;
    std::unique_ptr<TelnetShim> shim;
    EventLog events;
    // Stays false on each early return of Start, so a test must assert it before it touches
    // SessionPort or the shim.
    bool started = false;

    // Starts the peer (its files must be in place first).
    void Start(const std::vector<std::string>& argv, int watchdogMs = 60000) {
        // The log sits in our directory, which leaves the peer's directory to the files being
        // transferred.
        log = (ours / "peer.log").string();
        if (!peer.Start(argv, theirs.path().string(), log, watchdogMs)) return;
        // The two ends of one local socket stand in for the network: net[0] becomes our inherited
        // telnet handle, net[1] belongs to the shim, which passes the data on to the peer's line.
        int net[2];
        if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, net) != 0) return;
        shim = std::make_unique<TelnetShim>(net[1], peer.TakeLineFd(), true);
        // The session values are global, so they are reset first to keep settings of an earlier
        // test or case out. The handle must be stored before OpenComm, which has no other way to
        // learn of it here.
        CommSession() = CommSessionValues{};
        CommSession().Telnet = true;
        CommSession().InheritedHandle = net[0];
        OpenComm(false, 0);
        if (!SessionPort) return;
        // The front end's abort test: the caller is gone (and what he sent
        // last has been read).
        SessionPort->SetAbortFunc([] {
            ComObj* c = SessionComObj();
            return c == nullptr || (!c->Carrier() && !c->CharAvailable());
        });
        started = true;
    }
    // Our end is closed and the peer killed before the join, so the shim has lost both sides when
    // we wait for it. The join has a limit, and shim is still null if Start gave up early.
    ~Interop() {
        CloseComm();
        peer.Kill();
        if (shim) shim->Join(5000);
    }
    std::string PeerLog() const { return ReadFileText(log); }
    static std::string ReadFileText(const std::string& p) {
        auto b = FileBytes(p);
        return std::string(b.begin(), b.end());
    }
};

// Binds the protocol object to the current SessionPort, so it must be called after Start has
// succeeded.
std::unique_ptr<ProtocolObj> Make(char letter) { return MakeTestProtocol(letter, SessionPort); }

// Hands the files to the sender one per call and returns false at the end of the list, which ends
// the batch. List and position are held by shared pointers because the callback outlives this
// function, and copies of it must go on from the same position.
void SendList(ProtocolObj& p, std::vector<std::string> files) {
    auto list = std::make_shared<std::vector<std::string>>(std::move(files));
    auto pos = std::make_shared<size_t>(0);
    p.SetNextFileFunc([list, pos](ProtocolObj&, std::string& name) {
        if (*pos >= list->size()) return false;
        name = (*list)[(*pos)++];
        return true;
    });
}

class Lrzsz : public ::testing::Test {
protected:
    void SetUp() override {
        if (!LrzszInstalled()) {
            std::cerr << "*** lrzsz (sz rz sx rx sb rb) is not installed: the interworking tests cannot run ***\n";
            // FAIL returns from SetUp, so on CI a missing tool is an error and the skip below is
            // not reached; elsewhere the tests are merely skipped.
            if (std::getenv("CI") != nullptr) FAIL() << "lrzsz is missing on CI";
            GTEST_SKIP() << "lrzsz is not installed";
        }
    }
};

// A file with every byte value and the escape runs, then random data.
std::vector<uint8_t> Content(size_t n, uint32_t seed) {
    // At most the first 2048 bytes come from the special pattern. With n = 70000 that is 2048
    // special bytes and 67952 others; with n = 100 the second part is empty.
    auto special = TestContent(std::min<size_t>(n, 2048), seed, true);
    auto rest = TestContent(n > 2048 ? n - 2048 : 0, seed);
    special.insert(special.end(), rest.begin(), rest.end());
    return special;
}

// Xmodem carries no file length, so the receiver keeps the filler of the last block. 70000 bytes
// in 128-byte blocks arrive as 547 blocks or 70016 bytes, and the 16 extra bytes must all be 0x1A.
// A copy that is too short fails first, which also keeps the range comparison inside got.
bool PaddedCopy(const std::vector<uint8_t>& got, const std::vector<uint8_t>& want) {
    if (got.size() < want.size() || !std::equal(want.begin(), want.end(), got.begin())) return false;
    return std::all_of(got.begin() + static_cast<long>(want.size()), got.end(), [](uint8_t c) { return c == 0x1A; });
}

}  // namespace

// Our senders to rz, rb and rx.
TEST_F(Lrzsz, OurSendersToLrzsz) {
    struct Case { char letter; std::vector<std::string> argv; int files; };
    const Case cases[] = {
        {'Z', {"rz", "-q"}, 3},
        {'Z', {"rz", "-q", "-e"}, 1},  // the receiver asks us to escape every control
        {'Y', {"rb", "-q"}, 3},
        {'X', {"rx", "-q", "out.bin"}, 1},        // checksum
        {'X', {"rx", "-q", "-c", "out.bin"}, 1},  // CRC-16
        {'1', {"rx", "-q", "-c", "out.bin"}, 1},
    };
    const size_t sizes[] = {0, 1, 1025, 300000};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(1, c.letter) + " " + c.argv[0] + (c.argv.size() > 2 ? " " + c.argv[2] : ""));
        // A new Interop for each case gives empty directories, a new peer process and a new
        // session.
        Interop io;
        io.Start(c.argv);
        ASSERT_TRUE(io.started);
        auto p = Make(c.letter);
        io.events.Attach(*p);
        std::vector<std::string> names;
        std::vector<std::vector<uint8_t>> data;
        for (int i = 0; i < c.files; ++i) {
            // A batch of three gets 0, 1 and 301025 bytes (1025 + 300000), which covers the empty
            // file, the tiny one and one of many blocks. Single-file cases use 70000, which is no
            // multiple of 128 or 1024, so Xmodem has to pad.
            size_t size = c.files == 1 ? 70000 : sizes[(size_t)i % std::size(sizes)] + (i == 2 ? 300000 : 0);
            data.push_back(Content(size, static_cast<uint32_t>(i + 1)));
            fs::path f = io.ours / ("file" + std::to_string(i) + ".bin");
            WriteFileBytes(f, data.back());
            // Dates one second apart show that each file got its own date, to the second.
            SetMTime(f, kDate + i);
            names.push_back(f.string());
        }
        SendList(*p, names);
        // Transmit returns when the whole batch is over; only then is the peer's exit code
        // collected, with a time limit.
        int32_t rc = p->Transmit();
        int exit = io.peer.Wait(30000);
        EXPECT_EQ(rc, 0) << StatusText(rc) << "\n" << io.PeerLog();
        EXPECT_EQ(exit, 0) << io.PeerLog();
        for (int i = 0; i < c.files; ++i) {
            fs::path got = c.argv[0] == "rx" ? io.theirs / "out.bin" : io.theirs / ("file" + std::to_string(i) + ".bin");
            auto bytes = FileBytes(got);
            // rx takes the name from its command line and learns neither length nor date, so only
            // the padded content can be compared.
            if (c.argv[0] == "rx") {
                EXPECT_TRUE(PaddedCopy(bytes, data[(size_t)i])) << bytes.size();
            } else {
                EXPECT_TRUE(bytes == data[(size_t)i]) << got << " " << bytes.size();
                EXPECT_EQ(MTime(got), kDate + i);
            }
        }
        // Each file must report its start and its success before the next one starts; comparing
        // the whole list also catches extra events.
        std::vector<int> want;
        for (int i = 0; i < c.files; ++i) {
            want.push_back(kEvSendStart);
            want.push_back(kEvSent);
        }
        EXPECT_EQ(io.events.events, want);
        if (c.argv.size() > 2 && c.argv[2] == "-e") {
            // The wish travels in the receiver's opening header, so the flag on our object proves
            // that we read it. The cast holds because the -e cases are made with the letter Z.
            EXPECT_TRUE(static_cast<ZmodemObj*>(p.get())->EscapeControls());
        }
    }
}

// sz, sb and sx to our receivers.
TEST_F(Lrzsz, LrzszToOurReceivers) {
    struct Case { char letter; std::vector<std::string> argv; int files; };
    const Case cases[] = {
        {'Z', {"sz", "-q"}, 3},
        {'Z', {"sz", "-q", "-e"}, 1},   // escape all controls (ZSINIT)
        {'Z', {"sz", "-q", "-8"}, 1},   // 8 KB subpackets
        {'Z', {"sz", "-q", "-o"}, 1},   // CRC-16
        {'Y', {"sb", "-q"}, 3},
        {'G', {"sb", "-q"}, 2},         // Ymodem-G: we ask with 'G'
        {'X', {"sx", "-q"}, 1},
        {'1', {"sx", "-q", "-k"}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(1, c.letter) + " " + c.argv[0] + (c.argv.size() > 2 ? " " + c.argv[2] : ""));
        TempDir src;
        std::vector<std::vector<uint8_t>> data;
        std::vector<std::string> argv = c.argv;
        for (int i = 0; i < c.files; ++i) {
            // Sizes are 200000, then 1500 and 3000, so a batch goes from a long file to short
            // ones.
            size_t size = i == 0 ? 200000 : 1500 * i;
            data.push_back(Content(size, static_cast<uint32_t>(i + 11)));
            argv.push_back("f" + std::to_string(i) + ".dat");
        }
        Interop io;
        for (int i = 0; i < c.files; ++i) {
            fs::path f = io.theirs / ("f" + std::to_string(i) + ".dat");
            WriteFileBytes(f, data[(size_t)i]);
            SetMTime(f, kDate + 60 * i);
        }
        io.Start(argv);
        ASSERT_TRUE(io.started);
        auto p = Make(c.letter);
        io.events.Attach(*p);
        p->SetDestDir(io.ours.path().string());
        // The Xmodem sender transmits no name, and the receiver ends with kStNoFileName if it has
        // none.
        if (c.argv[0] == "sx") p->SetReceiveFileName("UPLOAD.DAT");
        int32_t rc = p->Receive();
        int exit = io.peer.Wait(30000);
        if (rc != 0 && rc != kStEndOfFile && std::getenv("ORV_DUMP")) {
            // Joining first lets the shim finish, so both recordings are complete when they are
            // written out.
            io.shim->Join(2000);
            std::string a = io.shim->ToPlain(), b = io.shim->ToTelnet();
            WriteFileBytes("/tmp/dump_to_peer_" + std::to_string(getpid()) + ".bin", std::vector<uint8_t>(a.begin(), a.end()));
            WriteFileBytes("/tmp/dump_from_peer_" + std::to_string(getpid()) + ".bin", std::vector<uint8_t>(b.begin(), b.end()));
        }
        EXPECT_TRUE(rc == 0 || rc == kStEndOfFile) << StatusText(rc) << "\n" << io.PeerLog();
        EXPECT_EQ(exit, 0) << io.PeerLog();
        for (int i = 0; i < c.files; ++i) {
            if (c.argv[0] == "sx") {
                EXPECT_TRUE(PaddedCopy(FileBytes(io.ours / "UPLOAD.DAT"), data[(size_t)i]));
            } else {
                // Our receiver stores names in upper case: f0.dat arrives as F0.DAT.
                fs::path got = io.ours / ("F" + std::to_string(i) + ".DAT");
                EXPECT_TRUE(FileBytes(got) == data[(size_t)i]) << got;
                EXPECT_EQ(MTime(got), kDate + 60 * i);
            }
        }
        std::vector<int> want;
        for (int i = 0; i < c.files; ++i) {
            want.push_back(kEvReceiveStart);
            want.push_back(kEvReceived);
        }
        EXPECT_EQ(io.events.events, want);
        if (c.argv.size() > 2 && c.argv[2] == "-e") {
            EXPECT_TRUE(static_cast<ZmodemObj*>(p.get())->EscapeControls());
        }
    }
}

// sz -r resumes into the 1000 bytes we already hold: ZRPOS(1000) goes out.
TEST_F(Lrzsz, ResumeAsksForTheLocalLength) {
    auto data = Content(50000, 5);
    Interop io;
    WriteFileBytes(io.theirs / "part.bin", data);
    io.Start({"sz", "-q", "-r", "part.bin"});
    ASSERT_TRUE(io.started);
    // The first 1000 bytes are a true prefix of the peer's file under the name our receiver will
    // use. They must be there before Receive looks for a local copy.
    WriteFileBytes(io.ours / "PART.BIN", std::vector<uint8_t>(data.begin(), data.begin() + 1000));
    auto p = Make('Z');
    p->SetDestDir(io.ours.path().string());
    EXPECT_EQ(p->Receive(), 0);
    EXPECT_EQ(io.peer.Wait(30000), 0) << io.PeerLog();
    // The recording of what went to the peer is searched only after the shim has ended, so the
    // header cannot still be on its way.
    io.shim->Join(2000);
    EXPECT_NE(io.shim->ToPlain().find(zmodem::HexHeader(zmodem::ZRPOS, zmodem::PositionBytes(1000))), std::string::npos);
    EXPECT_TRUE(FileBytes(io.ours / "PART.BIN") == data);
    EXPECT_EQ(p->GetInitialOffset(), 1000);
}

// An identical file is skipped and the next one is received.
TEST_F(Lrzsz, IdenticalFileIsSkippedAndTheNextReceived) {
    auto same = Content(4000, 6), next = Content(6000, 7);
    Interop io;
    WriteFileBytes(io.theirs / "same.bin", same);
    WriteFileBytes(io.theirs / "next.bin", next);
    SetMTime(io.theirs / "same.bin", kDate);
    io.Start({"sz", "-q", "same.bin", "next.bin"});
    ASSERT_TRUE(io.started);
    // Same name, content and date as the peer's copy, so nothing is left to transfer for this
    // file.
    WriteFileBytes(io.ours / "SAME.BIN", same);
    SetMTime(io.ours / "SAME.BIN", kDate);
    auto p = Make('Z');
    io.events.Attach(*p);
    p->SetDestDir(io.ours.path().string());
    EXPECT_EQ(p->Receive(), 0);
    EXPECT_EQ(io.peer.Wait(30000), 0) << io.PeerLog();
    // A skipped file still reports its start, and the skip must not end the batch.
    EXPECT_EQ(io.events.events, (std::vector<int>{kEvReceiveStart, kEvReceiveSkipped, kEvReceiveStart, kEvReceived}));
    EXPECT_TRUE(FileBytes(io.ours / "NEXT.BIN") == next);
}

// Our user abort while sz sends: the cancel sequence goes out and sz exits
// with an error.
TEST_F(Lrzsz, UserAbortStopsTheSender) {
    Interop io;
    WriteFileBytes(io.theirs / "big.bin", Content(3000000, 8));
    io.Start({"sz", "-q", "big.bin"});
    ASSERT_TRUE(io.started);
    auto p = Make('Z');
    io.events.Attach(*p);
    p->SetDestDir(io.ours.path().string());
    ProtocolObj* self = p.get();
    // Replaces the carrier test that Start installed. Stopping after 100000 of 3000000 bytes makes
    // sure sz is still in the middle of the file.
    SessionPort->SetAbortFunc([self] { return self->GetBytesTransferred() > 100000; });
    EXPECT_EQ(p->Receive(), kStCancelRequested);
    EXPECT_NE(io.peer.Wait(30000), 0);
    EXPECT_EQ(io.events.events.back(), kEvReceiveFailed);
    // The broken-off transfer had already created its file on our side.
    EXPECT_TRUE(p->CreatedFile());
}

// A peer killed half-way ends our sender through the lost line, in bounded
// time.
TEST_F(Lrzsz, KilledPeerHangsNothing) {
    Interop io;
    io.Start({"rz", "-q"});
    ASSERT_TRUE(io.started);
    fs::path f = io.ours / "long.bin";
    // 20 MB is far more than the 200000 bytes after which the peer is killed, so the sender still
    // has data left when the line goes.
    WriteFileBytes(f, Content(20000000, 9));
    auto p = Make('Z');
    io.events.Attach(*p);
    SendList(*p, {f.string()});
    LrzszPeer* peer = &io.peer;
    bool killed = false;
    // The kill is hooked into both callbacks, whichever passes the mark first; the flag makes sure
    // it happens once.
    p->SetUserStatusProc([&](ProtocolObj& self) {
        if (!killed && self.GetBytesTransferred() > 200000) {
            killed = true;
            peer->Kill();
        }
    });
    p->SetShowStatusProc([&](ProtocolObj& self, bool, bool) {
        if (!killed && self.GetBytesTransferred() > 200000) {
            killed = true;
            peer->Kill();
        }
    });
    auto start = std::chrono::steady_clock::now();
    int32_t rc = p->Transmit();
    auto secs = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - start).count();
    EXPECT_TRUE(killed);
    EXPECT_NE(rc, 0);
    // The abort function from Start sees the carrier go, so the sender need not sit through every
    // retry.
    EXPECT_LT(secs, 60);
    EXPECT_EQ(io.events.events.back(), kEvSendFailed);
}
