// The session table, the accept thread and the session threads.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "newsserver/context.h"
#include "platform/sockets.h"

namespace orv {

// One slot of the session table; free while its host name is empty.
struct NewsSessionRecord {
    std::string hostName;     // host name, or the dotted address with NODNS
    std::string address;      // dotted IPv4 address
    std::string connectTime;  // HH:MM:SS of the accept
    int socket = -1;
    std::string userName;     // AUTHINFO USER of the session
};

class NewsServer {
public:
    // `listenSocket` is open, bound, listening and non-blocking; its owner
    // (the listening tTcpServer) closes it after the accept thread has ended.
    NewsServer(NewsServerContext& ctx, int listenSocket, bool noDns);
    ~NewsServer();

    void StartAcceptThread();
    // Sets the terminate switch and wakes the accept thread.
    void RequestStop();
    // Waits until the accept thread has ended.
    void JoinAcceptThread();
    // Stops accepting, shuts every session socket down (no goodbye) and waits
    // up to saveWaitMs for running saves and the session threads to finish.
    // False when a session thread is still running after the wait: the
    // server must then outlive it (it is not destroyed).
    bool Shutdown(int saveWaitMs);

    int SlotCount() const { return static_cast<int>(slots_.size()); }
    // A copy of the first n slots (for the status screen).
    std::vector<NewsSessionRecord> Slots(int n);
    int Current() const { return current_; }
    int Total() const { return total_; }
    int Refused() const { return refused_; }

    // Called after every change of the table and on every accept poll.
    std::function<void()> onTableChanged;

private:
    void AcceptLoop();
    // Accepts one queued connection and starts its session; false when none
    // was waiting (or the server stops).
    bool AcceptOne();
    void SessionThread(int slot, uint32_t peerAddress);
    void Changed() { if (onTableChanged) onTableChanged(); }

    NewsServerContext& ctx_;
    int listen_;
    bool noDns_;
    std::mutex mu_;
    std::vector<NewsSessionRecord> slots_;
    std::atomic<int> current_{0}, total_{0}, refused_{0};
    std::thread accept_;
    std::mutex acceptJoinMu_;  // the main block and an exit procedure may both join
    platform::WakeEvent wake_;
    std::mutex threadsMu_;
    std::condition_variable threadsCv_;
    int threads_ = 0;
};

}  // namespace orv
