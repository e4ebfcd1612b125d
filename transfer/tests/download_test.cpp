// The download driver on the call driver: its refusals with their texts,
// file passwords, a batch sent by an external protocol with the control
// file, the log parse and the bookkeeping (the caller's counters, the
// file's download count, the uploader's credit, untagging), the log-off
// countdown, and the local download at the console.
#include "transfer/download.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <fstream>

#include "boarddata/config.h"
#include "boarddata/filedb.h"
#include "boarddata/users.h"
#include "session/context.h"
#include "testsupport/bytes.h"
#include "testsupport/childproc.h"
#include "testsupport/ports.h"
#include "testsupport/tempdir.h"
#include "transfer/tests/xferboard.h"

namespace orv {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Not;

std::vector<std::string> Lines(const std::string& path) {
    std::ifstream in(path);
    std::vector<std::string> v;
    for (std::string l; std::getline(in, l);) {
        if (!l.empty() && l.back() == '\r') l.pop_back();
        v.push_back(l);
    }
    return v;
}

// Each refusal ends the menu with its text and leaves the tags as they are.
TEST(DownloadMenu, RefusalsShowTheirText) {
    struct Case {
        const char* what;
        std::function<void(test::XferBoard&)> setup;
        const char* text;
    };
    const std::vector<Case> cases = {
        {"outside the window",
         [](test::XferBoard& b) {
             // A window of one minute that is never now... the same hour is
             // never open.
             b.call.Board().Config().downloadStart = "03:00";
             b.call.Board().Config().downloadEnd = "03:01";
         },
         "{219} 03:00 - 03:01"},
        {"line too slow", [](test::XferBoard& b) { b.call.Board().Config().configRaPatches.push_back({569, {0x80, 0x25}}); },
         "{192}"},
        {"daily limit", [](test::XferBoard&) { Session().State.KbDownloadLimit = 10; }, "{196} 10 {197}"},
        {"file ratio",
         [](test::XferBoard&) {
             Session().State.Limits.SetU16(28, 1);
             UserRecord u = CurrentUser();
             u.SetI32(464, 5);
             SetCurrentUser(u);
         },
         "{196} 1:1 {198}"},
        {"time", [](test::XferBoard&) { SetTimeLeftWord(0); }, "{196} {195}"},
        {"nothing tagged", [](test::XferBoard& b) { ClearTagList(TagListHandle()); (void)b; }, "{211}"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        test::XferBoard b;
        const bool beforeStart = std::string(c.what) == "outside the window" || std::string(c.what) == "line too slow";
        if (beforeStart) c.setup(b);
        b.Start({.rate = 2400});
        b.AreaFiles(1, {test::DemoFile("BIG.ZIP", 600 * 1024)});
        b.Tag(1, 1);
        if (!beforeStart) c.setup(b);
        const int tags = b.TagCount();
        b.call.Line().Keys("\r");
        b.call.Run([] { DownloadMenu("", {}); });
        EXPECT_THAT(b.call.Output(), HasSubstr(c.text));
        EXPECT_THAT(b.call.Output(), Not(HasSubstr("{629}")));
        EXPECT_EQ(b.TagCount(), tags);
    }
}

// A wrong password untags its file and is logged without what was typed;
// the right one clears the tag's password and the file stays.
TEST(DownloadMenu, FilePasswords) {
    test::XferBoard b;
    b.Start();
    auto locked = test::DemoFile("LOCKED.ZIP", 100);
    locked.password = "Sesame";
    auto other = test::DemoFile("OTHER.ZIP", 100);
    other.password = "Opensesame";
    b.AreaFiles(1, {locked, other, test::DemoFile("OPEN.ZIP", 100)});
    for (int r : {1, 2, 3}) b.Tag(1, r);
    b.call.Line().Keys(" sesame \rguessed-wrong\r");
    b.call.Run([] { CheckFilePassword(); });
    ASSERT_EQ(b.TagCount(), 2);
    TagRecord t;
    ReadTag(*TagListHandle(), t, 0);
    EXPECT_EQ(t.Name(), "LOCKED.ZIP");
    EXPECT_EQ(t.Password(), "");
    ReadTag(*TagListHandle(), t, 1);
    EXPECT_EQ(t.Name(), "OPEN.ZIP");
    EXPECT_TRUE(b.LogHas('!', "Incorrect password for OTHER.ZIP"));
    for (const std::string& l : b.call.LogLines()) EXPECT_EQ(l.find("guessed"), std::string::npos) << l;
    EXPECT_THAT(b.call.Output(), HasSubstr("{616}"));
    EXPECT_THAT(b.call.Output(), HasSubstr("{218}"));
    EXPECT_THAT(b.call.Output(), HasSubstr("{217}"));
}

struct SentBatch {
    test::XferBoard b;
    std::vector<std::string> control;  // the control file as the program saw it
    std::vector<std::string> argv;
    void Prepare(const std::string& logExtra = "") {
        b.call.Board().Config().configRaPatches.push_back({3257, {2}});  // uploader credit factor
        b.call.Board().Config().configRaPatches.push_back({5742, {1}});  // no description list
        b.Start();
        b.ExternalProtocol();
        b.AreaFiles(1, {test::DemoFile("FIRST.ZIP", 3000), test::DemoFile("GONE.ZIP", 2048),
                        test::DemoFile("THIRD.ZIP", 5000)});
        std::filesystem::remove(b.AreaDir(1) + "GONE.ZIP");
        for (int r : {1, 2, 3}) b.Tag(1, r);
        const std::string dir = b.AreaDir(1);
        b.call.Runner().action = [this, dir, logExtra](const test::ProgramCall& c) {
            control = Lines(b.call.BoardDir() + "ext.ctl");
            argv = c.argv;
            test::WriteFileString(b.call.BoardDir() + "ext.log", "Sent " + dir + "FIRST.ZIP 3000 bps\r\n"
                                  "Sent " + dir + "NOTTAGGED.ZIP\r\n" + logExtra + "Sent " + dir + "third.zip ok\r\n");
            return 0;
        };
    }
};

TEST(DownloadMenu, ExternalBatchSentAndCredited) {
    SentBatch s;
    s.Prepare();
    s.b.call.Line().Keys("\r");      // Enter at the protocol question starts
    s.b.call.Line().KeysAfter(3000, "\r");  // the closing prompt
    const UserRecord before = CurrentUser();
    s.b.call.Run([] { DownloadMenu("", {}); });
    const std::string dir = s.b.AreaDir(1);
    // The control file: one line per tagged file that exists, in tag order.
    EXPECT_THAT(s.control, ElementsAre("Send " + dir + "FIRST.ZIP", "Send " + dir + "THIRD.ZIP"));
    EXPECT_THAT(s.argv, ElementsAre("xsend", "--batch"));
    EXPECT_FALSE(std::filesystem::exists(s.b.call.BoardDir() + "ext.ctl"));
    EXPECT_FALSE(std::filesystem::exists(s.b.call.BoardDir() + "ext.log"));
    // The missing file stays tagged; a sent name that is not tagged changes
    // nothing.
    ASSERT_EQ(s.b.TagCount(), 1);
    TagRecord t;
    ReadTag(*TagListHandle(), t, 0);
    EXPECT_EQ(t.Name(), "GONE.ZIP");
    EXPECT_TRUE(s.b.LogHas('>', "Download [Extern]: FIRST.ZIP"));
    EXPECT_TRUE(s.b.LogHas('>', "Download [Extern]: THIRD.ZIP"));
    EXPECT_TRUE(s.b.LogHas('>', "Credited uploader (Up Loader) with 2 credit(s)"));
    const UserRecord after = CurrentUser();
    EXPECT_EQ(after.Downloads(), before.Downloads() + 2);
    EXPECT_EQ(after.DownloadsKb(), before.DownloadsKb() + 2 + 4);
    EXPECT_EQ(after.Credit(), before.Credit() - 10);
    UserRecord up;
    ASSERT_TRUE(ReadUserRecord(up, SearchUser("Up Loader")));
    EXPECT_EQ(up.Credit(), 4);
    FdbFileObj db;
    db.Init(1, false);
    db.Read(0);
    EXPECT_EQ(db.Header().TimesDownloaded(), 1);
    EXPECT_NE(db.Header().LastDownload(), 0);
    db.Read(1);
    EXPECT_EQ(db.Header().TimesDownloaded(), 0);
    EXPECT_THAT(s.b.call.Output(), HasSubstr("2 {206}"));
}

TEST(DownloadMenu, ProtocolQuestionQuitSendsNothing) {
    SentBatch s;
    s.Prepare();
    s.b.call.Line().Keys("x");  // not one of the keys: ignored
    s.b.call.Line().KeysAfter(500, "q");
    s.b.call.Run([] { DownloadMenu("", {}); });
    EXPECT_TRUE(s.b.call.Runner().calls.empty());
    EXPECT_EQ(s.b.TagCount(), 3);
}

// 'G' transfers and then counts down to the log-off: 'S' keeps the caller
// on line, '!' logs him off at once.
TEST(DownloadMenu, LogoffCountdown) {
    for (char key : {'S', '!'}) {
        SCOPED_TRACE(key);
        SentBatch s;
        s.Prepare();
        s.b.call.Line().Keys("g");
        s.b.call.Line().KeysAfter(5000, std::string(1, key));
        s.b.call.Line().KeysAfter(3000, "\r");
        const int code = s.b.call.Run([] { DownloadMenu("", {}); });
        EXPECT_THAT(s.b.call.Output(), HasSubstr("{209}"));
        if (key == 'S') {
            EXPECT_EQ(code, test::kStillOnLine);
        } else {
            EXPECT_NE(code, test::kStillOnLine);
        }
        EXPECT_EQ(s.b.TagCount(), 1);
    }
}

// A missing log keeps every tag; the external program's failure is told on
// the console and in the log.
TEST(DownloadMenu, MissingLogKeepsTags) {
    SentBatch s;
    s.Prepare();
    s.b.call.Runner().action = [](const test::ProgramCall&) { return 1; };
    s.b.call.Line().Keys("\r");
    s.b.call.Line().KeysAfter(3000, "\r");
    s.b.call.Run([] { DownloadMenu("", {}); });
    EXPECT_EQ(s.b.TagCount(), 3);
    EXPECT_TRUE(s.b.LogHas('!', "Unable to open logfile, protocol: \"Extern\""));
    EXPECT_THAT(s.b.call.Output(), HasSubstr("{208}"));
}

// At the console the tagged files are copied to a directory, credited and
// untagged; a file that cannot be copied stays tagged.
TEST(DownloadMenu, LocalDownloadCopies) {
    test::XferBoard b;
    b.Start({.rate = 0, .withLine = false});
    b.AreaFiles(1, {test::DemoFile("ONE.ZIP", 1500), test::DemoFile("LOST.ZIP", 10)});
    std::filesystem::remove(b.AreaDir(1) + "LOST.ZIP");
    b.Tag(1, 1);
    b.Tag(1, 2);
    const std::string dest = b.call.BoardDir() + "copies";
    std::filesystem::create_directories(dest);
    b.call.Line().Keys(dest + "\r");
    b.call.Line().KeysAfter(3000, "\r");
    b.call.Run([] { DownloadMenu("", {}); });
    EXPECT_EQ(test::ReadFileString(dest + "/ONE.ZIP"), test::ReadFileString(b.AreaDir(1) + "ONE.ZIP"));
    EXPECT_TRUE(b.LogHas('>', "Download [Local]: ONE.ZIP"));
    EXPECT_EQ(b.TagCount(), 1);
    EXPECT_EQ(CurrentUser().Downloads(), 1);
}

// The description list: each tagged file with the first description line
// beside its name and the further lines indented.
TEST(DownloadMenu, DescriptionList) {
    test::XferBoard b;
    b.Start();
    b.AreaFiles(1, {test::DemoFile("ONE.ZIP", 10, "First line\nsecond line"), test::DemoFile("TWO.ZIP", 10, "")});
    b.Tag(1, 1);
    b.Tag(1, 2);
    bool ok = false;
    b.call.Run([&] { ok = WriteDescriptionList(); });
    ASSERT_TRUE(ok);
    EXPECT_THAT(Lines(b.fdbDir + "FILE_ID.1"),
                ElementsAre("ONE.ZIP        First line", "               second line", "TWO.ZIP        "));
}

// A file area whose files lie on an FTP server: the tagged file is fetched
// into the transfer directory before the download, byte for byte, and its
// tag sends it from there.
TEST(DownloadMenu, FtpAreaFileFetchedBeforeTheDownload) {
    test::TempDir root;
    std::filesystem::create_directories(root.Str() + "pub");
    std::string payload;
    for (int i = 0; i < 20000; ++i) payload += char((i * 13) & 0xFF);
    payload += "\r\n\n\r\x1a";
    std::ofstream(root.Str() + "pub/REMOTE.BIN", std::ios::binary) << payload;
    const int port = test::PickFreePort();
    test::ChildProcess server;
    ASSERT_TRUE(server.Start({test::PythonBinary(), std::string(ORV_SOURCE_DIR) + "/netclients/tests/ftpserver.py",
                              std::to_string(port), root.Str(), "fred", "pw123"},
                             root.Str(), {}, root.Str() + "server.txt"));
    ASSERT_TRUE(test::WaitForPort(port, 15000)) << test::ReadText(root.Str() + "server.txt");

    test::XferBoard b;
    const std::string temp = b.call.BoardDir() + "xfertemp/";
    std::filesystem::create_directories(temp);
    b.call.Board().Config().transferDir = temp;
    b.call.Board().AddFileArea({.number = 7, .name = "On the net", .attributes = 1 | 0x08,
                                .path = b.call.BoardDir() + "nowhere/",
                                .ftpLocation = "FTP://127.0.0.1:" + std::to_string(port) + "/pub",
                                .ftpLogin = "fred", .ftpPassword = "pw123"});
    b.Start();
    b.AreaFiles(7, {test::DemoFile("REMOTE.BIN", int32_t(payload.size()))});
    b.Tag(7, 1);
    b.call.Run([] { CopyToTempPath(); });
    EXPECT_EQ(test::ReadText(temp + "REMOTE.BIN"), payload);
    EXPECT_EQ(DownloadPaths().Get(1), temp);
    server.Signal(SIGTERM);
}

}  // namespace
}  // namespace orv

namespace orv {
namespace {

// Files of an area marked for copying are sent from the transfer
// directory, and the copies are gone afterwards; a copy that fails leaves
// the file to be sent from its area.
TEST(DownloadMenu, CopiesToTheTransferDirectory) {
    test::XferBoard b;
    const std::string temp = b.call.BoardDir() + "xfertemp/";
    std::filesystem::create_directories(temp);
    b.call.Board().Config().transferDir = temp;
    b.call.Board().Config().configRaPatches.push_back({5742, {1}});
    b.call.Board().AddFileArea({.number = 3, .name = "CD", .attributes = 1 | (1 << 3), .path = b.AreaDir(3)});
    b.Start();
    b.ExternalProtocol();
    b.AreaFiles(3, {test::DemoFile("ONCD.ZIP", 2000)});
    b.Tag(3, 1);
    std::vector<std::string> control;
    bool copyThere = false;
    b.call.Runner().action = [&](const test::ProgramCall&) {
        control = Lines(b.call.BoardDir() + "ext.ctl");
        copyThere = std::filesystem::exists(temp + "ONCD.ZIP");
        test::WriteFileString(b.call.BoardDir() + "ext.log", "Sent " + temp + "ONCD.ZIP\r\n");
        return 0;
    };
    b.call.Line().Keys("\r");
    b.call.Line().KeysAfter(3000, "\r");
    b.call.Run([] { DownloadMenu("", {}); });
    EXPECT_THAT(control, ElementsAre("Send " + temp + "ONCD.ZIP"));
    EXPECT_TRUE(copyThere);
    EXPECT_FALSE(std::filesystem::exists(temp + "ONCD.ZIP"));
    EXPECT_TRUE(std::filesystem::exists(b.AreaDir(3) + "ONCD.ZIP"));
    EXPECT_EQ(b.TagCount(), 0);
    EXPECT_THAT(b.call.Output(), HasSubstr("{626}"));
}

}  // namespace
}  // namespace orv
