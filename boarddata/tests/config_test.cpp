/*
 * Checks how the two configuration files become records and how those records become paths. A
 * board is written by the fixture writer, read back by directory or through the search over the
 * current directory, ORVANE and RA, and the accessors are compared with what was put in.
 * InitFileNames comes after the read, since it completes the directory fields and resolves the
 * data file names from them. Some tests load the global records or change the working directory
 * and environment; scoped objects put the latter two back. The closing tests patch single fields
 * into an otherwise empty image to pin down offsets and widths.
 */
#include "boarddata/config.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <set>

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
    // old_ is initialised before the body runs, so it holds the directory to return to. If `dir`
    // cannot be entered, current_path throws and the working directory stays as it was.
    explicit ScopedCwd(const std::filesystem::path& dir) : old_(std::filesystem::current_path()) {
        std::filesystem::current_path(dir);
    }
    // When the target is a TempDir, this object has to be declared after it: destruction runs in
    // reverse order, so the process leaves the directory before the TempDir goes.
    ~ScopedCwd() { std::filesystem::current_path(old_); }

private:
    std::filesystem::path old_;
};

// Fills in the description and leaves the writing to the caller. The paths in it point into `dir`,
// which therefore has to outlive the use of the returned board.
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
    // The word is stored low byte first: 0x60, 0x09 is 0x0960 = 2400.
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
    // Reads without calling InitFileNames, so the separators that call adds cannot show up as
    // differences. The config.orv half goes into the global record, which is not looked at again
    // here.
    ASSERT_EQ(ReadConfigFilesFrom(dir.Str(), raw, GlobalOrvConfigRecord()).ok, true);
    auto bytes = FileBytes(dir.Dos("config.ra"));
    // The three-iterator form compares as many bytes as the file has, so raw must be at least that
    // long.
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
    // ORVANE stays set through both blocks: the first shows that the current directory beats it,
    // the second that it is used when the current directory has no configuration.
    ScopedEnv e("ORVANE", env.Str().c_str());
    {
        ScopedCwd cd(cur.path());
        ConfigReadResult r = ReadConfigFiles();
        ASSERT_TRUE(r.ok) << r.message;
        EXPECT_EQ(GlobalConfigRecord().SystemName(), "Current");
        EXPECT_EQ(GlobalOrvConfigRecord().LogFileName(), "current.log");
        // The current directory is reported as an empty name, not as its full path.
        EXPECT_EQ(ConfigDirectory(), "");
    }
    {
        TempDir empty;
        ScopedCwd cd(empty.path());
        ConfigReadResult r = ReadConfigFiles();
        ASSERT_TRUE(r.ok) << r.message;
        EXPECT_EQ(GlobalConfigRecord().SystemName(), "Environment");
        // Both files have to come from the same directory; one board's system name with the
        // other's log name would be a mixture.
        EXPECT_EQ(GlobalOrvConfigRecord().LogFileName(), "env.log");
    }
}

TEST(ConfigRecords, RaIsUsedWhenOrvaneIsUnset) {
    TempDir env, empty;
    BoardWriter b(env.Str());
    b.Config().systemName = "Via RA";
    ASSERT_TRUE(b.Write());
    // The null value leaves ORVANE unset for this test, whatever the surrounding environment
    // holds.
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
    // Puts "Kept" into the global records now, so that the check further down can tell whether a
    // failed read has changed them.
    ASSERT_EQ(test::WriteAndLoad(w), "");

    TempDir empty;
    {
        // With both variables unset and an empty current directory there is nowhere left to look,
        // so the read fails and reports the bare file name.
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
    // One byte is the smallest possible shortage. The file still opens, so the result is error 100
    // and not the 2 of a missing file.
    bytes.pop_back();
    PutFileBytes(dir.Dos("config.ra"), bytes);
    ConfigRecord c;
    OrvConfigRecord o;
    ConfigReadResult r = ReadConfigFilesFrom(dir.Str(), c, o);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.error, 100);
    // The shortened file did contain "Kept"; the empty name shows that a failed read hands over no
    // partial contents.
    EXPECT_EQ(c.SystemName(), "");
    // config.orv missing.
    BoardWriter w2(empty.Str());
    // The directory gets a complete board and then loses one file, so a good config.ra alone must
    // not count as success.
    ASSERT_TRUE(w2.Write());
    std::filesystem::remove(empty / "config.orv");
    r = ReadConfigFilesFrom(empty.Str(), c, o);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.fileName, empty.Str() + "config.orv");
    // The first failing read of this test was aimed at the global records, and they still hold the
    // board loaded before it.
    EXPECT_EQ(GlobalConfigRecord().SystemName(), "Kept");
    // A refused open reports the system's error, not a missing file;
    // refusals that pass within the retries do not fail the read.
    TempDir good;
    BoardWriter w3(good.Str());
    w3.Config().systemName = "Third";
    ASSERT_TRUE(w3.Write());
    {
        // No count is given, so the refusal lasts as long as `denied` does and outlives the
        // retries.
        auto denied = test::FsFault::OpenError("config.orv", 5);
        r = ReadConfigFilesFrom(good.Str(), c, o);
        EXPECT_FALSE(r.ok);
        EXPECT_EQ(r.error, 5);
        EXPECT_EQ(r.message, "Unable to open file.");
    }
    {
        // The 3 limits the fault to three refusals, after which a further attempt gets through.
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
    // Before InitFileNames the table holds bare names, which would be opened relative to the
    // current directory.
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
    // The files below are added in rising order of precedence, first ORVANE, then the system
    // directory, then the current directory, so each new one must take over from the one before.
    ScopedEnv e("ORVANE", env.Str().c_str());
    // The file exists nowhere yet: the answer is the lower-cased bare name, not an error.
    EXPECT_EQ(LocateDataFile("PAGESTAT.RA", c), "pagestat.ra");
    test::PutFileBytes(env.Dos("pagestat.ra"), {1});
    EXPECT_EQ(LocateDataFile("PAGESTAT.RA", c), env.Str() + "pagestat.ra");
    test::PutFileBytes(sys.Dos("pagestat.ra"), {1});
    EXPECT_EQ(LocateDataFile("PAGESTAT.RA", c), sys.Str() + "pagestat.ra");
    test::PutFileBytes((cur / "pagestat.ra").string(), {1});
    EXPECT_EQ(LocateDataFile("PAGESTAT.RA", c), "pagestat.ra");
    // A file stored in upper case on disk is still found (case-insensitive
    // lookup), under the lower-cased name.
    test::PutFileBytes(sys.Dos("EVENTS.RA"), {1});
    EXPECT_EQ(LocateDataFile("Events.Ra", c), sys.Str() + "events.ra");
}

TEST(DataFilePaths, SystemLogName) {
    ConfigRecord c;
    OrvConfigRecord o;
    // Both log names are set so that the calls below can be told apart: `true` selects the one
    // from config.ra, `false` the one from config.orv.
    o.SetPStr(2, 250, "D:\\Orv\\News.LOG");
    c.SetPStr(1410, 63, "c:\\logs\\node*n.log");
    // A name that has a directory keeps it, and "*n" becomes the node number: node 3 gives
    // node3.log.
    EXPECT_EQ(GetSystemLogName(c, o, true, 3), "c:\\logs\\node3.log");
    // Holds two markers in upper case, of which just the first is replaced: x12*N.log for node 12.
    // Having no directory, the name is put under the current one.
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
    // Ends in a colon and must stay as it is: with a backslash it would name the root of the drive
    // instead of the drive's current directory.
    c.SetPStr(ConfigRecord::kFileDbDir, 60, "D:");
    // Fills the field to its 60 characters, so the record has no room left for a separator.
    c.SetPStr(ConfigRecord::kTransferDir, 60, std::string(60, 'x'));
    DataFilePathTable t;
    InitFileNames(c, o, t, false, 1);
    EXPECT_EQ(c.SystemDir(), "C:\\BBS\\");
    EXPECT_EQ(c.MsgBaseDir(), "C:\\BBS\\MSGS\\");
    EXPECT_EQ(c.FileDbDir(), "D:");
    // An unset directory must stay empty, since a lone separator would name the root.
    EXPECT_EQ(c.SemaphoreDir(), "");
    EXPECT_EQ(c.TransferDir().size(), 60u);
    // ConfigDirPath adds the missing separator to the string it returns, so the path comes out
    // with 61 characters although the field cannot hold them.
    EXPECT_EQ(ConfigDirPath(c, ConfigRecord::kTransferDir), std::string(60, 'x') + "\\");
}

}  // namespace
}  // namespace orv

namespace orv {
namespace {

// One field patched into an otherwise empty config.ra image of the fixture
// writer; the accessor must see exactly that field.
ConfigRecord PatchedConfig(std::size_t off, const std::vector<uint8_t>& bytes) {
    BoardWriter w("/board");  // only the record image is built, nothing is written
    // The writer's own values are cleared because the offset tests expect 0 when just a
    // neighbouring byte is patched. A prompt character left at 2331, for example, would be
    // returned by PromptClose while the test has set only 2330.
    w.Config().systemName = "";
    w.Config().sysopName = "";
    w.Config().promptOpen = w.Config().promptClose = '\0';
    w.Config().defaultLanguage = 0;
    w.Config().configRaPatches.push_back({off, bytes});
    const auto image = w.ConfigRaBytes();
    ConfigRecord c;
    std::copy(image.begin(), image.end(), c.raw.begin());
    return c;
}

TEST(ConfigRecords, EveryNumericFieldAtItsDocumentedOffsetAndWidth) {
    using Get = unsigned (*)(const ConfigRecord&);
    // Lambdas without captures convert to a plain function pointer, so accessors with different
    // result types can share one table as unsigned. Signed and char results are cast to their
    // unsigned width first; otherwise 0xB4C3 from a signed 16-bit field would be sign-extended to
    // 0xFFFFB4C3 and fail the comparison. Offset 1527 is listed twice because two accessors read
    // the same byte.
    struct Row { std::size_t off; int width; Get get; } rows[] = {
        {567, 2, [](const ConfigRecord& c) -> unsigned { return c.MinConnectRate(); }},
        {569, 2, [](const ConfigRecord& c) -> unsigned { return c.MinTransferRate(); }},
        {1474, 1, [](const ConfigRecord& c) -> unsigned { return c.RefuseTrashPasswords(); }},
        {1477, 2, [](const ConfigRecord& c) -> unsigned { return uint16_t(c.UploadTimeBack()); }},
        {1479, 2, [](const ConfigRecord& c) -> unsigned { return c.EditorLastNumber(); }},
        {1485, 2, [](const ConfigRecord& c) -> unsigned { return c.MaxPages(); }},
        {1487, 2, [](const ConfigRecord& c) -> unsigned { return c.PageTuneSeconds(); }},
        {1490, 1, [](const ConfigRecord& c) -> unsigned { return c.HideSysopInLists(); }},
        {1497, 1, [](const ConfigRecord& c) -> unsigned { return c.SetUploadDateNow(); }},
        {1498, 1, [](const ConfigRecord& c) -> unsigned { return c.ChatOption1498(); }},
        {1502, 1, [](const ConfigRecord& c) -> unsigned { return c.OfferTextUpload(); }},
        {1503, 1, [](const ConfigRecord& c) -> unsigned { return c.NetmailKillSent(); }},
        {1504, 2, [](const ConfigRecord& c) -> unsigned { return c.CrashLevel(); }},
        {1510, 2, [](const ConfigRecord& c) -> unsigned { return c.CrashNoAskLevel(); }},
        {1522, 1, [](const ConfigRecord& c) -> unsigned { return c.NormalFore(); }},
        {1523, 1, [](const ConfigRecord& c) -> unsigned { return c.NormalBack(); }},
        {1524, 1, [](const ConfigRecord& c) -> unsigned { return c.StatusFore(); }},
        {1525, 1, [](const ConfigRecord& c) -> unsigned { return c.StatusBack(); }},
        {1526, 1, [](const ConfigRecord& c) -> unsigned { return c.ControlLineBack(); }},
        {1527, 1, [](const ConfigRecord& c) -> unsigned { return c.ControlLineFore(); }},
        {1527, 1, [](const ConfigRecord& c) -> unsigned { return c.HighlightFore(); }},
        {1528, 1, [](const ConfigRecord& c) -> unsigned { return c.LocalWindowFore(); }},
        {1529, 1, [](const ConfigRecord& c) -> unsigned { return c.LocalWindowBack(); }},
        {1538, 1, [](const ConfigRecord& c) -> unsigned { return c.ExitinfoInCurrentDir(); }},
        {1539, 1, [](const ConfigRecord& c) -> unsigned { return c.MinPasswordLength(); }},
        {1540, 2, [](const ConfigRecord& c) -> unsigned { return c.MinUploadSpaceKb(); }},
        {1543, 1, [](const ConfigRecord& c) -> unsigned { return c.LocalBoxColour(); }},
        {1544, 1, [](const ConfigRecord& c) -> unsigned { return c.LocalFieldColour(); }},
        {1545, 1, [](const ConfigRecord& c) -> unsigned { return c.ReaderPromptFore(); }},
        {1546, 1, [](const ConfigRecord& c) -> unsigned { return c.ReaderPromptBack(); }},
        {1547, 1, [](const ConfigRecord& c) -> unsigned { return c.ShortLogStyle(); }},
        {2162, 1, [](const ConfigRecord& c) -> unsigned { return c.AskPageReason(); }},
        {2163, 1, [](const ConfigRecord& c) -> unsigned { return c.SysopMsgArea(); }},
        {2164, 1, [](const ConfigRecord& c) -> unsigned { return c.ListAltTemplateFiles(); }},
        {2176, 1, [](const ConfigRecord& c) -> unsigned { return c.OfferNetmailReply(); }},
        {2281, 1, [](const ConfigRecord& c) -> unsigned { return c.BuiltinProtocol(0); }},
        {2286, 1, [](const ConfigRecord& c) -> unsigned { return c.BuiltinProtocol(5); }},
        {2330, 1, [](const ConfigRecord& c) -> unsigned { return uint8_t(c.PromptOpen()); }},
        {2331, 1, [](const ConfigRecord& c) -> unsigned { return uint8_t(c.PromptClose()); }},
        {2334, 2, [](const ConfigRecord& c) -> unsigned { return c.GroupMailLevel(); }},
        {2336, 1, [](const ConfigRecord& c) -> unsigned { return c.AskBeforeDelete(); }},
        {2428, 1, [](const ConfigRecord& c) -> unsigned { return c.UploadScan2428(); }},
        {2431, 1, [](const ConfigRecord& c) -> unsigned { return c.UploadScan2431(); }},
        {2436, 1, [](const ConfigRecord& c) -> unsigned { return c.UploadScan2436(); }},
        {2544, 1, [](const ConfigRecord& c) -> unsigned { return c.PauseInsteadOfEnter(); }},
        {2586, 1, [](const ConfigRecord& c) -> unsigned { return c.MorePromptFore(); }},
        {2587, 1, [](const ConfigRecord& c) -> unsigned { return c.MorePromptBack(); }},
        {2822, 1, [](const ConfigRecord& c) -> unsigned { return c.ChatOption2822(); }},
        {2884, 1, [](const ConfigRecord& c) -> unsigned { return c.DefaultLanguage(); }},
        {2885, 1, [](const ConfigRecord& c) -> unsigned { return c.LanguageChangeOption(); }},
        {2946, 1, [](const ConfigRecord& c) -> unsigned { return uint8_t(c.InputStyle()); }},
        {2953, 1, [](const ConfigRecord& c) -> unsigned { return c.InputColour1(); }},
        {2954, 1, [](const ConfigRecord& c) -> unsigned { return c.InputColour2(); }},
        {3026, 1, [](const ConfigRecord& c) -> unsigned { return c.LocalKeystrokeOption(); }},
        {3088, 1, [](const ConfigRecord& c) -> unsigned { return c.ChatCapture(); }},
        {3151, 1, [](const ConfigRecord& c) -> unsigned { return c.DuplicateUploadCheck(); }},
        {3213, 1, [](const ConfigRecord& c) -> unsigned { return c.FileNumberFore(); }},
        {3214, 1, [](const ConfigRecord& c) -> unsigned { return c.FileNumberBack(); }},
        {3257, 1, [](const ConfigRecord& c) -> unsigned { return c.UploaderCreditFactor(); }},
        {5335, 2, [](const ConfigRecord& c) -> unsigned { return c.CarbonCopyLevel(); }},
        {5337, 2, [](const ConfigRecord& c) -> unsigned { return c.ReturnReceiptLevel(); }},
        {5339, 1, [](const ConfigRecord& c) -> unsigned { return c.ReceiptsInNetmail(); }},
        {5742, 1, [](const ConfigRecord& c) -> unsigned { return c.DownloadOption5742(); }},
        {5750, 1, [](const ConfigRecord& c) -> unsigned { return c.WarnTaggedAtLogoff(); }},
        {5751, 1, [](const ConfigRecord& c) -> unsigned { return c.SysopScreenOption(); }},
        {5752, 1, [](const ConfigRecord& c) -> unsigned { return c.KeepPasswordText(); }},
        {5817, 1, [](const ConfigRecord& c) -> unsigned { return c.NewFilesCoverCopyAreas(); }},
    };
    // Offsets whose accessor answers true or false. A new flag row needs its offset here as well,
    // or its result of 1 would be compared with 0xA5.
    const std::set<std::size_t> flags = {1474, 1490, 1497, 1502, 1538, 1547, 2162, 2164, 2176,
                                         2336, 3026, 3088, 3151, 5339, 5742, 5750, 5751, 5752, 5817};
    for (const Row& r : rows) {
        // Flags read true for any non-zero byte; the other fields give the value.
        const bool flag = flags.count(r.off) != 0;
        // The word value has two different bytes, so a swapped order or a read of one byte is
        // noticed. Both values have their top bit set, which brings out an unwanted sign
        // extension.
        const unsigned value = flag ? 1 : r.width == 1 ? 0xA5 : 0xB4C3;
        // A flag is written as 0x80, so an accessor that tests just the lowest bit would fail.
        // Words go in low byte first: 0xB4C3 becomes C3, then B4.
        std::vector<uint8_t> bytes = {uint8_t(flag ? 0x80 : value & 0xFF)};
        if (r.width == 2) bytes.push_back(uint8_t(value >> 8));
        EXPECT_EQ(r.get(PatchedConfig(r.off, bytes)), value) << "offset " << r.off;
        // One byte before or after the field is not read by its accessor.
        EXPECT_EQ(r.get(PatchedConfig(r.off - 1, {0x77})), 0u) << "offset " << r.off;
        // Offset plus width is the first byte after the field: 569 for the word at 567, 1475 for
        // the flag at 1474.
        EXPECT_EQ(r.get(PatchedConfig(r.off + std::size_t(r.width), {0x77})), 0u) << "offset " << r.off;
    }
}

TEST(ConfigRecords, EveryStringAtItsDocumentedOffset) {
    using Get = std::string (*)(const ConfigRecord&);
    // `max` is the capacity without the length byte, so a string takes max + 1 bytes. In the array
    // rows paging times are 6 bytes apart, which puts entry 6 at 36 past the start; the macros are
    // 61 bytes apart and numbered from 1, which puts macro 10 at 61 * 9 past it.
    struct Row { std::size_t off; std::size_t max; Get get; } rows[] = {
        {583, 5, [](const ConfigRecord& c) { return c.DownloadStart(); }},
        {589, 5, [](const ConfigRecord& c) { return c.DownloadEnd(); }},
        {595, 5, [](const ConfigRecord& c) { return c.PagingStart(0); }},
        {595 + 36, 5, [](const ConfigRecord& c) { return c.PagingStart(6); }},
        {637, 5, [](const ConfigRecord& c) { return c.PagingEnd(0); }},
        {637 + 36, 5, [](const ConfigRecord& c) { return c.PagingEnd(6); }},
        {751, 60, [](const ConfigRecord& c) { return c.Dir(ConfigRecord::kDir751); }},
        {812, 60, [](const ConfigRecord& c) { return c.TextFileDir(); }},
        {873, 60, [](const ConfigRecord& c) { return c.AttachDir(); }},
        {934, 60, [](const ConfigRecord& c) { return c.NodelistDir(); }},
        {1117, 60, [](const ConfigRecord& c) { return c.ExternalEditor(); }},
        {1258, 38, [](const ConfigRecord& c) { return c.SystemName(); }},
        {1297, 60, [](const ConfigRecord& c) { return c.DefaultOrigin(); }},
        {1358, 15, [](const ConfigRecord& c) { return c.QuotePrefix(); }},
        {1374, 35, [](const ConfigRecord& c) { return c.SysopName(); }},
        {1410, 63, [](const ConfigRecord& c) { return c.LogFileName(); }},
        {1552, 60, [](const ConfigRecord& c) { return c.SysopMacro(1); }},
        {1552 + 61 * 9, 60, [](const ConfigRecord& c) { return c.SysopMacro(10); }},
        {2219, 61, [](const ConfigRecord& c) { return c.QuoteIntro(); }},
        {2438, 64, [](const ConfigRecord& c) { return c.UploadScanCommand(); }},
        {2503, 40, [](const ConfigRecord& c) { return c.Location(); }},
        {2588, 105, [](const ConfigRecord& c) { return c.LanguageChangeText(); }},
        {2694, 127, [](const ConfigRecord& c) { return c.InputText2694(); }},
        {2930, 15, [](const ConfigRecord& c) { return c.MonitorPassword(); }},
        {3027, 60, [](const ConfigRecord& c) { return c.SemaphoreDir(); }},
        {3089, 60, [](const ConfigRecord& c) { return c.FileDbDir(); }},
        {3152, 60, [](const ConfigRecord& c) { return c.TransferDir(); }},
        {3258, 200, [](const ConfigRecord& c) { return c.FileListTemplate(); }},
        {3459, 255, [](const ConfigRecord& c) { return c.FileListAltTemplate(); }},
        {5228, 106, [](const ConfigRecord& c) { return c.ArchiveViewCommand(); }},
        {5754, 60, [](const ConfigRecord& c) { return c.Dir(ConfigRecord::kDir5754); }},
    };
    for (const Row& r : rows) {
        // Full length: every character up to the field's end, none past it.
        std::vector<uint8_t> bytes = {uint8_t(r.max)};
        // The letters change from one place to the next, so a string that is read one byte off or
        // cut short differs from the wanted one.
        for (std::size_t i = 0; i < r.max; ++i) bytes.push_back(uint8_t('a' + i % 26));
        const std::string want(bytes.begin() + 1, bytes.end());
        EXPECT_EQ(r.get(PatchedConfig(r.off, bytes)), want) << "offset " << r.off;
        // A length byte past the maximum (a damaged record) stays within it.
        bytes[0] = 255;
        // Fills up with z as far as the damaged length byte claims, so an accessor that follows it
        // returns characters from beyond the field. For the five characters at 583 the answer must
        // be "abcde", not "abcde" and 250 times z. The condition keeps the patch within 6331
        // bytes; the template at 3459 has room for 255 characters, so for it the length is valid
        // and nothing is added.
        if (r.off + 256 <= 6331) bytes.resize(256, 'z');
        EXPECT_EQ(r.get(PatchedConfig(r.off, bytes)), want) << "offset " << r.off;
    }
}

}  // namespace
}  // namespace orv
