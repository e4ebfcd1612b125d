// testnode: the node side of the monitor link over a small screen of its own,
// for tests of the node monitor. It listens on 127.0.0.1, asks a monitor for
// the password, mirrors its screen to it and shows (and records) the keys the
// monitor sends. It ends by itself after --lifetime seconds.
//
//   testnode --port 0 --password SECRET --port-file p.txt --keys-file k.txt
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "core/monitorlink.h"
#include "core/tcp.h"
#include "core/timer.h"

namespace {

constexpr int kRows = 25;

struct Screen {
    std::vector<uint8_t> cells = std::vector<uint8_t>(kRows * 160, 0);
    bool dirty = true;

    void Clear() {
        for (std::size_t i = 0; i < cells.size(); i += 2) {
            cells[i] = ' ';
            cells[i + 1] = 0x07;
        }
        dirty = true;
    }
    void Write(int col, int row, uint8_t attr, const std::string& text) {
        for (std::size_t i = 0; i < text.size() && col + int(i) <= 80; ++i) {
            const std::size_t at = std::size_t((row - 1) * 160 + (col - 1 + int(i)) * 2);
            cells[at] = uint8_t(text[i]);
            cells[at + 1] = attr;
        }
        dirty = true;
    }
};

std::string Arg(int argc, char** argv, const char* name, const char* def) {
    for (int i = 1; i + 1 < argc; ++i)
        if (std::strcmp(argv[i], name) == 0) return argv[i + 1];
    return def;
}

}  // namespace

int main(int argc, char** argv) {
    using namespace orv;
    const int node = std::atoi(Arg(argc, argv, "--node", "1").c_str());
    const int port = std::atoi(Arg(argc, argv, "--port", "0").c_str());
    const std::string password = Arg(argc, argv, "--password", "SECRET");
    const std::string portFile = Arg(argc, argv, "--port-file", "");
    const std::string keysFile = Arg(argc, argv, "--keys-file", "");
    const int lifetime = std::atoi(Arg(argc, argv, "--lifetime", "60").c_str());

    MonitorLinkObj link;
    link.NodeHooks.Log = [](char level, const std::string& text) {
        std::fprintf(stderr, "%c %s\n", level, text.c_str());
    };
    std::string error;
    if (!link.ListenMonitorPort(port, error, "127.0.0.1")) {
        std::fprintf(stderr, "testnode: %s\n", error.c_str());
        return 1;
    }
    SetNodeMonitorLink(&link);

    Screen screen;
    screen.Clear();
    screen.Write(1, 1, 0x1F, "Orvane test node " + std::to_string(node));
    screen.Write(1, 3, 0x07, "Keys received:");
    screen.Write(1, 5, 0x07, "Operator keys:");
    std::string keys, opKeys;
    link.StatusPage = 1;
    link.StatusLine1 = "Node " + std::to_string(node) + " status line one";
    link.StatusLine2 = "Status page 1";
    link.NodeHooks.ShowStatusPage = [&](uint8_t page) {
        link.StatusPage = page;
        link.StatusLine2 = "Status page " + std::to_string(page);
    };
    link.NodeHooks.OperatorKey = [&](uint8_t scan) {
        opKeys += " " + std::to_string(scan);
        screen.Write(15, 5, 0x07, opKeys.substr(0, 64));
    };
    link.NodeHooks.RequestScreenUpdate = [&] { screen.dirty = true; };

    if (!portFile.empty()) {
        std::ofstream(portFile + ".tmp") << link.Socket().LocalPort() << "\n";
        std::rename((portFile + ".tmp").c_str(), portFile.c_str());
    }

    TimerRecord end;
    StartTimer(end, SecsToTicks(lifetime));
    bool wasLoggedIn = false;
    while (!TimerExpired(end)) {
        link.CheckMonitorServer(password);
        for (int i = 0; i < 16 && link.Connected; ++i) link.ServeMonitorLink();
        while (link.MonitorKeyAvailable()) {
            const uint8_t k = link.MonitorGetKey();
            if (!keysFile.empty()) {
                std::ofstream out(keysFile, std::ios::app | std::ios::binary);
                out.put(char(k));
            }
            keys += (k >= 32 && k < 127) ? char(k) : '.';
            if (keys.size() > 60) keys.erase(0, keys.size() - 60);
            screen.Write(16, 3, 0x0E, keys);
        }
        const bool fresh = link.LoggedIn && link.Connected && !wasLoggedIn;
        if (fresh) screen.dirty = true;
        wasLoggedIn = link.LoggedIn && link.Connected;
        if (screen.dirty && link.LoggedIn && link.Connected) {
            link.SendScreenUpdate(screen.cells.data(), kRows, 16 + int(keys.size()), 3, 0x07);
            screen.dirty = false;
            // The status-bar lines go out after the screen that lies under them.
            if (fresh) link.SendStatusLinesFrame(link.StatusPage, link.StatusLine1, link.StatusLine2);
        }
        DelayMs(2);
    }
    SetNodeMonitorLink(nullptr);
    return 0;
}
