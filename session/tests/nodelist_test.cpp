/*
 * Browses a small nodelist through typed queries and checks which rows and messages the caller
 * sees. The nodelist is plain text; the helpers build the binary index that points into it and the
 * include file that names it. Browser writes all three into a temporary board and starts a call,
 * and Run types the queries and returns the output. Later tests leave out, cut or scramble these
 * files.
 */
#include "session/nodelist.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <random>

#include "session/context.h"
#include "testsupport/calldriver.h"

namespace orv {
namespace {

// Fields are separated by commas, and an underscore stands for a space in the rows shown. A line
// that starts with a comma is a plain node of the net above it.
const char kNodelist[] =
    ";A test nodelist\r\n"
    "Zone,1,North_Zone,Somewhere,Coord,1-555\r\n"
    "Host,100,First_Net,Town,Host,1-555\r\n"
    ",1,Node_One,Town,Op,1-555\r\n"
    "Zone,2,Europe,Amsterdam,Coord,31-555\r\n"
    "Region,24,Benelux,Holland,Rc,31-555\r\n"
    "Host,280,Holland_Net,Utrecht,Nc,31-555\r\n"
    ",1,Board_One,Utrecht,Op,31-555\r\n"
    "Hub,10,The_Hub,Delft,Op,31-555\r\n"
    ",11,Board_`A12:Two,Delft,Op,31-555\r\n"
    "Host,281,Other_Net,Gouda,Nc,31-555\r\n"
    ",1,Not_Shown,Gouda,Op,31-555\r\n"
    "Zone,3,Far_Zone,Sydney,Coord,61-555\r\n";

// An index record is 10 bytes: kind, number, zone, file number and offset, with the low byte
// first. Net 280 is 0x118, so its number is stored as 0x18, 0x01.
std::string IndexRecord(uint8_t kind, uint16_t number, uint16_t zone, uint8_t file, int32_t offset) {
    std::string r(10, '\0');
    r[0] = char(kind);
    r[1] = char(number & 0xFF);
    r[2] = char(number >> 8);
    r[3] = char(zone & 0xFF);
    r[4] = char(zone >> 8);
    r[5] = char(file);
    for (int i = 0; i < 4; ++i) r[std::size_t(6 + i)] = char((uint32_t(offset) >> (8 * i)) & 0xFF);
    return r;
}

// Finds the first match, so the text passed in must be long enough to occur at just the wanted
// line.
int32_t OffsetOf(const char* line) { return int32_t(std::string(kNodelist).find(line)); }

// Kind 0 is a zone, 1 a region and 2 a net. Hubs and plain nodes have no record; they are found by
// reading on from their net's Host line.
std::string Index() {
    return IndexRecord(0, 1, 1, 1, OffsetOf("Zone,1")) + IndexRecord(2, 100, 1, 1, OffsetOf("Host,100")) +
           IndexRecord(0, 2, 2, 1, OffsetOf("Zone,2")) + IndexRecord(1, 24, 2, 1, OffsetOf("Region,24")) +
           IndexRecord(2, 280, 2, 1, OffsetOf("Host,280")) + IndexRecord(2, 281, 2, 1, OffsetOf("Host,281")) +
           IndexRecord(0, 3, 3, 1, OffsetOf("Zone,3"));
}

// A name record is 17 bytes: a length byte and room for 16 characters, filled up with zeros. A
// longer name would make the record grow and break that layout.
std::string Include(const std::string& name) {
    std::string r(17, '\0');
    r[0] = char(name.size());
    r.replace(1, name.size(), name);
    return r;
}

struct Browser {
    test::CallDriver call;
    explicit Browser(const std::string& index, const std::string& include = Include("NODELIST.123")) {
        call.Board().AddUser({.name = "John Doe", .security = 20});
        call.Board().Config().nodelistDir = "nodelist/";
        call.Start({.user = 0});
        std::filesystem::create_directories(call.BoardDir() + "/nodelist");
        call.WriteFile("nodelist/NODELIST.123", kNodelist);
        // An empty index string means that no index file is written at all, which is how the
        // missing-index case is set up.
        if (!index.empty()) call.WriteFile("nodelist/NODEIDX.RA", index);
        call.WriteFile("nodelist/NODEINC.RA", include);
    }
    std::string Run(const std::string& keys) {
        call.Line().Keys(keys + "\r");
        call.Run([] { BrowseNodelist(); });
        return call.Output();
    }
};

std::string Entry(const std::string& kw, const std::string& num, const std::string& name, const std::string& loc,
                  const std::string& zone) {
    // Resizing pads a short field with spaces and cuts a long one, so a row has the fixed column
    // widths 10, 8, 35, 19 and 4.
    auto pad = [](std::string s, std::size_t w) {
        s.resize(w, ' ');
        return s;
    };
    return pad(kw, 10) + pad(num, 8) + pad(name, 35) + pad(loc, 19) + pad(zone, 4);
}

TEST(Nodelist, ZonesRegionsAndNets) {
    Browser b(Index());
    std::string out = b.Run("?\r2:?\r2:280/1\r");
    // "?": the zones.
    EXPECT_NE(out.find(Entry("ZONE", "1", "North Zone", "Somewhere", "1")), std::string::npos) << out;
    EXPECT_NE(out.find(Entry("ZONE", "3", "Far Zone", "Sydney", "3")), std::string::npos) << out;
    // "2:?": region and nets of zone 2 up to the next zone.
    EXPECT_NE(out.find(Entry("REGION", "24", "Benelux", "Holland", "2")), std::string::npos) << out;
    EXPECT_NE(out.find(Entry("NET", "281", "Other Net", "Gouda", "2")), std::string::npos) << out;
    // First Net belongs to zone 1, and no query here asks for that zone's nets.
    EXPECT_EQ(out.find("First Net"), std::string::npos) << out;
    // "2:280/1": the net's lines from its HOST line, shown as NET, to the
    // next net; a name's codes do not act.
    EXPECT_NE(out.find(Entry("NET", "280", "Holland Net", "Utrecht", "2")), std::string::npos) << out;
    EXPECT_NE(out.find(Entry("HUB", "10", "The Hub", "Delft", "2")), std::string::npos) << out;
    EXPECT_NE(out.find(Entry("", "11", "Board `A12:Two", "Delft", "2")), std::string::npos) << out;
    // This node stands under net 281, so its absence shows that the listing of net 280 stopped at
    // the next Host line.
    EXPECT_EQ(out.find("Not Shown"), std::string::npos) << out;
}

TEST(Nodelist, UnknownNetsAndDamagedFiles) {
    {
        Browser b(Index());
        std::string out = b.Run("2:999/1\r");
        // Zone 2 exists but has no net 999, so the message names both the net and the zone.
        EXPECT_NE(out.find("{91} {96} 999 {92} {94} in 2"), std::string::npos) << out;
        EXPECT_EQ(out.find("{88}"), std::string::npos) << out;
    }
    {
        // No index: the lists say so, a net lookup shows nothing.
        Browser b("");
        std::string out = b.Run("?\r\r2:280/1\r");
        EXPECT_NE(out.find("{93}"), std::string::npos) << out;
        EXPECT_EQ(out.find("{91}"), std::string::npos) << out;
    }
    {
        // Offsets past the end, a file number NODEINC.RA lacks, a cut record.
        std::string bad = IndexRecord(0, 2, 2, 1, 1'000'000) + IndexRecord(2, 280, 2, 7, 0) +
                          IndexRecord(2, 290, 2, 1, -5) + std::string("\x02\x01", 2);
        // The include file is cut to 9 of its 17 bytes, so it does not hold even one whole name
        // record.
        Browser b(bad, Include("NODELIST.123").substr(0, 9));
        std::string out = b.Run("?\r2:?\r2:280/1\r2:290/1\r2:300/1\r");
        EXPECT_EQ(out.find("ZONE"), std::string::npos) << out;
        // Nets 280 and 290 have index records that lead nowhere, while 300 has none and gets the
        // not-found message.
        EXPECT_NE(out.find("{91} {96} 300"), std::string::npos) << out;
    }
}

TEST(Nodelist, RandomlyDamagedFilesAreReadSafely) {
    // Index records with random bytes (numbers, file numbers and offsets
    // anywhere), cut include records and nodelists with stray bytes.
    std::mt19937 rng(26);
    auto bytes = [&](std::size_t n) {
        std::string s(n, '\0');
        for (char& c : s) c = char(rng() & 0xFF);
        return s;
    };
    for (int round = 0; round < 40; ++round) {
        SCOPED_TRACE(round);
        std::string index = Index();
        // The same position can be hit twice, so up to six bytes of the index differ from the good
        // one.
        for (int i = 0; i < 6; ++i) index[rng() % index.size()] = char(rng() & 0xFF);
        if (round % 3 == 0) index = bytes(rng() % 64);
        if (round % 4 == 1) index.resize(rng() % index.size());
        // Rounds 0, 5, 10 and so on get up to 39 random bytes in place of the name record.
        std::string include = round % 5 == 0 ? bytes(rng() % 40) : Include("NODELIST.123");
        Browser b(index, include);
        // The constructor has already written the good nodelist, so the even rounds replace it
        // with a damaged copy before browsing.
        if (round % 2 == 0) {
            std::string list = kNodelist;
            for (int i = 0; i < 20; ++i) list[rng() % list.size()] = char(rng() & 0xFF);
            b.call.WriteFile("nodelist/NODELIST.123", list);
        }
        // Nothing is expected of the output. The round passes when the browser gets through the
        // queries and returns.
        b.Run("?\r\r2:?\r\r1:100/1\r2:280/1\r3:?\r");
    }
}

}  // namespace
}  // namespace orv
