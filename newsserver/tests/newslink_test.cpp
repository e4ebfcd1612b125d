// The line framing of a client connection over a real socket pair.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <time.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "newsserver/newslink.h"

namespace orv {
namespace {

// Sends raw bytes into one end of a local socket pair and reads them as lines through a SocketLink
// on the other. fds[0] is the link's end and doesn't block; fds[1] plays the client. The tests
// check where lines are split, what may be dropped between them and how ReadLine waits for the
// rest of a line.
struct SocketPair {
    int fds[2] = {-1, -1};
    SocketPair() {
        EXPECT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
        fcntl(fds[0], F_SETFL, fcntl(fds[0], F_GETFL) | O_NONBLOCK);
    }
    ~SocketPair() {
        close(fds[0]);
        close(fds[1]);
    }
    void Send(const std::string& s) { ASSERT_EQ(write(fds[1], s.data(), s.size()), static_cast<ssize_t>(s.size())); }
};

TEST(NewsLink, LinesEndAtLfWithCrBeforeOrAfterIt) {
    struct Case { std::string sent; std::vector<std::string> lines; };
    // A CR right after the LF belongs to the line just ended, unless another LF follows: then it
    // is an empty line. A CR inside a line stays in it.
    const Case cases[] = {
        {"ONE\r\nTWO\r\n", {"ONE", "TWO"}},
        {"ONE\n\rTWO\n\r", {"ONE", "TWO"}},
        {"ONE\nTWO\n", {"ONE", "TWO"}},
        {"ONE\r\n\r\nTWO\r\n", {"ONE", "", "TWO"}},
        {"ONE\n\r\nTWO\n", {"ONE", "", "TWO"}},
        {"A\rB\r\n", {"A\rB"}},
    };
    for (const auto& c : cases) {
        SocketPair p;
        SocketLink link(p.fds[0]);
        p.Send(c.sent);
        std::vector<std::string> got;
        std::string line;
        while (got.size() < c.lines.size() && link.ReadLine(line, 2000) == LinkRead::Line) got.push_back(line);
        EXPECT_EQ(got, c.lines) << testing::PrintToString(c.sent);
    }
}

TEST(NewsLink, OnlyAWaitingEmptyLineIsDropped) {
    SocketPair p;
    SocketLink link(p.fds[0]);
    p.Send(".\r\n\r\nQUIT\r\n");
    std::string line;
    ASSERT_EQ(link.ReadLine(line, 2000), LinkRead::Line);
    EXPECT_EQ(line, ".");
    EXPECT_TRUE(link.DropWaitingEmptyLine());
    // The next waiting line is QUIT, which must be left for ReadLine.
    EXPECT_FALSE(link.DropWaitingEmptyLine());
    ASSERT_EQ(link.ReadLine(line, 2000), LinkRead::Line);
    EXPECT_EQ(line, "QUIT");
}

// 1200 characters and a CR (or exactly 1200) are no line yet: the link
// waits for more bytes without keeping a core busy, with or without a reply
// queued, and the LF completes the line.
TEST(NewsLink, AnUnfinishedLongLineIsWaitedForQuietly) {
    for (const char* tail : {"\r", ""}) {
        for (bool replyQueued : {false, true}) {
            SocketPair p;
            SocketLink link(p.fds[0]);
            if (replyQueued) link.WriteLine("200 hello");
            p.Send(std::string(1200, 'a') + tail);
            timespec c0{}, c1{};
            // This clock counts only the processor time of this thread. Sleeping for the 500 ms
            // costs almost nothing, while a busy loop would use about 0.5 s and pass the 0.2
            // limit.
            clock_gettime(CLOCK_THREAD_CPUTIME_ID, &c0);
            std::string line;
            EXPECT_EQ(link.ReadLine(line, 500), LinkRead::Timeout);
            clock_gettime(CLOCK_THREAD_CPUTIME_ID, &c1);
            double cpu = double(c1.tv_sec - c0.tv_sec) + double(c1.tv_nsec - c0.tv_nsec) / 1e9;
            EXPECT_LT(cpu, 0.2) << "tail " << testing::PrintToString(tail) << " reply queued " << replyQueued;
            p.Send("\n");
            ASSERT_EQ(link.ReadLine(line, 2000), LinkRead::Line);
            EXPECT_EQ(line, std::string(1200, 'a'));
            if (replyQueued) {
                char buf[64] = {};
                // Nine characters and CR LF make 11. The test never calls Flush, so the link has
                // sent the queued reply by itself.
                EXPECT_EQ(read(p.fds[1], buf, sizeof buf), 11);
                EXPECT_EQ(std::string(buf), "200 hello\r\n");
            }
        }
    }
}

}  // namespace
}  // namespace orv
