#include "newsserver/server.h"

#include <chrono>
#include <cstdio>

#include "core/sockets.h"
#include "core/switches.h"
#include "newsserver/newslink.h"
#include "newsserver/session.h"
#include "platform/clock.h"
#include "platform/threads.h"

namespace orv {

namespace {
std::string Dotted(uint32_t netOrder) {
    const auto* b = reinterpret_cast<const uint8_t*>(&netOrder);
    return std::to_string(b[0]) + "." + std::to_string(b[1]) + "." + std::to_string(b[2]) + "." + std::to_string(b[3]);
}
std::string NowHhMmSs() {
    auto t = platform::NowLocal();
    char buf[16];
    std::snprintf(buf, sizeof buf, "%02d:%02d:%02d", t.Hour, t.Min, t.Sec);
    return buf;
}
constexpr std::size_t kSessionStack = 256 * 1024;
}  // namespace

NewsServer::NewsServer(NewsServerContext& ctx, int listenSocket, bool noDns)
    : ctx_(ctx), listen_(listenSocket), noDns_(noDns) {
    int n = ctx.server.MaxConnections();
    if (n > kMaxSessionSlots) n = kMaxSessionSlots;
    if (n < 0) n = 0;
    slots_.resize(static_cast<std::size_t>(n));
}

NewsServer::~NewsServer() {
    RequestStop();
    JoinAcceptThread();
}

void NewsServer::StartAcceptThread() { accept_ = std::thread([this] { AcceptLoop(); }); }

void NewsServer::RequestStop() {
    ctx_.terminate = true;
    wake_.Signal();
}

void NewsServer::JoinAcceptThread() {
    std::lock_guard<std::mutex> lock(acceptJoinMu_);
    if (accept_.joinable()) accept_.join();
}

std::vector<NewsSessionRecord> NewsServer::Slots(int n) {
    std::lock_guard<std::mutex> lock(mu_);
    std::vector<NewsSessionRecord> out(slots_.begin(), slots_.begin() + std::min<long>(n, static_cast<long>(slots_.size())));
    return out;
}

void NewsServer::AcceptLoop() {
    Changed();
    while (!ctx_.terminate) {
        // Wait for a connection (or the stop signal); the status screen is
        // refreshed on every round.
        int w = platform::SockWaitReadable(listen_, 1000, wake_.Fd());
        Changed();
        // A count the sessions left unwritten (under a heavy load) reaches
        // NWSGROUP.STA within a second.
        ctx_.groupStats.Flush();
        if (ctx_.terminate) break;
        if (w != 1) continue;
        // Take every connection that is queued, so a burst of clients is
        // greeted at once rather than one per wake-up.
        while (!ctx_.terminate && AcceptOne()) {
        }
    }
}

bool NewsServer::AcceptOne() {
    platform::SockAddrRecord peer;
    int s = platform::SockAccept(listen_, &peer);
    if (s < 0) {
        // Out of descriptors and the like: the connection stays queued;
        // try again a little later instead of spinning.
        if (platform::LastSocketError() != platform::kSockEWouldBlock) platform::SleepMs(10);
        return false;
    }
    if (ctx_.terminate) {
        platform::SockClose(s);
        return false;
    }
    platform::SockSetBlocking(s, false);
    // The free slot is chosen now that a client is here.
    int slot = -1;
    std::string address = Dotted(peer.Address);
    {
        std::lock_guard<std::mutex> lock(mu_);
        for (std::size_t i = 0; i < slots_.size(); ++i) {
            if (slots_[i].hostName.empty()) {
                slot = static_cast<int>(i);
                break;
            }
        }
        if (slot >= 0) {
            auto& r = slots_[static_cast<std::size_t>(slot)];
            r.hostName = address;  // the name is looked up by the session thread
            r.address = address;
            r.connectTime = NowHhMmSs();
            r.socket = s;
            r.userName.clear();
        }
    }
    if (slot < 0) {
        ++refused_;
        platform::SockClose(s);
        Changed();
        return true;
    }
    Changed();
    ctx_.Log('>', "[QUELLAN] [" + address + "] Connection opened");
    {
        std::lock_guard<std::mutex> lock(threadsMu_);
        ++threads_;
    }
    uint32_t peerAddr = peer.Address;
    if (platform::StartDetachedThread([this, slot, peerAddr] { SessionThread(slot, peerAddr); }, kSessionStack) < 0) {
        {
            std::lock_guard<std::mutex> lock(threadsMu_);
            --threads_;
        }
        std::lock_guard<std::mutex> lock(mu_);
        auto& r = slots_[static_cast<std::size_t>(slot)];
        platform::SockClose(r.socket);
        r = NewsSessionRecord{};
    }
    return true;
}

void NewsServer::SessionThread(int slot, uint32_t peerAddress) {
    ++current_;
    ++total_;
    std::string address;
    int sock = -1;
    {
        std::lock_guard<std::mutex> lock(mu_);
        address = slots_[static_cast<std::size_t>(slot)].address;
        sock = slots_[static_cast<std::size_t>(slot)].socket;
    }
    if (!noDns_) {
        std::string host = SockHostNameByAddr(peerAddress);
        std::lock_guard<std::mutex> lock(mu_);
        slots_[static_cast<std::size_t>(slot)].hostName = host.empty() ? address : host;
    }
    Changed();
    {
        SocketLink link(sock);
        // With the debug-log switch the session's line reading is traced in
        // the system log (passwords hidden).
        if (DebugLogOn()) link.SetTrace(NewsTraceProc([this](char level, std::string_view text) { ctx_.Log(level, text); }));
        NewsSession session(ctx_, link, address);
        if (!ctx_.terminate) session.Run();
    }
    {
        std::lock_guard<std::mutex> lock(mu_);
        auto& r = slots_[static_cast<std::size_t>(slot)];
        platform::SockShutdown(r.socket, 2);
        platform::SockClose(r.socket);
        r.socket = -1;
    }
    ctx_.Log('>', "[QUELLAN] [" + address + "] Connection closed");
    {
        std::lock_guard<std::mutex> lock(mu_);
        auto& r = slots_[static_cast<std::size_t>(slot)];
        r.connectTime.clear();
        r.address.clear();
        r.userName.clear();
        r.hostName.clear();  // last: the slot is free again
    }
    Changed();
    --current_;
    std::lock_guard<std::mutex> lock(threadsMu_);
    if (--threads_ == 0) threadsCv_.notify_all();
}

bool NewsServer::Shutdown(int saveWaitMs) {
    RequestStop();
    JoinAcceptThread();
    {
        std::lock_guard<std::mutex> lock(mu_);
        for (auto& r : slots_)
            if (!r.hostName.empty() && r.socket >= 0) platform::SockShutdown(r.socket, 2);
    }
    // A session in the middle of a save finishes it; the others end at once
    // because their sockets are shut down.
    ctx_.WaitForSaves(saveWaitMs);
    bool ended = false;
    {
        std::unique_lock<std::mutex> lock(threadsMu_);
        ended = threadsCv_.wait_for(lock, std::chrono::milliseconds(saveWaitMs), [this] { return threads_ == 0; });
    }
    ctx_.groupStats.Flush();
    return ended;
}

}  // namespace orv
