// What every session of the news server shares: the board's settings, the
// paths of the area files, the group index, the statistics, the character
// maps, the log and the shutdown state.
#pragma once

#include <atomic>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>

#include "newsserver/charmaps.h"
#include "newsserver/groupindex.h"
#include "newsserver/groupstats.h"
#include "newsserver/msgidcache.h"
#include "newsserver/serverrecord.h"
#include "newsserver/settings.h"

namespace orv {

class NewsServerContext {
public:
    explicit NewsServerContext(std::filesystem::path workDir = ".")
        : workDir(workDir), groupIndex(workDir / kGroupIndexFile), groupStats(workDir / kGroupStatsFile),
          charMaps(workDir) {}

    std::string systemName;      // the board's system name (config.ra)
    ServerRecord server;         // nwserver.orv
    std::string messagesRaPath;  // full paths of the area files
    std::string messagesOrvPath;
    std::filesystem::path workDir;  // the news server's own files
    NewsSettings settings;

    GroupIndex groupIndex;
    GroupStats groupStats;
    CharMaps charMaps;
    MsgIdCache msgIds;

    // The system log (level, text); the default writes through LogMsg.
    std::function<void(char, std::string_view)> log;
    void Log(char level, std::string_view text) const;

    // The debug window's echo of received lines (empty: no debug window).
    std::function<void(std::string_view)> debugEcho;

    // Set when the server is asked to stop.
    std::atomic<bool> terminate{false};

    // Saves in progress: shutdown waits (bounded) until they have finished.
    void BeginSave();
    void EndSave();
    // Waits until no save is in progress or `ms` have passed; true when none is.
    bool WaitForSaves(int ms);

    // A group whose base (or index) cannot be opened is logged once per
    // reason until an open succeeds again, so a server out of file handles
    // does not fill the log.
    bool FirstOpenFailure(int32_t error) { return lastOpenFailure_.exchange(error) != error; }
    void OpenSucceeded() { lastOpenFailure_.store(0, std::memory_order_relaxed); }
    // Logs with one file handle held back for it, so the line about a server
    // out of file handles still reaches the log.
    void LogWithSpareHandle(char level, std::string_view text);
    // Takes the held-back handle (at start-up).
    void ReserveLogHandle();
    ~NewsServerContext();

    // Serialises the user-base lookups of the sessions (a lookup may rebuild
    // the user index).
    std::mutex userBaseMutex;

private:
    std::atomic<int32_t> lastOpenFailure_{0};
    std::mutex spareMu_;
    int spareFd_ = -1;
    std::mutex saveMu_;
    std::condition_variable saveCv_;
    int saves_ = 0;
};

}  // namespace orv
