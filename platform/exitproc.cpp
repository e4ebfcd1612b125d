#include "platform/exitproc.h"

#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <unistd.h>
#include <utility>
#include <vector>

namespace orv::platform {

namespace {

struct Entry {
    int id;
    ExitProc proc;
};

std::mutex gMutex;
std::vector<Entry> gChain;
int gNextId = 1;
bool gAtexitInstalled = false;

void RunAtExit() { RunExitProcs(); }

}  // namespace

int InstallExitProc(ExitProc proc) {
    std::lock_guard<std::mutex> lock(gMutex);
    if (!gAtexitInstalled) {
        gAtexitInstalled = true;
        std::atexit(RunAtExit);
    }
    int id = gNextId++;
    gChain.push_back({id, std::move(proc)});
    return id;
}

void RemoveExitProc(int id) {
    std::lock_guard<std::mutex> lock(gMutex);
    for (auto it = gChain.begin(); it != gChain.end(); ++it) {
        if (it->id == id) {
            gChain.erase(it);
            return;
        }
    }
}

void RunExitProcs() {
    // Each procedure is taken off the chain before it runs, so one that ends
    // the program (or installs another) never makes a procedure run twice.
    for (;;) {
        ExitProc proc;
        {
            std::lock_guard<std::mutex> lock(gMutex);
            if (gChain.empty()) return;
            proc = std::move(gChain.back().proc);
            gChain.pop_back();
        }
        if (proc) proc();
    }
}

void ProgramExit(int code) {
    RunExitProcs();
    std::fflush(nullptr);
    ::_exit(code);
}

}  // namespace orv::platform
