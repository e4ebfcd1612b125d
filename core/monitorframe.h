// The 4-byte frame of the monitor link and the checks applied to frames that
// arrive from the peer.
//
// Every frame is a kind byte and three argument bytes; some kinds are followed
// at once by a payload whose length the arguments give. A 16-bit length is
// carried big-endian in arguments 1 and 2. There is no other framing, so a
// payload that is read short or a length that does not fit its buffer leaves
// the stream out of step: such frames end the link.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/record.h"

namespace orv {

// Frame kinds. N = sent by the node, M = sent by the monitor.
enum MonitorFrameKind : uint8_t {
    mfScreen = 1,           // N: a1a2 payload length; whole screen image (char, attr cells)
    mfKey = 2,              // M: a1 character (an extended key is 0, then its scan code)
    mfCursor = 3,           // N: a1 column, a2 row, a3 text attribute
    mfBeep = 4,             // N: beep
    mfStatusPage = 5,       // M: a1 status page 1..10
    mfStatusLines = 6,      // N: a1 page, a2 length of line 1, a3 length of line 2; both lines follow
    mfOperatorKey = 7,      // M: a1 scan code of an operator key
    mfRow = 8,              // N: a1a2 payload length, a3 row; cells of one row from column 1
    mfShowScreen = 9,       // N: show the screen
    mfPasswordRequest = 10, // N: password request, sent right after accepting
    mfPassword = 11,        // M: a1 password length; the password bytes follow
    mfRefresh = 12,         // M: forget what was sent, send the whole screen next time
    mfEmpty = 255,          // marker of an empty frame buffer; never sent
};

inline constexpr std::size_t kMonitorFrameSize = 4;
inline constexpr int kMonitorScreenColumns = 80;        // cells a row on the wire
inline constexpr std::size_t kMonitorRowBytes = 160;    // one row: 80 cells of 2 bytes
inline constexpr std::size_t kMonitorShadowBytes = 8000; // 80 x 50 cells
inline constexpr std::size_t kMonitorBlockSize = 10240; // largest block moved at once
inline constexpr int kMonitorBlockTries = 201;          // failed sends / empty receives before giving up
inline constexpr int kMonitorEmptyRecvSleepMs = 25;
inline constexpr std::size_t kMonitorKeyQueueSize = 100;
inline constexpr int kMonitorMaxPasswordTries = 3;      // the fourth wrong password shuts the module
inline constexpr int64_t kMonitorPasswordWaitMs = 30000; // longest wait for the password after an accept
inline constexpr int kMonitorDefaultStartPort = 8999;   // node port = start port + node number
inline constexpr int kMonitorTickTicks = 9;             // node tick: 0.5 s in 55 ms ticks
inline constexpr std::size_t kMonitorStatusLineSize = 80;   // node's status-line fields
inline constexpr std::size_t kMonitorPasswordSize = 255;

// The frame on the wire: kind, then three argument bytes.
struct MonitorFrameRecord : FixedRecord<4> {
    MonitorFrameRecord() = default;
    MonitorFrameRecord(uint8_t kind, uint8_t a1 = 0, uint8_t a2 = 0, uint8_t a3 = 0) {
        raw = {kind, a1, a2, a3};
    }
    uint8_t Kind() const { return raw[0]; }
    uint8_t Arg1() const { return raw[1]; }
    uint8_t Arg2() const { return raw[2]; }
    uint8_t Arg3() const { return raw[3]; }
    // The 16-bit payload length of kinds 1 and 8 (a1 * 256 + a2).
    uint16_t Length() const { return uint16_t(raw[1] * 256 + raw[2]); }
    void SetLength(uint16_t n) { raw[1] = uint8_t(n >> 8); raw[2] = uint8_t(n & 0xFF); }
    // The marker of an empty buffer: every byte 255.
    void MarkEmpty() { raw.fill(0xFF); }
};
static_assert(sizeof(MonitorFrameRecord) == 4);

// Builders of the frames that carry a payload length.
MonitorFrameRecord MakeScreenFrame(uint16_t length);
MonitorFrameRecord MakeRowFrame(uint16_t length, uint8_t row);

// What a receiver does with the payload of a screen-kind frame.
struct MonitorPayloadPlan {
    bool ok = true;            // false: the frame is malformed and ends the link
    std::size_t keep = 0;      // payload bytes to copy into the destination
    std::size_t drop = 0;      // payload bytes after them to read and throw away
    const char* why = "";      // reason when not ok
};

// Kind 1: the image goes into a screen buffer of `bufferBytes` from its first
// cell; bytes beyond the buffer are read and dropped.
MonitorPayloadPlan PlanScreenPayload(const MonitorFrameRecord& f, std::size_t bufferBytes);

// Kind 8: one row of at most 160 bytes and a row from 1 to `screenRows`;
// anything else is malformed. The whole payload is read; its (length div 2)
// cells are copied.
MonitorPayloadPlan PlanRowPayload(const MonitorFrameRecord& f, int screenRows);

// Kind 3: the cursor clamped to the screen (columns 1..columns, rows 1..rows).
void ClampCursor(const MonitorFrameRecord& f, int columns, int rows, int& column, int& row);

}  // namespace orv
