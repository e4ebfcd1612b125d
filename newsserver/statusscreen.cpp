/*
 * Draws the local console screen in fixed 1-based text coordinates. The Draw methods put up the
 * frame and windows with the values that stay the same; Refresh then writes the changing values
 * into those windows, and DebugEcho adds a line to the debug window. They share no layout data, so
 * a window moved in one method needs its rows and columns changed in the others too.
 */
#include "newsserver/statusscreen.h"

#include <string>

#include "core/screen.h"
#include "newsserver/server.h"
#include "platform/clock.h"

namespace orv {

namespace {
// Exactly w bytes, cut or filled with blanks, so that a short text also wipes what a longer one
// left behind.
std::string PadCut(std::string_view s, std::size_t w) {
    std::string r(s.substr(0, std::min(s.size(), w)));
    r.resize(w, ' ');
    return r;
}
constexpr int64_t kRefreshMs = 3000;
}  // namespace

void StatusScreen::DrawHeader() {
    ScreenBatch batch;
    int rows = ScreenRows();
    FillScreen(0x07, ' ');
    WriteAt(1, 1, 0x0E, std::string(kProductTitle) + " NNTP SERVER v" + kQuellanVersion);
    FillBox(1, 2, kScreenCols, 2, Ui().RuleAttr, Ui().RuleChar1);
    FillBox(1, rows - 1, kScreenCols, rows - 1, Ui().RuleAttr, Ui().RuleChar2);
    WriteAt(1, rows, Ui().NormalAttr, "(ESC) Shutdown server");
    WriteRight(79, rows, Ui().NormalAttr, "ALT: R - Reload grouplist");
}

void StatusScreen::DrawWindows(const std::string& localHost, int port, int maxConnections) {
    ScreenBatch batch;
    DrawWindow(3, 4, 76, 9, Ui().WindowAttr, Ui().FrameStyle, true, " Server ");
    WriteAt(5, 5, Ui().NormalAttr, "Localhost           : " + localHost.substr(0, 48));
    WriteAt(5, 6, Ui().NormalAttr, "Listening on port   : " + std::to_string(port));
    WriteAt(5, 7, Ui().NormalAttr, "Maximum connections : " + std::to_string(maxConnections));
    WriteAt(5, 8, Ui().NormalAttr, "Current connections : ");
    DrawWindow(3, 11, 76, 22, Ui().WindowAttr, Ui().FrameStyle, true, " Sessions ");
}

void StatusScreen::DrawDebugWindow() {
    DrawWindow(3, 2, 77, 11, Ui().WindowAttr, Ui().FrameStyle, true, " Debug ");
}

void StatusScreen::DebugEcho(std::string_view line) {
    ScreenBatch batch;
    ScrollUp(4, 3, 76, 10, 1, 0x07, false);
    WriteAt(4, 10, 0x07, PadCut(line, 73));
}

void StatusScreen::Refresh(NewsServer& server, bool force) {
    if (promptOnScreen) return;
    {
        // The lock covers the time check and not the drawing. A forced call moves the next due
        // time on as well.
        std::lock_guard<std::mutex> lock(mu_);
        int64_t now = platform::MonotonicMs();
        if (!force && now < nextRefreshMs_) return;
        nextRefreshMs_ = now + kRefreshMs;
    }
    ScreenBatch batch;
    // Ten sessions fill rows 12 to 21, just inside the window frame on rows 11 and 22.
    int shown = std::min(server.SlotCount(), 10);
    auto slots = server.Slots(shown);
    for (int i = 1; i <= shown; ++i) {
        const auto& s = slots[static_cast<std::size_t>(i - 1)];
        int row = 11 + i;
        WriteAt(5, row, Ui().NormalAttr, PadCut(s.hostName, 70));
        // In a free slot the 70 blanks written above have already wiped the address and time of
        // the session before.
        if (!s.hostName.empty()) {
            WriteAt(24, row, Ui().NormalAttr, " " + s.address);
            WriteAt(64, row, Ui().NormalAttr, " " + s.connectTime);
        }
    }
    // The trailing blanks wipe leftover characters when the counters get shorter.
    WriteAt(5, 8, Ui().NormalAttr,
            "Current connections : " + std::to_string(server.Current()) + " (" + std::to_string(server.Total()) +
                " total, " + std::to_string(server.Refused()) + " refused)   ");
}

}  // namespace orv
