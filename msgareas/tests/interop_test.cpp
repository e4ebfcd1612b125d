// The caller's messages and the outside world, on one board:
// - what a caller enters in a JAM echo area and a *.bbs area is served by
//   the news server (read with Python's nntplib), a reply with References;
// - an article posted through the news server is read and answered by the
//   caller;
// - what the caller entered is exported by crashmail, and a packet tossed
//   by crashmail is read by the caller's reader.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <signal.h>

#include <filesystem>
#include <fstream>
#include <map>

#include "msgareas/entry.h"
#include "msgareas/readarea.h"
#include "msgareas/reader.h"
#include "msgareas/tests/msgboard.h"
#include "newsserver/serverrecord.h"
#include "testsupport/childproc.h"
#include "testsupport/jamoracle.h"
#include "testsupport/pktwriter.h"
#include "testsupport/ports.h"

namespace orv {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;

const std::string kQuellan = std::string(ORV_BINARY_DIR) + "/apps/quellan/quellan";
const char* kCrashmail = "/usr/bin/crashmail";
constexpr int kNetEcho = 4, kNetLocal = 5;  // record numbers = area numbers

void Answers(test::MsgBoard& b, const std::vector<std::string>& answers) {
    for (const std::string& a : answers) b.call.Line().KeysAfter(400, a);
}

// The test board plus two areas offered as newsgroups and a user who posts
// through the news server.
void AddNewsAreas(test::MsgBoard& b) {
    b.call.Board().AddMessageArea({.number = kNetEcho, .name = "Net echo", .kind = 2, .attributes = 0x41,
                                   .jam = true, .sysopLevel = 200, .origin = "Interop board",
                                   .jamPath = b.call.BoardDir() + "/msgs/netecho", .newsGroup = "test.echo",
                                   .news = true, .newsAccessLevel = 1});
    b.call.Board().AddMessageArea({.number = kNetLocal, .name = "Net hudson", .kind = 0, .attributes = 0x40,
                                   .sysopLevel = 200, .newsGroup = "test.local", .news = true,
                                   .newsAccessLevel = 1});
    b.call.Board().AddUser({.name = "Net Poster", .password = "secret", .security = 100});
}

class NewsServer {
public:
    // Starts quellan on the started board; false when it did not listen.
    bool Start(test::MsgBoard& b) {
        dir_ = b.call.BoardDir();
        for (int attempt = 0; attempt < 3; ++attempt) {
            port_ = test::PickFreePort();
            ServerRecord srv;
            srv.SetMaxConnections(10);
            srv.SetPort(port_);
            std::ofstream(b.call.Board().SystemDir() + "nwserver.orv", std::ios::binary | std::ios::trunc)
                .write(reinterpret_cast<const char*>(srv.data()), std::streamsize(srv.size()));
            if (!proc_.Start({kQuellan, "-NODNS"}, dir_, {{"QUELLAN_BIND_ADDRESS", "127.0.0.1"}},
                             dir_ + "/quellan.out"))
                return false;
            if (test::WaitForPort(port_, 10000)) return true;
            proc_.Signal(SIGTERM);
            proc_.Wait(10000);
        }
        return false;
    }
    ~NewsServer() {
        proc_.Signal(SIGTERM);
        proc_.Wait(15000);
    }
    // Runs Python code against the server (`s`, an nntplib.NNTP); its
    // standard output.
    std::string Python(const std::string& code) {
        std::string script =
            "import io, sys, warnings\nwarnings.filterwarnings('ignore')\nimport nntplib\n"
            "s = nntplib.NNTP('127.0.0.1', " + std::to_string(port_) + ", readermode=True, timeout=20)\n" +
            code + "\ns.quit()\n";
        std::string out = dir_ + "/nntp.out";
        test::RunToEnd({test::PythonBinary(), "-c", script}, dir_, {}, out, 60000);
        return test::ReadText(out);
    }
    std::string Log() const { return test::ReadText(dir_ + "/quellan.out"); }
    // The same, started in the background; Wait on the process.
    bool PythonInBackground(const std::string& code, test::ChildProcess& proc) {
        std::string script =
            "import io, sys, warnings\nwarnings.filterwarnings('ignore')\nimport nntplib\n"
            "s = nntplib.NNTP('127.0.0.1', " + std::to_string(port_) + ", readermode=True, timeout=20)\n" +
            code + "\ns.quit()\n";
        return proc.Start({test::PythonBinary(), "-c", script}, dir_, {}, dir_ + "/nntp-bg.out");
    }

private:
    std::string dir_;
    int port_ = 0;
    test::ChildProcess proc_;
};

// The newest article of a group: From, Subject, References and the body.
const char* kShowLast =
    "resp, count, first, last, name = s.group(GROUP)\n"
    "resp, info = s.article(last)\n"
    "head = {}\n"
    "body = False\n"
    "for l in info.lines:\n"
    "    t = l.decode('latin-1')\n"
    "    if body: print('body:' + t)\n"
    "    elif t == '': body = True\n"
    "    elif t.split(':')[0] in ('From', 'Subject', 'References', 'Message-ID'): print(t)\n";

std::string ShowLast(NewsServer& news, const std::string& group) {
    return news.Python("GROUP = '" + group + "'\n" + kShowLast);
}

TEST(Interop, CallerMessagesThroughTheNewsServer) {
    if (!fs::exists(kQuellan)) GTEST_SKIP() << "quellan is not built";
    test::MsgBoard b;
    AddNewsAreas(b);
    b.Start();
    NewsServer news;
    ASSERT_TRUE(news.Start(b)) << news.Log();

    // The caller writes to all in both areas: no header change, two lines,
    // save (no carbon copies in the local area).
    int32_t echoNum = 0, localNum = 0;
    Answers(b, {"N", "Hello from the node\r", "Second line\r", "\r", "S"});
    b.call.Run([&] { echoNum = EnterMessage({.areaRecNo = kNetEcho, .to = "All", .subject = "Node post"}); });
    ASSERT_GT(echoNum, 0) << b.call.Output();
    Answers(b, {"N", "Hudson text\r", "\r", "S", "N"});
    b.call.Run([&] { localNum = EnterMessage({.areaRecNo = kNetLocal, .to = "All", .subject = "Local post"}); });
    ASSERT_GT(localNum, 0) << b.call.Output();

    std::string echo = ShowLast(news, "test.echo");
    EXPECT_THAT(echo, HasSubstr("From: \"John Doe\""));
    EXPECT_THAT(echo, HasSubstr("Subject: Node post"));
    EXPECT_THAT(echo, HasSubstr("body:Hello from the node\nbody:Second line\n"));
    EXPECT_THAT(echo, HasSubstr("body: * Origin: Interop board"));
    std::string local = ShowLast(news, "test.local");
    EXPECT_THAT(local, HasSubstr("Subject: Local post"));
    EXPECT_THAT(local, HasSubstr("body:Hudson text\n"));

    // A newsreader posts; the caller reads it and answers it.
    std::string posted = news.Python(
        "s.login('Net Poster', 'secret')\n"
        "a = b'From: Net Poster <np@example.com>\\r\\nNewsgroups: test.echo\\r\\nSubject: From the news\\r\\n"
        "Message-ID: <interop-1@example.com>\\r\\n\\r\\nWritten with nntplib.\\r\\n'\n"
        "print(s.post(io.BytesIO(a)))\n");
    ASSERT_THAT(posted, HasSubstr("240")) << news.Log();
    MessageAreaRecord area;
    ASSERT_TRUE(ReadMessageAreaRecord(area, kNetEcho, true));
    int32_t articleNum = 0;
    {
        MsgBasePtr base;
        ASSERT_TRUE(OpenMsgBase(base, GetMsgBaseId(area)));
        articleNum = base->HighMsgNum();
        CloseMsgBase(base);
    }
    ASSERT_GT(articleNum, echoNum);
    uint8_t result = 0;
    b.call.Line().KeysAfter(500, "N");
    b.call.Run([&] {
        uint8_t screen = 0;
        int32_t thread = 0;
        result = MessageReaderLoop(kNetEcho, articleNum, true, screen, thread, false);
    });
    EXPECT_EQ(result, kReadNext);
    EXPECT_THAT(b.call.Output(), HasSubstr("From the news"));
    EXPECT_THAT(b.call.Output(), HasSubstr("Written with nntplib.\r\n"));
    // The answer: no header change, not private, no quote, one line.
    Answers(b, {"N", "N", "N", "An answer from the node\r", "\r", "S"});
    b.call.Run([&] { ReplyToMessage(area, articleNum); });
    std::string reply = ShowLast(news, "test.echo");
    EXPECT_THAT(reply, HasSubstr("Subject: From the news"));
    EXPECT_THAT(reply, HasSubstr("body:An answer from the node\n"));
    // The answer carries the article's id as its REPLY line and is linked
    // to it (the news server gives no References header).
    test::jam::Base jb;
    ASSERT_FALSE(test::jam::Decode(b.call.BoardDir() + "/msgs/netecho", jb).has_value());
    ASSERT_EQ(jb.messages.size(), 3u);
    const auto& article = jb.messages[1];
    const auto& answer = jb.messages[2];
    EXPECT_THAT(article.Field(4), HasSubstr("interop-1@example.com"));
    EXPECT_EQ(answer.Field(5), article.Field(4));
    EXPECT_EQ(answer.replyTo, uint32_t(articleNum));
    EXPECT_EQ(article.reply1st, answer.number);
}

// The node and the news server saving into one base at the same time:
// every message of both comes out whole and the base stays well-formed.
TEST(Interop, NodeAndNewsServerSaveIntoOneBaseAtOnce) {
    if (!fs::exists(kQuellan)) GTEST_SKIP() << "quellan is not built";
    test::MsgBoard b;
    AddNewsAreas(b);
    b.Start();
    NewsServer news;
    ASSERT_TRUE(news.Start(b)) << news.Log();
    constexpr int kEach = 25;
    test::ChildProcess poster;
    ASSERT_TRUE(news.PythonInBackground(
        "s.login('Net Poster', 'secret')\n"
        "for i in range(" + std::to_string(kEach) + "):\n"
        "    a = ('From: Net Poster <np@example.com>\\r\\nNewsgroups: test.echo\\r\\nSubject: news %d\\r\\n"
        "\\r\\nnews body %d\\r\\n' % (i, i)).encode()\n"
        "    print(s.post(io.BytesIO(a)))\n",
        poster));
    // The node saves for as long as the newsreader posts (and at least as
    // many messages).
    int nodeCount = 0, code = -1;
    while ((code < 0 || nodeCount < kEach) && nodeCount < 5000) {
        if (code < 0) code = poster.Wait(0);
        ASSERT_GT(b.Post(kNetEcho, "John Doe", "All", "node " + std::to_string(nodeCount),
                         {"node body " + std::to_string(nodeCount)}),
                  0);
        ++nodeCount;
    }
    if (code < 0) code = poster.Wait(60000);
    ASSERT_EQ(code, 0) << test::ReadText(b.call.BoardDir() + "/nntp-bg.out");
    test::jam::Base jb;
    auto err = test::jam::Decode(b.call.BoardDir() + "/msgs/netecho", jb);
    ASSERT_FALSE(err.has_value()) << *err;
    ASSERT_EQ(jb.messages.size(), std::size_t(kEach + nodeCount));
    std::map<std::string, std::string> bySubject;
    for (const auto& m : jb.messages) bySubject[m.Field(6)] = m.text;
    EXPECT_EQ(bySubject.size(), jb.messages.size());  // no message lost or doubled
    for (int i = 0; i < nodeCount; ++i)
        EXPECT_THAT(bySubject["node " + std::to_string(i)], HasSubstr("node body " + std::to_string(i) + "\r"));
    for (int i = 0; i < kEach; ++i)
        EXPECT_THAT(bySubject["news " + std::to_string(i)], HasSubstr("news body " + std::to_string(i) + "\r"));
}

// A crashmail set-up whose echomail area TEST is the board's echo area.
void WriteCrashmailPrefs(const std::string& root, const std::string& echoPath) {
    for (const char* d : {"inb", "outb", "tmp", "cmsg"}) fs::create_directories(root + "/" + d);
    std::ofstream prefs(root + "/cm.prefs");
    prefs << "SYSOP \"Test Sysop\"\n"
          << "LOGFILE \"" << root << "/cm.log\"\nLOGLEVEL 5\n"
          << "DUPEFILE \"" << root << "/dupes\" 200\nDUPEMODE BAD\nDEFAULTZONE 2\n"
          << "INBOUND \"" << root << "/inb\"\nOUTBOUND \"" << root << "/outb\"\n"
          << "TEMPDIR \"" << root << "/tmp\"\nCREATEPKTDIR \"" << root << "/tmp\"\n"
          << "PACKETDIR \"" << root << "/outb\"\nSTATSFILE \"" << root << "/stats\"\n"
          << "AKA 2:200/2\nDOMAIN \"FidoNet\"\nNODE 2:200/1 \"\" \"\"\n"
          << "AREA \"BAD\" 2:200/2 JAM \"" << root << "/cmsg/bad\"\n"
          << "AREA \"TEST\" 2:200/2 JAM \"" << echoPath << "\"\nEXPORT 2:200/1\n";
}

TEST(Interop, CrashmailScansWhatTheCallerWroteAndTossesToHim) {
    if (!fs::exists(kCrashmail)) GTEST_SKIP() << "crashmail is not installed";
    test::MsgBoard b;
    b.call.Board().Config().akas[0] = {2, 200, 2, 0};
    b.Start();
    const std::string root = b.call.BoardDir() + "/cm";
    WriteCrashmailPrefs(root, b.call.BoardDir() + "/msgs/echo");

    // The caller writes a short message in the echo area: no header change,
    // one line, save. crashmail exports it with its text and origin line.
    // (The scan comes first: this crashmail build exports nothing written
    // into a base after it has tossed into it itself.)
    Answers(b, {"N", "Short and sweet\r", "\r", "S"});
    int32_t saved = 0;
    b.call.Run([&] { saved = EnterMessage({.areaRecNo = test::kEcho, .to = "All", .subject = "From the node"}); });
    ASSERT_GT(saved, 0) << b.call.Output();
    ASSERT_EQ(test::RunToEnd({kCrashmail, "SETTINGS", root + "/cm.prefs", "SCANAREA", "TEST", "NOSECURITY"}, root,
                             {}, root + "/scan.out", 60000),
              0)
        << test::ReadText(root + "/scan.out");
    std::vector<fs::path> pkts;
    for (auto& e : fs::directory_iterator(root + "/outb"))
        if (e.path().extension() == ".pkt") pkts.push_back(e.path());
    ASSERT_EQ(pkts.size(), 1u) << test::ReadText(root + "/scan.out") << test::ReadText(root + "/cm.log");
    test::pkt::Packet out2;
    ASSERT_TRUE(test::pkt::Parse(test::jam::ReadAll(pkts[0]), out2));
    ASSERT_EQ(out2.messages.size(), 1u);
    EXPECT_EQ(out2.messages[0].from, "John Doe");
    EXPECT_EQ(out2.messages[0].to, "All");
    EXPECT_EQ(out2.messages[0].subject, "From the node");
    EXPECT_THAT(out2.messages[0].text, HasSubstr("AREA:TEST\r"));
    EXPECT_THAT(out2.messages[0].text, HasSubstr("\rShort and sweet\r"));
    EXPECT_THAT(out2.messages[0].text, HasSubstr("\r * Origin: Test origin"));

    // Echomail to the caller arrives in a packet.
    test::pkt::Packet p;
    p.orig = {2, 200, 1, 0};
    p.dest = {2, 200, 2, 0};
    test::pkt::PackedMessage m;
    m.orig = p.orig;
    m.dest = p.dest;
    m.dateTime = "21 Dec 26  10:20:30";
    m.from = "Far Away";
    m.to = "John Doe";
    m.subject = "Tossed to you";
    m.text = "AREA:TEST\r\x01MSGID: 2:200/1 00c0ffee\rThis came in a packet.\r--- pkttest\r"
             " * Origin: far away (2:200/1)\rSEEN-BY: 200/1 2\r\x01PATH: 200/1\r";
    p.messages.push_back(m);
    test::pkt::WriteFile(fs::path(root) / "inb" / "0000abcd.pkt", p);
    ASSERT_EQ(test::RunToEnd({kCrashmail, "SETTINGS", root + "/cm.prefs", "TOSS", "NOSECURITY"}, root, {},
                             root + "/toss.out", 60000),
              0)
        << test::ReadText(root + "/toss.out");
    ASSERT_EQ(b.Numbers(test::kEcho).size(), 2u) << test::ReadText(root + "/cm.log");

    uint8_t result = 0;
    b.call.Line().KeysAfter(500, "N");
    b.call.Run([&] {
        uint8_t screen = 0;
        int32_t thread = 0;
        result = MessageReaderLoop(test::kEcho, 2, true, screen, thread, false);
    });
    EXPECT_EQ(result, kReadNext);
    const std::string& out = b.call.Output();
    EXPECT_THAT(out, HasSubstr("Far Away"));
    EXPECT_THAT(out, HasSubstr("Tossed to you"));
    EXPECT_THAT(out, HasSubstr("This came in a packet.\r\n"));
    EXPECT_THAT(out, HasSubstr(" * Origin: far away (2:200/1)\r\n"));
    EXPECT_THAT(out, testing::Not(HasSubstr("MSGID")));  // control lines stay hidden
}

}  // namespace
}  // namespace orv
