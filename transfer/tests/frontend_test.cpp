/*
 * Drives the transfer front end with real protocol objects over an in-memory pair of ports, then
 * checks its status display. A transfer test points the shared Transfer() state at one end, runs
 * RunInternalProtocol on a second thread and plays the remote side itself on the other end. What
 * comes of it is read back from the files, the tag list, the list of received files and the log.
 * Other tests call the file event handler directly, with an object whose current file is set by
 * hand. Because Transfer(), the tag list and the configuration are global, the board fixture sets
 * them up and releases them around a test.
 */
#include "transfer/frontend.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "boarddata/config.h"
#include "core/emulator.h"
#include "core/screen.h"
#include "core/strings.h"
#include "core/syslog.h"
#include "platform/console.h"
#include "protocols/xmodem.h"
#include "protocols/ymodem.h"
#include "protocols/zmodem.h"
#include "testsupport/boardwriter.h"
#include "testsupport/bytes.h"
#include "testsupport/line/loopback.h"
#include "testsupport/tempdir.h"
#include "transfer/xferstatus.h"

namespace orv {
namespace {

namespace fs = std::filesystem;
using test::TempDir;

// The same size and seed give the same bytes in every run, so a received file can be compared
// exactly. The bytes come from bits 16 to 23 because the lowest bits of such a generator repeat
// after very few steps.
std::vector<uint8_t> Content(size_t n, uint32_t seed) {
    std::vector<uint8_t> v(n);
    uint32_t x = seed * 2654435761u + 1;
    for (auto& b : v) {
        x = x * 1103515245u + 12345u;
        b = uint8_t(x >> 16);
    }
    return v;
}

// Returns an empty string on success, otherwise the error text, so a caller can compare with ""
// and see the reason in the failure. The records are loaded into the global configuration before
// InitFileNames derives the data file paths from them.
std::string WriteAndLoad(BoardWriter& w) {
    std::string err;
    if (!w.Write(&err)) return err;
    ConfigReadResult r = ReadConfigFilesFrom(w.Dir(), GlobalConfigRecord(), GlobalOrvConfigRecord());
    if (!r.ok) return r.message + " " + r.fileName;
    InitFileNames(GlobalConfigRecord(), GlobalOrvConfigRecord(), DataFilePaths(), false, 1);
    return "";
}

// An Xmodem object whose current file the test sets.
struct NamedXmodem : XmodemObj {
    using XmodemObj::XmodemObj;
    // Nothing is opened or written here, so the named file need not exist. The created flag is
    // what decides whether a failed receive may erase it.
    void SetFile(const std::string& path, int64_t size, bool created) {
        fileName_ = path;
        fileSize_ = size;
        createdFile_ = created;
    }
};

// A board with file area 3 in <dir>/files, a system directory of its own, a
// node directory holding the tag list, and a log in the temporary directory.
struct TransferBoard {
    TempDir dir;
    fs::path oldCwd = fs::current_path();
    std::string areaDir, sysDir;
    // The order matters: the directories must exist before the configuration naming them is
    // loaded, and the current directory must be node1 before the tag list is opened there. The
    // received list is cleared because it is global and would carry names over from an earlier
    // test.
    TransferBoard() {
        areaDir = dir.Str() + "files/";
        sysDir = dir.Str() + "sys/";
        fs::create_directories(areaDir);
        fs::create_directories(sysDir);
        fs::create_directories(dir / "node1");
        fs::create_directories(dir / "fdb");
        BoardWriter w(dir.Str());
        w.Config().fileDbDir = dir.Str() + "fdb/";
        w.Config().systemDir = sysDir;
        FileAreaSpec a;
        a.number = 3;
        a.name = "Uploads";
        a.path = areaDir;
        w.AddFileArea(a);
        EXPECT_EQ(WriteAndLoad(w), "");
        fs::current_path(dir / "node1");
        SetSystemLogName(dir.Str() + "test.log");
        SetLogEnabled(true);
        EXPECT_TRUE(OpenTagList(TagListHandle()));
        Transfer().ReceivedFiles.clear();
    }
    // The port is owned by the test, so the shared pointer to it must not outlive the test. The
    // old working directory is restored here because the temporary directory is a member and is
    // destroyed only after this body has run.
    ~TransferBoard() {
        CloseTagList(TagListHandle());
        Transfer().Port = nullptr;
        SetLogEnabled(false);
        fs::current_path(oldCwd);
    }
    // Writing at the index equal to the current count appends, so tags keep the order of the
    // calls. Area 3 is the one configured above, which is how a bare name leads to a file in
    // areaDir.
    void Tag(const std::string& name, int32_t size) {
        TagRecord t;
        t.SetName(name);
        t.SetArea(3);
        t.SetSize(size);
        WriteTag(*TagListHandle(), t, TagCount(*TagListHandle()));
    }
    std::string Log() {
        std::ifstream in(dir / "test.log");
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
};

ProtocolRecord Protocol(const std::string& name, char key) {
    ProtocolRecord p;
    p.SetPStr(0, 15, name);
    p.SetU8(16, uint8_t(key));
    return p;
}

TEST(TransferFrontEnd, ProtocolByLetter) {
    auto [a, b] = test::LoopbackPort::MakePair();
    Transfer().Port = a.get();
    struct Case { char letter; uint8_t kind; int32_t block; bool streaming; };
    // The 1K and streaming choices look at the letter as given: 'q' is plain
    // Xmodem, 'g' plain Ymodem.
    const Case cases[] = {
        {'X', kXmodemCrc, 128, false}, {'x', kXmodemCrc, 128, false}, {'1', kXmodem1K, 1024, false},
        {'Q', kXmodem1KG, 128, true},  {'q', kXmodemCrc, 128, false}, {'Y', kYmodem, 1024, false},
        {'G', kYmodemG, 1024, true},   {'g', kYmodem, 1024, false},  {'Z', kZmodem, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(1, c.letter));
        ASSERT_TRUE(CreateProtocol(c.letter));
        ProtocolObj* p = Transfer().Current.get();
        ASSERT_NE(p, nullptr);
        if (c.letter == 'Z' || c.letter == 'z') {
            EXPECT_NE(dynamic_cast<ZmodemObj*>(p), nullptr);
            EXPECT_EQ(static_cast<ZmodemObj*>(p)->ManagementOption(), 6);
            EXPECT_TRUE(Transfer().Options & kOptLargeBuffers);
            continue;
        }
        auto* x = dynamic_cast<XmodemObj*>(p);
        ASSERT_NE(x, nullptr);
        EXPECT_EQ(dynamic_cast<YmodemObj*>(p) != nullptr, UpCaseChar(c.letter) == 'Y' || UpCaseChar(c.letter) == 'G');
        EXPECT_EQ(x->Streaming(), c.streaming);
        // Only the 1024-byte choice is compared; the 128 in the table is not checked.
        if (c.block == 1024) {
            EXPECT_EQ(x->GetBlockSize(), 1024);
        }
    }
    // The loop above ended with a Zmodem object in place, so the first bad letter also shows that
    // a refusal drops the previous object rather than leaving it current.
    for (char bad : {'A', 'K', ' ', '\0'}) {
        EXPECT_FALSE(CreateProtocol(bad));
        EXPECT_EQ(Transfer().Current, nullptr);
    }
    // The Zmodem bit stays for every later object.
    ASSERT_TRUE(CreateProtocol('X'));
    EXPECT_TRUE(Transfer().Options & kOptLargeBuffers);
    ASSERT_TRUE(InstallProtocolHooks(true, false));
    EXPECT_EQ(Transfer().Current->HandshakeWait, 455);
    EXPECT_EQ(Transfer().Current->HandshakeRetries, 3);
    DisposeProtocol();
    EXPECT_EQ(Transfer().Current, nullptr);
}

// Three tags, the second file missing: two files go by Zmodem, the missing
// one stays tagged, each file sent is logged with its speed and untagged.
TEST(TransferFrontEnd, DownloadSendsTaggedFilesThatExist) {
    TransferBoard b;
    auto one = Content(70000, 3);
    auto three = Content(1500, 4);
    test::WriteFileBytes(b.areaDir + "ONE.ZIP", one);
    test::WriteFileBytes(b.areaDir + "THREE.TXT", three);
    b.Tag("ONE.ZIP", int32_t(one.size()));
    b.Tag("TWO.ZIP", 4096);
    b.Tag("THREE.TXT", int32_t(three.size()));

    // The two ends wait for each other, so sending and receiving must run at the same time. The
    // counters start at -1 to show that the run really sets them, and they are read only after the
    // join.
    auto [a, rxPort] = test::LoopbackPort::MakePair();
    Transfer().Port = a.get();
    TempDir rxDir;
    int32_t kb = -1, files = -1;
    std::thread sender([&] {
        RunInternalProtocol(Protocol("Zmodem", 'Z'), false, "", kb, files, true, false);
    });
    ZmodemObj rx(rxPort.get(), 0);
    rx.SetDestDir(rxDir.Str());
    rx.Receive();
    sender.join();

    EXPECT_EQ(test::ReadFileBytes(rxDir / "ONE.ZIP"), one);
    EXPECT_EQ(test::ReadFileBytes(rxDir / "THREE.TXT"), three);
    EXPECT_FALSE(fs::exists(rxDir / "TWO.ZIP"));
    EXPECT_EQ(files, 2);
    // Kilobytes are whole ones: 68 for the first file and 1 for the second, 69 in all.
    EXPECT_EQ(kb, 70000 / 1024 + 1500 / 1024);
    ASSERT_EQ(TagCount(*TagListHandle()), 1);
    TagRecord left;
    ASSERT_TRUE(ReadTag(*TagListHandle(), left, 0));
    EXPECT_EQ(left.Name(), "TWO.ZIP");
    EXPECT_FALSE(left.Sent());
    const std::string log = b.Log();
    EXPECT_NE(log.find("Download [Zmodem]: ONE.ZIP, "), std::string::npos) << log;
    EXPECT_NE(log.find("Download [Zmodem]: THREE.TXT, "), std::string::npos) << log;
    EXPECT_EQ(log.find("TWO.ZIP"), std::string::npos) << log;
    EXPECT_EQ(Transfer().Current, nullptr);
}

// Uploads: a batch by Ymodem lands in the upload directory and is listed
// with sanitised names; the system directory is refused in any spelling.
TEST(TransferFrontEnd, UploadListsReceivedFilesAndRefusesSystemDir) {
    TransferBoard b;
    TempDir src, up;
    auto data = Content(5000, 7);
    test::WriteFileBytes(src / "a+b.txt", data);
    test::WriteFileBytes(src / "PLAIN.ZIP", data);

    auto [a, txPort] = test::LoopbackPort::MakePair();
    Transfer().Port = a.get();
    int32_t kb = -1, files = -1;
    std::thread receiver([&] {
        RunInternalProtocol(Protocol("Ymodem", 'Y'), false, up.Str(), kb, files, false, false);
    });
    // The file list needs its space allocated before names are added. The plus sign in the first
    // name is there to be replaced: the file must arrive as A_B.TXT, both in the list and on disk.
    YmodemObj tx(txPort.get(), true, false, 0);
    tx.AllocFileList(4096);
    tx.AddToFileList((src / "a+b.txt").string());
    tx.AddToFileList((src / "PLAIN.ZIP").string());
    const int32_t txStatus = tx.Transmit();
    receiver.join();
    EXPECT_TRUE(txStatus == 0 || txStatus == kStEndOfFile) << txStatus;

    ASSERT_EQ(ReceivedFiles().size(), 2u);
    EXPECT_EQ(ReceivedFiles()[0].Name, "A_B.TXT");
    EXPECT_EQ(ReceivedFiles()[0].Size, 5000);
    EXPECT_EQ(ReceivedFiles()[1].Name, "PLAIN.ZIP");
    EXPECT_EQ(test::ReadFileBytes(up / "A_B.TXT"), data);
    // The file count stays 0 for an upload; received files are reported through ReceivedFiles()
    // instead.
    EXPECT_EQ(files, 0);

    // The same directory is given with its trailing slash, without it, and by way of files/../sys,
    // so comparing the text of the paths would miss two of the three. No sender is running now, so
    // the refusal has to come before any transfer starts.
    for (std::string dir : {b.sysDir, b.sysDir.substr(0, b.sysDir.size() - 1), b.areaDir + "../sys"}) {
        RunInternalProtocol(Protocol("Zmodem", 'Z'), false, dir, kb, files, false, false);
        EXPECT_EQ(Transfer().Current, nullptr);
    }
    const std::string log = b.Log();
    size_t count = 0;
    for (size_t at = 0; (at = log.find("This can be a major security hazard, upload aborted!", at)) != std::string::npos; ++at)
        ++count;
    EXPECT_EQ(count, 3u) << log;
    EXPECT_NE(log.find("Upload directory is the same as the system directory."), std::string::npos);
}

// File events: the 101st received file is not listed; a failed receive
// erases only a file this transfer created; a file sent twice marks its tag
// once; a skip is logged.
TEST(TransferFrontEnd, FileEvents) {
    TransferBoard b;
    auto [a, other] = test::LoopbackPort::MakePair();
    TempDir up;
    NamedXmodem x(a.get(), false, false, 0);
    // Direction 1 is receiving and 0 is sending. The names run from F0 to F100, so the hundredth
    // and last one listed is F99. None of these files is on disk, so the size listed is the one
    // held by the protocol object.
    Transfer().Direction = 1;
    for (int i = 0; i < 101; ++i) {
        x.SetFile(up.Str() + "F" + std::to_string(i) + ".BIN", i, true);
        ProtocolFileEvent(kEvReceived, x);
    }
    ASSERT_EQ(ReceivedFiles().size(), 100u);
    EXPECT_EQ(ReceivedFiles()[99].Name, "F99.BIN");
    EXPECT_EQ(ReceivedFiles()[99].Size, 99);

    auto keep = Content(300, 9);
    test::WriteFileBytes(up / "KEEP.BIN", keep);
    // The file was there before the transfer, so a failure must leave it intact. The same event
    // with the created flag set erases it.
    x.SetFile(up.Str() + "KEEP.BIN", 300, false);
    ProtocolFileEvent(kEvReceiveFailed, x);
    EXPECT_EQ(test::ReadFileBytes(up / "KEEP.BIN"), keep);
    x.SetFile(up.Str() + "KEEP.BIN", 300, true);
    ProtocolFileEvent(kEvReceiveFailed, x);
    EXPECT_FALSE(fs::exists(up / "KEEP.BIN"));

    Transfer().Direction = 0;
    b.Tag("SENT.ZIP", 2000);
    Transfer().BatchBytesLeft = 2000;
    Transfer().LastCps = 1234;
    // The lower-case name must still find the tag SENT.ZIP. The tag takes its speed from LastCps,
    // and the 2000 bytes come off the batch, leaving 0 even though the event arrives twice.
    x.SetFile(b.areaDir + "sent.zip", 2000, false);
    ProtocolFileEvent(kEvSent, x);
    ProtocolFileEvent(kEvSent, x);
    TagRecord t;
    ASSERT_TRUE(ReadTag(*TagListHandle(), t, 0));
    EXPECT_TRUE(t.Sent());
    EXPECT_EQ(t.SpeedWord(), 1234);
    EXPECT_EQ(Transfer().BatchBytesLeft, 0);
    // An untagged file's events do nothing while downloading.
    x.SetFile(b.areaDir + "OTHER.ZIP", 10, false);
    ProtocolFileEvent(kEvSendSkipped, x);
    x.SetFile(b.areaDir + "SENT.ZIP", 10, false);
    ProtocolFileEvent(kEvSendSkipped, x);
    const std::string log = b.Log();
    EXPECT_EQ(log.find("OTHER.ZIP"), std::string::npos);
    EXPECT_NE(log.find("Remote skipped file [SENT.ZIP]"), std::string::npos) << log;
}

}  // namespace
}  // namespace orv

namespace orv {
namespace {

// The speed: bytes since the start offset over the elapsed ticks (18.2 a
// second); the progress bar by its rounding rule.
TEST(TransferStatus, SpeedAndProgressBar) {
    struct Cps { int64_t bytes, offset; int32_t ticks, previous, want; };
    // 182 ticks are 10 seconds, so 10000 bytes give 1000, and 500 when the first 5000 were skipped
    // by the offset. With no ticks elapsed the result is 0, not a division by zero and not the
    // previous 77.
    for (const Cps& c : {Cps{10000, 0, 182, 0, 1000}, Cps{10000, 5000, 182, 0, 500}, Cps{500, 0, 0, 77, 0},
                         Cps{0, 0, 18, 5, 0}}) {
        EXPECT_EQ(TransferCps(c.bytes, c.offset, c.ticks, c.previous), c.want) << c.bytes << " " << c.ticks;
    }
    // Half of 56 cells is 28. Fractions above 1 or below 0 are held to a full or an empty bar, so
    // the bar keeps its width whatever the figures say.
    auto filled = [](const std::string& bar) { return std::count(bar.begin(), bar.end(), '\xDB'); };
    EXPECT_EQ(ProgressBar(0, 56), std::string(56, '\xB0'));
    EXPECT_EQ(ProgressBar(1, 56), std::string(56, '\xDB'));
    EXPECT_EQ(filled(ProgressBar(0.5, 56)), 28);
    EXPECT_EQ(filled(ProgressBar(1.7, 56)), 56);
    EXPECT_EQ(filled(ProgressBar(-0.3, 56)), 0);
    EXPECT_EQ(ProgressBar(0.3, 56).size(), 56u);
}

// The status window on the operator's screen while a file goes, and the
// screen as it was afterwards.
TEST(TransferStatus, WindowDrawnAndRestored) {
    platform::Console::Instance().Open(true);
    InitScreen();
    // Screen columns count from 1 but the string from 0, so substr(20, ...) below starts at column
    // 21.
    auto row = [](int r) {
        std::string s;
        for (int c = 1; c <= 80; ++c) s.push_back(char(GetChar(c, r)));
        return s;
    };
    // The dots lie under the window, so they can come back only if the window saved what it
    // covered.
    WriteAt(1, 8, 0x07, std::string(80, '.'));
    const bool was = EmuSwitches().LocalDisplay;
    EmuSwitches().LocalDisplay = true;
    auto [a, b] = test::LoopbackPort::MakePair();
    NamedXmodem x(a.get(), false, false, 0);
    x.SetFile("/tmp/DEMO.ZIP", 4096, false);
    Transfer().Direction = 0;
    // The first flag opens the window and the second closes it. Only the file name is shown,
    // without its directory, and the speed starts at 0.
    ShowTransferStatus(x, true, false);
    EXPECT_NE(row(6).find("Downloading"), std::string::npos) << row(6);
    EXPECT_EQ(row(7).substr(2, 9), "Protocol:");
    EXPECT_EQ(row(8).substr(20, 8), "DEMO.ZIP");
    EXPECT_EQ(row(9).substr(20, 4), "4096");
    EXPECT_NE(row(11).find("0 CPS"), std::string::npos) << row(11);
    ShowTransferStatus(x, false, true);
    EXPECT_EQ(row(8), std::string(80, '.'));
    EmuSwitches().LocalDisplay = was;
}

}  // namespace
}  // namespace orv
