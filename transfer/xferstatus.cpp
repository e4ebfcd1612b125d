/*
 * Draws the progress of a running transfer on the local screen and keeps its current speed in the
 * shared transfer state. The status window lives across calls in one static record: a starting
 * call saves the screen and draws the frame and labels, later calls refresh the values, and an
 * ending call restores the screen. The file list is drawn afresh on each call in the rows below
 * that window and keeps no state of its own.
 */
#include "transfer/xferstatus.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "boarddata/taglist.h"
#include "comm/commsupport.h"
#include "core/screen.h"
#include "core/strings.h"
#include "session/termio.h"
#include "transfer/frontend.h"

namespace orv {

namespace {

constexpr int kTop = 6, kBottom = 16, kBatchTop = 17, kBatchBottom = 23;

// lastStatus starts at 65535, which no code reduced modulo 10000 can equal, so the first refresh
// writes the status line.
struct StatusWindow {
    std::unique_ptr<SaveArrayType> saved;
    bool open = false;
    int32_t lastStatus = 65535;
};
StatusWindow& Window() {
    static StatusWindow w;
    return w;
}

// The fixed width lets a short value wipe out the rest of a longer one written before it.
std::string Pad(std::string_view s, int w) { return LeftJustify(s, w).substr(0, std::size_t(w)); }

// Minutes don't roll over into hours: 125 gives "2:05" and 3700 gives "61:40".
std::string MinSec(int32_t secs) {
    if (secs < 0) secs = 0;
    const std::string s = std::to_string(secs % 60);
    return std::to_string(secs / 60) + ":" + (s.size() < 2 ? "0" + s : s);
}

}  // namespace

// Leaving out the start offset keeps resumed bytes from inflating the speed: 50000 transferred
// from offset 10000 in 182 ticks is about 4000.
int32_t TransferCps(int64_t transferred, int64_t initialOffset, int32_t elapsedTicks, int32_t previous) {
    if (elapsedTicks <= 0) return 0;
    const double secs = double(elapsedTicks) / 18.2;
    if (secs <= 0) return previous;
    const double cps = double(transferred - initialOffset) / secs;
    if (cps <= 0) return 0;
    return cps > 2147483647.0 ? INT32_MAX : int32_t(cps);
}

std::string ProgressBar(double fraction, int width) {
    if (width <= 0) return std::string();
    int n = int(std::lround(fraction * 100.0 / (100.0 / double(width))));
    // Without the clamp, a fraction outside 0..1 could make a count negative, which becomes a huge
    // string length.
    n = std::clamp(n, 0, width);
    return std::string(std::size_t(n), '\xDB') + std::string(std::size_t(width - n), '\xB0');
}

void ShowTransferStatus(ProtocolObj& p, bool starting, bool ending) {
    TransferState& t = Transfer();
    // Must stay ahead of the screen check, so the speed is updated with the local screen off too.
    t.LastCps = TransferCps(p.GetBytesTransferred(), p.GetInitialOffset(), p.GetElapsedTicks(), t.LastCps);
    if (!TermLocalScreenOn()) return;
    StatusWindow& w = Window();
    const UiSettings& ui = Ui();
    const uint8_t attr = ui.WindowAttr, text = ui.NormalAttr;
    ScreenBatch batch;
    // A repeated start must not save again, or the saved screen would hold this window.
    if (starting && !w.open) {
        SaveScreen(w.saved);
        w.open = true;
        w.lastStatus = 65535;
        DrawWindow(1, kTop, 80, kBottom, attr, ui.FrameStyle, true, t.Direction == 0 ? "Downloading" : "Uploading");
        const struct {
            int col, row;
            const char* label;
        } labels[] = {{3, 7, "Protocol:"},        {3, 8, "File name:"},   {3, 9, "File size:"},
                      {3, 10, "Bytes remaining:"}, {3, 11, "CPS:"},        {3, 13, "Progress:"},
                      {3, 14, "Total:"},           {3, 15, "Status:"},     {39, 10, "Time remaining:"},
                      {39, 11, "Total errors:"}};
        for (const auto& l : labels) WriteAt(l.col, l.row, attr, l.label);
        WriteAt(2, 12, attr, std::string(78, '\xC4'));
        WriteAt(21, 7, text,
                std::string(ProtocolKindName(p.GetProtocolKind())) + "/" + CheckKindName(p.GetCheckKind()));
    }
    if (!w.open) return;
    std::string name = p.GetFileName();
    if (UpperStr(name) == "MSGTMP.") name = "Uploading message text";
    const int64_t size = p.GetFileSize();
    const int64_t left = p.GetBytesRemaining();
    WriteAt(21, 8, text, Pad(name, 54));
    WriteAt(21, 9, text, Pad(std::to_string(size), 13));
    WriteAt(21, 10, text, Pad(std::to_string(left) + " (" + std::to_string(p.GetBlockSize()) + ")", 18));
    WriteAt(56, 10, text, MinSec(p.EstimateTime(left)) + " mins   ");
    WriteAt(56, 11, text, Pad(std::to_string(p.GetTotalErrors()), 10));
    WriteAt(21, 11, text, Pad(std::to_string(t.LastCps) + " CPS", 9));
    const double fileDone = size > 0 ? 1.0 - double(left) / double(size) : 0.0;
    WriteAt(21, 13, text, ProgressBar(fileDone, 56));
    if (t.BatchBytesTotal > 0) {
        // BatchBytesLeft is taken to include the whole current file, so its finished part is
        // subtracted. With total 1000, left 600, size 200 and 50 remaining, that is 1 - 450/1000 =
        // 0.55, or 31 of 56 cells.
        const double batchDone = 1.0 - double(t.BatchBytesLeft - (size - left)) / double(t.BatchBytesTotal);
        WriteAt(21, 14, text, ProgressBar(batchDone, 56));
    }
    const int32_t code = p.Status() % 10000;
    if (code != w.lastStatus) {
        WriteAt(21, 15, text, Pad(StatusText(code), 40));
        w.lastStatus = code;
    }
    if (ending) {
        RestoreScreen(w.saved);
        w.open = false;
    }
}

void ShowBatchFiles(int32_t current) {
    if (!TermLocalScreenOn()) return;
    auto& list = TagListHandle();
    if (!list) return;
    const int32_t count = TagCount(*list);
    const UiSettings& ui = Ui();
    ScreenBatch batch;
    DrawWindow(1, kBatchTop, 80, kBatchBottom, ui.WindowAttr, ui.FrameStyle, true, "Files");
    WriteRight(79, kBatchBottom,
               ui.WindowAttr, " " + std::to_string(current + 1) + " of " + std::to_string(count) + " files ");
    // Ten names in two columns, scrolled so the current one shows.
    const int32_t first = current < 10 ? 0 : ((current - 10) / 2 + 1) * 2;
    // The list scrolls by whole rows of two: current 9 starts at 0, 10 at 2, 13 at 4.
    for (int32_t i = 0; i < 10 && first + i < count; ++i) {
        TagRecord tag;
        // An unreadable tag is skipped without shifting the others, since positions come from i.
        if (!ReadTag(*list, tag, first + i)) continue;
        const std::string name = GetLongFileName(tag.Name(), tag.RecordNo(), tag.Area());
        const int col = i % 2 == 0 ? 4 : 42;
        const int row = kBatchTop + 1 + i / 2;
        WriteAt(col, row, first + i == current ? ui.TitleAttr : ui.NormalAttr, Pad(name, 35));
    }
}

}  // namespace orv
