// testnode: the node side of the monitor link over the local screen layer
// (headless: the screen is drawn into its buffer only), for tests of the
// node monitor. It listens on 127.0.0.1, asks a monitor for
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
#include "core/screen.h"
#include "core/tcp.h"
#include "core/timer.h"
#include "platform/console.h"

namespace {

// The first match wins. The loop stops one short of argc, so an option given last without a value
// falls back to def.
std::string Arg(int argc, char** argv, const char* name, const char* def) {
    for (int i = 1; i + 1 < argc; ++i)
        if (std::strcmp(argv[i], name) == 0) return argv[i + 1];
    return def;
}

const char kUsage[] =
    "usage: testnode [--node N] [--port P] [--password TEXT] [--lifetime SECONDS]\n"
    "                [--port-file FILE] [--keys-file FILE]\n"
    "\n"
    "The node side of the monitor link, for trying the node monitor without a\n"
    "board node. Listens on 127.0.0.1 only and ends by itself.\n"
    "\n"
    "  --node N            the node number it shows (default 1)\n"
    "  --port P            the port to listen on; 0 picks a free one (default 0).\n"
    "                      The monitor attaches to node n on its start port + n\n"
    "                      (8999 + n unless changed with ALT-P).\n"
    "  --password TEXT     the password it asks the monitor for (default SECRET;\n"
    "                      the demo board's is DEMO)\n"
    "  --lifetime SECONDS  ends after this long (default 60)\n"
    "  --port-file FILE    writes the port it listens on into FILE\n"
    "  --keys-file FILE    writes the keys the monitor sends into FILE\n"
    "  --help              shows this text\n";

}  // namespace

int main(int argc, char** argv) {
    using namespace orv;
    // Looked for at every position before anything is opened, so asking for help never starts a
    // listener.
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
            std::fputs(kUsage, stdout);
            return 0;
        }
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
    // Listening comes before the console is opened, so a failure is told on stderr with exit code
    // 1 and no screen to put back.
    if (!link.ListenMonitorPort(port, error, "127.0.0.1")) {
        std::fprintf(stderr, "testnode: %s\n", error.c_str());
        return 1;
    }
    platform::Console::Instance().Open(true);
    InitScreen();
    InstallNodeMonitorScreenHooks(link);

    SetAutoUpdate(false);
    FillScreen(0x07, ' ');
    WriteAt(1, 1, 0x1F, "Orvane test node " + std::to_string(node));
    WriteAt(1, 3, 0x07, "Keys received:");
    WriteAt(1, 5, 0x07, "Operator keys:");
    GotoXY(16, 3);
    std::string keys, opKeys;
    link.StatusPage = 1;
    link.StatusLine1 = "Node " + std::to_string(node) + " status line one";
    link.StatusLine2 = "Status page 1";
    // This hook and OperatorKey below capture main's locals by reference, so they may run only
    // while main's loop is alive.
    link.NodeHooks.ShowStatusPage = [&](uint8_t page) {
        link.StatusPage = page;
        link.StatusLine2 = "Status page " + std::to_string(page);
    };
    link.NodeHooks.OperatorKey = [&](uint8_t scan) {
        opKeys += " " + std::to_string(scan);
        // The row starts at column 15, so 64 characters end at column 78 and stay on an 80-column
        // line.
        WriteAt(15, 5, 0x07, opKeys.substr(0, 64));
        UpdateScreen();
    };

    if (!portFile.empty()) {
        // The temporary stream closes at the end of this statement, so the number is on disk
        // before the rename. A test waiting for the file never finds it half written. LocalPort
        // also gives the real number when port 0 was asked for.
        std::ofstream(portFile + ".tmp") << link.Socket().LocalPort() << "\n";
        std::rename((portFile + ".tmp").c_str(), portFile.c_str());
    }

    TimerRecord end;
    StartTimer(end, SecsToTicks(lifetime));
    bool wasLoggedIn = false;
    while (!TimerExpired(end)) {
        link.CheckMonitorServer(password);
        // At most 16 rounds a pass, fewer if the connection drops, so a busy link can't keep the
        // loop from the keys and the lifetime timer.
        for (int i = 0; i < 16 && link.Connected; ++i) link.ServeMonitorLink();
        bool typed = false;
        while (link.MonitorKeyAvailable()) {
            const uint8_t k = link.MonitorGetKey();
            if (!keysFile.empty()) {
                // Opened and closed for each key, so a test reading the file sees every byte at
                // once. Keys are added to what an existing file already holds.
                std::ofstream out(keysFile, std::ios::app | std::ios::binary);
                out.put(char(k));
            }
            // The screen shows bytes outside 32 to 126 as a dot; the keys file above gets the raw
            // byte.
            keys += (k >= 32 && k < 127) ? char(k) : '.';
            // Keeps the newest 60, so the text from column 16 ends by column 75 and the cursor
            // goes no further than 76.
            if (keys.size() > 60) keys.erase(0, keys.size() - 60);
            typed = true;
        }
        if (typed) {
            WriteAt(16, 3, 0x0E, keys);
            GotoXY(16 + int(keys.size()), 3);
            UpdateScreen();
        }
        // True only in the pass where the login is first seen. A monitor that drops and logs in
        // again gets the full screen again, once a pass has seen it gone.
        const bool fresh = link.LoggedIn && link.Connected && !wasLoggedIn;
        wasLoggedIn = link.LoggedIn && link.Connected;
        if (fresh) {
            // The whole screen, then the status-bar lines that lie over it.
            UpdateScreen();
            link.SendStatusLinesFrame(link.StatusPage, link.StatusLine1, link.StatusLine2);
        }
        DelayMs(2);
    }
    // The link is a local of main, so the screen layer must let go of it before it is destroyed on
    // return.
    SetNodeMonitorLink(nullptr);
    return 0;
}
