/*
 * Checks the list of callers on line, the lookup of single records and the script that can replace
 * the list. Show writes a useron.bbs with the given records and runs the list inside a call,
 * ListOf cuts off everything up to the heads, and Row builds the line expected for one caller. The
 * list tests compare the text exactly, so a change in a column width or a line end makes them
 * fail. The record hook is called directly on records in memory.
 */
#include "session/whosonline.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>

#include "boarddata/datafile.h"
#include "session/scriptcmd.h"
#include "testsupport/calldriver.h"

namespace orv {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

// The list part of the screen: what follows the row of 79 dashes.
std::string ListOf(const std::string& out) {
    const std::string dashes(79, '\xC4');
    const std::size_t at = out.find(dashes);
    // Without the row of dashes the whole output comes back behind a mark, so a failing comparison
    // shows what was printed.
    return at == std::string::npos ? "<no heads>" + out : out.substr(at + dashes.size());
}

std::string Show(const std::vector<UseronSpec>& recs, const std::string& data, bool prompt = false,
                 std::string* whole = nullptr) {
    test::CallDriver call(9);  // the driver's own record goes last
    call.Board().AddUser({.name = "John Doe", .security = 20});
    call.Start({.user = 0, .rate = 38400});
    std::string bytes;
    for (const auto& r : recs) {
        auto rec = BoardWriter::UseronBytes(r);
        // A record's place follows from its node: node 3 starts at 2 * kSize. Nodes left out stay
        // as zero bytes, which the list passes over as empty.
        const std::size_t at = std::size_t(r.node - 1) * UseronRecord::kSize;
        if (bytes.size() < at + rec.size()) bytes.resize(at + rec.size(), '\0');
        std::copy(rec.begin(), rec.end(), bytes.begin() + std::ptrdiff_t(at));
    }
    if (prompt) call.Line().Keys("\r");
    call.Run([&] {
        // Written here: the call's start puts the driver's own node in.
        if (!recs.empty()) call.WriteFile("useron.bbs", bytes);
        else std::filesystem::remove(datafile::Host(UseronFileName()));
        ShowWhoIsOnline(data, prompt);
    });
    if (whole) *whole = call.Output();
    return ListOf(call.Output());
}

// A list line as a plain terminal gets it: columns reached with blanks.
std::string Row(const std::string& name, int node, int baud, const std::string& status,
                const std::string& city) {
    // The leading \r counts in the string but takes no column, so resize(31) closes a name field
    // of 30 columns. The later sizes include the same extra character.
    std::string s = "\r" + name;
    s.resize(31, ' ');
    s += std::to_string(node);
    s.resize(38, ' ');
    s += std::to_string(baud);
    s.resize(48, ' ');
    s += status;
    s.resize(59, ' ');
    return s + city + "\r\n";
}

TEST(WhoIsOnline, ListsCallersOnTheirNodesWithNamesOrHandles) {
    const std::string name35(35, 'N'), city25(25, 'C');
    std::vector<UseronSpec> recs = {
        {.node = 1, .name = "Ann Able", .handle = "Annie", .city = "Avon", .baud = 2400, .status = 2},
        {.node = 2, .name = "Hidden Hal", .city = "Hull", .baud = 9600, .hidden = true},
        {.node = 3, .name = name35, .handle = "Longname", .city = city25, .baud = 14400, .status = 255,
         .statusText = "Reading"},
        {.node = 4, .name = "Odd Status", .handle = "odd", .city = "X", .status = 9},
        {.node = 5, .name = "Back`A12:quote", .handle = "bq", .city = "Q\x0B]497", .status = 7},
    };
    // Hidden Hal is missing, the 35-character name is cut to 30 and the 25-character city to 21.
    // Status 255 shows the record's own text, and the unknown status 9 gives {651}. The backtick
    // sequence is printed as plain text instead of acting as a colour code, and the control
    // character in the city becomes a dot.
    std::string expected = "\r\n" + Row("Ann Able", 1, 2400, "{172}", "Avon") +
                           Row(std::string(30, 'N'), 3, 14400, "Reading", std::string(21, 'C')) +
                           Row("Odd Status", 4, 0, "{651}", "X") + Row("Back`A12:quote", 5, 0, "{573}", "Q.]497") +
                           Row("John Doe", 9, 38400, "{170}", "") + "\r\n";
    EXPECT_EQ(Show(recs, ""), expected);
    // Lower-case /h still shows names.
    EXPECT_EQ(Show(recs, "/h"), expected);

    std::string handles = Show(recs, "/H");
    EXPECT_THAT(handles, HasSubstr("Annie"));
    EXPECT_THAT(handles, HasSubstr("Longname"));
    EXPECT_THAT(handles, Not(HasSubstr("Ann Able")));
}

TEST(WhoIsOnline, NodeNumberIsTheLongFormElseTheShortForm) {
    test::CallDriver call(9);
    // Record 1 has short number 3 and long 0 (written by a node of the old
    // kind); record 2 has both 0 and is not listed even with a name.
    call.Board().AddUser({.name = "John Doe", .security = 20});
    call.Start({.user = 0, .rate = 38400});
    UseronRecord a, b, c;
    a.SetPStr(0, 35, "Short Three");
    // Byte 72 holds the short node number and offset 206 the long one; 1200 does not fit in a
    // byte, so record c can give it only in the long form.
    a.SetU8(72, 3);
    b.SetPStr(0, 35, "Zero Zero");
    c.SetPStr(0, 35, "Long Node");
    c.SetU8(72, 0);
    c.SetI32(206, 1200);
    std::string bytes;
    for (auto* r : {&a, &b, &c}) bytes.append(reinterpret_cast<const char*>(r->data()), r->size());
    call.Run([&] {
        call.WriteFile("useron.bbs", bytes);
        ShowWhoIsOnline("", false);
    });
    std::string list = ListOf(call.Output());
    // Rows follow the order of the records in the file, not the node numbers: 1200 in the third
    // record stands before 9.
    EXPECT_EQ(list, "\r\n" + Row("Short Three", 3, 0, "{170}", "") + Row("Long Node", 1200, 0, "{170}", "") +
                        Row("John Doe", 9, 38400, "{170}", "") + "\r\n");
}

TEST(WhoIsOnline, MissingFileGivesTheHeadsOnlyAndNoPrompt) {
    std::string whole;
    // No records makes Show delete the file. The caller's own row is then absent too, unlike in
    // the lists above.
    std::string list = Show({}, "", true, &whole);
    EXPECT_EQ(list, "\r\n");
    EXPECT_THAT(whole, HasSubstr("{168} Driver Board"));
    EXPECT_THAT(whole, HasSubstr("{169}"));
}

TEST(WhoIsOnline, RecordHookSkipsEmptyRecordsBothWays) {
    // Makes a record with just the fields the hook test reads: name, short node number, hidden
    // flag, speed and a count of 7.
    auto rec = [](const char* name, int node, bool hidden = false) {
        UseronRecord r;
        r.SetPStr(0, 35, name);
        r.SetU8(72, uint8_t(node));
        if (hidden) r.SetU8(102, 1);
        r.SetU16(73, 2400);
        r.SetU16(204, 7);
        return r;
    };
    // 1 empty, 2 Ann, 3 hidden, 4 empty, 5 Bob, 6 empty
    std::vector<UseronRecord> file = {UseronRecord{}, rec("Ann", 2), rec("Hid", 3, true),
                                      UseronRecord{}, rec("Bob", 5), UseronRecord{}};
    // The search starts at recordNo itself and passes over empty and hidden records. Going down
    // from 3 skips the hidden 3 and the empty 4 and stops at Bob in 5; going up from 9, past the
    // end, also lands on 5. When nothing is found the name is empty and the number is the starting
    // one, as with 6 down.
    struct Case {
        int32_t recordNo;
        bool down;
        std::string name, recNo;
    } cases[] = {
        {1, true, "Ann", "2"},  {2, true, "Ann", "2"},  {3, true, "Bob", "5"},  {6, true, "", "6"},
        {4, false, "Ann", "2"}, {1, false, "", "1"},    {9, false, "Bob", "5"}, {7, false, "Bob", "5"},
        {0, true, "Ann", "2"},
    };
    for (const Case& c : cases) {
        StringArrayObj vars(100);
        // The 10 is the first slot filled: the name goes to 10, the node to 12, the speed to 13,
        // the count to 16 and the record number to 17.
        UseronRecordInfo(file, c.recordNo, vars, 10, c.down);
        EXPECT_EQ(vars.Get(10), c.name) << c.recordNo << (c.down ? " down" : " up");
        EXPECT_EQ(vars.Get(17), c.recNo) << c.recordNo << (c.down ? " down" : " up");
        if (c.name == "Bob") {
            EXPECT_EQ(vars.Get(12), "5");
            EXPECT_EQ(vars.Get(13), "2400");
            EXPECT_EQ(vars.Get(16), "7");
        }
    }
}

TEST(WhoIsOnline, WhonlineScriptGetsTheCountAndReplacesTheList) {
    test::CallDriver call;
    call.Board().AddUser({.name = "John Doe", .security = 20});
    call.Board().AddUseron({.node = 1, .name = "Ann Able"});
    call.Board().AddUseron({.node = 2, .name = "Hidden Hal", .hidden = true});
    call.Board().AddUseron({.node = 3, .name = "Cy Cole", .city = "Crewe"});
    call.Start({.user = 0, .rate = 38400});
    // Slots 1 and 2 hold the count and the prompt setting when the script starts. GETRECORDINFO
    // then begins at the hidden record 2, moves down to Cy Cole in 3 and fills the slots from 10
    // on.
    call.WriteFile("WHONLINE.Q-A",
                   "DISPLAY \"count=\" 1\n"
                   "DISPLAY \" prompt=\" 2\n"
                   "GETRECORDINFO 2 10 DOWN\n"
                   "DISPLAY \" next=\" 10\n"
                   "DISPLAY \" rec=\" 17\n");
    SetLanguageScriptDir(call.BoardDir() + "/");
    call.Run([] { ShowWhoIsOnline("", true); });
    // The script directory is set outside the call object, so it is put back for the tests that
    // follow.
    SetLanguageScriptDir("");
    EXPECT_THAT(call.Output(), HasSubstr("next=Cy Cole rec=3"));
    EXPECT_THAT(call.Output(), HasSubstr("count=2 prompt=YES"));
    // {169} belongs to the built-in heads; its absence shows that the script ran in place of the
    // list.
    EXPECT_THAT(call.Output(), Not(HasSubstr("{169}")));
}

}  // namespace
}  // namespace orv
