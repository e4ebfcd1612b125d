#include "newsserver/context.h"

#include <chrono>

#include "core/syslog.h"

namespace orv {

void NewsServerContext::Log(char level, std::string_view text) const {
    if (log) log(level, text); else LogMsg(level, text);
}

void NewsServerContext::BeginSave() {
    std::lock_guard<std::mutex> lock(saveMu_);
    ++saves_;
}

void NewsServerContext::EndSave() {
    std::lock_guard<std::mutex> lock(saveMu_);
    if (--saves_ == 0) saveCv_.notify_all();
}

bool NewsServerContext::WaitForSaves(int ms) {
    std::unique_lock<std::mutex> lock(saveMu_);
    return saveCv_.wait_for(lock, std::chrono::milliseconds(ms), [this] { return saves_ == 0; });
}

}  // namespace orv
