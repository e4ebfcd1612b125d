/*
 * Exercises the file database through real files in a temporary directory. FdbEditObj writes and
 * FdbFileObj reads; results are checked against bytes from the separate FdbWriter, by reading
 * back, or against copies taken before a refused or failed change. The area number names the three
 * files of a database: fdbN.hdr, fdbN.idx and fdbN.txt under HDR, IDX and TXT. A board must exist
 * before a database object is opened, and descriptions and long names go in before their record,
 * because the record holds their offsets.
 */
#include "boarddata/filedb.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <set>

#include "boarddata/config.h"
#include "boarddata/tests/boardfixture.h"
#include "core/crc.h"
#include "core/progstate.h"
#include "testsupport/fastlocks.h"
#include "testsupport/fdbwriter.h"
#include "testsupport/fsfault.h"

namespace orv {
namespace {

using test::FdbFileSpec;
using test::FdbWriter;
using test::TempDir;

// A board whose file-database directory is <tmp>/fdb/.
struct FdbBoard {
    TempDir dir;
    std::string fdbDir;
    FdbBoard() {
        fdbDir = dir.Str() + "fdb";
        std::filesystem::create_directories(fdbDir);
        BoardWriter w(dir.Str());
        w.Config().fileDbDir = fdbDir + "/";
        // EXPECT rather than ASSERT, because gtest's ASSERT macros return from the function and
        // cannot be used in a constructor.
        EXPECT_EQ(test::WriteAndLoad(w), "");
    }
};

// Varies the optional parts with i so that a short run covers several combinations. A password
// comes with multiples of 3, a description with even i and a long name when i % 4 is 1. So Spec(0)
// has a password and a description but no long name, and Spec(1) has only the long name.
FdbFileSpec Spec(int i) {
    FdbFileSpec f;
    f.name = "FILE" + std::to_string(i) + ".ZIP";
    f.size = 1000 + i;
    f.uploader = "John Doe";
    f.uploadDate = 0x5A215C00 + i;
    f.fileDate = 0x5A205C00;
    f.timesDownloaded = uint16_t(i);
    f.attribute = uint8_t(i & 0x24);
    f.password = i % 3 ? "" : "SECRET";
    f.keywords = {"GAME", "  dos ", "", "X", ""};
    f.cost = uint16_t(7 * i);
    f.description = i % 2 ? "" : "A game\r\nfor two players " + std::to_string(i);
    f.longName = i % 4 == 1 ? "A long file name number " + std::to_string(i) + ".zip" : "";
    return f;
}

// Leaves the description offset at -1, which means no description, and does not set a long name
// offset; Upload fills these in once the texts are stored.
FilesHdrRecord HeaderOf(const FdbFileSpec& f) {
    FilesHdrRecord h;
    h.SetName(f.name);
    h.SetSize(f.size);
    h.SetField17(f.field17);
    h.SetUploader(f.uploader);
    h.SetUploadDate(f.uploadDate);
    h.SetFileDate(f.fileDate);
    h.SetLastDownload(f.lastDownload);
    h.SetTimesDownloaded(f.timesDownloaded);
    h.SetAttribute(f.attribute);
    h.SetPassword(f.password);
    for (int k = 0; k < 5; ++k) h.SetKeyword(k, f.keywords[k]);
    h.SetCost(f.cost);
    h.SetDescOffset(-1);
    return h;
}

// An upload as the board stores it: description, long name, then the record.
bool Upload(FdbEditObj& db, const FdbFileSpec& f) {
    FilesHdrRecord h = HeaderOf(f);
    h.SetDescOffset(db.AppendDescription(f.description));
    if (!f.longName.empty()) {
        std::string shortName;
        h.SetLongNameOffset(db.StoreLongName(f.longName, shortName));
    }
    return db.AddRecord(h);
}

TEST(FileDatabase, WrittenBytesMatchTheIndependentWriterAndReadBack) {
    FdbBoard b;
    FdbWriter ref(b.fdbDir, 7);
    {
        FdbEditObj db;
        db.Init(7, true);
        ASSERT_EQ(db.GetError(), 0);
        for (int i = 0; i < 6; ++i) {
            // Both writers take the same specs in the same order, since the stored offsets depend
            // on what went in before.
            ref.Add(Spec(i));
            ASSERT_TRUE(Upload(db, Spec(i)));
        }
    }
    std::vector<uint8_t> hdr, idx, txt;
    ref.Build(hdr, idx, txt);
    EXPECT_EQ(test::FileBytes(ref.HdrPath()), hdr);
    EXPECT_EQ(test::FileBytes(ref.IdxPath()), idx);
    EXPECT_EQ(test::FileBytes(ref.TxtPath()), txt);

    FdbFileObj db;
    db.Init(7, false);
    ASSERT_EQ(db.RecordCount(), 6);
    db.Read(1);
    EXPECT_EQ(db.CurrentRecord(), 2);
    EXPECT_EQ(db.GetShortName(), "FILE1.ZIP");
    EXPECT_EQ(db.GetFileName(), "A long file name number 1.zip");
    EXPECT_EQ(db.GetDescOffset(), -1);
    db.Read(0);
    EXPECT_EQ(db.GetFileName(), "FILE0.ZIP");
    EXPECT_EQ(db.GetPassword(), "SECRET");
    // The keyword went in as "  dos ", so blanks are trimmed and letters upper-cased before the
    // CRC is taken; an empty keyword has key 0.
    EXPECT_EQ(db.Index().KeywordKey(1), CrcString("DOS"));
    EXPECT_EQ(db.Index().KeywordKey(2), 0);
    db.LoadDescription(db.GetDescOffset());
    EXPECT_EQ(db.GetDescLine(79), "A game");
    EXPECT_EQ(db.GetDescLine(79), "for two players 0");
    EXPECT_TRUE(db.EndOfDescription());
}

TEST(FileDatabase, ReadWindowPastTheEndIsEmptyAndCreatesNothingWhenNotAsked) {
    FdbBoard b;
    FdbWriter ref(b.fdbDir, 3);
    for (int i = 0; i < 3; ++i) ref.Add(Spec(i));
    ASSERT_EQ(ref.Write(), "");
    FdbFileObj db;
    db.Init(3, false);
    db.Read(2);
    EXPECT_EQ(db.GetShortName(), "FILE2.ZIP");
    // Three records are numbered 0 to 2, so 3 is the first position past the end.
    db.Read(3);
    EXPECT_TRUE(db.IsEmpty());
    db.Read(21);  // outside the window 2..21? no: 21 is its last record
    EXPECT_TRUE(db.IsEmpty());

    FdbFileObj missing;
    missing.Init(99, false);
    EXPECT_EQ(missing.GetError(), 2);
    EXPECT_EQ(missing.RecordCount(), 0);
    missing.Read(0);
    EXPECT_TRUE(missing.IsEmpty());
    EXPECT_FALSE(std::filesystem::exists(b.fdbDir + "/HDR/fdb99.hdr"));
}

TEST(FileDatabase, LongNamesNeverAtOffsetZeroAndDescriptionsCut) {
    FdbBoard b;
    FdbEditObj db;
    db.Init(1, true);
    std::string shortName;
    EXPECT_EQ(db.StoreLongName("README.TXT", shortName), -1);
    EXPECT_EQ(shortName, "README.TXT");
    std::string longName(255, 'n');
    // Offset 0 is not handed out, and the first long name lands at 256. Its 255 characters and one
    // more byte fill 256 to 511, so the next text starts at 512. The empty description between
    // them takes no space.
    EXPECT_EQ(db.StoreLongName(longName, shortName), 256);
    EXPECT_EQ(db.AppendDescription(""), -1);
    int32_t off = db.AppendDescription(std::string(10240, 'd'));
    EXPECT_EQ(off, 512);
    auto txt = test::FileBytes(b.fdbDir + "/TXT/fdb1.txt");
    // The 10240 characters are cut to 10239 plus a closing zero. The text starts at 512, so its
    // last 'd' is at 512 + 10238 and the zero is the byte after it.
    ASSERT_EQ(txt.size(), 512u + 10240u);
    EXPECT_EQ(txt.back(), 0);
    EXPECT_EQ(txt[512 + 10238], 'd');
}

TEST(FileDatabase, LongFileNameRule) {
    struct { const char* name; bool isLong; } cases[] = {
        {"README.TXT", false}, {"READ.ME.TXT", true}, {"A,B.ZIP", true}, {"ABCDEFGH.ZIP", false},
        {"ABCDEFGHIJKLM", true}, {"FILE.TEXT", true}, {"NOEXT", false}, {"", false}};
    for (auto c : cases) EXPECT_EQ(IsLongFileName(c.name), c.isLong) << c.name;
}

TEST(FileDatabase, DescriptionLinesBreakAfterTheLastBlank) {
    FdbBoard b;
    FdbEditObj db;
    db.Init(2, true);
    int32_t off = db.AppendDescription("one two three four\r\n\r\nabcdefghijkl");
    db.LoadDescription(off);
    // At width 10 the cut would fall inside "three", so the line ends after the blank that follows
    // "two". "three four" is exactly 10 characters and fits. A word with no blank, as in the last
    // paragraph, is split at the width.
    EXPECT_EQ(db.GetDescLine(10), "one two ");
    EXPECT_EQ(db.GetDescLine(10), "three four");
    EXPECT_EQ(db.GetDescLine(10), "");
    EXPECT_EQ(db.GetDescLine(10), "abcdefghij");
    EXPECT_EQ(db.GetDescLine(10), "kl");
    EXPECT_TRUE(db.EndOfDescription());
    db.LoadDescription(-1);
    EXPECT_TRUE(db.EndOfDescription());
}

TEST(FileDatabase, HeldLockWritesNothing) {
    FdbBoard b;
    test::FastLocks fast;
    FdbEditObj db;
    db.Init(4, true);
    ASSERT_TRUE(Upload(db, Spec(0)));
    auto before = test::FileBytes(b.fdbDir + "/HDR/fdb4.hdr");
    {
        // The lock stays held until this block ends, and each kind of write has to report its own
        // failure value: false, or -1 for an offset.
        auto held = test::FsFault::LockHeld("fdb4.hdr");
        EXPECT_FALSE(db.AddRecord(HeaderOf(Spec(1))));
        EXPECT_EQ(db.AppendDescription("text"), -1);
        EXPECT_FALSE(db.WriteHdrRecord(0, HeaderOf(Spec(2))));
        // A node's question is asked on each refusal; a no ends the tries.
        int asked = 0;
        FdbLockRefusedQuestion = [&] { return ++asked < 3; };
        NodeProgram = true;
        EXPECT_FALSE(db.AddRecord(HeaderOf(Spec(1))));
        // Both are globals, so they are reset for the tests that follow; the lambda also refers to
        // asked, which ends with this block.
        NodeProgram = false;
        FdbLockRefusedQuestion = nullptr;
        EXPECT_EQ(asked, 3);
    }
    EXPECT_EQ(test::FileBytes(b.fdbDir + "/HDR/fdb4.hdr"), before);
    EXPECT_EQ(test::FileBytes(b.fdbDir + "/IDX/fdb4.idx").size(), 41u);
}

// Every record of the database with its own description.
void ExpectDistinctAndLinked(int32_t area, size_t expected) {
    FdbFileObj db;
    db.Init(area, false);
    ASSERT_EQ(size_t(db.RecordCount()), expected);
    std::set<std::string> names;
    for (int32_t n = 0; n < db.RecordCount(); ++n) {
        db.Read(n);
        names.insert(db.GetShortName());
        db.LoadDescription(db.GetDescOffset());
        // A record linked to a description appended for another one would show the wrong name
        // here. Width 200 keeps the text on one line.
        EXPECT_EQ(db.GetDescLine(200), "about " + db.GetShortName()) << n;
        EXPECT_EQ(db.Index().Name(), db.GetShortName());
    }
    EXPECT_EQ(names.size(), expected);
}

void AppendMany(int32_t area, const std::string& prefix, int count) {
    FdbEditObj db;
    db.Init(area, true);
    for (int i = 0; i < count; ++i) {
        FdbFileSpec f = Spec(i);
        f.name = prefix + std::to_string(i);
        f.description = "about " + f.name;
        f.longName.clear();
        // In a forked child this passes the failure to the parent as the exit status, without
        // running the exit handlers inherited from the test program.
        if (!Upload(db, f)) _exit(3);
    }
}

TEST(FileDatabase, TwoProcessesAppendingLoseNothing) {
    FdbBoard b;
    pid_t kids[2];
    for (int k = 0; k < 2; ++k) {
        kids[k] = fork();
        if (kids[k] == 0) {
            AppendMany(5, k ? "B" : "A", 500);
            _exit(0);
        }
    }
    for (pid_t p : kids) {
        int st = 0;
        waitpid(p, &st, 0);
        EXPECT_TRUE(WIFEXITED(st) && WEXITSTATUS(st) == 0);
    }
    ExpectDistinctAndLinked(5, 1000);
}

TEST(FileDatabase, RebuildRacingAppendsLosesNothing) {
    FdbBoard b;
    AppendMany(6, "OLD", 50);
    pid_t kid = fork();
    if (kid == 0) {
        AppendMany(6, "NEW", 300);
        _exit(0);
    }
    int packs = 0;
    for (int round = 0; round < 40; ++round) {
        FdbEditObj db;
        // Each round opens the database anew, while the child goes on appending through the object
        // it opened once, so its records have to reach the files that a pack has just put in
        // place.
        db.Init(6, true);
        PackCallback keepAll{[](const std::string&, FileObj& h, FileObj* x, FilesIdxRecord& idx,
                                FilesHdrRecord& hdr) {
            h.BlkWrite(hdr.data(), 194);
            if (x) x->BlkWrite(idx.data(), 41);
        }};
        // A pack may fail during the race, so successes are counted and one is enough.
        packs += PackFileBase(db, keepAll, true, 6);
    }
    int st = 0;
    waitpid(kid, &st, 0);
    EXPECT_TRUE(WIFEXITED(st) && WEXITSTATUS(st) == 0);
    EXPECT_GT(packs, 0);
    ExpectDistinctAndLinked(6, 350);
}

TEST(FileDatabase, FailedRenameLeavesTheOldOrTheNewDatabaseWhole) {
    // Failing each rename in turn covers the case where the other file has already been replaced
    // and has to be put back.
    for (const char* failing : {"fdb8.idx", "fdb8.hdr"}) {
        FdbBoard b;
        AppendMany(8, "F", 5);
        auto hdr0 = test::FileBytes(b.fdbDir + "/HDR/fdb8.hdr");
        auto idx0 = test::FileBytes(b.fdbDir + "/IDX/fdb8.idx");
        // Keeps every record but F0.
        PackCallback dropFirst{[](const std::string&, FileObj& h, FileObj* x, FilesIdxRecord& idx,
                                  FilesHdrRecord& hdr) {
            if (hdr.Name() == "F0") return;
            h.BlkWrite(hdr.data(), 194);
            if (x) x->BlkWrite(idx.data(), 41);
        }};
        FdbEditObj db;
        db.Init(8, true);
        {
            platform::FsFaultRule rule;
            rule.kind = platform::FsFaultKind::kRenameError;
            rule.pathContains = failing;
            rule.code = 5;
            rule.count = 1;
            test::FsFault fault(rule);
            EXPECT_FALSE(PackFileBase(db, dropFirst, true, 8)) << failing;
        }
        EXPECT_EQ(test::FileBytes(b.fdbDir + "/HDR/fdb8.hdr"), hdr0) << failing;
        EXPECT_EQ(test::FileBytes(b.fdbDir + "/IDX/fdb8.idx"), idx0) << failing;
        for (auto& e : std::filesystem::recursive_directory_iterator(b.fdbDir))
            EXPECT_EQ(e.path().filename().string().find('$'), std::string::npos) << e.path();
        // The fault ended with the block above, so the same object now packs, and four of the five
        // records remain with F1 first.
        EXPECT_TRUE(PackFileBase(db, dropFirst, true, 8));
        EXPECT_EQ(db.RecordCount(), 4);
        db.Read(0);
        EXPECT_EQ(db.GetShortName(), "F1");
    }
}

}  // namespace
}  // namespace orv
