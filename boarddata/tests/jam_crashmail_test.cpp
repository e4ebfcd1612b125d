// An outside JAM writer: crashmail tosses a packet into a JAM base and our
// reader reads what it wrote.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "boarddata/jammsgbase.h"
#include "boarddata/tests/msgbase_testutil.h"
#include "testsupport/bytes.h"
#include "testsupport/jamoracle.h"
#include "testsupport/pktwriter.h"
#include "testsupport/tempdir.h"

namespace orv {
namespace {

namespace fs = std::filesystem;
const char* kCrashmail = "/usr/bin/crashmail";

// Runs crashmail with the given arguments (no shell); its output goes to a
// log file in `dir`. Returns the exit status, -1 when it could not run.
int RunCrashmail(const fs::path& dir, std::vector<std::string> args) {
    pid_t pid = fork();
    if (pid < 0) return -1;
    if (pid == 0) {
        std::string out = (dir / "crashmail.out").string();
        FILE* f = std::freopen(out.c_str(), "w", stdout);
        (void)f;
        std::vector<char*> argv;
        argv.push_back(const_cast<char*>(kCrashmail));
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        execv(kCrashmail, argv.data());
        _exit(127);
    }
    int status = 0;
    if (waitpid(pid, &status, 0) != pid) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// A crashmail set-up in `dir`: this system 2:200/2, the link 2:200/1, an
// echomail area TEST in msg/test and OURS in msg/ours.
void WritePrefs(const test::TempDir& dir) {
    for (const char* d : {"inb", "outb", "tmp", "msg"}) dir.MakeDir(d);
    std::string root = dir.path().string();
    std::ofstream prefs(dir / "cm.prefs");
    prefs << "SYSOP \"Test Sysop\"\n"
          << "LOGFILE \"" << root << "/cm.log\"\nLOGLEVEL 5\n"
          << "DUPEFILE \"" << root << "/dupes\" 200\nDUPEMODE BAD\nDEFAULTZONE 2\n"
          << "INBOUND \"" << root << "/inb\"\nOUTBOUND \"" << root << "/outb\"\n"
          << "TEMPDIR \"" << root << "/tmp\"\nCREATEPKTDIR \"" << root << "/tmp\"\n"
          << "PACKETDIR \"" << root << "/outb\"\nSTATSFILE \"" << root << "/stats\"\n"
          << "AKA 2:200/2\nDOMAIN \"FidoNet\"\nNODE 2:200/1 \"\" \"\"\n"
          << "AREA \"BAD\" 2:200/2 JAM \"" << root << "/msg/bad\"\n"
          << "AREA \"TEST\" 2:200/2 JAM \"" << root << "/msg/test\"\nEXPORT 2:200/1\n"
          << "AREA \"OURS\" 2:200/2 JAM \"" << root << "/msg/ours\"\nEXPORT 2:200/1\n";
}

TEST(JamCrashmail, TossedPacketIsReadBack) {
    if (!fs::exists(kCrashmail)) GTEST_SKIP() << "crashmail is not installed";
    test::TempDir dir;
    WritePrefs(dir);
    std::string root = dir.path().string();

    test::pkt::Packet p;
    p.orig = {2, 200, 1, 0};
    p.dest = {2, 200, 2, 0};
    p.month = 11;
    p.day = 21;
    p.hour = 10;
    std::string longBody;
    for (int i = 0; i < 300; ++i) longBody += "Line number " + std::to_string(i) + " of a long message\r";
    struct Want {
        std::string from, to, subject, msgid, body;
    };
    std::vector<Want> wants = {
        {"Sender One", "All", "First subject", "2:200/1 12345678", "Hello there\rSecond line\r"},
        {"Sender Two", "Bob Reader", "Second: long", "2:200/1 12345679", longBody},
        {"Sender Three", "J\x84rgen", "National \x94 letters", "2:200/1 1234567a", "Gr\x81\xE1" "e\r"},
    };
    for (const auto& w : wants) {
        test::pkt::PackedMessage m;
        m.orig = p.orig;
        m.dest = p.dest;
        m.dateTime = "21 Dec 26  10:20:30";
        m.from = w.from;
        m.to = w.to;
        m.subject = w.subject;
        m.text = "AREA:TEST\r\x01MSGID: " + w.msgid + "\r\x01PID: pkttest 1\r" + w.body +
                 "--- pkttest\r * Origin: a test (2:200/1)\rSEEN-BY: 200/1 2\r\x01PATH: 200/1\r";
        p.messages.push_back(m);
    }
    test::pkt::WriteFile(dir / "inb" / "0000abcd.pkt", p);
    ASSERT_EQ(RunCrashmail(dir.path(), {"SETTINGS", (dir / "cm.prefs").string(), "TOSS", "NOSECURITY"}), 0)
        << test::ReadFileString(dir / "crashmail.out");
    ASSERT_TRUE(fs::exists(dir / "msg" / "test.jhr")) << test::ReadFileString(dir / "cm.log");

    // What crashmail wrote is a well-formed base to the independent decoder...
    test::jam::Base ob;
    auto err = test::jam::Decode(root + "/msg/test", ob);
    ASSERT_FALSE(err) << *err;
    ASSERT_EQ(ob.messages.size(), wants.size());

    // ...and our reader reads it.
    MsgBasePtr base;
    ASSERT_TRUE(OpenMsgBase(base, "J" + root + "/msg/test"));
    EXPECT_EQ(base->MsgCount(), 3);
    EXPECT_EQ(base->HighMsgNum(), 3);
    base->SeekFirst(1);
    for (const auto& w : wants) {
        ASSERT_TRUE(base->SeekFound());
        ASSERT_EQ(base->ReadHeader(), 0);
        EXPECT_EQ(base->GetFrom(), w.from);
        EXPECT_EQ(base->GetTo(), w.to);
        EXPECT_EQ(base->GetSubject(), w.subject);
        EXPECT_EQ(base->GetDate(), "12-21-26");
        EXPECT_EQ(base->GetTime(), "10:20");
        EXPECT_EQ(base->GetOrig(), (NetAddressRecord{2, 200, 1, 0}));
        auto lines = test::AllLines(*base, 0);
        std::string text;
        std::vector<std::string> kludges;
        for (auto& l : lines) {
            if (!l.empty() && l[0] == '\x01') kludges.push_back(l);
            else text += l + "\r";
        }
        EXPECT_NE(std::find(kludges.begin(), kludges.end(), "\x01MSGID: " + w.msgid), kludges.end());
        EXPECT_NE(std::find(kludges.begin(), kludges.end(), "\x01PID: pkttest 1"), kludges.end());
        EXPECT_EQ(text.substr(0, w.body.size()), w.body) << w.subject;
        EXPECT_NE(text.find(" * Origin: a test (2:200/1)"), std::string::npos);
        base->SeekNext();
    }
    EXPECT_FALSE(base->SeekFound());
    // The index name CRCs that this crashmail build writes are not the JAM
    // CRC of the addressee on x86-64 (a fault of that build), so the
    // addressee search, which keys on them, is not checked against it.
}

TEST(JamCrashmail, OurMessageIsExportedByCrashmail) {
    if (!fs::exists(kCrashmail)) GTEST_SKIP() << "crashmail is not installed";
    test::TempDir dir;
    WritePrefs(dir);
    std::string root = dir.path().string();
    // One short message: this crashmail build misreads 32-bit fields with a
    // byte of 0x80 or more, so the offsets and lengths it needs stay small.
    MsgBasePtr base;
    ASSERT_TRUE(OpenOrCreateMsgBase(base, "J" + root + "/msg/ours"));
    base->NewMsg();
    base->SetMailType(kMailTypeEcho);
    base->SetLocal(true);
    base->SetFrom("Our Writer");
    base->SetTo("All");
    base->SetSubject("Written here");
    base->SetOrig({2, 200, 2, 0});
    base->WriteKludge("\x01MSGID: 2:200/2 0badc0de");
    base->WriteTextLine("Hello from this writer");
    base->WriteTextLine(" * Origin: here (2:200/2)");
    ASSERT_EQ(base->WriteMsg(), 0);
    CloseMsgBase(base);

    ASSERT_EQ(RunCrashmail(dir.path(), {"SETTINGS", (dir / "cm.prefs").string(), "SCANAREA", "OURS", "NOSECURITY"}),
              0)
        << test::ReadFileString(dir / "crashmail.out");
    std::vector<fs::path> pkts;
    for (auto& e : fs::directory_iterator(dir / "outb"))
        if (e.path().extension() == ".pkt") pkts.push_back(e.path());
    ASSERT_EQ(pkts.size(), 1u) << test::ReadFileString(dir / "crashmail.out");
    test::pkt::Packet p;
    ASSERT_TRUE(test::pkt::Parse(test::jam::ReadAll(pkts[0]), p));
    ASSERT_EQ(p.messages.size(), 1u);
    const auto& m = p.messages[0];
    EXPECT_EQ(m.from, "Our Writer");
    EXPECT_EQ(m.to, "All");
    EXPECT_EQ(m.subject, "Written here");
    EXPECT_EQ(m.text.rfind("AREA:OURS\r", 0), 0u) << m.text;
    EXPECT_NE(m.text.find("\x01MSGID: 2:200/2 0badc0de\r"), std::string::npos) << m.text;
    EXPECT_NE(m.text.find("\rHello from this writer\r * Origin: here (2:200/2)\r"), std::string::npos) << m.text;
}

}  // namespace
}  // namespace orv
