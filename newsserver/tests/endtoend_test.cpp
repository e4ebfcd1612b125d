// The built news server on a demo board, driven over 127.0.0.1 by Python
// scripts (raw sockets and nntplib); what it stores is read back from the
// message bases themselves.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <fstream>

#include "core/datetime.h"
#include "serverproc.h"
#include "testsupport/jamoracle.h"
#include "testsupport/tempdir.h"

namespace orv::test {
namespace {

// The scripts are run from the source tree, whose root comes in as the macro ORV_SOURCE_DIR, so
// that tree must still be there when the tests run.
std::string Script(const char* name) { return std::string(ORV_SOURCE_DIR) + "/newsserver/tests/" + name; }

// Gives each test its own temporary board and port. SetUp only builds the board: a test starts the
// server itself, so it can first change settings or board files. Captured output goes to names
// such as "board.out.txt", which lie beside the board directory and not in it, so tests that walk
// the board directory never meet them.
class Served : public ::testing::Test {
protected:
    void SetUp() override {
        board = (tmp / "board").string();
        port = PickFreePort();
        ASSERT_TRUE(MakeBoard(board, port)) << ReadText(board + ".mkdemo.txt");
    }
    // A list passed as extra replaces the default, so a caller with switches of its own has to
    // repeat -NODNS. The second callback reports that the process has already ended, since Wait(0)
    // gives -1 while it runs. A failed ASSERT here leaves only this helper; the calling test goes
    // on.
    void StartServer(std::vector<std::string> extra = {"-NODNS"}) {
        std::vector<std::string> argv = {QuellanBinary()};
        argv.insert(argv.end(), extra.begin(), extra.end());
        ASSERT_TRUE(StartListening(
            board, port,
            [&] { return server.Start(argv, board, {{"QUELLAN_BIND_ADDRESS", "127.0.0.1"}}, board + ".out.txt"); },
            [&] { return server.Wait(0) >= 0; }))
            << ReadText(board + ".out.txt");
    }
    // Returns the exit code, with up to 15 seconds for the shutdown. Tests decode the message
    // bases only after the server has ended, so no session can still be writing to them.
    int StopServer() {
        server.Signal(SIGTERM);
        return server.Wait(15000);
    }
    // The script gets the port and the board directory as its two arguments. What it prints lands
    // in "board.<script>.txt", which the tests show when the exit code is not 0.
    int RunPython(const std::string& script) {
        return RunToEnd({"/usr/bin/env", "python3", Script(script.c_str()), std::to_string(port), board}, board,
                        {}, board + "." + script + ".txt", 120000);
    }

    // Members are destroyed in reverse order, so server goes before tmp. Keep tmp first, or the
    // directory object would be gone while the process object still exists.
    TempDir tmp;
    std::string board;
    int port = 0;
    ChildProcess server;
};

// Compares the whole stored id: the board's address, a blank, then the article's Message-ID
// without its angle brackets. Returns the first match or nullptr. The pointer leads into
// b.messages, so it is good only while that base lives unchanged.
const jam::Message* FindByMsgId(const jam::Base& b, const std::string& msgid) {
    for (const auto& m : b.messages)
        if (m.Field(4) == msgid) return &m;
    return nullptr;
}

// Keeps the order of the subfields, so a comparison with an expected list checks their sequence as
// well as their contents.
std::vector<std::string> Kludges(const jam::Message& m) {
    std::vector<std::string> out;
    for (const auto& s : m.subfields)
        if (s.lo == 2000) out.push_back(s.data);
    return out;
}

TEST_F(Served, RawRepliesPostsAndWhatTheBaseHolds) {
    {
        // The file name differs in letter case from the group demo.members, and the user name
        // stands between blanks. The inner scope closes the stream, so the file is complete on
        // disk before the server starts.
        std::ofstream allow(board + "/allow-DEMO.Members");
        allow << "% only listed users may post\r\n  jane roe  \r\n";
    }
    StartServer();
    int rc = RunPython("nntp_raw.py");
    EXPECT_EQ(rc, 0) << ReadText(board + ".nntp_raw.py.txt");
    EXPECT_EQ(StopServer(), 0);

    jam::Base general;
    auto err = jam::Decode(board + "/jam/general", general);
    ASSERT_FALSE(err) << *err;
    const jam::Message* m = FindByMsgId(general, "2:280/100@QUELLAN raw-1@example.com");
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->Field(2), "John Doe <jd@example.com>");
    EXPECT_EQ(m->Field(3), "All");
    // Code page 437 bytes: 0x81 is u umlaut and 0xE1 is sharp s. The tab inside the subject is
    // kept.
    EXPECT_EQ(m->Field(6), "Gr\x81\xE1 dich\tTab");
    auto k = Kludges(*m);
    EXPECT_EQ(k, (std::vector<std::string>{"ORIG-IP: 127.0.0.1", "CHRS: IBMPC 2", "TID: Orvane news server"}));
    // The literal is split after \x01 because 8, 5 and 0 are hex digits too and would otherwise be
    // read as part of the escape.
    EXPECT_NE(m->text.find("\x01" "850-From: John Doe <jd@example.com>\r"), std::string::npos) << m->text;
    EXPECT_NE(m->text.find("\x01" "850-References: <a@example.com> <b@example.com>\r"), std::string::npos);
    // NNTP doubles a dot at the start of a text line for transfer; the stored line has a single
    // one. 0x84 is a umlaut in code page 437.
    EXPECT_NE(m->text.find("\rFirst line \x84\r.two dots\r"), std::string::npos) << m->text;
    EXPECT_NE(m->text.find("---\r * Origin: Orvane Demo BBS (2:280/100)"), std::string::npos) << m->text;

    jam::Base announce;
    ASSERT_FALSE(jam::Decode(board + "/jam/announce", announce));
    EXPECT_EQ(announce.messages.size(), 1u);  // the refused group stored nothing
    jam::Base members;
    ASSERT_FALSE(jam::Decode(board + "/jam/members", members));
    // An ASSERT, because the next check indexes messages[1] and must not run on a shorter list.
    ASSERT_EQ(members.messages.size(), 2u);
    EXPECT_EQ(members.messages[1].Field(4), "2:280/100@QUELLAN jane-1@x");

    // No temporary article is left behind.
    for (auto& e : std::filesystem::directory_iterator(board))
        EXPECT_EQ(e.path().extension().string() == ".$$$", false) << e.path();
    // The statistics: NWSGROUP.STA through the report.
    EXPECT_EQ(RunToEnd({QuellanBinary(), "/stat"}, board, {}, board + ".stat.txt", 10000), 0);
    std::string report = ReadText(board + "/NWSSTATS.TXT");
    // The group name fills a column of 50 (12 letters and 38 blanks here), then each count is
    // left-aligned in 7, so "0" is followed by six blanks.
    EXPECT_NE(report.find("demo.members" + std::string(38, ' ') + "0      1      2    "), std::string::npos) << report;
    EXPECT_NE(report.find("Totals"), std::string::npos);
}

TEST_F(Served, ConcurrentPostsKeepTheBaseWhole) {
    StartServer();
    EXPECT_EQ(RunPython("nntp_concurrent.py"), 0) << ReadText(board + ".nntp_concurrent.py.txt");
    EXPECT_EQ(StopServer(), 0);
    jam::Base general;
    auto err = jam::Decode(board + "/jam/general", general);
    ASSERT_FALSE(err) << *err;
    // The demo board starts with 3 messages in this area, and 40 posts are added.
    ASSERT_EQ(general.messages.size(), 43u);
    EXPECT_EQ(general.activeMsgs, 43u);
    for (std::size_t i = 0; i < general.messages.size(); ++i) {
        // Numbers must run from 1 without a gap or a repeat, which two sessions that took the same
        // number would break. The text is checked from index 3 on, where the posts begin.
        EXPECT_EQ(general.messages[i].number, i + 1);
        if (i >= 3) {
            EXPECT_NE(general.messages[i].text.find("line 19 of post"), std::string::npos) << i;
        }
    }
    EXPECT_EQ(RunToEnd({QuellanBinary(), "/stat"}, board, {}, board + ".stat.txt", 10000), 0);
    EXPECT_NE(ReadText(board + "/NWSSTATS.TXT").find("demo.general" + std::string(38, ' ') + "0      40     0    "),
              std::string::npos)
        << ReadText(board + "/NWSSTATS.TXT");
}

TEST_F(Served, NntplibSession) {
    // Newer Python versions have dropped nntplib. The check comes before StartServer, so a skipped
    // test has no server to stop.
    if (RunToEnd({"/usr/bin/env", "python3", "-c", "import nntplib"}, board, {}, board + ".py.txt", 20000) != 0)
        GTEST_SKIP() << "this Python has no nntplib";
    StartServer();
    EXPECT_EQ(RunPython("nntp_session.py"), 0) << ReadText(board + ".nntp_session.py.txt");
    EXPECT_EQ(StopServer(), 0);
    jam::Base general;
    ASSERT_FALSE(jam::Decode(board + "/jam/general", general));
    const jam::Message* m = FindByMsgId(general, "2:280/100@QUELLAN nntplib-1@example.com");
    ASSERT_NE(m, nullptr);
    EXPECT_NE(m->text.find("Hello from \x81nicode-free LATIN-1.\r"), std::string::npos) << m->text;
    // The UTF-8 post: decoded encoded words and text in code page 437, the
    // box drawing included.
    m = FindByMsgId(general, "2:280/100@QUELLAN nntplib-utf8@example.com");
    ASSERT_NE(m, nullptr);
    // The literal is split before "e", which is a hex digit: joined up, \xE1e would be read as one
    // oversized escape. The same holds for \xAE before "caf" below.
    EXPECT_EQ(m->Field(6), "Gr\x81\xE1" "e \xC4\xC5\xC4 und caf\x82 ?");
    EXPECT_NE(m->text.find("\rGr\x81\xE1" "e aus K\x94ln \xAE" "caf\x82\xAF \xC4\xC5\xC4\r"), std::string::npos)
        << m->text;
}

TEST_F(Served, LongLinesArriveInPiecesAndTheDebugLogTracesWithoutPasswords) {
    StartServer({"-NODNS", "/DEBUGLOG"});
    // Units of 9 characters, each ending in a blank, cut to 3000. As 3000 is 333 * 9 + 3, the text
    // ends in "abc".
    std::string text;
    while (text.size() < 3000) text += "abcdefgh ";
    text.resize(3000);
    // Doubled backslashes reach Python as its own escapes, while a plain \n ends a Python
    // statement. A failed assert makes Python exit with a code other than 0, which rc shows. The
    // text holds no quote or backslash, so it can be pasted into the bytes literal.
    int rc = RunToEnd({"/usr/bin/env", "python3", "-c",
                       "import socket\n"
                       "s=socket.create_connection(('127.0.0.1'," + std::to_string(port) + "),timeout=20)\n"
                       "f=s.makefile('rwb')\nf.readline()\n"
                       "def cmd(c):\n  f.write(c+b'\\r\\n'); f.flush(); return f.readline()\n"
                       "assert cmd(b'AUTHINFO USER john doe').startswith(b'381')\n"
                       "assert cmd(b'authinfo  pass secret').startswith(b'281')\n"
                       "assert cmd(b'POST').startswith(b'340')\n"
                       "f.write(b'From: a@b\\r\\nNewsgroups: demo.general\\r\\nSubject: long\\r\\n'"
                       "b'Message-ID: <long@example.com>\\r\\n\\r\\n'+b'" + text + "'+b'\\r\\n.\\r\\n')\n"
                       "f.flush()\nassert f.readline().startswith(b'240')\ncmd(b'QUIT')\n"},
                      board, {}, board + ".client.txt", 30000);
    EXPECT_EQ(rc, 0) << ReadText(board + ".client.txt");
    EXPECT_EQ(StopServer(), 0);
    // A line without LF within 1200 characters comes in pieces, each cut
    // after its last break character (the blank at 1197), the rest whole.
    jam::Base general;
    ASSERT_FALSE(jam::Decode(board + "/jam/general", general));
    const jam::Message* m = FindByMsgId(general, "2:280/100@QUELLAN long@example.com");
    ASSERT_NE(m, nullptr);
    // 1197 is 133 * 9, so each cut falls right after a blank and the next piece starts on a fresh
    // "abcdefgh". Two pieces take 2394 characters and leave 606 for the third.
    EXPECT_NE(m->text.find("\r" + text.substr(0, 1197) + "\r" + text.substr(1197, 1197) + "\r" + text.substr(2394) + "\r"),
              std::string::npos)
        << m->text;
    std::string log = ReadText(board + "/quellan.log");
    EXPECT_NE(log.find("RecvStrLn. DoPeek=No , fReadBuf <> = "), std::string::npos) << log;
    // The masked line keeps the client's lower case and both blanks; only the password is
    // replaced. The next check makes sure it does not turn up elsewhere in the log either.
    EXPECT_NE(log.find("authinfo  pass *****"), std::string::npos) << log;
    EXPECT_EQ(log.find("secret"), std::string::npos) << log;
}

// Connects and returns the socket (-1 on failure).
int Connect(int port) {
    int s = ConnectLoopback(port);
    if (s < 0) return -1;
    // Limits each recv to 10 seconds, so a server that stays silent makes a check fail and does
    // not hang the test.
    timeval tv{10, 0};
    ::setsockopt(s, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    return s;
}
// Reads one byte at a time, so nothing after the LF is taken and the next call starts on the next
// reply. The CR stays in the result, which is why full comparisons end in \r. A close, an error or
// a timeout returns what has come so far, often an empty string.
std::string FirstLine(int s) {
    std::string out;
    char c;
    while (::recv(s, &c, 1, 0) == 1) {
        if (c == '\n') break;
        out += c;
    }
    return out;
}

TEST_F(Served, FullTableRefusesAndAFreedSlotIsReused) {
    // Changes the board's settings, so it comes before the start of the server.
    SetMaxConnections(board, 2);
    StartServer();
    // The start-up probe may hold a slot for a moment: take the two slots
    // by connections that were greeted.
    auto greeted = [this] {
        // Tries up to 100 times with 50 ms between. A refused connection gives an empty line and
        // is closed; a greeted one is returned open, and the caller has to close it.
        for (int i = 0; i < 100; ++i) {
            int s = Connect(port);
            if (FirstLine(s).substr(0, 4) == "200 ") return s;
            ::close(s);
            usleep(50000);
        }
        return -1;
    };
    int a = greeted(), b = greeted();
    ASSERT_GE(a, 0);
    ASSERT_GE(b, 0);
    int c = Connect(port);
    char ch;
    EXPECT_LE(::recv(c, &ch, 1, 0), 0);  // closed without a word
    ::close(c);
    ::send(a, "QUIT\r\n", 6, 0);
    EXPECT_EQ(FirstLine(a).substr(0, 4), "205 ");
    ::close(a);
    // The slot is free again once the session has ended.
    std::string line;
    // The server ends the session on its own time after the 205 reply, so an empty line means "not
    // yet" and is tried again.
    for (int i = 0; i < 100 && line.empty(); ++i) {
        int d = Connect(port);
        line = FirstLine(d);
        ::close(d);
        if (line.empty()) usleep(50000);
    }
    EXPECT_EQ(line.substr(0, 4), "200 ");
    ::close(b);
    EXPECT_EQ(StopServer(), 0);
}

TEST_F(Served, TemporaryArticleNameTakenByAnotherFile) {
    // Files that carry the names the post's spool file would get in the next
    // seconds (made once the server runs, since it clears left spool files
    // at start-up): the post takes another name and leaves them alone.
    StartServer();
    int64_t now = PackedToSecs(CurrentPackedTime());
    std::vector<std::string> taken;
    for (int k = -1; k <= 30; ++k) {
        std::string name = board + "/tmp1examplecom" + std::to_string(SecsToPacked(now + 2 * k)) + ".$$$";
        std::ofstream(name) << "KEEP";
        taken.push_back(name);
    }
    int c = Connect(port);
    EXPECT_EQ(FirstLine(c).substr(0, 4), "200 ");
    std::string cmds = "POST\r\n";
    ::send(c, cmds.data(), cmds.size(), 0);
    EXPECT_EQ(FirstLine(c).substr(0, 4), "340 ");
    std::string art =
        "From: T <t@example.com>\r\nNewsgroups: demo.general\r\nSubject: spool\r\n"
        "Message-ID: <tmp-1@example.com>\r\n\r\nspooled body\r\n.\r\nQUIT\r\n";
    ::send(c, art.data(), art.size(), 0);
    EXPECT_EQ(FirstLine(c), "240 Article posted OK\r");
    EXPECT_EQ(FirstLine(c).substr(0, 4), "205 ");
    ::close(c);
    EXPECT_EQ(StopServer(), 0);
    for (const auto& t : taken) EXPECT_EQ(ReadText(t), "KEEP") << t;
    // The count must equal the number of files made above: one more would be a spool file the post
    // left behind, one fewer a file it removed.
    std::size_t spool = 0;
    for (auto& e : std::filesystem::directory_iterator(board)) spool += e.path().extension().string() == ".$$$";
    EXPECT_EQ(spool, taken.size());
    jam::Base general;
    ASSERT_FALSE(jam::Decode(board + "/jam/general", general));
    const jam::Message* m = FindByMsgId(general, "2:280/100@QUELLAN tmp-1@example.com");
    ASSERT_NE(m, nullptr);
    EXPECT_NE(m->text.find("\rspooled body\r"), std::string::npos) << m->text;
    EXPECT_EQ(m->text.find("KEEP"), std::string::npos) << m->text;
}

TEST_F(Served, ShutdownLetsAPostBeingSavedFinish) {
    StartServer();
    // Another program holds the base's lock: the post waits in its save.
    int lockFd = ::open((board + "/jam/general.jhr").c_str(), O_RDWR);
    ASSERT_GE(lockFd, 0);
    struct flock fl{};
    fl.l_type = F_WRLCK;
    fl.l_whence = SEEK_SET;
    fl.l_start = 0;
    fl.l_len = 1;
    // The lock covers the first byte of the header file, where JAM programs lock a base. An open
    // file description lock belongs to this descriptor, and this call fails at once if the byte is
    // already locked. Its l_pid has to be 0, which fl{} provides.
    ASSERT_EQ(::fcntl(lockFd, F_OFD_SETLK, &fl), 0);
    int c = Connect(port);
    EXPECT_EQ(FirstLine(c).substr(0, 4), "200 ");
    // Command and article go out in one piece, without waiting for the 340 reply. Only that reply
    // is read afterwards: the final one cannot come while the save is held up.
    std::string art =
        "POST\r\nFrom: T <t@example.com>\r\nNewsgroups: demo.general\r\nSubject: at shutdown\r\n"
        "Message-ID: <shut-1@example.com>\r\n\r\nsaved all the same\r\n.\r\n";
    ::send(c, art.data(), art.size(), 0);
    EXPECT_EQ(FirstLine(c).substr(0, 4), "340 ");
    // The group has accepted the post: the save is about to start.
    for (int i = 0; i < 200 && ReadText(board + "/quellan.log").find("] Post to General chat") == std::string::npos; ++i)
        usleep(50000);
    // The log line comes just before the save; this pause lets the session reach the lock before
    // the signal is sent.
    usleep(200000);
    server.Signal(SIGTERM);
    usleep(800000);
    EXPECT_EQ(server.Wait(0), -1);  // still waiting for the save
    // Releasing the lock lets the save go on, and only then is the server expected to exit with 0.
    // The client's socket stays open until after that, so the shutdown does not depend on the
    // client hanging up.
    fl.l_type = F_UNLCK;
    ::fcntl(lockFd, F_OFD_SETLK, &fl);
    ::close(lockFd);
    EXPECT_EQ(server.Wait(15000), 0);
    ::close(c);
    jam::Base general;
    ASSERT_FALSE(jam::Decode(board + "/jam/general", general));
    const jam::Message* m = FindByMsgId(general, "2:280/100@QUELLAN shut-1@example.com");
    ASSERT_NE(m, nullptr);
    EXPECT_NE(m->text.find("saved all the same\r"), std::string::npos) << m->text;
}

TEST_F(Served, HangupRebuildsTheGroupIndex) {
    StartServer();
    // Removed while the server runs, so its return can only come from the handling of SIGHUP. The
    // loop below waits about 5 seconds for it.
    std::filesystem::remove(board + "/NWSGROUP.IDX");
    server.Signal(SIGHUP);
    for (int i = 0; i < 100 && !std::filesystem::exists(board + "/NWSGROUP.IDX"); ++i) usleep(50000);
    EXPECT_TRUE(std::filesystem::exists(board + "/NWSGROUP.IDX"));
    EXPECT_EQ(std::filesystem::file_size(board + "/NWSGROUP.IDX"), 6u * 9u);
    int c = Connect(port);
    EXPECT_EQ(FirstLine(c).substr(0, 4), "200 ");
    const char* cmd = "GROUP demo.hudson\r\n";
    ::send(c, cmd, strlen(cmd), 0);
    // A GROUP reply gives count, first, last and name: 2 articles between 1 and 3, so one number
    // in the range is unused.
    EXPECT_EQ(FirstLine(c), "211 2 1 3 demo.hudson\r");
    ::close(c);
    EXPECT_EQ(StopServer(), 0);
    std::string log = ReadText(board + "/quellan.log");
    EXPECT_NE(log.find("Orvane QUELLAN 0.07 firing up"), std::string::npos) << log;
}

// Board files that name their directories the DOS way, on a mapped drive and
// in other letter case than on disk.
void PatchPStr(std::vector<uint8_t>& b, std::size_t off, std::size_t maxLen, const std::string& s) {
    b[off] = static_cast<uint8_t>(s.size());
    std::fill(b.begin() + static_cast<long>(off) + 1, b.begin() + static_cast<long>(off + 1 + maxLen), 0);
    std::copy(s.begin(), s.end(), b.begin() + static_cast<long>(off) + 1);
}

TEST_F(Served, DosStylePathsOnAMappedDrive) {
    auto cfg = jam::ReadAll(board + "/config.ra");
    PatchPStr(cfg, 1056, 60, "X:\\");
    PatchPStr(cfg, 995, 60, "X:\\MSGBASE\\");
    jam::WriteAll(board + "/config.ra", cfg);
    auto areas = jam::ReadAll(board + "/messages.ra");
    // Walks the records, 224 bytes each, by the path field at offset 145 of each one.
    for (std::size_t off = 145; off < areas.size(); off += 224) {
        // Copies the old path by its length byte before the field is overwritten. Records with an
        // empty path are left as they are.
        std::string old(areas.begin() + static_cast<long>(off) + 1, areas.begin() + static_cast<long>(off) + 1 + areas[off]);
        if (old.empty()) continue;
        // Keeps the part after the last slash; without a slash rfind gives npos, and npos + 1 is
        // 0, so the whole string is taken. A path ending in "/general" becomes "X:\JAM\GENERAL".
        std::string name = old.substr(old.rfind('/') + 1);
        for (auto& ch : name) ch = static_cast<char>(toupper(ch));
        PatchPStr(areas, off, 60, "X:\\JAM\\" + name);
    }
    jam::WriteAll(board + "/messages.ra", areas);
    std::vector<std::string> argv = {QuellanBinary(), "-NODNS"};
    ASSERT_TRUE(StartListening(
        board, port,
        [&] {
            // Started here and not through StartServer, which has no way to pass ORVANE_DRIVE_X,
            // the variable that maps drive X: to the board directory.
            return server.Start(argv, board, {{"QUELLAN_BIND_ADDRESS", "127.0.0.1"}, {"ORVANE_DRIVE_X", board}},
                                board + ".out.txt");
        },
        [&] { return server.Wait(0) >= 0; }))
        << ReadText(board + ".out.txt");
    int c = Connect(port);
    EXPECT_EQ(FirstLine(c).substr(0, 4), "200 ");
    const char* cmds = "GROUP demo.general\r\nSTAT 2\r\nGROUP demo.hudson.echo\r\nSTAT 3\r\nQUIT\r\n";
    ::send(c, cmds, strlen(cmds), 0);
    EXPECT_EQ(FirstLine(c), "211 3 1 3 demo.general\r");
    EXPECT_EQ(FirstLine(c), "223 2 <0302240930SeconAlpBetGamD@quellan.invalid> article retrieved - request text seperately\r");
    EXPECT_EQ(FirstLine(c), "211 1 3 3 demo.hudson.echo\r");
    EXPECT_EQ(FirstLine(c).substr(0, 6), "223 3 ");
    ::close(c);
    EXPECT_EQ(StopServer(), 0);
}

TEST_F(Served, PortInUseIsFatal) {
    // Another program holds the port (bound here to a port that is free now).
    int s = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the system choose a free port; getsockname reads back which one, in network byte
    // order.
    a.sin_port = 0;
    ASSERT_EQ(::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    ASSERT_EQ(::listen(s, 5), 0);
    socklen_t len = sizeof a;
    ::getsockname(s, reinterpret_cast<sockaddr*>(&a), &len);
    SetPort(board, ntohs(a.sin_port));
    // Run to its end and not through StartServer, since the process is expected to give up by
    // itself.
    int rc = RunToEnd({QuellanBinary(), "-NODNS"}, board, {{"QUELLAN_BIND_ADDRESS", "127.0.0.1"}},
                      board + ".fatal.txt", 15000);
    ::close(s);
    EXPECT_EQ(rc, 255);
    std::string out = ReadText(board + ".fatal.txt");
    // The first three bytes are a black square in UTF-8. 10048 is the Winsock number for an
    // address in use, not the Linux errno.
    EXPECT_NE(out.find("\xE2\x96\xA0 Fatal error occured!\n\xE2\x96\xA0 Unable to bind to socket, RC=-1\n"
                       "\xE2\x96\xA0 #10048, "),
              std::string::npos)
        << out;
}

TEST_F(Served, MissingAreaExtensionFileIsFatal) {
    std::filesystem::remove(board + "/messages.orv");
    int rc = RunToEnd({QuellanBinary(), "-NODNS"}, board, {{"QUELLAN_BIND_ADDRESS", "127.0.0.1"}},
                      board + ".fatal.txt", 15000);
    EXPECT_EQ(rc, 255);
    std::string out = ReadText(board + ".fatal.txt");
    // Checked in two parts because the path between them depends on the temporary directory.
    EXPECT_NE(out.find("\xE2\x96\xA0 Fatal error occured!\n\xE2\x96\xA0 Unable to open "), std::string::npos) << out;
    EXPECT_NE(out.find("messages.orv\n"), std::string::npos) << out;
}

TEST_F(Served, StatSwitchWritesTheReportOrNothing) {
    // The switch works in any letter case and after another one. No session has run yet, so there
    // is nothing to report: the exit code is still 0, but no file is written.
    EXPECT_EQ(RunToEnd({QuellanBinary(), "-NODNS", "/sTaT"}, board, {}, board + ".stat.txt", 10000), 0);
    EXPECT_FALSE(std::filesystem::exists(board + "/NWSSTATS.TXT"));
    // A bare STAT or a longer word is no switch: the server starts.
    StartServer({"/STATS", "-NODNS"});
    int c = Connect(port);
    EXPECT_EQ(FirstLine(c).substr(0, 4), "200 ");
    const char* cmds = "GROUP demo.general\r\nSTAT 1\r\nQUIT\r\n";
    ::send(c, cmds, strlen(cmds), 0);
    // Reads on until the 205 reply, the third after those to GROUP and STAT, so the session has
    // handled all its commands before the socket is closed. The limit of 5 ends the loop if it
    // never comes.
    for (int i = 0; i < 5 && FirstLine(c).substr(0, 3) != "205"; ++i) {}
    ::close(c);
    EXPECT_EQ(StopServer(), 0);
    EXPECT_EQ(RunToEnd({QuellanBinary(), "-STAT"}, board, {}, board + ".stat.txt", 10000), 0);
    std::string report = ReadText(board + "/NWSSTATS.TXT");
    EXPECT_NE(report.find("Orvane QUELLAN Statistics file.\r\n"), std::string::npos);
    // The one STAT command counts in the first column; nothing was posted, so the second stays 0.
    EXPECT_NE(report.find("demo.general" + std::string(38, ' ') + "1      0      0    "), std::string::npos) << report;
}

}  // namespace
}  // namespace orv::test
