/*
 * Checks the path from a listing template to the lines on the page: ExpandHdrLine fills in the
 * codes from a header and an area, GetDescriptionPos finds the column where the description
 * starts, and ShowFileEntry uses that column to wrap a record read from a database. The first two
 * work on values in memory; the last needs ListingBoard, which sets up the global configuration
 * and file names before a database is opened. Page lines and numbered entries are global and are
 * read back after the call.
 */
#include "filearea/template.h"
#include "filearea/listwrite.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "boarddata/config.h"
#include "boarddata/taglist.h"
#include "core/datetime.h"
#include "testsupport/boardwriter.h"
#include "testsupport/fdbwriter.h"
#include "testsupport/tempdir.h"
#include "testsupport/terminalsession.h"

namespace orv {
namespace {

// The values are picked to show rounding and cutting: 123456 bytes come out as 120 in the @SK
// field, since 123456 / 1024 is 120.6, and the cost 12345 is cut to its last three digits, 345.
FilesHdrRecord Hdr() {
    FilesHdrRecord h{};
    h.SetName("A.ZIP");
    h.SetSize(123456);
    h.SetUploader("Sysop Of The Board");
    h.SetTimesDownloaded(7);
    h.SetCost(12345);
    h.SetKeyword(0, "GAME");
    return h;
}

// Joins the expanded lines with line feeds so that a case can be compared as one string. LastLine
// is the index of the last line, not a count, hence the <= in the loop. The source keeps pointers
// to the header and the area, so both must outlive the call.
std::string Expand(const std::string& tmpl, const FilesHdrRecord& hdr, const FileAreaRecord& area,
                   const std::string& name = "A.ZIP", const std::string& desc = "the description") {
    HdrFieldSource src;
    src.Hdr = &hdr;
    src.Area = &area;
    src.FileName = name;
    src.Description = desc;
    HdrLines out;
    ExpandHdrLine(src, tmpl, out, true);
    std::string all;
    for (int i = 0; i <= out.LastLine; ++i) all += (i ? "\n" : "") + out.Lines[std::size_t(i)];
    return all;
}

TEST(TemplateTest, ExpandsFieldAndWidthCodes) {
    testsupport::TerminalSession ts;
    FilesHdrRecord h = Hdr();
    FileAreaRecord area{};
    // A width set with # holds for the fields after it until it is changed: in "#05@UL @NE|@K1!"
    // the uploader is cut to "Sysop", A.ZIP loses its padding and GAME is filled to five. Numbers
    // are filled with zeros, and @DF ignores the width. A percent sign gives lower case and ^
    // upper case. Flags that are not set leave blanks, so columns stay aligned, and unfinished
    // codes such as "#1" or "@N" stay as typed. Both | and a line break start a new line.
    struct Case { const char* tmpl; const char* want; } cases[] = {
        {"@NE @SK", "A.ZIP         120"},
        {"#20@NE|", "A.ZIP               \n"},
        {"#05@UL @NE|@K1!", "Sysop A.ZIP\nGAME !"},
        {"%NE ^ne", "a.zip        A.ZIP       "},
        {"@XY %XY ^xy @xy", "@XY xy XY XY"},
        {"@TD #06@TD #03@TD", "0007 000007 007"},
        {"@SB|@CS", " 123456\n345"},
        {"[@DF] #05@DF", "[the description] the description"},
        {"@PW@FR@NA.", "                          ."},
        {"`A14:@NN``", "`A14:A           ``"},
        {"#", "#"},
        {"#1", "#1"},
        {"@N", "@N"},
        {"a\r\nb|c", "a\nb\nc"},
    };
    for (const Case& c : cases) EXPECT_EQ(Expand(c.tmpl, h, area), c.want) << c.tmpl;

    // Password from the area, free from the area's attribute, not available.
    FileAreaRecord locked{};
    locked.SetPStr(91, 15, "secret");
    locked.SetBit(45, 4, true);
    // This changes the header shared with the cases above, so it has to come after their loop.
    h.SetBit(71, FilesHdrRecord::kAttrNotAvailable, true);
    // The output tells only that a password exists; its text does not appear.
    EXPECT_EQ(Expand("@PW@FR@NA", h, locked), "(Password)(Free)(Notavail)");
    // A value never expands again: a description holding a code stays as typed.
    EXPECT_EQ(Expand("@DF", h, area, "A.ZIP", "@NE ^K1"), "@NE ^K1");
}

TEST(TemplateTest, KeepsAtMost26Lines) {
    testsupport::TerminalSession ts;
    std::string tmpl;
    for (int i = 0; i < 30; ++i) tmpl += std::to_string(i) + "|";
    HdrFieldSource src;
    HdrLines out;
    ExpandHdrLine(src, tmpl, out, true);
    EXPECT_EQ(out.LastLine, 25);
    EXPECT_EQ(out.Lines[25], "25");
}

TEST(TemplateTest, DescriptionColumn) {
    testsupport::TerminalSession ts;
    // Columns count from 1. "@NE @SK @DF" takes 12 + 1 + 4 + 1 = 18 columns, so the description
    // starts at 19. Colour codes take no room: the fourth case has 12 + 1 columns before it. A
    // description on a later line starts at column 1 and sets the flag, and a template without one
    // also gives 1.
    struct Case { const char* tmpl; int column; bool multi; } cases[] = {
        {"@NE|@DF", 1, true},
        {"#30@UL#00@DF", 31, false},
        {"@NE @SK @DF", 19, false},
        {"`A14:@NE `A7:@DF", 14, false},
        {"no description here", 1, false},
    };
    for (const Case& c : cases) {
        uint8_t col = 0;
        // Starts with the opposite of the expected value, so the check fails if the call leaves
        // the flag untouched.
        bool multi = !c.multi;
        GetDescriptionPos(col, c.tmpl, false, multi);
        EXPECT_EQ(col, c.column) << c.tmpl;
        EXPECT_EQ(multi, c.multi) << c.tmpl;
    }
}

// A smaller board than FileBoard, without file areas or an open tag list. The configuration must
// be written and read back before InitFileNames, which works from the loaded records.
struct ListingBoard {
    testsupport::TerminalSession ts;
    test::TempDir dir;
    std::string fdbDir;
    ListingBoard() {
        fdbDir = dir.Str() + "fdb";
        std::filesystem::create_directories(fdbDir);
        BoardWriter w(dir.Str());
        w.Config().fileDbDir = fdbDir + "/";
        std::string err;
        EXPECT_TRUE(w.Write(&err)) << err;
        ConfigReadResult r = ReadConfigFilesFrom(w.Dir(), GlobalConfigRecord(), GlobalOrvConfigRecord());
        EXPECT_TRUE(r.ok) << r.message;
        InitFileNames(GlobalConfigRecord(), GlobalOrvConfigRecord(), DataFilePaths(), false, 1);
    }
};

TEST(TemplateTest, ShowFileEntryNumbersAndWrapsDescription) {
    ListingBoard b;
    test::FdbWriter fw(b.fdbDir, 4);
    test::FdbFileSpec f;
    f.name = "GAME.ZIP";
    f.size = 4096;
    f.description = "A long description that certainly does not fit into the forty six columns left\nSecond line";
    fw.Add(f);
    test::FdbFileSpec comment;
    comment.description = "-- a comment line --";
    fw.Add(comment);
    ASSERT_EQ(fw.Write(), "");

    FdbFileObj db;
    db.Init(4, false);
    db.Read(0);
    FileAreaRecord area{};
    uint8_t col = 0;
    bool multi = false;
    // The name is filled to 30 columns, and #00 ends that width before the description, which
    // therefore starts at column 31.
    const std::string tmpl = "#30@NE#00@DF";
    GetDescriptionPos(col, tmpl, false, multi);
    ASSERT_EQ(col, 31);
    bool gap = true, nothing = true;
    // The entry number is passed in and moved on by the call. Starting at 7 keeps it apart from
    // the record number, which is 1.
    uint8_t entry = 7;
    ClearListPage();
    // The three added columns make room for the number and its blank, "07 ", in front of the
    // template's text: 31 + 3 = 34.
    ASSERT_TRUE(ShowFileEntry(db, tmpl, true, uint8_t(col + 3), 1, gap, nothing, 1, entry, area));
    EXPECT_EQ(entry, 8);
    EXPECT_FALSE(gap);
    EXPECT_FALSE(nothing);
    EXPECT_EQ(TagHeaderList()[7].Name, "GAME.ZIP");
    // Entries store record numbers from 1, whereas Read above counts from 0.
    EXPECT_EQ(TagHeaderList()[7].RecordNo, 1);
    EXPECT_EQ(TagHeaderList()[7].Area, 4);
    // Two blank lines for the area gap, then the entry; the description
    // wraps at 79 - 34 = 45 columns and goes on at column 34.
    const auto& pages = Out().PageLines;
    ASSERT_EQ(pages.size(), 6u);  // the last is the current (empty) slot
    EXPECT_EQ(pages[0], "");
    // The text up to "not " is 43 characters long; "fit" would make 46, one more than the 45
    // columns, so the line breaks before that word.
    EXPECT_EQ(pages[2], "`A07:07 GAME.ZIP                      A long description that certainly does not ");
    EXPECT_EQ(pages[3], "`X34:fit into the forty six columns left");
    EXPECT_EQ(pages[4], "`X34:Second line");

    // The second record has no name, only a description, so it is shown as a comment line and the
    // template is not applied to it.
    db.Read(1);
    ASSERT_TRUE(ShowFileEntry(db, tmpl, true, uint8_t(col + 3), 1, gap, nothing, 0, entry, area));
    EXPECT_EQ(entry, 8) << "a comment line gets no number";
    EXPECT_EQ(Out().PageLines[Out().PageLines.size() - 2], "`A15:-- a comment line --");
}

}  // namespace
}  // namespace orv
