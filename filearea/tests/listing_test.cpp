/*
 * Drives file listing, searching, tagging and the plain directory view the way a caller would,
 * then compares the text sent to the terminal and the tag list with what is expected. The board
 * cases write a FileBoard into a temporary directory and queue keys on its line before the call
 * under test, because each prompt reads its answer from that queue. The tag list, the numbered
 * entries of the page and the stored page lines are global state, so cases that use them
 * repeatedly clear or refill them between rounds.
 */
#include "filearea/listing.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>

#include "boarddata/config.h"
#include "boarddata/taglist.h"
#include "core/datetime.h"
#include "filearea/listwrite.h"
#include "terminal/output.h"
#include "testsupport/boardwriter.h"
#include "testsupport/fdbwriter.h"
#include "testsupport/tempdir.h"
#include "testsupport/terminalsession.h"
#include "fileboard.h"

namespace orv {
namespace {

using test::FileBoard;

// Each record has 2048 bytes, which the @SK field shows as 2 in the listing checks below.
test::FdbFileSpec File(const std::string& name, const std::string& desc = "") {
    test::FdbFileSpec f;
    f.name = name;
    f.size = 2048;
    f.description = desc;
    return f;
}

TEST(ListingTest, ParsesOptions) {
    testsupport::TerminalSession ts;
    // The /A= option takes the rest of the line as its template, so the later "/t" stays in the
    // template text and tagging is switched on by the first /T.
    ListOptions o = ParseListOptions("12 /T /A=@NE /t @DF", 0);
    EXPECT_EQ(o.Area, 12);
    EXPECT_TRUE(o.Tagging);
    EXPECT_EQ(o.Template, "@NE /t @DF");
    // Lower case works for /t but not for /a=: the configured template stays in force here.
    o = ParseListOptions("12 /t /a=@NE", 0);
    EXPECT_EQ(o.Area, 12);
    EXPECT_TRUE(o.Tagging);
    EXPECT_EQ(o.Template, GlobalConfigRecord().FileListTemplate());
    // In the second argument's other mode the plain text is a list of areas; a semicolon separates
    // them as a blank does, giving the words 4 and 7.
    o = ParseListOptions("/fg=3 /Q 4;7", 1);
    EXPECT_TRUE(o.GroupOnly);
    EXPECT_EQ(o.Group, 3);
    EXPECT_TRUE(o.Quick);
    EXPECT_EQ(ExtractWord(o.Areas, 1, WordDelims), "4");
    EXPECT_EQ(ExtractWord(o.Areas, 2, WordDelims), "7");
    // Group 0 means no restriction to a group.
    o = ParseListOptions("/FG=0", 1);
    EXPECT_FALSE(o.GroupOnly);
}

TEST(ListingTest, TagsByNumberRangeAndMask) {
    FileBoard b;
    std::vector<test::FdbFileSpec> files;
    // Every tenth file is an ARJ, so the 99 names split into 90 ZIP and 9 ARJ files.
    for (int i = 1; i <= 99; ++i) files.push_back(File("F" + std::to_string(i) + (i % 10 == 0 ? ".ARJ" : ".ZIP")));
    b.Area(1, files);
    // Fills the page's entries as if a listing had just shown all files. Entry numbers and record
    // numbers both start at 1 here, so slot 0 is left alone.
    auto fill = [] {
        for (int i = 1; i <= 99; ++i) {
            TagHeaderEntry& e = TagHeaderList()[std::size_t(i)];
            e.Name = "F" + std::to_string(i) + (i % 10 == 0 ? ".ARJ" : ".ZIP");
            e.Area = 1;
            e.RecordNo = i;
        }
    };
    // A range is cut to the entries that exist: 0-4 tags 1 to 4 and 95-120 tags 95 to 99. Single
    // numbers outside the page, 0-0 and the reversed 7-5 tag nothing, yet the call still returns
    // true. Masks ignore case and can be mixed with numbers in one answer.
    struct Case { const char* answer; std::set<std::string> want; } cases[] = {
        {"3,5-7", {"F3.ZIP", "F5.ZIP", "F6.ZIP", "F7.ZIP"}},
        {"0-4", {"F1.ZIP", "F2.ZIP", "F3.ZIP", "F4.ZIP"}},
        {"95-120", {"F95.ZIP", "F96.ZIP", "F97.ZIP", "F98.ZIP", "F99.ZIP"}},
        {"150 300 0-0 7-5 0", {}},
        {"*.arj 2", {"F10.ARJ", "F20.ARJ", "F30.ARJ", "F40.ARJ", "F50.ARJ", "F60.ARJ", "F70.ARJ",
                     "F80.ARJ", "F90.ARJ", "F2.ZIP"}},
        {"3 3 3", {"F3.ZIP"}},
    };
    // Clearing the tags first makes each result depend on its own answer only.
    for (const Case& c : cases) {
        ClearTagList(TagListHandle());
        fill();
        EXPECT_TRUE(TagEntriesFromAnswer(c.answer));
        EXPECT_EQ(b.Tagged(), c.want) << c.answer;
    }
    // 255 commas tag nothing; a file is never tagged twice.
    ClearTagList(TagListHandle());
    fill();
    EXPECT_TRUE(TagEntriesFromAnswer(std::string(255, ',')));
    EXPECT_EQ(TagCount(*TagListHandle()), 0);
    // The first range already tags all 99 files, so both masks and the second range meet nothing
    // but duplicates and the count must stay at 99.
    EXPECT_TRUE(TagEntriesFromAnswer("1-99 *.ZIP *.ARJ 1-99"));
    EXPECT_EQ(TagCount(*TagListHandle()), 99);
}

TEST(ListingTest, ListsAreaNumberedAndTagsAtTheEndPrompt) {
    FileBoard b;
    b.Area(1, {File("ONE.ZIP", "first file"), File("TWO.ARJ", "second\nfile"), File("HIDE.ZIP"), File("THREE.TXT")});
    {
        // The hidden file (attribute bit 0) is left out.
        FdbEditObj db;
        db.Init(1, false);
        // Read and WriteHdrRecord count records from 0, so 2 is the third file, HIDE.ZIP.
        db.Read(2);
        FilesHdrRecord h = db.Header();
        h.SetAttribute(1);
        ASSERT_TRUE(db.WriteHdrRecord(2, h));
    }
    // Keys typed while the listing runs are dropped: these come at the prompt.
    b.ts.line.KeysAfter(1000, "T2-3\r\r");
    // The hidden file takes no number, so the answer 2-3 means TWO.ARJ and THREE.TXT, although
    // THREE.TXT is the fourth record.
    ListFiles("1 /T /A=@NE @SK @DF", 0, true);
    FlushOutBuffer();
    std::string sent = b.ts.line.Sent();
    EXPECT_NE(sent.find("01 ONE.ZIP         2 first file"), std::string::npos) << sent;
    EXPECT_NE(sent.find("02 TWO.ARJ         2 second"), std::string::npos);
    EXPECT_NE(sent.find("03 THREE.TXT       2"), std::string::npos);
    EXPECT_EQ(sent.find("HIDE.ZIP"), std::string::npos);
    EXPECT_EQ(b.Tagged(), (std::set<std::string>{"TWO.ARJ", "THREE.TXT"}));
    EXPECT_FALSE(Out().ListingOnScreen);
}

TEST(ListingTest, KeywordSearchOverAllAreas) {
    FileBoard b;
    b.Area(1, {File("GAME1.ZIP", "a fine game"), File("TOOL.ZIP", "a tool")});
    b.Area(3, {File("NOTHING.ZIP", "nothing here")});
    b.Area(4, {File("X.ZIP", "another GAME")});
    GlobalConfigRecord().SetPStr(3258, 200, "@NE @DF");
    // The word typed is matched in any case: it finds "a fine game" in area 1 and "another GAME"
    // in area 4. The later Enter answers the prompt at the end of the listing.
    b.ts.line.Keys("game\r");
    b.ts.line.KeysAfter(1000, "\r");
    ListFiles("", 1, true);
    FlushOutBuffer();
    std::string sent = b.ts.line.Sent();
    EXPECT_NE(sent.find("GAME1.ZIP"), std::string::npos) << sent;
    // The name X.ZIP does not hold the word, so this hit proves that descriptions are searched and
    // that the search went on past area 3, which had no match.
    EXPECT_NE(sent.find("X.ZIP"), std::string::npos);
    EXPECT_EQ(sent.find("TOOL.ZIP"), std::string::npos);
    EXPECT_EQ(sent.find("NOTHING.ZIP"), std::string::npos);
    EXPECT_NE(sent.find("   3  ... Area 3"), std::string::npos) << "the area line is shown and overwritten";
    // An empty answer ends the search at once.
    b.ts.line.ClearSent();
    // The earlier output was cleared above, so the check below sees only what this second search
    // sends.
    b.ts.line.Keys("\r");
    ListFiles("", 1, true);
    EXPECT_EQ(b.ts.line.Sent().find("Area 1"), std::string::npos);
}

TEST(ListingTest, PageStoreKeepsScreenLengthLines) {
    // The store holds as many lines as the screen, but at least 1 and at most 50: a length of 66
    // is cut to 50 and 0 is raised to 1.
    for (auto [screen, kept] : {std::pair{24, 24}, {66, 50}, {0, 1}}) {
        testsupport::TerminalSession ts(uint16_t(screen), false);
        ClearListPage();
        for (int i = 0; i < 80; ++i) ListWriteLn("line " + std::to_string(i));
        ListWrite("partial");
        const auto& pages = Out().PageLines;
        ASSERT_EQ(pages.size(), std::size_t(kept)) << screen;
        EXPECT_EQ(pages.back(), "line 79partial") << "a full store keeps writing into its last slot";
    }
}

TEST(ListingTest, ListDirectoryTotalsAndMasks) {
    FileBoard b;
    std::string files = b.dir.Str() + "files/";
    // The sizes differ so that a total tells which files were counted: the two ABC files give 10 +
    // 20 = 30, and all three give 35.
    for (auto [name, size] : {std::pair{"ABC1.TXT", 10}, {"ABCDEF.ZIP", 20}, {"OTHER.TXT", 5}}) {
        FILE* f = std::fopen((files + name).c_str(), "wb");
        ASSERT_NE(f, nullptr);
        std::fwrite(std::string(std::size_t(size), 'x').data(), 1, std::size_t(size), f);
        std::fclose(f);
    }
    // This directory matches the answer "ABC" as well, but must be neither listed nor counted.
    std::filesystem::create_directories(files + "ABCDIR");
    {
        // An empty file whose name holds the ANSI sequence that clears the screen. It raises the
        // count to 4 while the total stays at 35 bytes.
        FILE* f = std::fopen((files + "ESC\x1b[2Jname").c_str(), "wb");
        std::fclose(f);
    }
    // The first Enter ends the mask, the second answers the prompt after the list. "ABC" works as
    // the beginning of a name, and an answer with a path gives the same result as an empty one:
    // the whole area directory.
    struct Case { const char* keys; const char* total; int files; } cases[] = {
        {"ABC\r\r", "30 bytes", 2},
        {"\r\r", "35 bytes", 4},
        {"../x\r\r", "35 bytes", 4},
    };
    for (const Case& c : cases) {
        b.ts.line.ClearSent();
        b.ts.line.Keys(c.keys);
        ListDirectory("1", false);
        FlushOutBuffer();
    std::string sent = b.ts.line.Sent();
        EXPECT_NE(sent.find(c.total), std::string::npos) << c.keys << "\n" << sent;
        EXPECT_NE(sent.find(std::to_string(c.files) + " file(s)"), std::string::npos);
        EXPECT_EQ(sent.find("ABCDIR"), std::string::npos);
        EXPECT_EQ(sent.find("\x1b[2J"), std::string::npos) << "a directory entry's ESC is shown inert";
    }
}

}  // namespace
}  // namespace orv
