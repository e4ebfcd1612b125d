#include "netclients/telnetclient.h"

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <sys/stat.h>

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <thread>

#include "netclients/telnetfilter.h"
#include "testsupport/calldriver.h"
#include "testsupport/childproc.h"
#include "testsupport/netpeers.h"
#include "testsupport/ports.h"
#include "testsupport/tempdir.h"

namespace orv {
namespace {

std::string B(std::initializer_list<int> bytes) {
    std::string s;
    for (int b : bytes) s += char(b);
    return s;
}

TEST(TelnetFilter, AnswersAndTextSplitAtEveryByte) {
    struct Case {
        std::string in, text, answers;
    } cases[] = {
        {"a" + B({255, 255}) + "b", "a\xff" "b", ""},
        {B({255, 253, 24, 255, 253, 24}), "", B({255, 251, 24})},  // terminal type: WILL once
        {B({255, 253, 0}), "", B({255, 251, 0})},       // binary: WILL once
        {B({255, 253, 1}), "", B({255, 252, 1})},       // echo: WONT
        {B({255, 253, 31, 255, 253, 31}), "", B({255, 252, 31})},  // refused once
        {B({255, 253, 24, 255, 254, 24}), "", B({255, 251, 24, 255, 252, 24})},  // DONT: WONT
        {B({255, 254, 5}), "", ""},                     // nothing to change
        {B({255, 251, 1}) + "x", "x", ""},              // echo: asked for already
        {B({255, 251, 3}), "", B({255, 253, 3})},       // go-ahead suppression: DO
        {B({255, 251, 37, 255, 251, 37}), "", B({255, 254, 37})},  // others: DONT once
        {B({255, 252, 1}), "", B({255, 254, 1})},       // echo withdrawn: DONT
        {B({255, 252, 31}), "", ""},                    // never done: nothing
        {B({255, 250, 24, 1, 255, 240}) + "y", "y",     // TTYPE SEND
         B({255, 250, 24, 0}) + "ansi" + B({255, 240})},
        {B({255, 250, 31, 0, 80, 0, 24, 255, 240}) + "z", "z", ""},  // other SB swallowed
        {B({255, 241}) + "q", "q", ""},                 // a two-byte command
    };
    for (const Case& c : cases) {
        for (std::size_t cut = 0; cut <= c.in.size(); ++cut) {
            TelnetClientFilter f;
            std::string text, answers;
            f.Feed(c.in.substr(0, cut), text, answers);
            f.Feed(c.in.substr(cut), text, answers);
            EXPECT_EQ(text, c.text) << "cut " << cut;
            EXPECT_EQ(answers, c.answers) << "cut " << cut;
        }
    }
    TelnetClientFilter f;
    EXPECT_EQ(f.Greeting(), B({255, 250, 24, 0}) + "ansi" + B({255, 240, 255, 253, 1}));
    EXPECT_EQ(TelnetClientFilter::EscapeKeys("a\xff" "b"), "a\xff\xff" "b");
}

TEST(TelnetFilter, EndlessSubnegotiationStaysBounded) {
    TelnetClientFilter f;
    std::string text, answers;
    f.Feed(B({255, 250, 24}) + std::string(1 << 20, 'x'), text, answers);
    f.Feed(B({255, 240}) + "after", text, answers);
    EXPECT_EQ(text, "after");
}

TEST(TelnetClient, HostPort) {
    std::string host;
    int32_t port = 0;
    TelnetHostPort("bbs.example.org:2323", host, port);
    EXPECT_EQ(host, "bbs.example.org");
    EXPECT_EQ(port, 2323);
    TelnetHostPort("bbs.example.org", host, port);
    EXPECT_EQ(port, 23);
    TelnetHostPort("h:x", host, port);
    EXPECT_EQ(port, 0);
}

// A scripted telnet host on loopback: sends its negotiation and a screen,
// records what it receives, and ends when it gets ESC.
struct FakeHost {
    int listenFd = -1, port = 0;
    std::string received;
    std::thread th;
    FakeHost() {
        listenFd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(listenFd, reinterpret_cast<sockaddr*>(&a), sizeof a);
        ::listen(listenFd, 1);
        socklen_t len = sizeof a;
        ::getsockname(listenFd, reinterpret_cast<sockaddr*>(&a), &len);
        port = ntohs(a.sin_port);
        th = std::thread([this] {
            pollfd p{listenFd, POLLIN, 0};
            if (::poll(&p, 1, 10000) <= 0) return;
            int fd = ::accept(listenFd, nullptr, nullptr);
            std::string out = B({255, 253, 24, 255, 251, 1}) + "\x1b[1;31mHello `A12:\x18" "07|" + B({255, 255}) +
                              "\r\n";
            ::send(fd, out.data(), out.size(), MSG_NOSIGNAL);
            char buf[512];
            for (int i = 0; i < 200; ++i) {
                pollfd q{fd, POLLIN, 0};
                if (::poll(&q, 1, 50) <= 0) continue;
                long n = ::recv(fd, buf, sizeof buf, 0);
                if (n <= 0) break;
                received.append(buf, std::size_t(n));
                if (received.find('\x1b') != std::string::npos) break;
            }
            ::close(fd);
        });
    }
    ~FakeHost() {
        if (th.joinable()) th.join();
        ::close(listenFd);
    }
};

TEST(TelnetClient, KeysAndScreenPassThroughUntilEsc) {
    FakeHost host;
    test::CallDriver call;
    call.Board().AddUser({.name = "John Doe", .security = 20});
    call.Start({.user = 0, .ansi = true});
    call.Line().KeysAfter(300, "hi\xff");
    call.Line().KeysAfter(300, "\x1b");
    call.Run([&] { RunTelnetClient("/SERVER=127.0.0.1:" + std::to_string(host.port)); });
    host.th.join();
    const std::string& out = call.Output();
    // The host's bytes reach the caller as they came; its codes do nothing.
    EXPECT_NE(out.find("\x1b[1;31mHello `A12:\x18" "07|\xff\r\n"), std::string::npos) << out;
    EXPECT_EQ(host.received.rfind(B({255, 250, 24, 0}) + "ansi" + B({255, 240, 255, 253, 1}), 0), 0u) << host.received;
    EXPECT_NE(host.received.find("hi\xff\xff\x1b"), std::string::npos);
    // The host's DO TERMINAL-TYPE got its WILL, once.
    EXPECT_NE(host.received.find(B({255, 251, 24})), std::string::npos) << host.received;
    EXPECT_EQ(host.received.find(B({255, 251, 24})), host.received.rfind(B({255, 251, 24}))) << host.received;
}

TEST(TelnetClient, EmptyHostReturnsAtOnceAndRefusedConnectionIsLogged) {
    test::CallDriver call;
    call.Board().AddUser({.name = "John Doe", .security = 20});
    call.Start({.user = 0});
    call.Line().Keys("\r");
    EXPECT_EQ(call.Run([] { RunTelnetClient(""); }), test::kStillOnLine);
    EXPECT_NE(call.Output().find("{676}"), std::string::npos);
    EXPECT_EQ(call.Output().find("{674}"), std::string::npos);
    int closedPort = test::PickFreePort();
    call.Line().Keys("\r");
    call.Run([&] { RunTelnetClient("/server=127.0.0.1:" + std::to_string(closedPort)); });
    EXPECT_NE(call.Output().find("{673}"), std::string::npos) << call.Output();
    bool logged = false;
    for (const auto& l : call.LogLines()) logged |= l.rfind("! TELNET-CLIENT: ", 0) == 0;
    EXPECT_TRUE(logged);
}


// A real telnet server (inetutils telnetd, behind socat as inetd would run
// it) with a harmless target program: the caller sees its output, what he
// types reaches it, and the connection ends cleanly when the program ends.
TEST(TelnetClient, RealTelnetServerTargetProgram) {
    if (!test::TelnetdTarget::Installed()) {
        if (std::getenv("CI")) FAIL() << "telnetd and socat are not available";
        GTEST_SKIP() << "telnetd or socat is not installed";
    }
    test::TempDir dir;
    const std::string program = dir.Str() + "target.sh";
    {
        std::ofstream o(program);
        o << "#!/bin/sh\nprintf 'target says hello\\n'\nIFS= read -r line\nprintf 'got: %s\\n' \"$line\"\n"
             "IFS= read -r line\n";
    }
    ::chmod(program.c_str(), 0755);
    test::TelnetdTarget target(program);
    ASSERT_TRUE(target.Ok());
    test::CallDriver call;
    call.Board().AddUser({.name = "John Doe", .security = 20});
    call.Start({.user = 0, .ansi = true});
    // Each line is typed once the caller has seen what it answers. The
    // target ends on the second: telnetd may drop what a program wrote
    // just before it ended, so its answer must have come in by then.
    call.Line().KeysOnceSent("target says hello", "typed line\r");
    call.Line().KeysOnceSent("got: typed line", "\r");
    // The Enter for the lost-peer text.
    call.Line().KeysOnceSent("{681}", "\r");
    EXPECT_EQ(call.Run([&] { RunTelnetClient("/SERVER=127.0.0.1:" + std::to_string(target.Port())); }),
              test::kStillOnLine);
    const std::string& out = call.Output();
    EXPECT_NE(out.find("target says hello"), std::string::npos) << out;
    EXPECT_NE(out.find("got: typed line"), std::string::npos) << out;
    EXPECT_NE(out.find("{681}"), std::string::npos) << out;
}

}  // namespace
}  // namespace orv
