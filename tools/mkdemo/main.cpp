// orvane-mkdemo DIR [PORT [IRCPORT TELNETPORT]]: writes a demo board into
// DIR; PORT is the news server's, IRCPORT and TELNETPORT those of the
// internet menu's loopback IRC server and telnet target.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "demoboard.h"

int main(int argc, char** argv) {
    if (argc < 2 || argc > 5 || argc == 4) {
        std::fprintf(stderr, "usage: orvane-mkdemo DIR [PORT [IRCPORT TELNETPORT]]\n");
        return 2;
    }
    int port = argc >= 3 ? std::atoi(argv[2]) : 1119;
    orv::DemoNetPorts net;
    if (argc == 5) {
        net.irc = std::atoi(argv[3]);
        net.telnet = std::atoi(argv[4]);
    }
    std::error_code ec;
    std::filesystem::create_directories(argv[1], ec);
    std::string error;
    if (!orv::WriteDemoBoard(argv[1], port, &error, net)) {
        std::fprintf(stderr, "orvane-mkdemo: %s\n", error.c_str());
        return 1;
    }
    std::printf("demo board written to %s (news server port %d)\n", argv[1], port);
    return 0;
}
