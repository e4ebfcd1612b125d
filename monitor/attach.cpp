// ALT-T: attaching to a node over the monitor link. The node's screen is
// mirrored into the local screen buffer, its status-bar lines are drawn on
// the last two rows, and the operator's keys go to the node.
#include <algorithm>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "core/keyboard.h"
#include "core/monitorlink.h"
#include "core/screen.h"
#include "core/yesno.h"
#include "monitor/dialogs.h"
#include "monitor/tessik.h"
#include "platform/console.h"

namespace orv {

namespace {

// What the frame handler needs to know about the session, since its parameters carry only the
// frame. The link is borrowed: AttachSession owns it and clears the pointer before destroying it.
struct AttachState {
    MonitorLinkObj* link = nullptr;
    std::string statusLine1, statusLine2;
    bool showStatusLines = false;
};
AttachState gAttach;

// On false the payload did not arrive in full, and the handler must leave without using the
// buffer.
bool ReadFramePayload(std::size_t length, uint8_t* buffer) {
    MonitorLinkObj& l = *gAttach.link;
    if (!l.Connected || !l.LoggedIn) return false;
    return l.MonitorRecvExact(length, buffer);
}

void ReadStatusLines(int length1, int length2, std::string& line1, std::string& line2) {
    MonitorLinkObj& l = *gAttach.link;
    if (!l.Connected || !l.LoggedIn) return;
    // Each length must be at most 255, the most that a one-byte argument can state.
    char buf[255];
    int got = 0;
    l.MonitorRecvBlock(got, length1, buf);
    line1.assign(buf, std::size_t(got));
    if (got < length1) {
        // After a short read the place of the next frame in the stream is unknown, so the link is
        // broken instead of reading on. line1 keeps the part that came.
        if (l.Connected) l.BreakLink("status line cut short");
        return;
    }
    l.MonitorRecvBlock(got, length2, buf);
    line2.assign(buf, std::size_t(got));
    if (got < length2 && l.Connected) l.BreakLink("status line cut short");
}

void DrawNodeStatusLines() {
    const int h = ScreenRows(), w = ScreenCols();
    ScreenBatch batch;
    // Cut to the screen width so that a long line does not run past its row.
    WriteAt(1, h - 1, 0x70, gAttach.statusLine1.substr(0, std::size_t(w)));
    WriteAt(1, h, 0x70, gAttach.statusLine2.substr(0, std::size_t(w)));
}

void DrawLinkStats() {
    const MonitorLinkObj& l = *gAttach.link;
    ScreenBatch batch;
    DrawWindow(58, 3, 78, 6, Ui().WindowAttr, Ui().FrameStyle, true, " Statistics ");
    WriteAt(60, 4, Ui().NormalAttr, "TxBytes: " + std::to_string(l.SentBytes));
    WriteAt(60, 5, Ui().NormalAttr, "RxBytes: " + std::to_string(l.ReceivedBytes));
}

// Called for each frame with its header bytes. The kinds that carry a payload must read all of it
// here or break the link, otherwise the next frame would start in the middle of old data.
void HandleMonitorFrame(uint8_t kind, const uint8_t* frame, int count, int index) {
    MonitorLinkObj& l = *gAttach.link;
    MonitorFrameRecord f;
    // Copies no more than the four bytes of the record, however large count is.
    std::memcpy(f.data(), frame, std::min<std::size_t>(std::size_t(count), 4));
    switch (kind) {
    case mfScreen: {
        // The image goes into the buffer from its first cell and never past
        // its end; the rest of the payload is read and dropped.
        const MonitorPayloadPlan p = PlanScreenPayload(f, std::size_t(platform::kConsoleBytes));
        std::vector<uint8_t> image(p.keep);
        // Read into a separate buffer first: the console lock is not held while waiting for the
        // link, and an incomplete image never reaches the screen buffer.
        if (!ReadFramePayload(p.keep, image.data())) return;
        if (p.drop > 0 && !l.MonitorDiscard(p.drop)) return;
        if (!image.empty()) {
            platform::Console& con = platform::Console::Instance();
            std::lock_guard<std::recursive_mutex> g(con.Lock());
            std::memcpy(con.Buffer(), image.data(), image.size());
        }
        UpdateScreen();
        break;
    }
    case mfCursor: {
        int col = 1, row = 1;
        // The node's screen may be larger than the local one, so its position is brought inside
        // the local bounds.
        ClampCursor(f, ScreenCols(), ScreenRows(), col, row);
        GotoXY(col, row);
        SetTextAttr(f.Arg3());
        break;
    }
    case mfBeep:
        platform::Console::Instance().Beep(800, 150);
        break;
    case mfStatusLines:
        ReadStatusLines(f.Arg2(), f.Arg3(), gAttach.statusLine1, gAttach.statusLine2);
        if (l.Connected && gAttach.showStatusLines) DrawNodeStatusLines();
        break;
    case mfRow: {
        const MonitorPayloadPlan p = PlanRowPayload(f, ScreenRows());
        if (!p.ok) {
            l.BreakLink(p.why);
            return;
        }
        uint8_t row[kMonitorRowBytes];
        if (!ReadFramePayload(p.keep, row)) return;
        // Into the buffer only: the node sends kind 9 when its rows are all
        // there, and the screen is shown then.
        const bool autoUpdate = AutoUpdate();
        SetAutoUpdate(false);
        // A cell is two bytes, character and attribute, so 160 bytes make 80 cells.
        WriteCells(1, f.Arg3(), int(p.keep / 2), row);
        SetAutoUpdate(autoUpdate);
        break;
    }
    case mfShowScreen:
        UpdateScreen();
        break;
    case mfPasswordRequest: {
        std::string password;
        InputBox(password, "Password: ", "", 12, 0, 12, "", false, false, true);
        l.SendPasswordFrame(password);
        // The input box has covered part of the mirrored screen, so the node is asked to send it
        // again.
        l.SendRefreshFrame();
        break;
    }
    default:
        break;
    }
}

// The keys that are passed on as a pair of key frames, 0 and then the scan code, the way a
// keyboard read delivers them. Other extended keys go as a single scan frame.
bool IsCursorScan(uint8_t s) {
    return s == scan::Left || s == scan::Right || s == scan::Up || s == scan::Down ||
           s == scan::Ins || s == scan::Del || s == scan::Home || s == scan::End;
}

}  // namespace

// Runs until the operator confirms Esc or the link ends. False means the connection failed or the
// stream broke; an ordinary disconnect returns true. RefreshEnabled is off for the duration and is
// switched on again at both exits.
bool AttachSession(int node) {
    TessikState& st = Tessik();
    st.RefreshEnabled = false;
    gAttach.showStatusLines = true;
    bool statsShown = false;
    auto link = std::make_unique<MonitorLinkObj>();
    if (!link->ConnectMonitorLink(node, st.ServerHost, st.StartPort)) {
        link.reset();
        st.RefreshEnabled = true;
        return false;
    }
    // Set before the first poll, because the handler uses this pointer without testing it.
    gAttach.link = link.get();
    link->FrameCallback = HandleMonitorFrame;
    uint8_t lastKey = 13;
    link->SendRefreshFrame();
    link->SendStatusPageFrame(1);
    do {
        if (KeyPressedHooked()) {
            lastKey = ReadKeyHooked();
            if (lastKey != 0) {
                link->SendKeyFrame(lastKey);
            } else {
                // A first read of 0 announces an extended key, and the second read gives its scan
                // code.
                const uint8_t s = ReadKeyHooked();
                if (IsCursorScan(s)) {
                    link->SendKeyFrame(0);
                    link->SendKeyFrame(s);
                } else if (s == scan::Alt1) {
                    statsShown = !statsShown;
                } else if (s == scan::AltJ) {
                    // opens the command processor through the shell hook only
                } else if (s >= scan::F1 && s <= scan::F10) {
                    // F1 has scan code 59 and so selects page 1; F10, with 68, selects page 10.
                    link->SendStatusPageFrame(uint8_t(s - 58));
                } else {
                    link->SendScanFrame(s);
                }
            }
        }
        if (statsShown) DrawLinkStats();
        // The Esc has already gone to the node by now. Refusing sets lastKey to 0, since it keeps
        // its value between rounds and would otherwise end the loop and bring the question up
        // again.
        if (lastKey == 27 &&
            !LocalAskYesNo(std::string("Terminate session? (Y/n)? ") + char(0xB0), true, false))
            lastKey = 0;
        link->PollMonitorLink();
        ReleaseTimeSlice();
    } while (lastKey != 27 && link->Connected);
    // Read before the link is destroyed, as the return value depends on it.
    const bool broken = link->StreamBroken;
    gAttach.link = nullptr;
    link.reset();
    st.RefreshEnabled = true;
    return !broken;
}

}  // namespace orv
