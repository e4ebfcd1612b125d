/*
 * Checks the files through which a board's nodes and door programs share state: who is online,
 * call counters, the exit record and the text files written for doors. A typical test builds a
 * board with BoardWriter in a temp directory, loads it with WriteAndLoad, calls the functions
 * under test and compares the records or raw bytes with ones the writer builds separately.
 * WriteAndLoad has to come before calls that look up a file, because they take their directories
 * from the global configuration it loads. That configuration outlives a test, so a byte changed
 * directly has to be put back.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <utime.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "boarddata/callstats.h"
#include "boarddata/config.h"
#include "boarddata/exitinfo.h"
#include "boarddata/tests/boardfixture.h"
#include "boarddata/useron.h"
#include "boarddata/users.h"
#include "testsupport/bytes.h"
#include "core/dateformat.h"

namespace orv {
namespace {

using test::FileBytes;
using test::TempDir;

// Turns a writer spec into the record type the functions take, by copying the raw bytes. std::copy
// does not check lengths, so UserBytes must not return more bytes than raw holds.
UserRecord UserFrom(const UserSpec& s) {
    UserRecord u;
    auto b = BoardWriter::UserBytes(s);
    std::copy(b.begin(), b.end(), u.raw.begin());
    return u;
}

TEST(Useron, WriterRecordsReadBack) {
    TempDir dir;
    BoardWriter w(dir.Str());
    w.AddUseron({.node = 1, .name = "John Doe", .handle = "Jd", .city = "Harbour", .baud = 33600,
                 .status = 3, .statusText = "Browsing", .wantsChat = true, .noCalls = 77,
                 .updateTime = 1700000000});
    w.AddUseron({.node = 3, .name = "Hidden One", .hidden = true});
    ASSERT_EQ(test::WriteAndLoad(w), "");
    auto all = ReadUseronRecords();
    // The place in the file is the node number, so nodes 1 and 3 make three records. The one
    // between them is blank, and all[2] belongs to node 3.
    ASSERT_EQ(all.size(), 3u);
    EXPECT_EQ(all[0].Name(), "John Doe");
    EXPECT_EQ(all[0].Handle(), "Jd");
    EXPECT_EQ(all[0].Line(), 1);
    EXPECT_EQ(all[0].Baud(), 33600);
    EXPECT_EQ(all[0].City(), "Harbour");
    EXPECT_EQ(all[0].Status(), 3);
    EXPECT_EQ(all[0].StatusText(), "Browsing");
    EXPECT_TRUE(all[0].WantsChat());
    EXPECT_TRUE(all[0].NotHidden());
    EXPECT_EQ(all[0].NoCalls(), 77);
    EXPECT_EQ(all[0].NodeNumber(), 1);
    EXPECT_EQ(all[0].UpdateTime(), 1700000000);
    EXPECT_EQ(all[1].Name(), "");
    EXPECT_TRUE(all[2].Hidden());
    UseronRecord r;
    // Records are asked for by node number, counted from 1. Node 4 lies past the end of the file
    // and gives false.
    EXPECT_TRUE(ReadUseronRecord(r, 3));
    EXPECT_FALSE(ReadUseronRecord(r, 4));
}

TEST(Useron, UpdateExtendsAndWritesTheDocumentedRecord) {
    TempDir dir;
    BoardWriter w(dir.Str());
    ASSERT_EQ(test::WriteAndLoad(w), "");
    // Both odd values reappear changed in the expected record: attribute 0x80 becomes the
    // do-not-disturb flag, and 70000 calls are held at 65535, the largest value of a 16-bit field.
    UserSpec spec{.name = "Mary Major", .handle = "Sparrow", .location = "Cove", .attr1 = 0x80,
                  .noCalls = 70000};
    UserRecord u = UserFrom(spec);
    // Because a status text is given, the stored status is 255 and not the 2 passed here. In the
    // text, underscores become blanks and 10 characters are kept, so Reading_mail_now ends as
    // Reading ma.
    UseronUpdate up{.node = 5, .rate = 9600, .wantsChat = true, .status = 2,
                    .statusText = "Reading_mail_now", .now = 1234567};
    ASSERT_TRUE(UpdateUseron(up, u));
    auto bytes = FileBytes(dir.Dos("useron.bbs"));
    // Node 5's record starts at 4 * 214 = 856 and the file ends at 1070. The four records before
    // it are filled with zeros, which read as nodes with nobody on.
    ASSERT_EQ(bytes.size(), 5u * 214);
    EXPECT_TRUE(std::all_of(bytes.begin(), bytes.begin() + 4 * 214, [](uint8_t b) { return b == 0; }));
    UseronSpec expect{.node = 5, .name = "Mary Major", .handle = "Sparrow", .city = "Cove",
                      .baud = 9600, .status = 255, .statusText = "Reading ma", .wantsChat = true,
                      .doNotDisturb = true, .noCalls = 65535, .updateTime = 1234567};
    auto rec = BoardWriter::UseronBytes(expect);
    EXPECT_TRUE(std::equal(rec.begin(), rec.end(), bytes.begin() + 4 * 214));

    // Node 300: node byte 0, the number in the int32 field.
    UseronUpdate up300{.node = 300, .now = 1};
    // The write stretches the file from 5 records to 300, with blank ones between. 300 does not
    // fit in one byte, so a reader must use NodeNumber, not Line, to tell such nodes.
    ASSERT_TRUE(UpdateUseron(up300, u));
    UseronRecord r;
    ASSERT_TRUE(ReadUseronRecord(r, 300));
    EXPECT_EQ(r.Line(), 0);
    EXPECT_EQ(r.NodeNumber(), 300);
    EXPECT_EQ(FileBytes(dir.Dos("useron.bbs")).size(), 300u * 214);
    // Nothing without a user name.
    EXPECT_FALSE(UpdateUseron({.node = 2}, UserRecord{}));
    // The refused update must leave node 2 as the blank record made when the file was extended.
    ASSERT_TRUE(ReadUseronRecord(r, 2));
    EXPECT_EQ(r.Name(), "");
    // Clearing only the record of that user.
    EXPECT_FALSE(ClearUseron(5, "Someone Else"));
    // The name is compared without regard to letter case. A mismatch, as above, changes nothing
    // and returns false, so a node cannot wipe the entry of somebody who logged on there later.
    EXPECT_TRUE(ClearUseron(5, "MARY MAJOR"));
    ASSERT_TRUE(ReadUseronRecord(r, 5));
    EXPECT_EQ(r.Name(), "");
}

TEST(Useron, FindUserOnlineSkipsHiddenAndDoNotDisturb) {
    TempDir dir;
    BoardWriter w(dir.Str());
    w.AddUseron({.node = 1, .name = "Hidden Hal", .hidden = true});
    w.AddUseron({.node = 2, .name = "Quiet Quinn", .doNotDisturb = true});
    // The blanks around the stored name and its letter case do not count in the search, and the
    // handle is matched as well.
    w.AddUseron({.node = 4, .name = " John Doe ", .handle = "Jd"});
    w.AddUseron({.node = 1001, .name = "Web Walker"});
    ASSERT_EQ(test::WriteAndLoad(w), "");
    EXPECT_EQ(FindUserOnline("Hidden Hal", false), -1);
    EXPECT_EQ(FindUserOnline("Quiet Quinn", false), -1);
    EXPECT_EQ(FindUserOnline("john doe", false), 4);
    EXPECT_EQ(FindUserOnline("JD", false), 4);
    // With true as the second argument the user on node 4 is not reported, while the one on node
    // 1001 is.
    EXPECT_EQ(FindUserOnline("John Doe", true), -1);
    EXPECT_EQ(FindUserOnline("web walker", true), 1001);
    // Unused nodes such as 3 have blank names in the file, so an empty search name must be turned
    // away or it would match one of them.
    EXPECT_EQ(FindUserOnline("", false), -1);
    std::filesystem::remove(dir / "useron.bbs");
    // A missing file counts as nobody being online, not as an error.
    EXPECT_EQ(FindUserOnline("john doe", false), -1);
}

TEST(NodeMessages, AppendedInTheSemaphoreDirectory) {
    TempDir dir;
    BoardWriter w(dir.Str());
    w.Config().semaphoreDir = dir.Str() + "sem/";
    ASSERT_EQ(test::WriteAndLoad(w), "");
    std::filesystem::create_directories(dir / "sem");
    EXPECT_EQ(NodeMessageFileName(7), dir.Str() + "sem/NODE7.RA");
    ASSERT_TRUE(SendNodeMessage(7, "Hello there"));
    // The literal is split because c is a hex digit: without the break the compiler would read
    // \x18c as a single escape. The control character is stored as a blank, and the backquote as
    // an apostrophe.
    ASSERT_TRUE(SendNodeMessage(7, "Bad\x18" "codes `X1: here"));
    ASSERT_TRUE(SendNodeMessage(7, "Two\r\nlines"));  // a notice keeps its line break
    // A stored message has two line ends before the text and two after it, then a closing control
    // sequence on its own line. Repeated sends append whole blocks like this, so earlier messages
    // stay in the file.
    const std::string one = "\r\n\r\nHello there\r\n\r\n\x0b]258\x01\r\n";
    const std::string two = "\r\n\r\nBad codes 'X1: here\r\n\r\n\x0b]258\x01\r\n";
    const std::string three = "\r\n\r\nTwo\r\nlines\r\n\r\n\x0b]258\x01\r\n";
    EXPECT_EQ(test::ReadFileString(dir / "sem" / "NODE7.RA"), one + two + three);

    // Without a semaphore directory: the system directory.
    TempDir dir2;
    // Loading the second board replaces the global configuration, so the next message goes to
    // dir2.
    BoardWriter w2(dir2.Str());
    ASSERT_EQ(test::WriteAndLoad(w2), "");
    ASSERT_TRUE(SendNodeMessage(12, "x"));
    EXPECT_TRUE(std::filesystem::exists(dir2 / "NODE12.RA"));
}

TEST(CallStats, ReadWriterFiles) {
    TempDir dir;
    BoardWriter w(dir.Str());
    w.SetSysInfo({.totalCalls = 1234, .lastCaller = "John Doe", .lastHandle = "Jd"});
    w.AddLastCall({.line = 2, .name = "A", .handle = "a", .city = "C", .baud = 2400, .times = 5,
                   .logOn = "10:00", .logOff = "10:30", .hidden = true});
    w.AddLastCall({.line = 255, .name = "B", .logOn = "Orv", .logOff = "WEB"});
    TimeLogSpec t{.startDate = "01-01-26"};
    // Hour 23 is the last slot of the table, so a count that is one short would show here.
    t.busy[23] = 45;
    w.SetTimeLog(t);
    ASSERT_EQ(test::WriteAndLoad(w), "");
    SysInfoRecord s;
    ASSERT_TRUE(ReadSysInfo(s));
    EXPECT_EQ(s.TotalCalls(), 1234);
    EXPECT_EQ(s.LastCaller(), "John Doe");
    EXPECT_EQ(s.LastHandle(), "Jd");
    auto calls = ReadLastCalls();
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].Line(), 2);
    EXPECT_EQ(calls[0].City(), "C");
    EXPECT_EQ(calls[0].Baud(), 2400);
    EXPECT_EQ(calls[0].Times(), 5);
    EXPECT_EQ(calls[0].LogOn(), "10:00");
    EXPECT_EQ(calls[0].LogOff(), "10:30");
    EXPECT_TRUE(calls[0].Hidden());
    EXPECT_EQ(calls[1].LogOff(), "WEB");
    TimeLogRecord tl;
    ASSERT_TRUE(ReadTimeLog(tl));
    EXPECT_EQ(tl.StartDate(), "01-01-26");
    EXPECT_EQ(tl.BusyPerHour(23), 45);
    // A missing sysinfo.bbs leaves the record unchanged.
    std::filesystem::remove(dir / "sysinfo.bbs");
    EXPECT_FALSE(ReadSysInfo(s));
    EXPECT_EQ(s.TotalCalls(), 1234);
}

TEST(CallStats, UpdateLastCall) {
    TempDir dir;
    BoardWriter w(dir.Str());
    w.AddLastCall({.line = 1, .name = "Yesterday"});
    w.SetTimeLog({});  // else timelog.bbs would be the current directory's
    ASSERT_EQ(test::WriteAndLoad(w), "");
    // Yesterday's lastcall.bbs.
    struct utimbuf old {};
    // Two full days, so the file's date lies before today whatever the hour, even across a clock
    // change.
    old.actime = old.modtime = ::time(nullptr) - 2 * 86400;
    ASSERT_EQ(::utime((dir / "lastcall.bbs").c_str(), &old), 0);

    UserRecord u = UserFrom({.name = "Web Walker", .handle = "WW", .location = "Net", .hidden = true,
                             .noCalls = 9});
    SysInfoRecord si;
    si.SetTotalCalls(10);
    si.SetU8(100, 0xEE);  // reserved bytes are zeroed
    TimeLogRecord tl;
    tl.SetBusyPerHour(14, 5);

    // Without an active session only the copies change.
    CallEndInfo idle{.nodeNumber = 1001, .minutesThisCall = 3, .todayMmDdYy = TodayStr(),
                     .currentHour = 14};
    // The counters are changed in the caller's records: the calls go from 10 to 11, and the three
    // minutes raise hour 14 from 5 to 8.
    UpdateLastCall(idle, u, si, tl);
    EXPECT_EQ(si.TotalCalls(), 11);
    EXPECT_EQ(si.GetU8(100), 0);
    EXPECT_EQ(tl.BusyPerHour(14), 8);
    EXPECT_FALSE(std::filesystem::exists(dir / "sysinfo.bbs"));
    // The old record is still there, so an idle call does not drop yesterday's file either.
    EXPECT_EQ(ReadLastCalls().size(), 1u);

    CallEndInfo active = idle;
    active.sessionActive = true;
    active.rate = 28800;
    // The same records are passed again, so the changes add up: 12 calls and 8 + 3 = 11 minutes.
    // With an active session they are also written to disk.
    UpdateLastCall(active, u, si, tl);
    auto calls = ReadLastCalls();
    ASSERT_EQ(calls.size(), 1u);  // yesterday's file was dropped first
    LastCallSpec expect{.line = 255, .name = "Web Walker", .handle = "WW", .city = "Net",
                        .baud = 28800, .times = 9, .logOn = "Orv", .logOff = "WEB", .hidden = true};
    auto bytes = FileBytes(dir.Dos("lastcall.bbs"));
    EXPECT_EQ(bytes, BoardWriter::LastCallBytes(expect));
    EXPECT_EQ(FileBytes(dir.Dos("sysinfo.bbs")),
              BoardWriter::SysInfoBytes({.totalCalls = 12, .lastCaller = "Web Walker", .lastHandle = "WW"}));
    TimeLogRecord back;
    ASSERT_TRUE(ReadTimeLog(back));
    EXPECT_EQ(back.BusyPerHour(14), 11);

    // A second call today appends.
    CallEndInfo node3 = active;
    node3.nodeNumber = 3;
    node3.logonTime = "09:15";
    node3.logoffTime = "09:40";
    // An ordinary node keeps its own number and real times. The file was written a moment ago, so
    // its date is today and the earlier record stays.
    UpdateLastCall(node3, u, si, tl);
    calls = ReadLastCalls();
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[1].Line(), 3);
    EXPECT_EQ(calls[1].LogOn(), "09:15");
    EXPECT_EQ(calls[1].LogOff(), "09:40");
}

TEST(Exitinfo, WriteReadAndLocation) {
    TempDir dir, cur;
    BoardWriter w(dir.Str());
    ASSERT_EQ(test::WriteAndLoad(w), "");
    ExitinfoRecord ex;
    ex.SetBaudRate(14400);
    ex.SetUser(UserFrom({.name = "John Doe", .password = "pw", .storePasswordText = true}));
    ex.SetMinutesLeft(55);
    ex.SetUserNumber(-1);
    ex.SetU8(2000, 0x42);  // a reserved byte travels unchanged
    ASSERT_TRUE(WriteExitinfo(ex));
    EXPECT_EQ(ExitinfoFileName(), dir.Str() + "exitinfo.bbs");
    struct stat st {};
    ASSERT_EQ(::stat((dir / "exitinfo.bbs").c_str(), &st), 0);
    // The record has a fixed size, and its fields are found by offset, so the file must be exactly
    // this long.
    EXPECT_EQ(st.st_size, 2363);
    EXPECT_EQ(st.st_mode & 0777, 0600u);  // it holds the password text
    ExitinfoRecord back;
    ASSERT_TRUE(ReadExitinfo(back));
    EXPECT_EQ(back.raw, ex.raw);
    EXPECT_EQ(back.User().Name(), "John Doe");
    EXPECT_EQ(back.UserNumber(), -1);
    // The test sets no write time, yet the record read back has one and equals ex byte for byte,
    // so WriteExitinfo puts the time into ex itself before writing.
    EXPECT_EQ(back.WriteTime().size(), 5u);
    // Strings are stored as a length byte followed by the characters, so 2 is the length of pw.
    EXPECT_EQ(back.GetU8(241 + 969), 2);  // password text at 241 + 969

    // With this configuration byte set the name has no directory, so the file belongs to the
    // current directory of the process. The byte is cleared again below because later tests share
    // the configuration.
    GlobalConfigRecord().SetU8(1538, 1);
    EXPECT_EQ(ExitinfoFileName(), "exitinfo.bbs");
    GlobalConfigRecord().SetU8(1538, 0);
}

TEST(DoorFiles, DorinfoAndDoorSys) {
    TempDir dir;
    BoardWriter w(dir.Str());
    w.Config().systemName = "Quiet Harbour";
    w.Config().sysopName = "Ada Q Keeper";
    w.Config().configRaPatches.push_back({1522, {3}});
    ASSERT_EQ(test::WriteAndLoad(w), "");
    ExitinfoRecord ex;
    ex.SetUser(UserFrom({.name = "Cher", .handle = "Night Owl", .security = 20, .location = "Cove",
                         .subscriptionDate = "05-06-27", .noCalls = 4}));
    // More than a signed 16-bit number can hold. Both door files show 32767 instead, and the
    // seconds in DOOR.SYS follow from the capped value: 32767 * 60 = 1966020.
    ex.SetMinutesLeft(40000);
    ex.SetErrorCorrecting(true);
    DoorSession s{.comPort = 2, .nodeNumber = 4, .ansi = true, .avatar = true};
    // Names are written in capitals and split into first and last name. Ada Q Keeper loses the
    // middle part, and the one-word name Cher leaves an empty last-name line, which keeps the
    // later lines in their places.
    const std::string dor = BuildDorinfo(ex, s, 38400, false, false);
    EXPECT_EQ(dor,
              "QUIET HARBOUR\r\nADA\r\nKEEPER\r\nCOM2\r\n38400 BAUD-R,N,8,1\r\n0\r\nCHER\r\n\r\n"
              "COVE\r\n2\r\n20\r\n32767\r\n\r\n");
    // With both flags set the handle, split into two lines, takes the place of the name, and the
    // -R after BAUD goes away.
    EXPECT_NE(BuildDorinfo(ex, s, 38400, true, true).find("38400 BAUD,N,8,1\r\n0\r\nNIGHT\r\nOWL\r\n"),
              std::string::npos);
    // A rate of 0 gives COM0 although the session has port 2, and the first line of DOOR.SYS
    // follows the same rule.
    EXPECT_NE(BuildDorinfo(ex, s, 0, false, false).find("\r\nCOM0\r\n"), std::string::npos);

    const std::string ds = BuildDoorSys(ex, s, 0, 7, "26");
    std::vector<std::string> lines;
    std::size_t pos = 0;
    // Splits the text at its line ends and fails on a last line without one. Doors read this
    // format by line position, so the exact number of lines matters, including the empty last one.
    while (pos < ds.size()) {
        auto e = ds.find("\r\n", pos);
        ASSERT_NE(e, std::string::npos);
        lines.push_back(ds.substr(pos, e - pos));
        pos = e + 2;
    }
    ASSERT_EQ(lines.size(), 53u);
    EXPECT_EQ(lines[0], "COM0:");
    EXPECT_EQ(lines[3], "4");
    // Unlike in DORINFO, the name keeps its letter case.
    EXPECT_EQ(lines[9], "Cher");
    EXPECT_EQ(lines[14], "20");
    EXPECT_EQ(lines[17], "1966020");
    EXPECT_EQ(lines[18], "32767");
    EXPECT_EQ(lines[19], "GR");
    EXPECT_EQ(lines[24], "05-06-27");
    EXPECT_EQ(lines[25], "7");
    EXPECT_EQ(lines[32], dir.Str());
    EXPECT_EQ(lines[33], dir.Str());
    EXPECT_EQ(lines[34], "Ada Q Keeper");
    EXPECT_EQ(lines[35], "Night Owl");
    EXPECT_EQ(lines[37], "Y");
    EXPECT_EQ(lines[40], "3");
    EXPECT_EQ(lines[45], "32768");
    EXPECT_EQ(lines[52], "");

    // The Build functions return text and need no directory. The Write functions put their files
    // here, under the fixed names dorinfo1.def and door.sys.
    s.directory = dir.Str();
    ASSERT_TRUE(WriteDorinfo(ex, s, 2400, false, false));
    ASSERT_TRUE(WriteDoorSys(ex, s, 2400));
    EXPECT_EQ(test::ReadFileString(dir / "dorinfo1.def"), BuildDorinfo(ex, s, 2400, false, false));
    EXPECT_NE(test::ReadFileString(dir / "door.sys").find("\r\n-1\r\n"), std::string::npos);  // unknown user
}

TEST(DoorFiles, TextBufferAndTemplates) {
    TextBuffer b(10);
    EXPECT_TRUE(b.Append("12345"));
    EXPECT_TRUE(b.Append("6789"));   // 9 + 1 fits exactly
    EXPECT_FALSE(b.Append("0"));
    EXPECT_EQ(b.Text(), "123456789");
    TextBuffer c(10);
    EXPECT_TRUE(c.AppendLine("abc"));
    // The buffer holds 5 characters; this line needs 7 with its line end, and one more place is
    // kept free: 13 against a size of 10. A refused line leaves no part of itself behind.
    EXPECT_FALSE(c.AppendLine("defgh"));
    EXPECT_EQ(c.Text(), "abc\r\n");

    TempDir dir;
    const std::string name = dir.Dos("door.cfg");
    // There is neither a template nor a callback yet, and the failed call must not leave an empty
    // output file.
    EXPECT_FALSE(CreateTemplateFile(name, nullptr));
    EXPECT_FALSE(std::filesystem::exists(name));
    // The template's name is the output name with .RAT added. One line ends in CR LF and the other
    // in a bare LF, but both come out with CR LF.
    std::ofstream(dir / "door.cfg.RAT") << "user=@U\r\nfixed\n";
    // The callback gets a line without its line end and returns the text to write. A line without
    // the mark passes through unchanged.
    ASSERT_TRUE(CreateTemplateFile(name, [](const std::string& l) {
        std::string r = l;
        if (auto p = r.find("@U"); p != std::string::npos) r.replace(p, 2, "John");
        return r;
    }));
    EXPECT_EQ(test::ReadFileString(name), "user=John\r\nfixed\r\n");
    ASSERT_TRUE(WriteMsgInf({"a", "b", "c", "d", "e"}, true, dir.Str()));
    // The five strings come one to a line in the order given, and the true flag follows as YES.
    EXPECT_EQ(test::ReadFileString(dir / "msginf"), "a\r\nb\r\nc\r\nd\r\ne\r\nYES\r\n");
}

}  // namespace
}  // namespace orv

namespace orv {
namespace {

// Pins the exit record's layout byte by byte, because a round trip through the same setters and
// getters would not notice a field at the wrong offset.
TEST(Exitinfo, FieldsAtTheirOffsets) {
    ExitinfoRecord ex;
    // The bytes of this number differ from each other, as do those of the other multi-byte test
    // values except -1, so a swapped byte order would show. The low byte comes first: 0x34, then
    // 0x12.
    ex.SetBaudRate(0x1234);
    SysInfoRecord si;
    si.SetTotalCalls(0x01020304);
    ex.SetSysInfo(si);
    TimeLogRecord tl;
    tl.SetBusyPerHour(0, 0xABCD);
    ex.SetTimeLog(tl);
    UserRecord u;
    u.SetName("N");
    ex.SetUser(u);
    ex.SetLogonTime("12:34");
    ex.SetMinutesLeft(0x0102);
    ex.SetUserNumber(-1);
    ex.SetWriteTime("23:59");
    ex.SetErrorCorrecting(true);
    const auto& b = ex.raw;
    EXPECT_EQ(b[0], 0x34);
    EXPECT_EQ(b[1], 0x12);
    EXPECT_EQ(b[2], 0x04);           // sysinfo at 2
    EXPECT_EQ(b[5], 0x01);
    // The time log starts at 170 and its hour table 9 bytes further on, so hour 0 takes bytes 179
    // and 180.
    EXPECT_EQ(b[170 + 9], 0xCD);     // timelog at 170, hour 0 at 9
    EXPECT_EQ(b[170 + 10], 0xAB);
    EXPECT_EQ(b[241], 1);            // user record at 241
    EXPECT_EQ(b[242], 'N');
    // The text 12:34 has its length, 5, at 1278 and its first character at 1279. The write time at
    // 1307 is laid out the same way.
    EXPECT_EQ(b[1278], 5);
    EXPECT_EQ(b[1279], '1');
    EXPECT_EQ(b[1293], 0x02);
    EXPECT_EQ(b[1294], 0x01);
    // -1 is stored in two's complement, so its bytes are 0xFF.
    EXPECT_EQ(b[1299], 0xFF);
    EXPECT_EQ(b[1300], 0xFF);
    EXPECT_EQ(b[1307], 5);
    EXPECT_EQ(b[1308], '2');
    EXPECT_EQ(b[1971], 1);
    // The embedded records must also come back out whole through their getters.
    EXPECT_EQ(ex.SysInfo().TotalCalls(), 0x01020304);
    EXPECT_EQ(ex.TimeLog().BusyPerHour(0), 0xABCD);
    EXPECT_EQ(ex.User().Name(), "N");
}

TEST(CallStats, TimeLogWrittenByteExact) {
    TempDir dir;
    BoardWriter w(dir.Str());
    TimeLogSpec t{.startDate = "12-01-26"};
    t.busy[9] = 100;
    w.SetTimeLog(t);
    ASSERT_EQ(test::WriteAndLoad(w), "");
    TimeLogRecord tl;
    ASSERT_TRUE(ReadTimeLog(tl));
    tl.SetU8(60, 0x77);  // a byte not changed here stays
    SysInfoRecord si;
    UserRecord u;
    u.SetName("X");
    // The 20 minutes are added to the 100 already logged for hour 9. The session is active, so the
    // log is written to disk as well.
    UpdateLastCall({.sessionActive = true, .nodeNumber = 1, .minutesThisCall = 20,
                    .todayMmDdYy = TodayStr(), .currentHour = 9},
                   u, si, tl);
    t.busy[9] = 120;
    // The expected file is built from the spec and not from tl, with the patched byte set by hand.
    // The start date and the other hours must therefore be unchanged too.
    auto want = BoardWriter::TimeLogBytes(t);
    want[60] = 0x77;
    EXPECT_EQ(FileBytes(dir.Dos("timelog.bbs")), want);
}

}  // namespace
}  // namespace orv
