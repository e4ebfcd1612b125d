/*
 * Writes small sets of board files into a temporary directory, loads them, and checks the lookup
 * functions against what was written. The tests of protocols, addresses, languages and control
 * files first build the data with BoardWriter, and an empty string from WriteAndLoad means that it
 * loaded. Most lookups get no directory, so they work on the global configuration left by the
 * latest load, and a test must load its own data before it asks. Failed lookups are checked as
 * well: they give a blank record, false or an empty path.
 */
#include "boarddata/lookups.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "boarddata/config.h"
#include "boarddata/tests/boardfixture.h"

namespace orv {
namespace {

using test::TempDir;

TEST(Protocols, BuiltInOnlyWhenOfferedElseProtocolRa) {
    TempDir dir;
    BoardWriter w(dir.Str());
    w.AddProtocol({.name = "HS/Link", .key = 'h', .availability = 2, .logFile = "hs.log",
                   .downloadCmd = "hslink -s @"});
    // Has the same key as the built-in Zmodem, so the name in the result tells which of the two
    // was chosen.
    w.AddProtocol({.name = "Own Zmodem", .key = 'Z'});
    ASSERT_EQ(test::WriteAndLoad(w), "");
    ProtocolRecord p;
    // Z is among the offered keys, so the built-in wins over the record with the same key. The
    // lower-case 'z' matches too, and the key comes back as 'Z'.
    GetProtocolRecord(p, 'z', {.keys = "XZ"});
    EXPECT_EQ(p.Name(), "Zmodem");
    EXPECT_EQ(p.Key(), 'Z');
    GetProtocolRecord(p, 'z', {.keys = "X"});
    EXPECT_EQ(p.Name(), "Own Zmodem");
    // The record was stored with 'h' and is asked for with 'H': case does not matter here either.
    GetProtocolRecord(p, 'H', {});
    EXPECT_EQ(p.Name(), "HS/Link");
    EXPECT_EQ(p.Availability(), 2);
    EXPECT_EQ(p.LogFile(), "hs.log");
    EXPECT_EQ(p.DownloadCmd(), "hslink -s @");
    // Neither a record nor an offered built-in has Q. The result must be blank although p still
    // holds HS/Link from the lookup before.
    GetProtocolRecord(p, 'Q', {.keys = "X"});
    EXPECT_EQ(p.Name(), "");
    EXPECT_EQ(p.Key(), '\0');
    struct { char k; const char* n; } builtIns[] = {{'x', "Xmodem"}, {'1', "Xmodem/1K"},
        {'q', "Xmodem/1K-G"}, {'y', "Ymodem"}, {'g', "Ymodem-G"}};
    for (auto b : builtIns) {
        GetProtocolRecord(p, b.k, {.keys = "X1QYGZ"});
        EXPECT_EQ(p.Name(), b.n);
    }
}

TEST(Addresses, ConfigAndAkasBbs) {
    TempDir dir;
    BoardWriter w(dir.Str());
    w.Config().akas[3] = {2, 280, 5, 1};
    w.AddAka({1, 1, 1, 0});
    w.AddAka({1, 1, 2, 0});
    w.AddAka({3, 33, 333, 3});
    ASSERT_EQ(test::WriteAndLoad(w), "");
    NetAddressRecord a;
    GetAkaAddress(a, 3);
    EXPECT_EQ(a, (NetAddressRecord{2, 280, 5, 1}));
    // Numbers from 10 on count through akas.bbs: 12 - 10 = 2, the third address added. 13 is one
    // past the end and gives a zero address.
    GetAkaAddress(a, 12);
    EXPECT_EQ(a, (NetAddressRecord{3, 33, 333, 3}));
    GetAkaAddress(a, 13);
    EXPECT_EQ(a, NetAddressRecord{});
    std::filesystem::remove(dir / "akas.bbs");
    // Makes the record differ from a blank one, so the check below shows that a lookup without
    // akas.bbs clears it.
    a.Zone = 9;
    GetAkaAddress(a, 10);
    EXPECT_EQ(a, NetAddressRecord{});
}

TEST(Languages, RecordOrDefaultFallback) {
    TempDir dir;
    BoardWriter w(dir.Str());
    w.Config().defaultLanguage = 2;
    // The three directories cover a missing trailing backslash, which is added on reading, an
    // empty entry, which stays empty, and an existing backslash, which is not doubled.
    w.AddLanguage({.name = "English", .definitionFile = "english.ral", .dirs = {"c:\\txt", "", "d:\\"}});
    w.AddLanguage({.name = "Deutsch", .definitionFile = "deutsch.ral", .security = 5,
                   .required = {1, 0, 0, 0}});
    ASSERT_EQ(test::WriteAndLoad(w), "");
    LanguageRecord l;
    ASSERT_TRUE(ReadLanguageRecord(l, 0));
    EXPECT_EQ(l.Name(), "English");
    EXPECT_EQ(l.DefinitionFile(), "english.ral");
    EXPECT_EQ(l.Dir(0), "c:\\txt\\");
    EXPECT_EQ(l.Dir(1), "");
    EXPECT_EQ(l.Dir(2), "d:\\");
    ASSERT_TRUE(ReadLanguageRecord(l, 7));  // past the end: the default (1-based 2)
    EXPECT_EQ(l.Name(), "Deutsch");
    EXPECT_EQ(l.Security(), 5);
    EXPECT_EQ(l.FlagsRequired(), (FlagSet{1, 0, 0, 0}));
    // Changes the default language in the loaded configuration only, so nothing has to be written
    // and loaded again.
    GlobalConfigRecord().SetU8(2884, 0);  // 0 counts as the first record
    ASSERT_TRUE(ReadLanguageRecord(l, 7));
    EXPECT_EQ(l.Name(), "English");
    std::filesystem::remove(dir / "language.ra");
    EXPECT_FALSE(ReadLanguageRecord(l, 0));
}

TEST(ControlFiles, SearchPlainAndWildcard) {
    TempDir dir;
    BoardWriter w(dir.Str());
    ASSERT_EQ(test::WriteAndLoad(w), "");
    std::ofstream(dir / "badwords.ctl") << "  darn it  \r\nfrak\r\n*.EXE\r\n";
    const std::string ctl = dir.Dos("BADWORDS.CTL");
    EXPECT_TRUE(SearchCtlFile(ctl, "DARN", false));        // a part of a line
    EXPECT_TRUE(SearchCtlFile(ctl, " Darn It ", false));
    EXPECT_FALSE(SearchCtlFile(ctl, "darn it all", false));
    // With the last argument true the roles change: the line is the pattern, and *.EXE covers
    // virus.exe whatever the case.
    EXPECT_TRUE(SearchCtlFile(ctl, "virus.exe", true));
    EXPECT_FALSE(SearchCtlFile(ctl, "virus.com", true));
    EXPECT_FALSE(SearchCtlFile(dir.Dos("missing.ctl"), "x", false));
}

TEST(UniqueDirs, SameHourSameNumberCollides) {
    TempDir dir;
    const std::string first = CreateUniqueDir(dir.Str(), 17);
    ASSERT_NE(first, "");
    EXPECT_TRUE(std::filesystem::is_directory(first));
    // filename() is empty for a path that ends in a slash, so the returned path must come without
    // one.
    const std::string name = std::filesystem::path(first).filename().string();
    ASSERT_EQ(name.size(), 11u);  // MMDDYYHH.17
    EXPECT_EQ(name.substr(8), ".17");
    // Unless the hour turned meanwhile, the second one exists already.
    const std::string second = CreateUniqueDir(dir.Str(), 17);
    EXPECT_TRUE(second.empty() || std::filesystem::path(second).filename().string() != name)
        << second;
    // Missing parent directories are not created; the call gives an empty path.
    EXPECT_EQ(CreateUniqueDir(dir.Str() + "no/such/dir", 1), "");
}

}  // namespace
}  // namespace orv

#include "boarddata/langload.h"
#include "core/language.h"
#include "core/progstate.h"

namespace orv {
namespace {

TEST(Languages, DefaultLanguageLoadsForAllowedCaller) {
    TempDir dir;
    BoardWriter w(dir.Str());
    w.Config().defaultLanguage = 1;
    w.AddLanguage({.name = "English", .definitionFile = dir.Str() + "english.ral", .security = 10});
    ASSERT_EQ(test::WriteAndLoad(w), "");
    std::ofstream(dir / "english.ral") << std::string(1400, 'e');
    UserRecord u;
    // Exactly the level the language asks for, which is enough.
    u.SetSecurity(10);
    EXPECT_TRUE(LoadDefaultLanguage({u, 0}));
    EXPECT_EQ(CurrentLanguageFileName(), dir.Str() + "english.ral");
    UserRecord low;
    // Cleared first, so that the 255 below can only come from the refused load. It is global and
    // is cleared again at the end for the tests that follow.
    defExitCode = 0;
    EXPECT_FALSE(LoadDefaultLanguage({low, 0}));
    EXPECT_EQ(defExitCode.load(), 255);
    defExitCode = 0;
}

}  // namespace
}  // namespace orv
