// Conformance run of the built news server: a board written from the record
// layouts (areas of every news access level, JAM bases with known messages,
// users, character maps, an ALLOW- list) is served on 127.0.0.1 and
// conformance.py checks the exact reply lines of every command; what a POST
// stored is then read back from the JAM base itself.
#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "serverproc.h"
#include "testsupport/boardwriter.h"
#include "testsupport/jamoracle.h"
#include "testsupport/tempdir.h"

namespace orv::test {
namespace {

namespace fs = std::filesystem;

constexpr uint32_t kTypeLocal = 0x00800000u;
constexpr uint32_t kAttrLocal = 0x00000001u;

// Seconds since 1970 of a wall-clock time, without time-zone correction.
uint32_t Stamp(int y, int mo, int d, int h, int mi) {
    // struct tm counts years from 1900 and months from 0, so 1 March 2024 becomes 124, 2 and 1.
    // timegm takes the fields as UTC, which keeps the result independent of the machine's zone:
    // 10:00 on that day gives 1709287200.
    std::tm t{};
    t.tm_year = y - 1900;
    t.tm_mon = mo - 1;
    t.tm_mday = d;
    t.tm_hour = h;
    t.tm_min = mi;
    return static_cast<uint32_t>(timegm(&t));
}

// A local JAM message to "All". In the JAM format subfield 2 is the sender, 3 the receiver and 6
// the subject; callers add others through extra, such as 0 (origin address), 4 (MSGID) and 2000 (a
// control line). Text lines end in CR.
jam::Message Msg(uint32_t when, const std::string& from, const std::string& subject,
                 std::vector<std::pair<uint16_t, std::string>> extra, const std::string& text) {
    jam::Message m;
    m.dateWritten = m.dateProcessed = when;
    m.attribute = kTypeLocal | kAttrLocal;
    m.subfields.push_back({2, 0, from});
    m.subfields.push_back({3, 0, "All"});
    m.subfields.push_back({6, 0, subject});
    for (auto& [id, data] : extra) m.subfields.push_back({id, 0, data});
    m.text = text;
    return m;
}

// An entry marked deleted in the index. It still takes up a message number, which is how the tests
// get gaps in a group.
jam::Message Deleted() {
    jam::Message m;
    m.indexDeleted = true;
    return m;
}

// Writes the low byte first: 0x12345678 becomes 78 56 34 12. The buffer must already reach to at +
// 3, as nothing here makes it grow.
void PutU32(std::vector<uint8_t>& b, std::size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

// A character-map file: 12 header bytes, then 288-byte records of unused
// bytes, source and target names and 128 (first, second) pairs.
struct MapRecord {
    std::string source, target;
    // Keyed by a character code from 128 up. Codes not listed keep the pair (0, 0).
    std::vector<std::pair<uint8_t, std::pair<uint8_t, uint8_t>>> pairs;
};

void WriteMapFile(const std::string& path, const std::vector<MapRecord>& records) {
    std::vector<uint8_t> b(12, 0);
    for (const auto& r : records) {
        std::vector<uint8_t> rec(288, 0);
        // Names take at most 8 bytes, at offsets 16 and 24; a shorter name is followed by zero
        // bytes.
        for (std::size_t i = 0; i < r.source.size() && i < 8; ++i) rec[16 + i] = static_cast<uint8_t>(r.source[i]);
        for (std::size_t i = 0; i < r.target.size() && i < 8; ++i) rec[24 + i] = static_cast<uint8_t>(r.target[i]);
        for (const auto& [c, pr] : r.pairs) {
            // The table starts at offset 32 with the pair for code 128: 0x81 goes to 34 and 35,
            // 0xFF to 286 and 287, the end of the record. A code below 128 would land in front of
            // the table.
            rec[32 + 2 * (c - 128)] = pr.first;
            rec[32 + 2 * (c - 128) + 1] = pr.second;
        }
        b.insert(b.end(), rec.begin(), rec.end());
    }
    jam::WriteAll(path, b);
}

// The shared *.bbs base: msginfo, msghdr, msgtxt, msgidx and msgtoidx,
// laid out record by record.
struct BbsMessage {
    // Numbers run through the whole base, across all boards. The caller assigns them in rising
    // order from 1, which WriteBbsBase relies on for its first and highest number.
    uint16_t number;
    uint8_t board;
    std::string time, date, to, from, subject, text;
    uint8_t zone = 2;
    uint16_t net = 280, node = 100;
};

// A Pascal string: a length byte, then at most max characters, so the field takes max + 1 bytes.
// The time at offset 27 with max 5 ends at 32, and the date starts at 33. The rest of the field
// stays zero.
void PutPStr(std::vector<uint8_t>& b, std::size_t at, const std::string& s, std::size_t max) {
    std::size_t n = std::min(s.size(), max);
    b[at] = static_cast<uint8_t>(n);
    for (std::size_t i = 0; i < n; ++i) b[at + 1 + i] = static_cast<uint8_t>(s[i]);
}

void PutU16(std::vector<uint8_t>& b, std::size_t at, uint16_t v) {
    b[at] = static_cast<uint8_t>(v);
    b[at + 1] = static_cast<uint8_t>(v >> 8);
}

// Writes the five files in parallel: message i is record i of the header, index and receiver
// files, while its text is a run of 256-byte blocks found through the header. The order of msgs
// must therefore be the same in all of them, which the single loop ensures.
void WriteBbsBase(const std::string& dir, const std::vector<BbsMessage>& msgs) {
    std::vector<uint8_t> info(406, 0), hdr, txt, idx, toidx;
    uint16_t high = 0;
    for (const auto& m : msgs) {
        std::vector<uint8_t> h(187, 0);
        PutU16(h, 0, m.number);
        // Rounds up to whole blocks of 255 characters: 255 characters need one block, 256 need
        // two, and an empty text none.
        std::size_t blocks = (m.text.size() + 254) / 255;
        // The number of the first text block. It has to be taken before this message's blocks are
        // appended, and it is exact because every block is written with its full 256 bytes.
        PutU16(h, 8, static_cast<uint16_t>(txt.size() / 256));
        PutU16(h, 10, static_cast<uint16_t>(blocks));
        PutU16(h, 16, m.net);
        PutU16(h, 18, m.node);
        h[21] = m.zone;
        h[24] = 0x40;  // local
        h[26] = m.board;
        PutPStr(h, 27, m.time, 5);
        PutPStr(h, 33, m.date, 8);
        PutPStr(h, 42, m.to, 35);
        PutPStr(h, 78, m.from, 35);
        PutPStr(h, 114, m.subject, 72);
        hdr.insert(hdr.end(), h.begin(), h.end());
        // A block is a length byte and up to 255 characters; the last one is filled up with zeros.
        for (std::size_t at = 0; at < m.text.size(); at += 255) {
            std::vector<uint8_t> blk(256, 0);
            PutPStr(blk, 0, m.text.substr(at, 255), 255);
            txt.insert(txt.end(), blk.begin(), blk.end());
        }
        // Three bytes per message: the number, low byte first, and the board.
        idx.push_back(static_cast<uint8_t>(m.number));
        idx.push_back(static_cast<uint8_t>(m.number >> 8));
        idx.push_back(m.board);
        // The receiver's name again, in a record of its own with 36 bytes: the length and 35
        // characters.
        std::vector<uint8_t> t(36, 0);
        PutPStr(t, 0, m.to, 35);
        toidx.insert(toidx.end(), t.begin(), t.end());
        high = std::max(high, m.number);
        // The message count of each board follows the three totals, two bytes per board: board 10
        // has its count at 6 + 2 * 9 = 24. The 406 bytes leave room for boards 1 to 200; board 0
        // would hit the total in front.
        uint16_t count = static_cast<uint16_t>(info[6 + 2 * (m.board - 1)] | info[7 + 2 * (m.board - 1)] << 8);
        PutU16(info, 6 + 2 * (m.board - 1), static_cast<uint16_t>(count + 1));
    }
    // The head of msginfo.bbs: first number, highest number and number of messages. The first is
    // set to 1 and not worked out.
    PutU16(info, 0, 1);
    PutU16(info, 2, high);
    PutU16(info, 4, static_cast<uint16_t>(msgs.size()));
    jam::WriteAll(dir + "msginfo.bbs", info);
    jam::WriteAll(dir + "msghdr.bbs", hdr);
    jam::WriteAll(dir + "msgtxt.bbs", txt);
    jam::WriteAll(dir + "msgidx.bbs", idx);
    jam::WriteAll(dir + "msgtoidx.bbs", toidx);
}

// Builds a new board for each test before any server runs, so a test can still change the files
// and then call StartServer. The server's results are read from the files after StopServer, when
// it can no longer be writing to them.
class Conformance : public ::testing::Test {
protected:
    void SetUp() override {
        board = (tmp / "board").string();
        fs::create_directories(board + "/jam");
        fs::create_directories(board + "/hudson");
        std::random_device rd;
        char tag[16];
        // Six random hex digits make the board name differ from run to run. The greeting carries
        // the name, and StartServer uses it to recognise its own server.
        std::snprintf(tag, sizeof tag, "%06x", rd() & 0xFFFFFF);
        systemName = std::string("Conformance Board ") + tag;
        WriteBoard();
    }

    void WriteBoard() {
        // Every path of the board is relative to the board directory, the
        // server's current directory.
        auto old = fs::current_path();
        fs::current_path(board);
        BoardWriter w(".");
        auto& cfg = w.Config();
        cfg.systemName = systemName;
        cfg.sysopName = "Sysop Person";
        cfg.systemDir = "./";
        cfg.msgBaseDir = "./hudson/";
        cfg.orvLogFileName = "quellan.log";
        // The board's address 2:280/100, which returns in the MSGIDs and the origin line that the
        // tests expect of posts.
        cfg.akas[0] = {2, 280, 100, 0};
        w.AddMessageArea({.number = 1, .name = "Conf general", .kind = 0, .jam = true, .writeLevel = 10,
                          .jamPath = "./jam/general", .newsGroup = "conf.general", .news = true,
                          .newsAccessLevel = 1});
        w.AddMessageArea({.number = 2, .name = "Conf empty", .kind = 0, .jam = true, .jamPath = "./jam/empty",
                          .newsGroup = "conf.empty", .news = true, .newsAccessLevel = 1});
        w.AddMessageArea({.number = 3, .name = "Conf read only", .kind = 0, .jam = true,
                          .jamPath = "./jam/readonly", .newsGroup = "conf.readonly", .news = true,
                          .newsAccessLevel = 0});
        w.AddMessageArea({.number = 4, .name = "Conf members", .kind = 0, .jam = true, .writeLevel = 10,
                          .jamPath = "./jam/members", .newsGroup = "conf.members", .news = true,
                          .newsAccessLevel = 2});
        w.AddMessageArea({.number = 5, .name = "Conf private", .kind = 0, .jam = true, .readLevel = 100,
                          .writeLevel = 100, .jamPath = "./jam/private", .newsGroup = "conf.private", .news = true,
                          .newsAccessLevel = 3});
        // Has a base and a group name but is not offered, so it must be missing from the group
        // index checked below.
        w.AddMessageArea({.number = 6, .name = "Conf hidden", .kind = 0, .jam = true, .jamPath = "./jam/hidden",
                          .newsGroup = "conf.hidden", .news = false, .newsAccessLevel = 1});
        w.AddMessageArea({.number = 7, .name = "Conf other", .kind = 0, .jam = true, .jamPath = "./jam/other",
                          .newsGroup = "conf.other", .news = true, .newsAccessLevel = 7});
        // Its base cannot be opened: the path runs through a plain file.
        w.AddMessageArea({.number = 8, .name = "Conf broken", .kind = 0, .jam = true,
                          .jamPath = "./notadir/broken", .newsGroup = "conf.broken", .news = true,
                          .newsAccessLevel = 1});
        // With no jam flag the messages live in the shared *.bbs base, under the area number as
        // the board.
        w.AddMessageArea({.number = 10, .name = "Conf hudson", .kind = 0, .writeLevel = 10,
                          .newsGroup = "conf.hudson", .news = true, .newsAccessLevel = 1});
        // An echomail area. Its origin text is far too long on purpose, so that the server has to
        // cut it.
        w.AddMessageArea({.number = 11, .name = "Conf echo", .kind = 2, .attributes = 1, .jam = true,
                          .writeLevel = 10, .origin = std::string(80, 'O'), .jamPath = "./jam/echo",
                          .newsGroup = "conf.echo", .news = true, .newsAccessLevel = 1});
        // Offered under a newsgroup name, but the area has no name.
        w.AddMessageArea({.number = 12, .name = "", .kind = 0, .jam = true, .jamPath = "./jam/noname",
                          .newsGroup = "conf.noname", .news = true, .newsAccessLevel = 1});
        // Readable for every login, but only from the age of 18.
        w.AddMessageArea({.number = 13, .name = "Conf adults", .kind = 0, .jam = true, .readLevel = 10,
                          .writeLevel = 10, .minAge = 18, .jamPath = "./jam/adults", .newsGroup = "conf.adults",
                          .news = true, .newsAccessLevel = 3});
        w.AddUser({.name = "John Doe", .password = "secret", .security = 100, .birthDate = "01-01-60"});
        w.AddUser({.name = "Jane Roe", .password = "letmein", .security = 10});
        w.AddUser({.name = "Empty Pass", .password = "", .security = 10});
        // A user who bears the board's own name.
        w.AddUser({.name = systemName, .password = "sysword", .security = 255});
        std::string err;
        bool ok = w.Write(&err);
        // Goes back before the assertion, which leaves the function at once when it fails and
        // would otherwise keep the process in the board directory.
        fs::current_path(old);
        ASSERT_TRUE(ok) << err;

        // conf.general: numbers 10, 12 and 15 exist; 11, 13 and 14 are deleted.
        jam::Base general;
        // Numbering starts at 10, so the six entries below are 10 to 15 and the first post gets
        // 16.
        general.baseMsgNum = 10;
        // The text tries lines that start with or consist of dots, and bytes from code page 437.
        // The literal is split after \xE1 because a hex escape goes on as long as hex digits
        // follow, and the next letter is an e.
        general.messages.push_back(Msg(Stamp(2024, 3, 1, 10, 0), "John Doe", "K\x94ln meeting",
                                       {{0, "2:280/100"}, {4, "2:280/100 1a2b3c4d"}, {2000, "CHRS: IBMPC 2"},
                                        {2000, "850-Organization: Conformance Org"}, {2000, "850-.Dotted: header"}},
                                       "Line one\r.dot line\r.\r..two dots\rGr\x81\xE1" "e aus K\x94ln\r"
                                       "\x84x\xB0y\xC9z\r"));
        general.messages.push_back(Deleted());
        // The quotes inside the sender's name are there for the From line that is built from it.
        // This message has neither a MSGID nor a CHRS line.
        general.messages.push_back(Msg(Stamp(2024, 3, 2, 9, 30), "Jane \"JR\" Roe", "Second post", {{0, "2:280/100.1"}},
                                       "Alpha\rBeta\rGamma\rDelta\r"));
        general.messages.push_back(Deleted());
        general.messages.push_back(Deleted());
        // Awkward header data: a sender that already looks like a mail address, a tab in the
        // subject, a MSGID with 170 letters, and the character set given as "Chrs" in mixed case.
        general.messages.push_back(Msg(Stamp(2024, 3, 3, 18, 45), "\"Bob\" <bob@example.com>", "Caf\x82\ttalk",
                                       {{0, "2:280/100"}, {4, "2:280/100 " + std::string(170, 'L')},
                                        {2000, "Chrs: CP850 2"}},
                                       "Caf\x82\r"));
        jam::Write(board + "/jam/general", general);

        jam::Write(board + "/jam/empty", jam::Base{});
        jam::Write(board + "/jam/echo", jam::Base{});
        std::ofstream(board + "/notadir") << "a file, not a directory\n";
        // Writes a base with a single message. The stem is both the file name under jam/ and the
        // last part of the MSGID, so it has to match the area's jamPath.
        auto one = [&](const char* stem, const char* subject, const char* from = "Sysop Person",
                       const char* msgidAddress = "2:280/100") {
            jam::Base b;
            b.messages.push_back(Msg(Stamp(2024, 3, 8, 7, 0), from, subject,
                                     {{0, "2:280/100"}, {4, std::string(msgidAddress) + " " + stem}}, "Text.\r"));
            jam::Write(board + "/jam/" + stem, b);
        };
        one("readonly", "Read only");
        one("members", "Members only", "Sysop Person", "2:280/999");  // a MSGID after the origin names it
        one("private", "Private matters");
        one("hidden", "Hidden");
        one("noname", "No name");
        one("adults", "Adults only");
        one("other", "\x94ther level", "J\x94rg Sch\x81tz");  // no CHRS line: IBMPC

        // Board 10 (conf.hudson) holds 1 and 3; board 11, not offered, 2 and 4.
        WriteBbsBase(board + "/hudson/",
                     {{1, 10, "12:00", "03-04-24", "All", "Sysop Person", "Hudson greeting",
                       "\x01MSGID: 2:280/100 hud00001\rStored in the *.bbs base.\r"},
                      {2, 11, "13:00", "03-04-24", "All", "Sysop Person", "Elsewhere", "Other board.\r"},
                      {3, 10, "08:15", "03-05-24", "Sysop Person", "Jane Roe", "Re: Hudson greeting",
                       "Nice to see it works.\r..and a dot.\r"},
                      {4, 11, "14:00", "03-06-24", "All", "Sysop Person", "Elsewhere too", "Other board.\r"}});

        // The file name holds the group name in upper case. The content has a comment line, blanks
        // around the name, another case than the user record and CR LF ends, all of which the
        // server has to cope with.
        std::ofstream(board + "/allow-CONF.MEMBERS") << "% only these may post\r\n  jane roe  \r\n";

        // WRITMAPS.DAT: a lower-case "ibmpc" record that must not serve, then
        // the real one. READMAPS.DAT: the reverse direction.
        WriteMapFile(board + "/WRITMAPS.DAT",
                     {{"ibmpc", "LATIN-1", {{0x94, {0, 'X'}}, {0x81, {0, 'X'}}}},
                      {"IBMPC", "LATIN-1",
                       {{0x81, {0, 0xFC}}, {0xE1, {0, 0xDF}}, {0x94, {1, 0xF6}}, {0x84, {'a', 'e'}},
                        {0xB0, {5, 7}}}}});
        WriteMapFile(board + "/READMAPS.DAT",
                     {{"LATIN-1", "IBMPC", {{0xFC, {0, 0x81}}, {0xDF, {0, 0xE1}}, {0xF6, {0, 0x94}}}}});
    }

    // Fills the first two 32-bit fields of the 168-byte record, the second being the port, and
    // leaves the rest zero. StartServer writes it anew for each try, before the process starts.
    void WriteServerRecord(int port) {
        std::vector<uint8_t> srv(168, 0);
        PutU32(srv, 0, 20);
        PutU32(srv, 4, static_cast<uint32_t>(port));
        jam::WriteAll(board + "/nwserver.orv", srv);
    }

    // Reads the greeting of a fresh connection (empty on failure).
    static std::string Greeting(int port) {
        std::string out;
        // /dev/tcp is a redirection that bash itself provides, not a real device, hence the
        // explicit bash. The 5-second limit keeps a silent listener from blocking the test.
        std::string cmd = "exec 3<>/dev/tcp/127.0.0.1/" + std::to_string(port) + " && timeout 5 head -n1 <&3";
        FILE* p = ::popen(("bash -c '" + cmd + "' 2>/dev/null").c_str(), "r");
        if (!p) return out;
        char buf[512];
        if (std::fgets(buf, sizeof buf, p)) out = buf;
        ::pclose(p);
        while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
        return out;
    }

    // Starts the server on a fresh port; a port taken by someone else
    // between picking and binding gives another try (bounded).
    void StartServer() {
        // Contains the random tag, so another server that answers on the port does not match.
        const std::string want = "200 Orvane news server running at " + systemName + " ready - posting allowed";
        std::string last;
        for (int attempt = 0; attempt < 6; ++attempt) {
            port = PickFreePort();
            WriteServerRecord(port);
            server = std::make_unique<ChildProcess>();
            // Binds to the loopback address and fixes both domains, since they show in the
            // replies. ORVANE and RA are passed empty in place of values from the tester's own
            // environment.
            ASSERT_TRUE(server->Start({QuellanBinary(), "-NODNS"}, board,
                                      {{"QUELLAN_BIND_ADDRESS", "127.0.0.1"}, {"QUELLAN_MSGID_DOMAIN", "conf.invalid"},
                                       {"QUELLAN_GATEWAY_DOMAIN", "gate.example"}, {"ORVANE", ""}, {"RA", ""}},
                                      board + ".out.txt"));
            bool up = false;
            for (int i = 0; i < 500 && !up; ++i) {
                if (server->Wait(0) >= 0) break;  // ended: most likely the port was in use
                up = WaitForPort(port, 20);
            }
            // An open port alone proves nothing: another process may hold it while ours has ended.
            // The try counts if ours still runs, the greeting carries our board name and our log
            // shows the start.
            if (up && server->Wait(0) < 0) {
                last = Greeting(port);
                std::string log = ReadText(board + "/quellan.log");
                if (last == want && log.find("Orvane QUELLAN 0.07 firing up") != std::string::npos) return;
            }
            // Ends this try for good before the next one picks another port and rewrites the
            // server record.
            server->Signal(SIGKILL);
            server->Wait(5000);
        }
        // FAIL leaves just this function, so each test has to look at HasFatalFailure() after the
        // call.
        FAIL() << "no server of ours answered; last greeting: " << last << "\n" << ReadText(board + ".out.txt");
    }

    // Returns the exit status, which the tests expect to be 0 after SIGTERM.
    int StopServer() {
        server->Signal(SIGTERM);
        return server->Wait(15000);
    }

    // Declared first and so destroyed last: the server object goes before the directory its
    // process works in.
    TempDir tmp;
    std::string board, systemName;
    int port = 0;
    std::unique_ptr<ChildProcess> server;
};

TEST_F(Conformance, EveryCommandAnswersWithTheExactLines) {
    StartServer();
    if (HasFatalFailure()) return;
    const std::string script = std::string(ORV_SOURCE_DIR) + "/newsserver/tests/conformance.py";
    // The script talks to the server and also gets the board directory and the process id. Its
    // exit status stands for all its checks, and its output is the failure text.
    int rc = RunToEnd({"/usr/bin/env", "python3", script, std::to_string(port), systemName, board,
                       std::to_string(server->Pid())},
                      board, {}, board + ".conformance.txt", 120000);
    std::string out = ReadText(board + ".conformance.txt");
    EXPECT_EQ(rc, 0) << out;
    std::printf("%s", out.c_str());
    // The server has to be gone before the bases are decoded below, so that they are complete on
    // disk.
    EXPECT_EQ(StopServer(), 0);

    // The post that conformance.py made to conf.general, as the base holds it.
    jam::Base general;
    auto err = jam::Decode(board + "/jam/general", general);
    ASSERT_FALSE(err) << *err;
    const jam::Message* post = nullptr;
    for (const auto& m : general.messages)
        if (!m.indexDeleted && m.Field(4) == "2:280/100@QUELLAN post-1@example.com") post = &m;
    ASSERT_NE(post, nullptr);
    // The base began at 10 and held six entries, deleted ones included, so the first post is 10 +
    // 6 = 16.
    EXPECT_EQ(post->number, 16u);
    EXPECT_EQ(post->Field(2), "Tester <t@example.com>");
    EXPECT_EQ(post->Field(3), "All");
    EXPECT_EQ(post->Field(6), "Gr\x81\xE1" "e post");
    std::vector<std::string> kludges;
    for (const auto& s : post->subfields)
        if (s.lo == 2000) kludges.push_back(s.data);
    // Compares the whole list, so an extra control line or another order fails too.
    EXPECT_EQ(kludges, (std::vector<std::string>{"ORIG-IP: 127.0.0.1", "CHRS: IBMPC 2", "TID: Orvane news server"}));
    // The headers kept from the article stand in front of the text as control lines marked "850-",
    // where the server finds them again when it sends the article. Dot-stuffing is undone: the
    // line reads ".dotted".
    EXPECT_EQ(post->text,
              "\x01" "850-From: Tester <t@example.com>\r\x01" "850-Organization: Conf Org\r"
              "First line\r.dotted\rGr\x81\xE1" "e\r");

    // A UTF-8 post with encoded words: the board holds code page 437, the
    // box drawing included; a character the code page lacks is '?', and a
    // line that is no UTF-8 is read as LATIN-1.
    const jam::Message* utf8 = nullptr;
    for (const auto& m : general.messages)
        if (!m.indexDeleted && m.Field(4) == "2:280/100@QUELLAN utf8@example.com") utf8 = &m;
    ASSERT_NE(utf8, nullptr);
    EXPECT_EQ(utf8->Field(6), "Gr\x81\xE1" "e? K\x94ln");
    EXPECT_EQ(utf8->Field(2), "J\x94rg <j@example.com>");
    EXPECT_EQ(utf8->text,
              "\x01" "850-From: =?iso-8859-1?q?J=F6rg?= <j@example.com>\r"
              "\x01" "850-Content-Type: text/plain; charset=\"utf-8\"\r"
              "\x01" "850-Content-Transfer-Encoding: 8bit\r"
              "Gr\x81\xE1" "e \xC4\xC5\xC4 \xE0\xE1 ?\rK\x94ln\r");

    // A post naming a news reader and no date.
    const jam::Message* two = nullptr;
    for (const auto& m : general.messages)
        if (!m.indexDeleted && m.Field(4) == "2:280/100@QUELLAN two@example.com") two = &m;
    ASSERT_NE(two, nullptr);
    // The X-News-Reader header takes the place of the server's own name in the TID line, and must
    // then not appear among the stored headers as well.
    EXPECT_TRUE(std::any_of(two->subfields.begin(), two->subfields.end(),
                            [](const jam::Subfield& f) { return f.lo == 2000 && f.data == "TID: ConfReader 1.0"; }));
    EXPECT_EQ(two->text.find("X-News-Reader"), std::string::npos) << two->text;
    // Without a Date header the message gets the current time. JAM stores wall-clock time, so the
    // two-day margin leaves room for the offset of any time zone.
    int64_t age = static_cast<int64_t>(std::time(nullptr)) - static_cast<int64_t>(two->dateWritten);
    EXPECT_LT(std::llabs(age), 2 * 86400) << two->dateWritten;

    // An echomail post: tear and origin line (cut to fit the address), echo
    // type, and a line in the toss list.
    jam::Base echo;
    err = jam::Decode(board + "/jam/echo", echo);
    ASSERT_FALSE(err) << *err;
    ASSERT_EQ(echo.messages.size(), 1u);
    // The 80 letters of the area's origin are cut to 58: with 11 characters in front and 12 for
    // the blank and the address, the line has 81.
    EXPECT_EQ(echo.messages[0].text, "\x01" "850-From: e@example.com\rEcho body\r---\r * Origin: " + std::string(58, 'O') + " (2:280/100)\r");
    // The JAM bit for echomail, in place of the local type.
    EXPECT_NE(echo.messages[0].attribute & 0x01000000u, 0u);
    // One line per post: the path of the base as configured, a blank and the message number.
    EXPECT_EQ(ReadText(board + "/hudson/echomail.jam"), "./jam/echo 1\r\n");

    // The post to conf.hudson: message 5 of board 10 in the shared base.
    auto hdr = jam::ReadAll(board + "/hudson/msghdr.bbs");
    auto idx = jam::ReadAll(board + "/hudson/msgidx.bbs");
    auto txt = jam::ReadAll(board + "/hudson/msgtxt.bbs");
    // Four records came from WriteBbsBase, and the post adds one to each file: 187 bytes of header
    // and 3 of index.
    ASSERT_EQ(hdr.size(), 5u * 187);
    ASSERT_EQ(idx.size(), 5u * 3);
    // The fifth header, at byte 748. The offsets used below are those that WriteBbsBase writes.
    const uint8_t* h = hdr.data() + 4 * 187;
    EXPECT_EQ(h[0] | h[1] << 8, 5);
    EXPECT_EQ(h[26], 10);
    // Each name starts with its length byte, at 78, 42 and 114, and the characters follow one byte
    // later.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(h + 79), h[78]), "Hudson Poster <hp@example.com>");
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(h + 43), h[42]), "All");
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(h + 115), h[114]), "Posted to the shared base");
    // The fifth index record starts at 4 * 3 = 12: two bytes of number, then the board.
    EXPECT_EQ(idx[12] | idx[13] << 8, 5);
    EXPECT_EQ(idx[14], 10);
    std::string text;
    // Puts the text together again: the header names the first block and the number of blocks, and
    // in each block the first byte tells how many of the other 255 count.
    for (std::size_t b = 0, first = h[8] | h[9] << 8; b < std::size_t(h[10] | h[11] << 8); ++b) {
        const uint8_t* blk = txt.data() + (first + b) * 256;
        text.append(reinterpret_cast<const char*>(blk + 1), blk[0]);
    }
    EXPECT_NE(text.find("\x01MSGID: 2:280/100@QUELLAN hud-post@example.com\r"), std::string::npos) << text;
    EXPECT_NE(text.find("\x01" "850-From: Hudson Poster <hp@example.com>\r"), std::string::npos) << text;
    // The leading CR shows that the body starts on a line of its own after the control lines, and
    // ".dot" that the stuffed dot is gone.
    EXPECT_NE(text.find("\rHudson body\r.dot\r"), std::string::npos) << text;

    // No spooled article is left behind.
    for (const auto& e : fs::directory_iterator(board))
        EXPECT_NE(e.path().extension(), ".$$$") << e.path();

    // The group index: one 9-byte record per offered area, in file order.
    auto gidx = jam::ReadAll(board + "/NWSGROUP.IDX");
    struct IdxWant { const char* name; int32_t area; uint8_t level; };
    // Area 6 is missing because it is not offered. Areas 8 and 12 are listed although one base
    // cannot be opened and the other area has no name: being offered under a group name is enough.
    const IdxWant idxWant[] = {{"conf.general", 1, 1}, {"conf.empty", 2, 1},  {"conf.readonly", 3, 0},
                               {"conf.members", 4, 2}, {"conf.private", 5, 3}, {"conf.other", 7, 7},
                               {"conf.broken", 8, 1},  {"conf.hudson", 10, 1},
                               {"conf.echo", 11, 1},   {"conf.noname", 12, 1},  {"conf.adults", 13, 3}};
    ASSERT_EQ(gidx.size(), 9u * std::size(idxWant));
    for (std::size_t i = 0; i < std::size(idxWant); ++i) {
        const uint8_t* r = gidx.data() + 9 * i;
        // A record is a 4-byte key of the group name, a 4-byte area number and the level. The top
        // byte is cast before the shift, since shifting an int by 24 could reach its sign bit.
        uint32_t key = r[0] | r[1] << 8 | r[2] << 16 | uint32_t(r[3]) << 24;
        int32_t area = static_cast<int32_t>(r[4] | r[5] << 8 | r[6] << 16 | uint32_t(r[7]) << 24);
        EXPECT_EQ(key, BoardWriter::NameKey(idxWant[i].name)) << idxWant[i].name;
        EXPECT_EQ(area, idxWant[i].area) << idxWant[i].name;
        EXPECT_EQ(r[8], idxWant[i].level) << idxWant[i].name;
    }

    // The log names the refusals and logins and never a password.
    std::string log = ReadText(board + "/quellan.log");
    for (const char* want : {"[QUELLAN] [127.0.0.1] Bad formed command (bar)",
                             "[QUELLAN] [127.0.0.1] Connection opened", "[QUELLAN] [127.0.0.1] Connection closed",
                             "[QUELLAN] [127.0.0.1] User JOHN DOE authenticated",
                             "[QUELLAN] [127.0.0.1] User failed to logon (JOHN DOE)",
                             "[QUELLAN] [127.0.0.1] Group no.such.group requested - non existent on this server",
                             "[QUELLAN] Selected group \"Conf general\"",
                             "[QUELLAN] [127.0.0.1] Reading of Conf private denied - not authorized",
                             "[QUELLAN] [127.0.0.1] Post to Conf members denied - not authenticated",
                             "[QUELLAN] [127.0.0.1] Post to conf.members denied - user is not authenticated for this area",
                             "[QUELLAN] [127.0.0.1] Post to Conf general", "[QUELLAN] [127.0.0.1] Post to Conf private",
                             "[QUELLAN] [127.0.0.1] Post to Conf private denied - not authenticated"})
        EXPECT_NE(log.find(want), std::string::npos) << want << "\n" << log;
    // Neither a BEL nor an ESC may stand in the log, where it would act on the terminal of whoever
    // displays the file.
    EXPECT_EQ(log.find('\x07'), std::string::npos);
    EXPECT_EQ(log.find('\x1b'), std::string::npos);
    // The search minds the case, so the password is looked for in both spellings.
    for (const char* secret : {"secret", "SeCrEt", "wrongpw", "hunter2", "letmein", "sysword"})
        EXPECT_EQ(log.find(secret), std::string::npos) << secret << "\n" << log;
}

// One record of NWSGROUP.STA. In the first record, name and date hold the time and day on which
// counting began; the others belong to groups.
struct StaRecord {
    std::string name, date;
    int32_t read = 0, write = 0, deny = 0;
};

// Decodes records of 288 bytes: the name with its length at 0, three 32-bit counters at 101, 105
// and 109, and the date with its length at 113.
std::vector<StaRecord> ReadSta(const std::string& path) {
    auto b = jam::ReadAll(path);
    std::vector<StaRecord> out;
    auto pstr = [&](std::size_t at, std::size_t max) {
        // Limits the length byte to the field's size, so a damaged one cannot pull in the bytes of
        // the next field.
        std::size_t n = std::min<std::size_t>(b[at], max);
        return std::string(b.begin() + static_cast<long>(at + 1), b.begin() + static_cast<long>(at + 1 + n));
    };
    auto i32 = [&](std::size_t at) {
        return static_cast<int32_t>(b[at] | b[at + 1] << 8 | b[at + 2] << 16 | uint32_t(b[at + 3]) << 24);
    };
    // Stops before an incomplete record at the end; the test looks at the file size separately.
    for (std::size_t at = 0; at + 288 <= b.size(); at += 288)
        out.push_back({pstr(at, 100), pstr(at + 113, 10), i32(at + 101), i32(at + 105), i32(at + 109)});
    return out;
}

std::string Upper(std::string s) {
    // The cast matters: toupper is undefined for negative values, which a char from 128 up can be.
    for (auto& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

TEST_F(Conformance, WithoutCharacterMapsBytesPassUnchanged) {
    // Removed before the server starts, so that it never sees a map.
    fs::remove(board + "/WRITMAPS.DAT");
    fs::remove(board + "/READMAPS.DAT");
    StartServer();
    if (HasFatalFailure()) return;
    const std::string script = std::string(ORV_SOURCE_DIR) + "/newsserver/tests/conformance.py";
    // The variable tells the script to expect unconverted bytes. The process id is not passed on
    // in this run.
    int rc = RunToEnd({"/usr/bin/env", "python3", script, std::to_string(port), systemName, board}, board,
                      {{"CONFORMANCE_WITHOUT_MAPS", "1"}}, board + ".conformance.txt", 60000);
    EXPECT_EQ(rc, 0) << ReadText(board + ".conformance.txt");
    EXPECT_EQ(StopServer(), 0);

    jam::Base general;
    auto err = jam::Decode(board + "/jam/general", general);
    ASSERT_FALSE(err) << *err;
    // The six entries from WriteBoard and a single post.
    ASSERT_EQ(general.messages.size(), 7u);
    // The bytes FC and DF are stored as they came in, whereas with the maps they would have become
    // 81 and E1.
    EXPECT_EQ(general.messages.back().Field(6), "Gr\xFC\xDF" "e");
    EXPECT_EQ(general.messages.back().Field(2), "a@b");
}

TEST_F(Conformance, GroupStatisticsCountReadsPostsAndRefusals) {
    StartServer();
    if (HasFatalFailure()) return;
    const std::string script = std::string(ORV_SOURCE_DIR) + "/newsserver/tests/conformance.py";
    // The exact counts below are the sum of what the script does in each group, so a command added
    // to the script can change them.
    int rc = RunToEnd({"/usr/bin/env", "python3", script, std::to_string(port), systemName, board}, board, {},
                      board + ".conformance.txt", 120000);
    ASSERT_EQ(rc, 0) << ReadText(board + ".conformance.txt");
    EXPECT_EQ(StopServer(), 0);

    auto sta = ReadSta(board + "/NWSGROUP.STA");
    ASSERT_GE(sta.size(), 2u);
    EXPECT_EQ(jam::ReadAll(board + "/NWSGROUP.STA").size() % 288, 0u);
    // Checks a text against a mask in which 9 stands for any digit and every other character for
    // itself. The lengths must be equal.
    auto isDigits = [](const std::string& s, const char* mask) {
        if (s.size() != std::strlen(mask)) return false;
        for (std::size_t i = 0; i < s.size(); ++i)
            if (mask[i] == '9' ? !std::isdigit(static_cast<unsigned char>(s[i])) : s[i] != mask[i]) return false;
        return true;
    };
    EXPECT_TRUE(isDigits(sta[0].name, "99:99")) << sta[0].name;
    EXPECT_TRUE(isDigits(sta[0].date, "99-99-9999")) << sta[0].date;
    // Starts at 1 to pass over the start record, ignores case and gives nullptr for a group
    // without a record.
    auto find = [&](const std::string& g) -> const StaRecord* {
        for (std::size_t i = 1; i < sta.size(); ++i)
            if (Upper(sta[i].name) == Upper(g)) return &sta[i];
        return nullptr;
    };
    // Read# counts article requests that passed the access test and named a
    // number (XOVER, GROUP and unknown Message-IDs count nothing); a refused
    // post to a level-0 group is no denial.
    struct Want { const char* group; int32_t read, write, deny; };
    for (const Want& w : {Want{"conf.members", 3, 1, 4}, Want{"conf.other", 2, 1, 0}, Want{"conf.empty", 1, 2, 0},
                          Want{"conf.readonly", 1, 0, 0}}) {
        const StaRecord* r = find(w.group);
        ASSERT_NE(r, nullptr) << w.group;
        EXPECT_EQ(r->read, w.read) << w.group;
        EXPECT_EQ(r->write, w.write) << w.group;
        EXPECT_EQ(r->deny, w.deny) << w.group;
        EXPECT_TRUE(isDigits(r->date, "99-99-9999")) << r->date;
    }

    // Refused reads raise Deny# and not Read#.
    const StaRecord* priv = find("conf.private");
    ASSERT_NE(priv, nullptr);
    EXPECT_EQ(priv->read, 3);
    // A lower limit, unlike the exact counts around it, so further refusals in the script do not
    // break the test.
    EXPECT_GE(priv->deny, 10);
    EXPECT_EQ(priv->write, 1);

    // The report.
    std::remove((board + "/NWSSTATS.TXT").c_str());
    // The same program run with -STAT writes the report and ends. The old report is removed first,
    // so the file read next can only come from this run.
    EXPECT_EQ(RunToEnd({QuellanBinary(), "-STAT"}, board, {{"ORVANE", ""}, {"RA", ""}}, board + ".stat.txt", 20000), 0);
    std::string text = ReadText(board + "/NWSSTATS.TXT");
    std::vector<std::string> lines;
    std::size_t from = 0;
    while (from < text.size()) {
        std::size_t nl = text.find('\n', from);
        // Takes lines with or without a CR before the LF, and keeps a last line that has no line
        // end.
        std::string l = text.substr(from, nl == std::string::npos ? std::string::npos : nl - from);
        if (!l.empty() && l.back() == '\r') l.pop_back();
        lines.push_back(l);
        if (nl == std::string::npos) break;
        from = nl + 1;
    }
    // Nine lines of heading, then the closing rule and the totals: 11 even with no group in
    // between.
    ASSERT_GE(lines.size(), 11u) << text;
    EXPECT_EQ(lines[0], "Orvane QUELLAN Statistics file.");
    EXPECT_EQ(lines[1], "");
    EXPECT_EQ(lines[2], "");
    // The start record supplies the day from its date and the time from its name.
    EXPECT_EQ(lines[3], "Start date: " + sta[0].date + " " + sta[0].name);
    EXPECT_TRUE(isDigits(lines[4], "End date  : 99-99-9999 99:99")) << lines[4];
    EXPECT_EQ(lines[5], "");
    EXPECT_EQ(lines[6], "");
    EXPECT_EQ(lines[7], "Group name" + std::string(40, ' ') + "Read#  Write  Deny#");
    EXPECT_EQ(lines[8], std::string(79, '-'));
    // Fills with blanks or cuts to exactly w characters, working on its own copy.
    auto field = [](std::string t, std::size_t w) {
        t.resize(w, ' ');
        return t;
    };
    // Builds a line as the heading lays it out: 50 columns for the name, then three numbers of 5,
    // left-aligned and two blanks apart.
    auto row = [&](const std::string& name, int32_t r, int32_t w, int32_t d) {
        return field(name, 50) + field(std::to_string(r), 5) + "  " + field(std::to_string(w), 5) + "  " +
               field(std::to_string(d), 5);
    };
    int32_t tr = 0, tw = 0, td = 0;
    std::size_t n = 9;
    // The report must list the groups in the order of the file. After the loop n is the line of
    // the closing rule.
    for (std::size_t i = 1; i < sta.size(); ++i, ++n) {
        ASSERT_LT(n, lines.size());
        EXPECT_EQ(lines[n], row(sta[i].name, sta[i].read, sta[i].write, sta[i].deny));
        tr += sta[i].read;
        tw += sta[i].write;
        td += sta[i].deny;
    }
    ASSERT_LT(n + 1, lines.size()) << text;
    EXPECT_EQ(lines[n], std::string(79, '-'));
    // The totals are added up here from the statistics file, so they check the report's own sums.
    EXPECT_EQ(lines[n + 1], row("Totals", tr, tw, td)) << text;
}

}  // namespace
}  // namespace orv::test
