// The demo board written by orvane-mkdemo into a temporary directory and
// orvane-node started on it, listening on a port the system picks (no
// monitor link), for the node program's end-to-end tests.
#pragma once

#include <chrono>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "testsupport/childproc.h"
#include "testsupport/tempdir.h"

namespace orv::test {

inline const std::string kNodeProgram = std::string(ORV_BINARY_DIR) + "/apps/node/orvane-node";
inline const std::string kMkDemoProgram = std::string(ORV_BINARY_DIR) + "/tools/mkdemo/orvane-mkdemo";

struct DemoNode {
    TempDir dir;
    std::string board = (dir / "board").string();
    ChildProcess node;
    int port = 0;

    // Writes the board; `extra` are orvane-mkdemo's arguments after the
    // news server's port.
    bool Write(const std::vector<std::string>& extra = {}) {
        std::vector<std::string> argv = {kMkDemoProgram, board, "1119"};
        argv.insert(argv.end(), extra.begin(), extra.end());
        return RunToEnd(argv, "", {}, board + ".mkdemo.txt", 30000) == 0;
    }
    // Starts the node on the written board; true once its port is known.
    bool Run() {
        const std::string portFile = board + "/port.txt";
        if (!node.Start({kNodeProgram, "--port", "0", "--port-file", portFile, "--no-monitor"}, board, {},
                        board + "/node.out"))
            return false;
        for (int i = 0; i < 400 && port == 0; ++i) {
            std::ifstream in(portFile);
            if (!(in >> port)) port = 0;
            if (port == 0) std::this_thread::sleep_for(std::chrono::milliseconds(25));
        }
        return port != 0;
    }
    bool Start(const std::vector<std::string>& extra = {}) { return Write(extra) && Run(); }
    // What went wrong, for a failed assertion.
    std::string Why() const { return ReadText(board + ".mkdemo.txt") + ReadText(board + "/node.out"); }
};

}  // namespace orv::test
