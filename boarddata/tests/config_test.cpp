#include "boarddata/config.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "boarddata/tests/boardfixture.h"
#include "testsupport/fsfault.h"
#include "core/progstate.h"

namespace orv {
namespace {

using test::FileBytes;
using test::PutFileBytes;
using test::ScopedEnv;
using test::TempDir;

// Runs the body with the current directory set to `dir`, restoring it.
class ScopedCwd {
public:
    explicit ScopedCwd(const std::filesystem::path& dir) : old_(std::filesystem::current_path()) {
        std::filesystem::current_path(dir);
    }
    ~ScopedCwd() { std::filesystem::current_path(old_); }

private:
    std::filesystem::path old_;
};

BoardWriter FullConfigBoard(const TempDir& dir) {
    BoardWriter w(dir.Str());
    auto& c = w.Config();
    c.systemName = "Quiet Harbour BBS";
    c.sysopName = "Ada Keeper";
    c.location = "Harbour Town";
    c.defaultOrigin = "The quiet harbour";
    c.logFileName = "c:\\logs\\node*n.log";
    c.orvLogFileName = "/var/log/orvane/news.log";
    c.monitorPassword = "MONPASS";
    c.monitorLinkPassword = "LINKPASS";
    c.semaphoreDir = dir.Str() + "sem";
    c.downloadStart = "22:00";
    c.downloadEnd = "06:00";
    c.exitinfoInCurrentDir = true;
    c.defaultLanguage = 2;
    c.promptOpen = '<';
    c.promptClose = '>';
    c.akas[0] = {2, 280, 1, 0};
    c.akas[9] = {21, 4, 100, 7};
    c.configRaPatches.push_back({567, {0x60, 0x09}});  // min connect rate 2400
    c.configRaPatches.push_back({1522, {7}});
    return w;
}

TEST(ConfigRecords, ReadsEveryWrittenFieldAtItsOffset) {
    TempDir dir;
    BoardWriter w = FullConfigBoard(dir);
    ASSERT_EQ(test::WriteAndLoad(w), "");
    const ConfigRecord& c = GlobalConfigRecord();
    EXPECT_EQ(c.SystemName(), "Quiet Harbour BBS");
    EXPECT_EQ(c.SysopName(), "Ada Keeper");
    EXPECT_EQ(c.Location(), "Harbour Town");
    EXPECT_EQ(c.DefaultOrigin(), "The quiet harbour");
    EXPECT_EQ(c.LogFileName(), "c:\\logs\\node*n.log");
    EXPECT_EQ(c.MonitorPassword(), "MONPASS");
    EXPECT_EQ(c.DownloadStart(), "22:00");
    EXPECT_EQ(c.DownloadEnd(), "06:00");
    EXPECT_TRUE(c.ExitinfoInCurrentDir());
    EXPECT_EQ(c.DefaultLanguage(), 2);
    EXPECT_EQ(c.PromptOpen(), '<');
    EXPECT_EQ(c.PromptClose(), '>');
    EXPECT_EQ(c.MinConnectRate(), 2400);
    EXPECT_EQ(c.NormalFore(), 7);
    EXPECT_EQ(c.Aka(0), (NetAddressRecord{2, 280, 1, 0}));
    EXPECT_EQ(c.Aka(9), (NetAddressRecord{21, 4, 100, 7}));
    EXPECT_EQ(c.SystemDir(), dir.Str());
    EXPECT_EQ(c.MsgBaseDir(), dir.Str());
    EXPECT_EQ(c.SemaphoreDir(), dir.Str() + "sem\\");  // separator added at start-up
    const OrvConfigRecord& o = GlobalOrvConfigRecord();
    EXPECT_EQ(o.LogFileName(), "/var/log/orvane/news.log");
    EXPECT_EQ(o.MonitorLinkPassword(), "LINKPASS");
    // The records are the file's bytes: nothing dropped or added.
    ConfigRecord raw;
    ASSERT_EQ(ReadConfigFilesFrom(dir.Str(), raw, GlobalOrvConfigRecord()).ok, true);
    auto bytes = FileBytes(dir.Dos("config.ra"));
    EXPECT_TRUE(std::equal(bytes.begin(), bytes.end(), raw.raw.begin()));
}

TEST(ConfigRecords, CurrentDirectoryWinsOverOrvaneForBothFiles) {
    TempDir cur, env;
    BoardWriter a(cur.Str());
    a.Config().systemName = "Current";
    a.Config().orvLogFileName = "current.log";
    BoardWriter b(env.Str());
    b.Config().systemName = "Environment";
    b.Config().orvLogFileName = "env.log";
    ASSERT_TRUE(a.Write());
    ASSERT_TRUE(b.Write());
    ScopedEnv e("ORVANE", env.Str().c_str());
    {
        ScopedCwd cd(cur.path());
        ConfigReadResult r = ReadConfigFiles();
        ASSERT_TRUE(r.ok) << r.message;
        EXPECT_EQ(GlobalConfigRecord().SystemName(), "Current");
        EXPECT_EQ(GlobalOrvConfigRecord().LogFileName(), "current.log");
        EXPECT_EQ(ConfigDirectory(), "");
    }
    {
        TempDir empty;
        ScopedCwd cd(empty.path());
        ConfigReadResult r = ReadConfigFiles();
        ASSERT_TRUE(r.ok) << r.message;
        EXPECT_EQ(GlobalConfigRecord().SystemName(), "Environment");
        EXPECT_EQ(GlobalOrvConfigRecord().LogFileName(), "env.log");
    }
}

TEST(ConfigRecords, RaIsUsedWhenOrvaneIsUnset) {
    TempDir env, empty;
    BoardWriter b(env.Str());
    b.Config().systemName = "Via RA";
    ASSERT_TRUE(b.Write());
    ScopedEnv e1("ORVANE", nullptr);
    ScopedEnv e2("RA", env.path().string().c_str());  // no trailing separator
    ScopedCwd cd(empty.path());
    ConfigReadResult r = ReadConfigFiles();
    ASSERT_TRUE(r.ok) << r.message;
    EXPECT_EQ(GlobalConfigRecord().SystemName(), "Via RA");
}

TEST(ConfigRecords, MissingAndShortFilesFailWithoutTouchingTheRecords) {
    TempDir dir;
    BoardWriter w(dir.Str());
    w.Config().systemName = "Kept";
    ASSERT_EQ(test::WriteAndLoad(w), "");

    TempDir empty;
    {
        ScopedEnv e1("ORVANE", nullptr);
        ScopedEnv e2("RA", nullptr);
        ScopedCwd cd(empty.path());
        ConfigReadResult r = ReadConfigFiles();
        EXPECT_FALSE(r.ok);
        EXPECT_EQ(r.error, 2);
        EXPECT_EQ(r.fileName, "config.ra");
        EXPECT_EQ(r.message, "Unable to open file.");
    }
    // A config.ra one byte short.
    auto bytes = FileBytes(dir.Dos("config.ra"));
    bytes.pop_back();
    PutFileBytes(dir.Dos("config.ra"), bytes);
    ConfigRecord c;
    OrvConfigRecord o;
    ConfigReadResult r = ReadConfigFilesFrom(dir.Str(), c, o);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.error, 100);
    EXPECT_EQ(c.SystemName(), "");
    // config.orv missing.
    BoardWriter w2(empty.Str());
    ASSERT_TRUE(w2.Write());
    std::filesystem::remove(empty / "config.orv");
    r = ReadConfigFilesFrom(empty.Str(), c, o);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.fileName, empty.Str() + "config.orv");
    EXPECT_EQ(GlobalConfigRecord().SystemName(), "Kept");
    // A refused open reports the system's error, not a missing file;
    // refusals that pass within the retries do not fail the read.
    TempDir good;
    BoardWriter w3(good.Str());
    w3.Config().systemName = "Third";
    ASSERT_TRUE(w3.Write());
    {
        auto denied = test::FsFault::OpenError("config.orv", 5);
        r = ReadConfigFilesFrom(good.Str(), c, o);
        EXPECT_FALSE(r.ok);
        EXPECT_EQ(r.error, 5);
        EXPECT_EQ(r.message, "Unable to open file.");
    }
    {
        auto denied = test::FsFault::OpenError("config.ra", 5, 3);
        r = ReadConfigFilesFrom(good.Str(), c, o);
        EXPECT_TRUE(r.ok) << r.error;
        EXPECT_EQ(c.SystemName(), "Third");
    }
}

TEST(DataFilePaths, TableIsResolvedInOrderWithFixedEntries) {
    TempDir dir, cur;
    BoardWriter w(dir.Str());
    w.AddMessageArea({.number = 1, .name = "One"});
    w.AddProtocol({.name = "Ext", .key = 'E'});
    ASSERT_TRUE(w.Write());
    ScopedCwd cd(cur.path());
    // limits.ra lies in the current directory and in the system directory.
    test::PutFileBytes((cur / "limits.ra").string(), {1});
    test::PutFileBytes(dir.Dos("limits.ra"), {2});
    ConfigRecord c;
    OrvConfigRecord o;
    ASSERT_TRUE(ReadConfigFilesFrom(dir.Str(), c, o).ok);
    DataFilePathTable t;
    EXPECT_EQ(t[DataFile::Protocol], "protocol.ra");
    EXPECT_EQ(t[DataFile::NewsServer], "nwserver.orv");
    InitFileNames(c, o, t, false, 1);
    EXPECT_EQ(t[DataFile::MessageAreas], dir.Str() + "messages.ra");
    EXPECT_EQ(t[DataFile::MessageAreaExt], dir.Str() + "messages.orv");
    EXPECT_EQ(t[DataFile::Protocol], dir.Str() + "protocol.ra");
    EXPECT_EQ(t[DataFile::Limits], "limits.ra");          // current directory first
    EXPECT_EQ(t[DataFile::Events], "events.ra");          // nowhere: bare name
    EXPECT_EQ(t[DataFile::TagList], "taglist.ra");
    EXPECT_EQ(t[DataFile::LastCall], dir.Str() + "lastcall.bbs");  // whether or not it exists
    EXPECT_EQ(t[DataFile::SysInfo], dir.Str() + "sysinfo.bbs");
    EXPECT_EQ(t[DataFile::TimeLog], "timelog.bbs");
    EXPECT_EQ(t[DataFile::NewsIn], "nwsartic.orv");
    EXPECT_EQ(t[DataFile::MailLock], "runmail.lck");
}

TEST(DataFilePaths, LocateDataFileLowerCasesAndFallsBack) {
    TempDir sys, env, cur;
    BoardWriter w(sys.Str());
    ASSERT_TRUE(w.Write());
    ConfigRecord c;
    OrvConfigRecord o;
    ASSERT_TRUE(ReadConfigFilesFrom(sys.Str(), c, o).ok);
    ScopedCwd cd(cur.path());
    ScopedEnv e("ORVANE", env.Str().c_str());
    EXPECT_EQ(LocateDataFile("LIMITS.RA", c), "limits.ra");
    test::PutFileBytes(env.Dos("limits.ra"), {1});
    EXPECT_EQ(LocateDataFile("LIMITS.RA", c), env.Str() + "limits.ra");
    test::PutFileBytes(sys.Dos("limits.ra"), {1});
    EXPECT_EQ(LocateDataFile("LIMITS.RA", c), sys.Str() + "limits.ra");
    test::PutFileBytes((cur / "limits.ra").string(), {1});
    EXPECT_EQ(LocateDataFile("LIMITS.RA", c), "limits.ra");
    // A file stored in upper case on disk is still found (case-insensitive
    // lookup), under the lower-cased name.
    test::PutFileBytes(sys.Dos("EVENTS.RA"), {1});
    EXPECT_EQ(LocateDataFile("Events.Ra", c), sys.Str() + "events.ra");
}

TEST(DataFilePaths, SystemLogName) {
    ConfigRecord c;
    OrvConfigRecord o;
    o.SetPStr(2, 250, "D:\\Orv\\News.LOG");
    c.SetPStr(1410, 63, "c:\\logs\\node*n.log");
    EXPECT_EQ(GetSystemLogName(c, o, true, 3), "c:\\logs\\node3.log");
    c.SetPStr(1410, 63, "x*N*N.log");
    const std::string cwd = std::filesystem::current_path().string();
    EXPECT_EQ(GetSystemLogName(c, o, true, 12), cwd + "/x12*N.log");
    c.SetPStr(1410, 63, "board.log");
    EXPECT_EQ(GetSystemLogName(c, o, true, 1), cwd + "/board.log");
    EXPECT_EQ(GetSystemLogName(c, o, false, 1), "D:\\Orv\\News.LOG");  // exactly as stored
}

TEST(DataFilePaths, DirectoriesGetOneSeparatorWithinSixty) {
    ConfigRecord c;
    OrvConfigRecord o;
    c.SetPStr(ConfigRecord::kSystemDir, 60, "C:\\BBS");
    c.SetPStr(ConfigRecord::kMsgBaseDir, 60, "C:\\BBS\\MSGS\\");
    c.SetPStr(ConfigRecord::kFileDbDir, 60, "D:");
    c.SetPStr(ConfigRecord::kTransferDir, 60, std::string(60, 'x'));
    DataFilePathTable t;
    InitFileNames(c, o, t, false, 1);
    EXPECT_EQ(c.SystemDir(), "C:\\BBS\\");
    EXPECT_EQ(c.MsgBaseDir(), "C:\\BBS\\MSGS\\");
    EXPECT_EQ(c.FileDbDir(), "D:");
    EXPECT_EQ(c.SemaphoreDir(), "");
    EXPECT_EQ(c.TransferDir().size(), 60u);
    EXPECT_EQ(ConfigDirPath(c, ConfigRecord::kTransferDir), std::string(60, 'x') + "\\");
}

}  // namespace
}  // namespace orv
