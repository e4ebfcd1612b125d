// orvane-mkdemo DIR [PORT]: writes a demo board for the news server into DIR.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "demoboard.h"

int main(int argc, char** argv) {
    if (argc < 2 || argc > 3) {
        std::fprintf(stderr, "usage: orvane-mkdemo DIR [PORT]\n");
        return 2;
    }
    int port = argc == 3 ? std::atoi(argv[2]) : 1119;
    std::error_code ec;
    std::filesystem::create_directories(argv[1], ec);
    std::string error;
    if (!orv::WriteDemoBoard(argv[1], port, &error)) {
        std::fprintf(stderr, "orvane-mkdemo: %s\n", error.c_str());
        return 1;
    }
    std::printf("demo board written to %s (news server port %d)\n", argv[1], port);
    return 0;
}
