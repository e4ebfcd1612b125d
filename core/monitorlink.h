// One connection of the monitor link, used by both ends: the board node's
// monitor module (listening on start port + node number, asking for and
// checking the password, queueing the monitor's keys, sending its screen) and
// the operator's node monitor (connecting, answering the password request,
// sending keys and status-page requests).
//
// Both ends are single-threaded: the node serves the link from its session
// loops (CheckMonitorServer, ServeMonitorLink), the monitor from its attach
// loop (PollMonitorLink).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "core/monitorframe.h"

namespace orv {

class tTcpServer;

// What the node's session supplies to the module: the status-bar page switch,
// the local operator keys, the screen update and the system log. Unset hooks
// do nothing.
struct MonitorNodeHooks {
    // Show status-bar page `page` (1..10) on the node's own status bar; the
    // hook keeps StatusPage and the two status lines of the link up to date.
    std::function<void(uint8_t page)> ShowStatusPage;
    // Handle `scan` as a local operator key.
    std::function<void(uint8_t scan)> OperatorKey;
    // Ask the node's screen layer for a screen update (after a refresh
    // request has cleared the shadow).
    std::function<void()> RequestScreenUpdate;
    // One system-log line with its level character.
    std::function<void(char level, const std::string& text)> Log;
};

// The frame callback: every kind the object does not handle itself.
// `frame` points at the 4 frame bytes, `count` is 4, `index` is 0.
using MonitorFrameCallback =
    std::function<void(uint8_t kind, const uint8_t* frame, int count, int index)>;

class MonitorLinkObj {
public:
    // CreateMonitorLink: a fresh link with its socket object, not connected.
    MonitorLinkObj();
    // DisconnectMonitorLink: disconnects and releases the socket.
    ~MonitorLinkObj();
    MonitorLinkObj(const MonitorLinkObj&) = delete;
    MonitorLinkObj& operator=(const MonitorLinkObj&) = delete;

    // ---- state (in the order the link keeps it) ----
    uint8_t StatusPage = 0;
    std::string StatusLine1;            // at most 80 characters on the node
    std::string StatusLine2;
    MonitorFrameRecord OutgoingFrame;
    std::string ConfiguredPassword;     // the password the node expects
    std::string ReceivedPassword;       // the last password received in kind 11
    uint8_t FailedTries = 0;
    int32_t NodeNumber = 0;             // monitor side: the node connected to
    int32_t ReceivedBytes = 0;          // total of bytes asked for by block receives
    int32_t SentBytes = 0;              // total of bytes handed to block sends
    bool LoggedIn = false;
    int32_t KeyCount = -1;              // index of the last queued key, -1 when empty
    std::array<uint8_t, kMonitorKeyQueueSize> KeyQueue{};
    bool Connected = false;
    bool ScreenChanged = false;         // set by the node's local-screen writers
    MonitorFrameCallback FrameCallback;

    // Set when a block could not be moved whole or a frame broke its format:
    // the stream is out of step and the link has been disconnected.
    bool StreamBroken = false;
    const char* BrokenReason = "";

    // ---- node side ----
    // Opens the listening socket on `port` (start port + node number), bound
    // to `bindAddress` ("127.0.0.1" unless the node program widens it).
    bool ListenMonitorPort(int port, std::string& error,
                           const std::string& bindAddress = "127.0.0.1");
    // One accept try; false once the password tries are used up.
    bool AcceptMonitorClient();
    // Count := 4 when a frame may be waiting, else 0 (and the connected flag
    // is refreshed).
    void MonitorFrameAvailable(int& count);
    // Sends Count bytes of Data; a block that cannot be sent whole ends the link.
    void MonitorSendBlock(int count, const void* data);
    // Receives up to Count bytes into Data (room for Count bytes); Got is the
    // number received. Gives up after 201 consecutive empty receives.
    void MonitorRecvBlock(int& got, int count, void* data);
    // Receives exactly Count bytes; false (and the link ended) when they do
    // not all arrive.
    bool MonitorRecvExact(std::size_t count, void* data);
    // Reads Count payload bytes and throws them away; false as above.
    bool MonitorDiscard(std::size_t count);
    bool MonitorKeyAvailable() const { return KeyCount >= 0; }
    // Waits (serving the link) until a key is queued, then returns the oldest
    // one; 0 when the link drops first.
    uint8_t MonitorGetKey();
    // Appends a key; a full queue first drops its oldest key (with its scan
    // code when it was an extended-key prefix 0).
    void QueueMonitorKey(uint8_t key);
    // Receives and handles at most one frame.
    void ServeMonitorLink();
    void SendBeepFrame();
    void SendStatusLinesFrame(uint8_t page, std::string_view line1, std::string_view line2);
    void SendPasswordRequestFrame();
    // Handles a kind-11 frame whose password is `length` bytes.
    void CheckMonitorPassword(int length);
    // The node tick: does nothing until the 0.5 s timer expires; then
    // accepts a monitor (asking it for the password) or serves the link.
    // `password` is the node-monitor password of the product configuration.
    void CheckMonitorServer(std::string_view password);
    bool ModuleEnabled = true;
    // A monitor that has not logged in this long after the accept is
    // disconnected, so one silent connection cannot keep the real monitor out
    // (one connection is served at a time). Not counted as a wrong password.
    int64_t PasswordWaitMs = kMonitorPasswordWaitMs;

    // The node's screen sender: sends what differs from the shadow of the
    // last screen sent (the whole screen as kind 1 after a refresh request,
    // else the changed rows as kind 8), then kind 3 and kind 9. `cells` holds
    // `rows` rows of 160 bytes. Only while a monitor is logged in.
    void SendScreenUpdate(const uint8_t* cells, int rows, int cursorColumn, int cursorRow,
                          uint8_t attribute);
    // Forgets the last screen sent.
    void ClearShadow();

    MonitorNodeHooks NodeHooks;

    // ---- monitor side ----
    // Connects to Host at StartPort + Node; the monitor counts as logged in.
    bool ConnectMonitorLink(int node, const std::string& host, int startPort);
    void SendKeyFrame(uint8_t ch);
    void SendScanFrame(uint8_t scan);
    void SendStatusPageFrame(uint8_t page);
    void SendPasswordFrame(std::string_view password);
    void SendRefreshFrame();
    // Receives and handles at most one frame, the monitor's way: kind 11 is
    // checked without log lines, kind 2 is queued, every other kind goes to
    // the frame callback.
    void PollMonitorLink();

    // Disconnects the socket (both sides); the link stays usable for a new
    // accept on the node.
    void Disconnect();
    // Ends the link because the stream is out of step.
    void BreakLink(const char* reason);

    tTcpServer& Socket() { return *socket_; }
    std::string PeerAddress() const;

private:
    void SendFrame(const MonitorFrameRecord& f);
    bool ReceiveFrame(MonitorFrameRecord& f);
    void PasswordCheck(int length, bool logLines);
    void Log(char level, const std::string& text);

    std::unique_ptr<tTcpServer> socket_;
    std::array<uint8_t, kMonitorShadowBytes> shadow_{};
    bool shadowValid_ = false;
    int lastCursorColumn_ = -1;
    int lastCursorRow_ = -1;
    int lastAttribute_ = -1;
    int64_t acceptedAtMs_ = 0;
    int32_t tickStart_ = 0;
    int32_t tickExpiry_ = 0;
    bool tickStarted_ = false;
};

// Connects the node's local screen to `link` (and makes it the node's link):
// the session's screen writers mark the screen changed, local beeps go out
// as kind 4, every shown screen goes to a logged-in monitor (changed rows
// only), and a refresh request shows the screen again.
void InstallNodeMonitorScreenHooks(MonitorLinkObj& link);

// The node's one link object, set by the node program; the local screen
// writers and the local beep reach the link through it. Null when the node
// runs no monitor module.
MonitorLinkObj* NodeMonitorLink();
void SetNodeMonitorLink(MonitorLinkObj* link);

}  // namespace orv
