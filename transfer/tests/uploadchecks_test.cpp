// The checks of an upload: badfiles.ctl, the duplicate check over the areas
// that take part in it, and the virus scan run as an argument vector with
// its failure actions.
#include "transfer/uploadchecks.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>

#include "boarddata/config.h"
#include "boarddata/filedb.h"
#include "transfer/frontend.h"
#include "transfer/tests/xferboard.h"
#include "transfer/transferhooks.h"

namespace orv {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

// Builds a length-prefixed string: the first byte holds the count and the text follows, so
// "scanner" becomes 8 bytes that start with 7. The count is a single byte, so the text may have at
// most 255 characters.
std::vector<uint8_t> PStr(const std::string& s) {
    std::vector<uint8_t> v(s.size() + 1);
    v[0] = uint8_t(s.size());
    for (size_t i = 0; i < s.size(); ++i) v[i + 1] = uint8_t(s[i]);
    return v;
}

// Runs the whole table twice on a fresh board, the second time with one configuration byte set.
// That byte changes a single row: GAME.ZIP is accepted beside GAME.ARJ in the first pass and
// refused as a duplicate in the second.
TEST(UploadChecks, BadNamesAndDuplicates) {
    for (bool noExt : {false, true}) {
        SCOPED_TRACE(noExt);
        test::XferBoard b;
        // Area 1 takes part in duplicate checks, area 2 does not.
        b.call.Board().AddFileArea({.number = 3, .name = "Dup", .attributes = 1 << kAreaDupCheckBit,
                                    .path = b.AreaDir(1)});
        // The patch has to be in place before Start, which writes the configuration out.
        if (noExt) b.call.Board().Config().configRaPatches.push_back({3151, {1}});
        b.Start();
        // The file bodies land in area3/ while area 3's record points at area1/, so a refusal here
        // has to come from the database records and not from a look into the area's directory.
        b.AreaFiles(3, {test::DemoFile("GAME.ARJ", 100), [] {
                            auto f = test::DemoFile("LONGNA~1.ZIP", 10);
                            f.longName = "long name archive.zip";
                            return f;
                        }()});
        b.AreaFiles(2, {test::DemoFile("OTHER.ZIP", 100)});
        b.call.WriteFile("badfiles.ctl", "*.EXE\nCOMMAND.COM\n");
        struct Case {
            std::string name;
            bool accepted;
            std::string text;
        };
        // The duplicate rows differ from the stored names in case, in outer blanks, or by matching
        // the long name instead of the short one, so the comparison must level all three.
        std::vector<Case> cases = {
            {"virus.exe", false, "{189}"},
            {"COMMAND.COM", false, "{189}"},
            {"game.arj", false, "{188}"},
            {" GAME.ARJ ", false, "{188}"},
            {"Long Name Archive.ZIP", false, "{188}"},
            {"GAME.ZIP", !noExt, noExt ? "{188}" : ""},
            {"OTHER.ZIP", true, ""},  // its area is not checked
            {"NEW.ZIP", true, ""},
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            // Output piles up over the cases of one board, so each case looks only at what was
            // added after this point. An accepted name is checked against the prefix "{18", which
            // covers both refusal texts, {188} and {189}.
            const size_t before = b.call.Output().size();
            bool accepted = false;
            for (int i = 0; i < 2; ++i) b.call.Line().Keys("\r");
            b.call.Run([&] { accepted = CheckBadFiles(c.name); });
            EXPECT_EQ(accepted, c.accepted);
            const std::string out = b.call.Output().substr(before);
            if (!c.text.empty()) EXPECT_THAT(out, HasSubstr(c.text));
            else EXPECT_EQ(out.find("{18"), std::string::npos);
        }
    }
}

// The scan command is split into words first; "@" becomes the file's path
// inside its own word, so no name can add an argument or reach a shell. A
// failed file is erased and its record marked, by the configured actions.
TEST(UploadChecks, ScanRunsArgumentVectorAndActsOnFailure) {
    test::XferBoard b;
    b.call.Board().AddFileArea({.number = 4, .name = "Scanned", .attributes = 1u << kAreaScanBit,
                                .path = b.AreaDir(4)});
    auto& p = b.call.Board().Config().configRaPatches;
    p.push_back({2428, {0}});
    p.push_back({2431, {0x01 | 0x04}});
    // The quoted word shows that quotes group and are then dropped, and that "@" is replaced
    // inside a longer word as well as alone. For GOOD.ZIP the four words end in
    // "--report=<dir>GOOD.ZIP.log" and "<dir>GOOD.ZIP".
    p.push_back({2438, PStr("scanner -q \"--report=@.log\" @")});
    b.Start();
    b.AreaFiles(4, {test::DemoFile("GOOD.ZIP", 10), test::DemoFile("BAD.ZIP", 10)});
    // Stands in for the file areas' lookup, which the scan needs to find the record to mark. Read
    // counts from 0 but the hook answers from 1, hence n + 1; -1 means no record.
    GetTransferAreaHooks().FindFileRecord = [](bool, const std::string& name, int32_t area) {
        FdbFileObj db;
        db.Init(area, false);
        for (int32_t n = 0; n < db.RecordCount(); ++n) {
            db.Read(n);
            if (db.GetFileName() == name) return n + 1;
        }
        return -1;
    };
    // The file's path is the last word of the command, so its name decides the exit code: 3 for
    // BAD.ZIP, 0 for the other.
    b.call.Runner().action = [](const test::ProgramCall& c) {
        return c.argv.back().find("BAD.ZIP") != std::string::npos ? 3 : 0;
    };
    // ScanUpload takes its files from this shared list. The list and the hooks outlive the board,
    // so both are reset after the run to keep them out of later tests.
    ReceivedFiles() = {{"GOOD.ZIP", 10, 0}, {"BAD.ZIP", 10, 0}};
    FileAreaRecord area;
    ASSERT_TRUE(ReadFileAreaRecord(area, 4, true));
    b.call.Run([&] { ScanUpload(area); });
    GetTransferAreaHooks() = {};
    ReceivedFiles().clear();

    ASSERT_EQ(b.call.Runner().calls.size(), 2u);
    const std::string dir = area.Path();
    EXPECT_THAT(b.call.Runner().calls[0].argv,
                ElementsAre("scanner", "-q", "--report=" + dir + "GOOD.ZIP.log", dir + "GOOD.ZIP"));
    EXPECT_TRUE(b.call.LogHas('!', dir + "BAD.ZIP failed virus check!"));
    EXPECT_TRUE(std::filesystem::exists(b.AreaDir(4) + "GOOD.ZIP"));
    EXPECT_FALSE(std::filesystem::exists(b.AreaDir(4) + "BAD.ZIP"));
    FdbFileObj db;
    db.Init(4, false);
    // Records are read from 0, so 1 is BAD.ZIP, which must carry the mark, and 0 is GOOD.ZIP,
    // which must stay unmarked.
    db.Read(1);
    EXPECT_EQ(db.GetAttribute(), 1u << 3);
    db.Read(0);
    EXPECT_EQ(db.GetAttribute(), 0u);
    const std::string out = b.call.Output();
    EXPECT_THAT(out, HasSubstr("{635}"));
    EXPECT_THAT(out, HasSubstr("{637}"));
    EXPECT_THAT(out, HasSubstr("{636}"));
}

// An area that does not ask for scanning, or a scan mode that says no, runs
// nothing.
TEST(UploadChecks, NoScanUnlessAreaAndModeAskForIt) {
    for (uint8_t mode : {0, 1}) {
        test::XferBoard b;
        b.call.Board().AddFileArea({.number = 4, .name = "Scanned", .attributes = 1u << kAreaScanBit,
                                    .path = b.AreaDir(1)});
        auto& p = b.call.Board().Config().configRaPatches;
        p.push_back({2428, {mode}});
        p.push_back({2438, PStr("scanner")});
        b.Start();
        ReceivedFiles() = {{"GOOD.ZIP", 10, 0}};
        FileAreaRecord scanned, plain;
        ASSERT_TRUE(ReadFileAreaRecord(scanned, 4, true));
        ASSERT_TRUE(ReadFileAreaRecord(plain, 1, true));
        // Both areas are scanned with the same list in one run, so a single program call in mode 0
        // proves that the plain area started nothing.
        b.call.Run([&] {
            ScanUpload(plain);
            ScanUpload(scanned);
        });
        ReceivedFiles().clear();
        EXPECT_EQ(b.call.Runner().calls.size(), mode == 0 ? 1u : 0u);
        if (mode == 0) {
            // A command without "@" runs as it stands; the file's path is not added to it.
            EXPECT_THAT(b.call.Runner().calls[0].argv, ElementsAre("scanner"));
        }
    }
}

}  // namespace
}  // namespace orv
