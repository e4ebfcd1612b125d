/*
 * Builds screen and row frames and works out, without any input or output of its own, how much of
 * a frame's payload to use and where its cursor may go.
 */
#include "core/monitorframe.h"

namespace orv {

MonitorFrameRecord MakeScreenFrame(uint16_t length) {
    MonitorFrameRecord f(mfScreen);
    f.SetLength(length);
    return f;
}

MonitorFrameRecord MakeRowFrame(uint16_t length, uint8_t row) {
    MonitorFrameRecord f(mfRow, 0, 0, row);
    f.SetLength(length);
    return f;
}

MonitorPayloadPlan PlanScreenPayload(const MonitorFrameRecord& f, std::size_t bufferBytes) {
    MonitorPayloadPlan p;
    std::size_t len = f.Length();
    // keep and drop add up to the frame's length: 5000 bytes against a buffer of 4000 keep 4000
    // and drop 1000.
    p.keep = len < bufferBytes ? len : bufferBytes;
    p.drop = len - p.keep;
    return p;
}

MonitorPayloadPlan PlanRowPayload(const MonitorFrameRecord& f, int screenRows) {
    MonitorPayloadPlan p;
    std::size_t len = f.Length();
    // A bad row frame is refused as a whole, not cut to fit. The length is tested first, so its
    // reason is the one given when the row is wrong too.
    if (len > kMonitorRowBytes) {
        p.ok = false;
        p.why = "row update longer than a row";
    } else if (f.Arg3() < 1 || f.Arg3() > screenRows) {
        p.ok = false;
        p.why = "row outside the screen";
    } else {
        p.keep = len;
    }
    return p;
}

void ClampCursor(const MonitorFrameRecord& f, int columns, int rows, int& column, int& row) {
    column = f.Arg1();
    row = f.Arg2();
    if (column < 1) column = 1;
    // On 80 columns a column of 0 becomes 1 and 200 becomes 80. The upper limit is applied last,
    // so it wins if it is below 1.
    if (column > columns) column = columns;
    if (row < 1) row = 1;
    if (row > rows) row = rows;
}

}  // namespace orv
