/*
 * Keeps a spare file handle for logging and counts the saves in progress, each under a mutex of
 * its own.
 */
#include "newsserver/context.h"

#include <chrono>

#include "core/syslog.h"
#include "platform/files.h"

namespace orv {

void NewsServerContext::Log(char level, std::string_view text) const {
    if (log) log(level, text); else LogMsg(level, text);
}

namespace {
int OpenSpare() {
    int fd = -1;
    platform::OpenHostFile("/dev/null", 0, platform::OpenAction::kOpenExisting, fd);
    return fd;
}
}  // namespace

NewsServerContext::~NewsServerContext() {
    if (spareFd_ >= 0) platform::CloseFd(spareFd_);
}

// Closing the spare frees a handle for the log to open its file with. The lock is held throughout,
// so two sessions cannot close or replace the spare at once.
void NewsServerContext::LogWithSpareHandle(char level, std::string_view text) {
    std::lock_guard<std::mutex> lock(spareMu_);
    bool held = spareFd_ >= 0;
    if (held) platform::CloseFd(spareFd_);
    spareFd_ = -1;
    Log(level, text);
    if (held) spareFd_ = OpenSpare();
}

void NewsServerContext::ReserveLogHandle() {
    std::lock_guard<std::mutex> lock(spareMu_);
    if (spareFd_ < 0) spareFd_ = OpenSpare();
}

void NewsServerContext::BeginSave() {
    std::lock_guard<std::mutex> lock(saveMu_);
    ++saves_;
}

void NewsServerContext::EndSave() {
    std::lock_guard<std::mutex> lock(saveMu_);
    // Each BeginSave needs exactly one EndSave, or waiters run into their time limit; only the
    // last save to finish wakes them.
    if (--saves_ == 0) saveCv_.notify_all();
}

bool NewsServerContext::WaitForSaves(int ms) {
    std::unique_lock<std::mutex> lock(saveMu_);
    return saveCv_.wait_for(lock, std::chrono::milliseconds(ms), [this] { return saves_ == 0; });
}

}  // namespace orv
