/*
 * Keeps two atomic program-wide values and a mutex-guarded start directory, which is derived from
 * the executable's location on the first request.
 */
#include "core/progstate.h"

#include <mutex>

#include "platform/files.h"

namespace orv {

std::atomic<bool> NodeProgram{true};
std::atomic<uint8_t> defExitCode{0};

namespace {
std::mutex gStartMutex;
bool gStartRead = false;
std::string gStartDir;
}  // namespace

std::string ProgramStartDir() {
    std::lock_guard<std::mutex> lock(gStartMutex);
    if (!gStartRead) {
        gStartDir = platform::ExecutableHostDir();
        // An empty result becomes "/".
        if (gStartDir.empty() || gStartDir.back() != '/') gStartDir += '/';
        gStartRead = true;
    }
    return gStartDir;
}

void SetProgramStartDir(const std::string& dir) {
    std::lock_guard<std::mutex> lock(gStartMutex);
    // Stored exactly as given; setting gStartRead keeps a later ProgramStartDir from replacing it.
    gStartDir = dir;
    gStartRead = true;
}

}  // namespace orv
