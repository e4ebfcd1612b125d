// The upload driver on the call driver: an external protocol's receive
// into the staging directory, the checks and the no-replace move into the
// area, the description hook, the log lines, hostile names from the
// protocol's log, the area redirection, access and path refusals, the time
// given back, and the local upload at the console.
#include "transfer/upload.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>

#include "boarddata/config.h"
#include "platform/clock.h"
#include "session/context.h"
#include "session/periodic.h"
#include "session/timelimits.h"
#include "testsupport/bytes.h"
#include "transfer/frontend.h"
#include "transfer/tests/xferboard.h"
#include "transfer/transferhooks.h"
#include "transfer/uploadstage.h"

namespace orv {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

size_t FilesIn(const std::string& dir) {
    size_t n = 0;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(dir, ec)) n += e.is_regular_file();
    return n;
}

struct Described {
    std::string name;
    int32_t size;
    int32_t area;
};

// The caller's program "receives" what `files` says into the directory
// the command names and logs each line of `log` (with {DIR} standing for
// that directory).
void Receives(test::XferBoard& b, const std::vector<std::pair<std::string, std::string>>& files,
              const std::string& log, std::string* dirSeen = nullptr) {
    b.call.Runner().action = [&b, files, log, dirSeen](const test::ProgramCall& c) {
        const std::string arg = c.argv.back();
        const std::string dir = arg.substr(arg.find('=') + 1);
        if (dirSeen) *dirSeen = dir;
        for (const auto& [name, body] : files) test::WriteFileString(fs::path(dir) / name, body);
        std::string text = log;
        for (std::size_t p = text.find("{DIR}"); p != std::string::npos; p = text.find("{DIR}")) text.replace(p, 5, dir);
        test::WriteFileString(b.call.BoardDir() + "ext.log", text);
        return 0;
    };
}

TEST(UploadMenu, ExternalReceiveChecksAndMoves) {
    for (bool withHook : {true, false}) {
        SCOPED_TRACE(withHook);
        test::XferBoard b;
        b.Start();
        b.ExternalProtocol();
        b.AreaFiles(1, {test::DemoFile("OLD.ZIP", 100)});
        const std::string oldBody = test::ReadFileString(b.AreaDir(1) + "OLD.ZIP");
        test::WriteFileString(b.call.BoardDir() + "secret.txt", "keep out");
        b.call.WriteFile("badfiles.ctl", "*.EXE\n");
        std::vector<Described> described;
        if (withHook) {
            GetTransferAreaHooks().EnterUploadDescription = [&](const std::string& name, int32_t size, int32_t area,
                                                                bool& shown) {
                EXPECT_TRUE(fs::exists(b.AreaDir(area) + name));
                described.push_back({name, size, area});
                shown = true;
                return name != "REFUSED.TXT";
            };
        }
        std::string dirSeen;
        Receives(b,
                 {{"NEW.ZIP", std::string(1500, 'n')}, {"OLD.ZIP", "hostile"}, {"VIRUS.EXE", "x"},
                  {"REFUSED.TXT", "r"}},
                 "Got {DIR}NEW.ZIP\r\nGot {DIR}OLD.ZIP\r\nGot {DIR}VIRUS.EXE\r\nGot {DIR}REFUSED.TXT\r\n"
                 "Got {DIR}../secret.txt\r\nGot /etc/passwd\r\nGot\r\n",
                 &dirSeen);
        b.call.Line().Keys("\r");
        for (int i = 0; i < 4; ++i) b.call.Line().KeysAfter(2000, "\r");
        b.call.Run([] { UploadMenu("", {}); });
        GetTransferAreaHooks() = {};

        // Received into the node's staging directory, never the area.
        EXPECT_THAT(dirSeen, HasSubstr("UPSTAGE.1"));
        EXPECT_EQ(FilesIn(dirSeen), 0u);
        EXPECT_EQ(test::ReadFileString(b.AreaDir(1) + "NEW.ZIP"), std::string(1500, 'n'));
        EXPECT_EQ(test::ReadFileString(b.AreaDir(1) + "OLD.ZIP"), oldBody);
        EXPECT_EQ(test::ReadFileString(b.call.BoardDir() + "secret.txt"), "keep out");
        EXPECT_FALSE(fs::exists(b.AreaDir(1) + "VIRUS.EXE"));
        EXPECT_EQ(fs::exists(b.AreaDir(1) + "REFUSED.TXT"), !withHook);
        EXPECT_TRUE(b.LogHas('>', "Upload [Extern] NEW.ZIP, 0 CPS"));
        EXPECT_TRUE(b.LogHas('>', "(1500 bytes, 1k)"));
        EXPECT_TRUE(b.LogHas('!', "Upload refused, a file of that name exists: OLD.ZIP"));
        EXPECT_TRUE(b.LogHas('!', "Protocol log names a file outside the upload directory: /etc/passwd"));
        EXPECT_THAT(b.call.Output(), HasSubstr("{188}"));
        EXPECT_THAT(b.call.Output(), HasSubstr("{189}"));
        if (withHook) {
            ASSERT_EQ(described.size(), 2u);
            EXPECT_EQ(described[0].name, "NEW.ZIP");
            EXPECT_EQ(described[0].size, 1500);
            EXPECT_EQ(described[0].area, 1);
            EXPECT_THAT(b.call.Output(), HasSubstr("1 {185}"));
        } else {
            EXPECT_THAT(b.call.Output(), HasSubstr("2 {184}"));
        }
        EXPECT_TRUE(ReceivedFiles().empty());
    }
}

// An area that names an upload area sends the files there; without upload
// access, or into a missing or protected directory, nothing is received.
TEST(UploadMenu, AreaRedirectionAndRefusals) {
    struct Case {
        const char* what;
        FileAreaSpec area;
        const char* text;      // shown to the caller
        const char* log;       // logged
        bool received;
    };
    test::XferBoard probe;
    const std::string dir = probe.call.BoardDir();
    const std::vector<Case> cases = {
        {"redirected", {.number = 5, .name = "Up", .path = "", .uploadArea = 2}, "", "", true},
        {"no access", {.number = 5, .name = "Up", .path = "", .uploadLevel = 200}, "{482}", "", false},
        {"missing path", {.number = 5, .name = "Up", .path = "/nonexistent/dir/"}, "", "does not exist!", false},
        {"message base", {.number = 5, .name = "Up", .path = "msgbase/"}, "", "major security hazard", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        test::XferBoard b;
        FileAreaSpec a = c.area;
        if (std::string(c.what) == "message base") {
            a.path = b.call.BoardDir() + "msgbase/";
            fs::create_directories(a.path);
            b.call.Board().Config().msgBaseDir = a.path;
        } else if (a.path.empty()) {
            a.path = b.AreaDir(1);
        }
        b.call.Board().AddFileArea(a);
        b.Start();
        b.ExternalProtocol();
        Receives(b, {{"NEW.ZIP", "n"}}, "Got {DIR}NEW.ZIP\r\n");
        b.call.Line().Keys("\r");
        for (int i = 0; i < 3; ++i) b.call.Line().KeysAfter(2000, "\r");
        b.call.Run([] { UploadMenu("5", {}); });
        EXPECT_EQ(fs::exists(b.AreaDir(2) + "NEW.ZIP"), c.received);
        EXPECT_FALSE(fs::exists(b.AreaDir(1) + "NEW.ZIP"));
        if (*c.text) {
            EXPECT_THAT(b.call.Output(), HasSubstr(c.text));
        }
        if (*c.log) {
            bool found = false;
            for (const std::string& l : b.call.LogLines()) found |= l.find(c.log) != std::string::npos;
            EXPECT_TRUE(found) << c.log;
        }
        EXPECT_EQ(b.call.Runner().calls.empty(), !c.received);
    }
}

// Upload time given back: under a minute nothing; then whole minutes, the
// log's wording singular below two minutes.
TEST(UploadMenu, UploadTimeGivenBack) {
    struct Case {
        int secs;
        int minutes;
        const char* log;
    };
    for (const Case& c : {Case{59, 0, ""}, Case{61, 1, "Granted an extra 1 minute for uploading"},
                          Case{125, 2, "Granted an extra 2 minutes for uploading"}}) {
        SCOPED_TRACE(c.secs);
        test::XferBoard b;
        b.call.Board().Config().configRaPatches.push_back({1477, {1, 0}});
        b.call.Limits({{100, 60}});
        b.Start();
        ApplyLimits(100, false);
        const int64_t start = platform::MonotonicMs();
        b.call.Clock().AdvanceSecs(c.secs);
        int32_t before = 0, after = 0;
        b.call.Run([&] {
            PeriodicCheck();
            before = TimeLeft();
            GrantUploadTime(start);
            after = TimeLeft();
        });
        EXPECT_EQ(after, before + c.minutes);
        if (*c.log) {
            EXPECT_TRUE(b.LogHas('>', c.log));
        } else {
            EXPECT_EQ(b.call.Output().find("{187}"), std::string::npos);
        }
    }
}

// At the console files are copied from a local directory by a mask; an
// existing name is replaced only when the operator says so, a duplicate of
// another area's file is skipped.
TEST(UploadMenu, LocalUploadFromDirectory) {
    test::XferBoard b;
    b.call.Board().AddFileArea({.number = 3, .name = "Dup", .attributes = 1 << 1, .path = b.AreaDir(3)});
    b.Start({.rate = 0, .withLine = false});
    b.AreaFiles(1, {test::DemoFile("OLD.ZIP", 10)});
    b.AreaFiles(3, {test::DemoFile("DUP.ZIP", 10)});
    const std::string oldBody = test::ReadFileString(b.AreaDir(1) + "OLD.ZIP");
    const std::string src = b.call.BoardDir() + "incoming/";
    fs::create_directories(src);
    for (const char* n : {"FRESH.ZIP", "OLD.ZIP", "DUP.ZIP"}) test::WriteFileString(src + n, std::string("local ") + n);
    b.call.Line().Keys(src + "*.ZIP\r");
    b.call.Line().KeysAfter(2000, "n");
    b.call.Line().KeysAfter(2000, "\r");
    b.call.Run([] { UploadMenu("1", {}); });
    EXPECT_EQ(test::ReadFileString(b.AreaDir(1) + "FRESH.ZIP"), "local FRESH.ZIP");
    EXPECT_EQ(test::ReadFileString(b.AreaDir(1) + "OLD.ZIP"), oldBody);
    EXPECT_FALSE(fs::exists(b.AreaDir(1) + "DUP.ZIP"));
    EXPECT_TRUE(b.LogHas('>', "Upload [Local] FRESH.ZIP, 0 CPS"));
}

}  // namespace
}  // namespace orv

namespace orv {
namespace {

// No upload directory may be one of the board's own: compared as real
// paths, whatever the spelling.
TEST(UploadGuard, BoardDirectoriesRefusedInEverySpelling) {
    test::XferBoard b;
    const std::string d = b.call.BoardDir();
    for (const char* sub : {"msgbase/jam", "sema", "files/new"}) fs::create_directories(d + sub);
    for (const char* sub : {"HDR", "IDX", "TXT"}) fs::create_directories(b.fdbDir + sub);
    b.call.Board().Config().msgBaseDir = d + "msgbase/";
    b.call.Board().Config().semaphoreDir = d + "sema/";
    b.call.Board().Config().systemDir = d;
    b.Start();
    fs::create_symlink(d + "msgbase", d + "files/link");
    struct Case {
        std::string dir;
        bool refused;
    };
    for (const Case& c : std::vector<Case>{
             {d, true},
             {d + "files/..", true},
             {d + "MSGBASE/", true},
             {d + "msgbase/jam/", true},
             {d + "files/link/", true},
             {d + "sema", true},
             {b.fdbDir, true},
             {b.fdbDir + "HDR/", true},
             {d + "files/", false},
             {d + "files/new/", false},
             {b.AreaDir(1), false},
         }) {
        SCOPED_TRACE(c.dir);
        EXPECT_EQ(IsProtectedUploadDir(c.dir), c.refused);
    }
}

}  // namespace
}  // namespace orv

namespace orv {
namespace {

// Attachments go into the message's directory with no description; a name
// that is also an area's file is no duplicate there, a refused name is.
TEST(UploadMenu, AttachmentsSkipDescriptionsAndDuplicates) {
    test::XferBoard b;
    b.call.Board().AddFileArea({.number = 3, .name = "Dup", .attributes = 1 << 1, .path = b.AreaDir(3)});
    b.Start();
    b.ExternalProtocol();
    b.AreaFiles(3, {test::DemoFile("SAME.ZIP", 10)});
    b.call.WriteFile("badfiles.ctl", "*.EXE\n");
    const std::string attach = b.call.BoardDir() + "attach/msg1/";
    fs::create_directories(attach);
    bool described = false;
    GetTransferAreaHooks().EnterUploadDescription = [&](const std::string&, int32_t, int32_t, bool&) {
        described = true;
        return true;
    };
    Receives(b, {{"SAME.ZIP", "mine"}, {"TOOL.EXE", "x"}}, "Got {DIR}SAME.ZIP\r\nGot {DIR}TOOL.EXE\r\n");
    b.call.Line().Keys("\r");
    for (int i = 0; i < 3; ++i) b.call.Line().KeysAfter(2000, "\r");
    b.call.Run([&] { UploadMenu("", {.attach = true, .attachDir = attach}); });
    GetTransferAreaHooks() = {};
    EXPECT_EQ(test::ReadFileString(attach + "SAME.ZIP"), "mine");
    EXPECT_FALSE(fs::exists(attach + "TOOL.EXE"));
    EXPECT_FALSE(described);
    EXPECT_TRUE(b.LogHas('>', "Upload [Extern] SAME.ZIP, 0 CPS"));
}

}  // namespace
}  // namespace orv
