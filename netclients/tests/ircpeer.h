// A second IRC client for the tests: our own client object driven by the
// test, showing the server's lines through the line handling (so CTCP
// requests to it are answered) until an expected text turns up.
#pragma once

#include <ctime>
#include <string>
#include <vector>

#include "netclients/ircclient.h"
#include "netclients/ircserverline.h"
#include "platform/clock.h"

namespace orv::test {

struct IrcPeerSink : IrcLineSink {
    tIRCclient& c;
    explicit IrcPeerSink(tIRCclient& client) : c(client) {}
    void SendLine(const std::string& line) override { c.SendStrLn(line); }
    void Notice(const std::string& target, const std::string& text) override { IrcNotice(c, target, text); }
    int32_t IdleSeconds() override { return 0; }
    std::time_t Now() override { return std::time(nullptr); }
    int64_t MonotonicMs() override { return platform::MonotonicMs(); }
};

// Shows the server's lines until one of them contains `want` (within ms);
// the texts shown on the way go to `seen`.
inline bool ShowUntil(tIRCclient& c, const std::string& want, std::vector<std::string>* seen = nullptr,
                      int ms = 15000) {
    IrcPeerSink sink(c);
    int64_t deadline = platform::MonotonicMs() + ms;
    while (platform::MonotonicMs() < deadline) {
        std::string line;
        if (!c.RecvStrLn(line, false)) {
            if (!c.IsConnected()) return false;
            c.WaitForData(100);
            continue;
        }
        std::string text = IrcServerLine(c, line, sink);
        if (seen) seen->push_back(text);
        if (text.find(want) != std::string::npos) return true;
    }
    return false;
}

inline void PrepareIrcPeer(tIRCclient& c, const std::string& nick) {
    c.nick = nick;
    c.realname = "Test " + nick;
    c.channelPrefix = "[%s] ";
    c.nickPrefix = "<%s> ";
}

}  // namespace orv::test
