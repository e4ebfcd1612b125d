/*
 * Moves four-byte frames and their payloads over one TCP connection, for the node and for the
 * monitor. On the node, CheckMonitorServer is the regular tick: it accepts a peer, requests the
 * password and then lets ServeMonitorLink handle arriving frames; a matching password sets
 * LoggedIn, which opens keys, status pages and SendScreenUpdate. The monitor connects with
 * ConnectMonitorLink and reads through PollMonitorLink. Both directions run through
 * MonitorSendBlock and MonitorRecvBlock, and a frame or payload that stops partway ends in a
 * disconnect, because the start of the next frame would be lost.
 */
#include "core/monitorlink.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <vector>

#include "core/sockets.h"
#include "core/screen.h"
#include "core/syslog.h"
#include "core/tcp.h"
#include "core/timer.h"
#include "platform/clock.h"

namespace orv {

namespace {

// How long a block send may wait for a peer that does not read before the
// link is given up (the stream cannot continue with half a block).
constexpr int32_t kSendTimeLimitMs = 5000;

// Does not own the link. The screen hooks look the link up here on each call, so null simply turns
// them off.
std::atomic<MonitorLinkObj*> gNodeLink{nullptr};

// Compares without an early exit, so the time taken does not tell how much
// of a guess was right.
bool SamePassword(std::string_view a, std::string_view b) {
    // The sizes must enter the result, because a missing byte counts as 0 below: "ab" against "ab"
    // plus a zero byte differs in no byte, but 2 ^ 3 = 1 keeps diff nonzero.
    unsigned diff = unsigned(a.size() ^ b.size());
    const std::size_t n = std::max(a.size(), b.size());
    for (std::size_t i = 0; i < n; ++i) {
        const uint8_t x = i < a.size() ? uint8_t(a[i]) : 0;
        const uint8_t y = i < b.size() ? uint8_t(b[i]) : 0;
        diff |= unsigned(x ^ y);
    }
    return diff == 0;
}

}  // namespace

MonitorLinkObj* NodeMonitorLink() { return gNodeLink.load(); }
void SetNodeMonitorLink(MonitorLinkObj* link) { gNodeLink.store(link); }

MonitorLinkObj::MonitorLinkObj() : socket_(std::make_unique<tTcpServer>()) {
    socket_->SetSendTimeLimit(kSendTimeLimitMs);
}

MonitorLinkObj::~MonitorLinkObj() {
    // Cleared before the socket goes, so the screen hooks find null and not a destroyed object.
    // The test leaves another link alone if that one has been installed meanwhile.
    if (gNodeLink.load() == this) gNodeLink.store(nullptr);
    Disconnect();
}

std::string MonitorLinkObj::PeerAddress() const { return socket_->PeerAddressText(); }

void MonitorLinkObj::Log(char level, const std::string& text) {
    if (NodeHooks.Log) NodeHooks.Log(level, text);
    else LogMsg(level, text);
}

// Unread bytes are dropped so that a later connection does not begin in the middle of an old
// frame. LoggedIn keeps its value here; AcceptMonitorClient resets it for the next peer.
void MonitorLinkObj::Disconnect() {
    socket_->Disconnect();
    socket_->fReadBuf.clear();
    Connected = false;
}

void MonitorLinkObj::BreakLink(const char* reason) {
    StreamBroken = true;
    BrokenReason = reason;
    Disconnect();
}

// ---------------------------------------------------------------- node side

bool MonitorLinkObj::ListenMonitorPort(int port, std::string& error,
                                       const std::string& bindAddress) {
    if (port < 0 || port > 65535) {
        error = "Port out of range";
        return false;
    }
    uint32_t addr = ParseDottedAddress(bindAddress);
    if (addr == kInvalidAddress) addr = LookupHostAddress(bindAddress);
    if (addr == kInvalidAddress) {
        error = "Unable to get address of " + bindAddress;
        return false;
    }
    socket_->SetBindAddress(addr);
    socket_->ReuseAddress = 1;
    if (!socket_->SetupServer(uint16_t(port), error)) return false;
    // Accept tries come from the node tick, which must not stall the session while no monitor is
    // calling.
    socket_->SetBlocking(false);
    return true;
}

bool MonitorLinkObj::AcceptMonitorClient() {
    if (Connected) return true;
    // With a limit of 3, the third wrong password still allows another accept; the fourth makes
    // FailedTries 4 and stops accepting.
    if (FailedTries > kMonitorMaxPasswordTries) return false;
    LoggedIn = false;
    socket_->fReadBuf.clear();
    Connected = socket_->Accept([] { return true; });
    // A new monitor gets the whole screen first.
    if (Connected) {
        ClearShadow();
        acceptedAtMs_ = platform::MonotonicMs();
    }
    return Connected;
}

// Pending data is looked at before the connection state, so bytes that arrived before the peer
// closed can still be read. One waiting byte is enough to report 4; ReceiveFrame deals with a
// frame that stays incomplete.
void MonitorLinkObj::MonitorFrameAvailable(int& count) {
    if (Connected && socket_->SockDataAvailable()) {
        count = int(kMonitorFrameSize);
        return;
    }
    count = 0;
    if (Connected) Connected = socket_->IsConnected();
}

void MonitorLinkObj::MonitorSendBlock(int count, const void* data) {
    if (!Connected || count <= 0) return;
    SentBytes += count;
    if (!socket_->SendAll(data, std::size_t(count))) BreakLink("block could not be sent whole");
}

// A short result does not break the link here; the callers compare got with count and decide.
// ReceivedBytes grows by the amount requested, even if less arrives.
void MonitorLinkObj::MonitorRecvBlock(int& got, int count, void* data) {
    got = 0;
    if (!Connected || count <= 0) return;
    ReceivedBytes += count;
    auto* out = static_cast<uint8_t*>(data);
    int empties = 0;
    // Only consecutive empty receives count, since data sets empties back to 0. If each wait lasts
    // its full 25 ms, 201 of them give up after about 5 seconds of silence.
    while (got < count && Connected && empties < kMonitorBlockTries) {
        const int32_t want = int32_t(std::min<std::size_t>(std::size_t(count - got), kMonitorBlockSize));
        int32_t r = 0;
        socket_->RecvBuf(out + got, want, r);
        if (r > 0) {
            got += r;
            empties = 0;
            continue;
        }
        ++empties;
        Connected = socket_->IsConnected();
        if (!Connected) {
            Disconnect();
            break;
        }
        socket_->WaitForData(kMonitorEmptyRecvSleepMs);
    }
}

// Splits the request into pieces of at most 10240 bytes: 25000 bytes become 10240, 10240 and 4520.
bool MonitorLinkObj::MonitorRecvExact(std::size_t count, void* data) {
    auto* out = static_cast<uint8_t*>(data);
    std::size_t done = 0;
    while (done < count) {
        const int piece = int(std::min<std::size_t>(count - done, kMonitorBlockSize));
        int got = 0;
        MonitorRecvBlock(got, piece, out + done);
        done += std::size_t(got);
        if (got < piece) {
            // If the connection is already gone, MonitorRecvBlock has disconnected it, and the
            // loss is not recorded as a broken stream.
            if (Connected) BreakLink("payload cut short");
            return false;
        }
    }
    return true;
}

bool MonitorLinkObj::MonitorDiscard(std::size_t count) {
    // The buffer is never larger than one block, whatever length is announced. A count of 0 gives
    // an empty buffer, and the loop does not run.
    std::vector<uint8_t> sink(std::min<std::size_t>(count, kMonitorBlockSize));
    while (count > 0) {
        const std::size_t piece = std::min(count, sink.size());
        if (!MonitorRecvExact(piece, sink.data())) return false;
        count -= piece;
    }
    return true;
}

uint8_t MonitorLinkObj::MonitorGetKey() {
    // Keys already queued are still returned after the link drops, because the queue is tested
    // first. A returned 0 can also be the prefix of an extended key, so the caller has to check
    // Connected to tell them apart.
    while (!MonitorKeyAvailable()) {
        if (!Connected) return 0;
        ServeMonitorLink();
        if (!MonitorKeyAvailable()) DelayMs(1);
    }
    const uint8_t key = KeyQueue[0];
    // KeyCount is the last index, so it is also the number of keys behind the first: with three
    // keys queued it is 2, two bytes move down and it becomes 1.
    std::memmove(KeyQueue.data(), KeyQueue.data() + 1, std::size_t(KeyCount));
    --KeyCount;
    return key;
}

void MonitorLinkObj::QueueMonitorKey(uint8_t key) {
    // The queue is full at KeyCount 99. Dropping one key moves 99 bytes and the new key lands at
    // index 99; dropping a prefix with its scan code moves 98 and it lands at 98. Taking both
    // keeps a lone scan code from being read as a character.
    if (KeyCount >= int32_t(kMonitorKeyQueueSize) - 1) {
        int drop = 1;
        if (KeyQueue[0] == 0 && KeyCount >= 1) drop = 2;
        std::memmove(KeyQueue.data(), KeyQueue.data() + drop, std::size_t(KeyCount + 1 - drop));
        KeyCount -= drop;
    }
    KeyQueue[std::size_t(++KeyCount)] = key;
}

bool MonitorLinkObj::ReceiveFrame(MonitorFrameRecord& f) {
    if (!Connected) return false;
    f.MarkEmpty();
    int count = 0;
    MonitorFrameAvailable(count);
    if (count != int(kMonitorFrameSize)) return false;
    int got = 0;
    MonitorRecvBlock(got, int(kMonitorFrameSize), f.data());
    // Nothing was consumed, so the stream is still in step and the link may stay. One to three
    // bytes cannot be put back, which is why the case below breaks it.
    if (got == 0) return false;
    if (got < int(kMonitorFrameSize)) {
        if (Connected) BreakLink("frame cut short");
        return false;
    }
    return true;
}

// Until the login succeeds, page, operator key, refresh and key frames are read and ignored; a
// password frame is handled in either state.
void MonitorLinkObj::ServeMonitorLink() {
    MonitorFrameRecord f;
    if (!ReceiveFrame(f)) return;
    switch (f.Kind()) {
    case mfStatusPage:
        if (LoggedIn) {
            // The hook runs first because it updates StatusPage and both lines, which the reply
            // then carries.
            if (NodeHooks.ShowStatusPage) NodeHooks.ShowStatusPage(f.Arg1());
            SendStatusLinesFrame(StatusPage, StatusLine1, StatusLine2);
        }
        break;
    case mfOperatorKey:
        if (LoggedIn && NodeHooks.OperatorKey) NodeHooks.OperatorKey(f.Arg1());
        break;
    case mfRefresh:
        if (LoggedIn) {
            // The shadow must be cleared before the update is requested, otherwise only changed
            // rows would be sent.
            ClearShadow();
            if (NodeHooks.RequestScreenUpdate) NodeHooks.RequestScreenUpdate();
        }
        break;
    case mfPassword:
        CheckMonitorPassword(f.Arg1());
        break;
    case mfKey:
        if (LoggedIn) QueueMonitorKey(f.Arg1());
        break;
    default:
        // Only the four frame bytes have been read. If the kind carries a payload, the callback
        // must read or discard it, or its bytes will be taken for the next frame.
        if (FrameCallback) FrameCallback(f.Kind(), f.data(), int(kMonitorFrameSize), 0);
        break;
    }
}

void MonitorLinkObj::SendFrame(const MonitorFrameRecord& f) {
    OutgoingFrame = f;
    MonitorSendBlock(int(kMonitorFrameSize), OutgoingFrame.data());
}

void MonitorLinkObj::SendBeepFrame() {
    if (Connected && LoggedIn) SendFrame(MonitorFrameRecord(mfBeep));
}

void MonitorLinkObj::SendStatusLinesFrame(uint8_t page, std::string_view line1,
                                          std::string_view line2) {
    if (!Connected || !LoggedIn) return;
    // Cutting to 80 characters also makes each length fit its single argument byte. With two empty
    // lines the frame goes out alone.
    line1 = line1.substr(0, kMonitorStatusLineSize);
    line2 = line2.substr(0, kMonitorStatusLineSize);
    SendFrame(MonitorFrameRecord(mfStatusLines, page, uint8_t(line1.size()), uint8_t(line2.size())));
    std::string payload;
    payload.append(line1).append(line2);
    MonitorSendBlock(int(payload.size()), payload.data());
}

void MonitorLinkObj::SendPasswordRequestFrame() {
    if (Connected) SendFrame(MonitorFrameRecord(mfPasswordRequest));
}

void MonitorLinkObj::CheckMonitorPassword(int length) { PasswordCheck(length, true); }

void MonitorLinkObj::PasswordCheck(int length, bool logLines) {
    if (!Connected) return;
    // The limit matches the size of buf. A length of 0 receives nothing and cannot log in, since
    // an empty configured password is refused below.
    length = std::clamp(length, 0, int(kMonitorPasswordSize));
    char buf[kMonitorPasswordSize] = {};
    int got = 0;
    MonitorRecvBlock(got, length, buf);
    ReceivedPassword.assign(buf, std::size_t(got));
    // A login needs the whole password as announced, and a password to match:
    // an empty configured password lets nobody in.
    if (got == length && !ConfiguredPassword.empty() &&
        SamePassword(ReceivedPassword, ConfiguredPassword)) {
        LoggedIn = true;
        return;
    }
    // Stops at 255 so the byte cannot wrap to 0 and reopen the module. A successful login returns
    // earlier and leaves the count as it is, so wrong tries add up over several connections.
    if (FailedTries < 255) ++FailedTries;
    if (logLines) {
        Log('!', "Tessik connection attempt from " + PeerAddress());
        Log('!', "Incorrect password used, attempt " + std::to_string(FailedTries));
        if (FailedTries > kMonitorMaxPasswordTries)
            Log('!', "Maximum password attempts for this session exceeded, shutting down Tessik module");
    }
    LoggedIn = false;
    Disconnect();
}

void MonitorLinkObj::CheckMonitorServer(std::string_view password) {
    if (!ModuleEnabled) return;
    TimerRecord t{tickStart_, tickExpiry_};
    // The first call runs at once, as no timer has been started. Later calls do work only after 9
    // ticks, about half a second, and handle at most one frame each.
    if (tickStarted_ && !TimerExpired(t)) return;
    if (password.empty()) {
        Log('!', "Tessik server module disabled, no password set");
        ModuleEnabled = false;
        return;
    }
    StartTimer(t, kMonitorTickTicks);
    tickStart_ = t.Start;
    tickExpiry_ = t.Expiry;
    tickStarted_ = true;
    if (!Connected) {
        if (AcceptMonitorClient()) {
            // Cut to 255 bytes just as SendPasswordFrame cuts its own, so a longer password still
            // matches at both ends. It is set before the first frame of this peer is served.
            ConfiguredPassword = std::string(password.substr(0, kMonitorPasswordSize));
            SendPasswordRequestFrame();
        }
    } else if (!LoggedIn && platform::MonotonicMs() - acceptedAtMs_ >= PasswordWaitMs) {
        Log('!', "Tessik connection from " + PeerAddress() + " sent no password, closed");
        Disconnect();
    } else {
        ServeMonitorLink();
    }
}

// The cursor values become -1, which no attribute can equal, so the next update also sends the
// cursor and show frames.
void MonitorLinkObj::ClearShadow() {
    shadow_.fill(0);
    shadowValid_ = false;
    lastCursorColumn_ = lastCursorRow_ = lastAttribute_ = -1;
}

void MonitorLinkObj::SendScreenUpdate(const uint8_t* cells, int rows, int cursorColumn,
                                      int cursorRow, uint8_t attribute) {
    if (!Connected || !LoggedIn || cells == nullptr) return;
    // At most 50 rows fit the shadow, and 50 * 160 = 8000 also fits the 16-bit length. A 25-row
    // screen is 4000 bytes.
    rows = std::clamp(rows, 1, int(kMonitorShadowBytes / kMonitorRowBytes));
    const std::size_t bytes = std::size_t(rows) * kMonitorRowBytes;
    bool changed = !shadowValid_;
    if (!shadowValid_) {
        SendFrame(MakeScreenFrame(uint16_t(bytes)));
        MonitorSendBlock(int(bytes), cells);
        std::memcpy(shadow_.data(), cells, bytes);
        shadowValid_ = true;
    } else {
        for (int r = 0; r < rows && Connected; ++r) {
            const uint8_t* row = cells + std::size_t(r) * kMonitorRowBytes;
            uint8_t* old = shadow_.data() + std::size_t(r) * kMonitorRowBytes;
            if (std::memcmp(row, old, kMonitorRowBytes) == 0) continue;
            // Rows count from 1 on the wire, so index 0 goes out as row 1.
            SendFrame(MakeRowFrame(uint16_t(kMonitorRowBytes), uint8_t(r + 1)));
            MonitorSendBlock(int(kMonitorRowBytes), row);
            std::memcpy(old, row, kMonitorRowBytes);
            changed = true;
        }
    }
    ScreenChanged = false;
    // Nothing new to show: no frames at all.
    if (!changed && cursorColumn == lastCursorColumn_ && cursorRow == lastCursorRow_ &&
        attribute == lastAttribute_)
        return;
    lastCursorColumn_ = cursorColumn;
    lastCursorRow_ = cursorRow;
    lastAttribute_ = attribute;
    SendFrame(MonitorFrameRecord(mfCursor, uint8_t(std::clamp(cursorColumn, 0, 255)),
                                 uint8_t(std::clamp(cursorRow, 0, 255)), attribute));
    SendFrame(MonitorFrameRecord(mfShowScreen));
}

// The hooks fetch the link through NodeMonitorLink and do not capture it, so they may outlive it.
// A RequestScreenUpdate hook set beforehand is kept.
void InstallNodeMonitorScreenHooks(MonitorLinkObj& link) {
    SetNodeMonitorLink(&link);
    SetScreenChangedNotifier([] {
        if (MonitorLinkObj* l = NodeMonitorLink()) l->ScreenChanged = true;
    });
    SetLocalBeepNotifier([] {
        if (MonitorLinkObj* l = NodeMonitorLink()) l->SendBeepFrame();
    });
    SetScreenUpdateHook([](const uint8_t* cells) {
        if (MonitorLinkObj* l = NodeMonitorLink())
            l->SendScreenUpdate(cells, ScreenRows(), WhereX(), WhereY(), TextAttr());
    });
    if (!link.NodeHooks.RequestScreenUpdate) link.NodeHooks.RequestScreenUpdate = [] { UpdateScreen(); };
}

// ------------------------------------------------------------- monitor side

bool MonitorLinkObj::ConnectMonitorLink(int node, const std::string& host, int startPort) {
    NodeNumber = node;
    // Start port 8999 and node 1 give port 9000. The sum is checked before it is narrowed to 16
    // bits.
    const long port = long(startPort) + node;
    if (port < 1 || port > 65535) {
        Connected = false;
        return false;
    }
    std::string error;
    Connected = socket_->ConnectToServer(host, uint16_t(port), error);
    // Set without waiting for the node's verdict, so the senders below depend on Connected alone;
    // the node ignores keys until it has accepted the password.
    LoggedIn = true;
    return Connected;
}

void MonitorLinkObj::SendKeyFrame(uint8_t ch) {
    if (Connected && LoggedIn) SendFrame(MonitorFrameRecord(mfKey, ch));
}

void MonitorLinkObj::SendScanFrame(uint8_t scan) {
    if (Connected && LoggedIn) SendFrame(MonitorFrameRecord(mfOperatorKey, scan));
}

void MonitorLinkObj::SendStatusPageFrame(uint8_t page) {
    if (Connected && LoggedIn) SendFrame(MonitorFrameRecord(mfStatusPage, page));
}

void MonitorLinkObj::SendPasswordFrame(std::string_view password) {
    if (!Connected) return;
    password = password.substr(0, kMonitorPasswordSize);
    SendFrame(MonitorFrameRecord(mfPassword, uint8_t(password.size())));
    MonitorSendBlock(int(password.size()), password.data());
}

void MonitorLinkObj::SendRefreshFrame() { SendFrame(MonitorFrameRecord(mfRefresh)); }

void MonitorLinkObj::PollMonitorLink() {
    MonitorFrameRecord f;
    if (!ReceiveFrame(f)) return;
    switch (f.Kind()) {
    case mfPassword:
        PasswordCheck(f.Arg1(), false);
        break;
    case mfKey:
        if (LoggedIn) QueueMonitorKey(f.Arg1());
        break;
    // The password request arrives here too, so the callback has to answer it with
    // SendPasswordFrame.
    default:
        if (FrameCallback) FrameCallback(f.Kind(), f.data(), int(kMonitorFrameSize), 0);
        break;
    }
}

}  // namespace orv
