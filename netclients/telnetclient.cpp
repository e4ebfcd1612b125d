/*
 * Runs one telnet session for a caller. RunTelnetClient takes the host from the options or asks
 * for it, checks it, connects and then loops: keys go out through EscapeKeys, and received bytes
 * go through the filter, which splits them into screen text and answers for the server. The client
 * object and the previous CleanupHook live in one static unit, so that CleanUp can reach them
 * without arguments. Each way out of RunTelnetClient ends in CleanUp.
 */
#include "netclients/telnetclient.h"

#include <memory>

#include "core/strings.h"
#include "core/syslog.h"
#include "netclients/telnetfilter.h"
#include "session/context.h"
#include "session/menuregistry.h"
#include "session/periodic.h"
#include "session/termio.h"
#include "terminal/inputfield.h"
#include "terminal/output.h"
#include "terminal/outputstate.h"
#include "terminal/sessionio.h"

namespace orv {

namespace {

// Waits on the connection between looks at the caller's keys.
constexpr int32_t kWaitMs = 10;

std::string WithHost(std::string text, const std::string& host) {
    std::size_t at = text.find("%s");
    if (at != std::string::npos) text.replace(at, 2, host);
    return text;
}

struct TelnetUnit {
    std::unique_ptr<tTelnetclient> client;
    std::function<void()> savedCleanup;
};
TelnetUnit& Unit() {
    static TelnetUnit u;
    return u;
}

// Serves both as the session's CleanupHook during a run and as the normal end of one. It puts back
// the hook that was set before the run.
void CleanUp() {
    TelnetUnit& u = Unit();
    if (u.client) u.client->Disconnect();
    u.client.reset();
    Session().CleanupHook = u.savedCleanup;
    u.savedCleanup = nullptr;
}

}  // namespace

void TelnetHostPort(const std::string& text, std::string& host, int32_t& port) {
    port = 23;
    host = text;
    std::size_t colon = text.find(':');
    if (colon == std::string::npos) return;
    host = text.substr(0, colon);
    std::string digits = text.substr(colon + 1);
    // From here on 0 means no usable port; "host:" has no digits and stays at 0.
    port = 0;
    for (char c : digits) {
        if (c < '0' || c > '9') {
            port = 0;
            break;
        }
        port = port * 10 + (c - '0');
        // Tested after each digit, so the number cannot overflow: 70000 stands at 7000 before its
        // last digit, then passes 65535 and becomes 0.
        if (port > 65535) {
            port = 0;
            break;
        }
    }
}

void RunTelnetClient(std::string_view options) {
    TelnetUnit& u = Unit();
    u.savedCleanup = Session().CleanupHook;
    Session().CleanupHook = CleanUp;

    std::string opts(options);
    std::string hostText = GetOptionValue(opts, "/SERVER=", true);
    TermNewLine();
    TermNewLine();
    u.client = std::make_unique<tTelnetclient>();
    if (hostText.empty()) {
        std::string prompt = TermLang(676);
        TermWrite("`A3:" + prompt);
        // A prompt of 20 bytes leaves a field of 58; one of 78 bytes or more still gets a field of
        // 1.
        int32_t width = 78 - int32_t(prompt.size());
        if (width < 1) width = 1;
        CharSet allowed;
        for (int c = 32; c <= 254; ++c) allowed.Add(char(c));
        InputString(hostText, uint8_t(width > 255 ? 255 : width), width, allowed, false, false, false, false);
        TermNewLine();
    }
    std::string host;
    int32_t port = 23;
    TelnetHostPort(TrimStr(hostText), host, port);
    // A host name is one word of letters, digits, '.', '-' and ':' (IPv6).
    bool hostOk = !host.empty() && port > 0;
    for (char c : host)
        if (!(std::isalnum(uint8_t(c)) || c == '.' || c == '-' || c == '_')) hostOk = false;
    if (!hostOk) {
        CleanUp();
        return;
    }
    TermWrite(WithHost(TermLang(674), host));
    TermNewLine();
    TermFlush();
    std::string error;
    if (!u.client->ConnectToServer(host, uint16_t(port), error)) {
        LogMsg('!', "TELNET-CLIENT: " + error);
        TermWrite("`A12:" + WithHost(TermLang(673), host));
        TermPressEnter();
        CleanUp();
        return;
    }
    TermFlush();
    TelnetClientFilter filter;
    // The greeting asks for echo and the filter already counts it as granted, so the server's WILL
    // ECHO draws no second DO.
    std::string greet = filter.Greeting();
    u.client->SendAll(greet.data(), greet.size());
    uint8_t lastKey = 0;
    bool peerGone = false;
    for (;;) {
        tTelnetclient& c = *u.client;
        if (TermKeyWaiting()) {
            lastKey = TermReadKeyNoWait();
            std::string out = TelnetClientFilter::EscapeKeys(std::string(1, char(lastKey)));
            if (!c.SendAll(out.data(), out.size())) peerGone = true;
        }
        if (c.SockDataAvailable()) {
            std::string data, text, answers;
            if (c.RecvString(data, false) && !data.empty()) {
                filter.Feed(data, text, answers);
                if (!answers.empty()) c.SendAll(answers.data(), answers.size());
                // The host's screen data reaches the terminal as it came.
                if (!text.empty()) SendRemoteStr(text);
            }
        }
        TermFlush();
        // Bytes left in the read buffer keep the session going after the connection has closed, so
        // the host's last output is still handled.
        if (!c.IsConnected() && c.fReadBuf.empty()) peerGone = true;
        // Tested after the key was sent, so ESC (27) reaches the host before it ends the loop.
        if (peerGone || !PeriodicCheck() || lastKey == 27) break;
        // Idle: a short wait on each side in turn, so neither keys nor the
        // host's data wait long and an idle session sleeps.
        if (!TermKeyWaiting() && !c.SockDataAvailable()) {
            if (Out().Input) Out().Input->WaitKey(kWaitMs);
            // Skipped when the first wait brought a key, which the next pass then sends without
            // further delay.
            if (!TermKeyWaiting()) c.WaitForData(kWaitMs);
        }
    }
    // ESC or a false PeriodicCheck alone ends the session without this message.
    if (peerGone) {
        TermWrite("`A12:`X1:`E:" + TermLang(681));
        TermPressEnter();
    }
    CleanUp();
}

void RegisterTelnetClientFunctions() {
    RegisterMenuFunction(101, [](const std::string& data) {
        RunTelnetClient(data);
        return '\0';
    });
}

}  // namespace orv
