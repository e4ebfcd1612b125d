// The news server's status screen on the local console: the frame, the
// server and sessions windows, the debug window and the session list.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>

namespace orv {

class NewsServer;

inline constexpr const char* kQuellanVersion = "0.07";
inline constexpr const char* kProductTitle = "Orvane/OS2";

class StatusScreen {
public:
    // The frame: title row, the two bars and the key help on the last row.
    void DrawHeader();
    void DrawWindows(const std::string& localHost, int port, int maxConnections);
    void DrawDebugWindow();
    // One received line in the debug window (it scrolls up by one).
    void DebugEcho(std::string_view line);

    // RefreshSessionList: at most every 3 seconds (unless forced) and never
    // while the shutdown prompt is on the screen.
    void Refresh(NewsServer& server, bool force = false);

    std::atomic<bool> promptOnScreen{false};

private:
    std::mutex mu_;
    int64_t nextRefreshMs_ = 0;
};

}  // namespace orv
