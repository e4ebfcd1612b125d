/*
 * Joins two port objects through a shared link that holds one byte queue for each direction,
 * guarded by one mutex. Everything an end sends passes through Deliver, which applies that end's
 * faults, stamps each byte with the time it becomes readable, and puts it in the other end's
 * queue. The reading methods take bytes from the front and stop at the first that is not yet due,
 * so a stall holds back what follows it.
 */
#include "testsupport/line/loopback.h"

#include <algorithm>
#include <cstdio>

#include "core/ports.h"
#include "platform/clock.h"

namespace orv::test {

// Held by both ends through a shared pointer, so one end can still be used after the other is
// destroyed.
struct LoopbackPort::Link {
    std::mutex mu;
    // Bytes on their way to side 0 and side 1, each with the clock time at
    // which it may be read.
    std::deque<std::pair<uint8_t, int64_t>> toSide[2];
    bool cut = false;
};

std::pair<std::unique_ptr<LoopbackPort>, std::unique_ptr<LoopbackPort>> LoopbackPort::MakePair() {
    auto link = std::make_shared<Link>();
    std::unique_ptr<LoopbackPort> a(new LoopbackPort(link, 0));
    std::unique_ptr<LoopbackPort> b(new LoopbackPort(link, 1));
    return {std::move(a), std::move(b)};
}

// Faults are applied in a fixed order: CANs, drop, flip, replace, stall. Offsets count the bytes
// handed in, including dropped ones but not inserted CANs, so one fault does not shift the
// position of another. After a hangup nothing is counted or traced.
void LoopbackPort::Deliver(const uint8_t* p, size_t n) {
    std::lock_guard<std::mutex> lock(link_->mu);
    if (link_->cut) return;
    auto& q = link_->toSide[1 - side_];
    int64_t now = platform::MonotonicMs();
    for (size_t i = 0; i < n; ++i) {
        int64_t off = offset_++;
        uint8_t c = p[i];
        bool dropped = false;
        for (auto& d : faults_.drops_)
            if (off >= d.from && off <= d.to) dropped = true;
        // The CANs go in ahead of the byte at this offset, even if that byte is dropped, and no
        // other fault changes them.
        for (auto& k : faults_.cans_) {
            if (k.at == off) {
                for (int j = 0; j < k.count; ++j) {
                    q.push_back({0x18, now});
                    sent_.push_back(0x18);
                }
            }
        }
        if (dropped) continue;
        for (auto& f : faults_.flips_)
            if (f.at == off) c ^= f.mask;
        for (auto& r : faults_.replaces_) {
            // Compares the byte as it is after any flip. A negative count is never lowered and so
            // never runs out, and only the first matching rule is used.
            if (r.count != 0 && c == r.from) {
                c = r.to;
                if (r.count > 0) --r.count;
                break;
            }
        }
        int64_t when = now;
        for (auto& s : faults_.stalls_)
            if (off >= s.at) when = std::max(when, now + s.ms);
        // A byte is not due before the one queued just ahead of it. If a stalled byte is due at
        // 1500 and the stall is then cleared, a byte sent at 1200 is also due at 1500.
        if (!q.empty()) when = std::max(when, q.back().second);
        q.push_back({c, when});
        sent_.push_back(c);
    }
}

size_t LoopbackPort::Pending() {
    std::lock_guard<std::mutex> lock(link_->mu);
    auto& q = link_->toSide[side_];
    int64_t now = platform::MonotonicMs();
    size_t n = 0;
    for (auto& e : q) {
        if (e.second > now) break;
        ++n;
    }
    return n;
}

void LoopbackPort::Hangup() {
    std::lock_guard<std::mutex> lock(link_->mu);
    link_->cut = true;
    link_->toSide[0].clear();
    link_->toSide[1].clear();
}

bool LoopbackPort::CharReady() { return Pending() > 0; }

// When nothing is due, ch is left untouched and PortStatus tells the caller so.
void LoopbackPort::GetChar(uint8_t& ch) {
    PortStatus = 0;
    std::lock_guard<std::mutex> lock(link_->mu);
    auto& q = link_->toSide[side_];
    if (q.empty() || q.front().second > platform::MonotonicMs()) {
        PortStatus = kStatusNoChars + kWarning;
        return;
    }
    ch = q.front().first;
    q.pop_front();
}

void LoopbackPort::PutChar(uint8_t ch) {
    PortStatus = 0;
    Deliver(&ch, 1);
}

// Reports the full count even if faults or a hangup swallowed bytes, as a sender on a real line
// would not notice the loss.
void LoopbackPort::WriteBlock(const void* buffer, int32_t count, int32_t& written) {
    Deliver(static_cast<const uint8_t*>(buffer), static_cast<size_t>(count));
    written = count;
}

void LoopbackPort::GetBlockDelim(void* buffer, int32_t len, int32_t& got, const CharSet& delims) {
    GetBlockDirect(buffer, len, got, delims);
}

// Never waits: it takes what is due now, and PortStatus tells an empty result from a short one.
// The delimiters are ignored.
void LoopbackPort::GetBlockDirect(void* buffer, int32_t len, int32_t& got, const CharSet&) {
    PortStatus = 0;
    got = 0;
    std::lock_guard<std::mutex> lock(link_->mu);
    auto& q = link_->toSide[side_];
    int64_t now = platform::MonotonicMs();
    auto* out = static_cast<uint8_t*>(buffer);
    while (got < len && !q.empty() && q.front().second <= now) {
        out[got++] = q.front().first;
        q.pop_front();
    }
    if (got < len) PortStatus = (got == 0 ? kStatusNoChars : kStatusBlockShort) + kWarning;
}

void LoopbackPort::BufferStatus(int32_t& inFree, int32_t& outFree, int32_t& inUsed, int32_t& outUsed) {
    inUsed = static_cast<int32_t>(Pending());
    inFree = 65535;
    outFree = 65535;
    outUsed = 0;
}

// Removes only bytes that are already due. Stalled ones count as still on the way and arrive
// later.
void LoopbackPort::FlushBuffers(bool flushIn, bool) {
    if (!flushIn) return;
    std::lock_guard<std::mutex> lock(link_->mu);
    auto& q = link_->toSide[side_];
    int64_t now = platform::MonotonicMs();
    while (!q.empty() && q.front().second <= now) q.pop_front();
}

void LoopbackPort::DrainOutBuffer(int32_t) { PortStatus = 0; }

// The first value follows the state of the line: 1 while it is up, 0 after Hangup.
void LoopbackPort::ModemStatus(uint8_t& first, uint8_t& second) {
    std::lock_guard<std::mutex> lock(link_->mu);
    first = link_->cut ? 0 : 1;
    second = 1;
}

std::string LoopbackPort::HexTrace(size_t maxBytes) const {
    std::string out;
    char buf[32];
    size_t n = std::min(maxBytes, sent_.size());
    for (size_t i = 0; i < n; ++i) {
        // Starts a row every 16 bytes with its offset, so 20 bytes give the rows 00000000 and
        // 00000010.
        if (i % 16 == 0) {
            std::snprintf(buf, sizeof buf, "%s%08zx ", i ? "\n" : "", i);
            out += buf;
        }
        std::snprintf(buf, sizeof buf, " %02x", sent_[i]);
        out += buf;
    }
    if (n < sent_.size()) out += "\n...";
    return out;
}

bool LoopbackPort::SentContains(std::string_view bytes) const {
    // The cast lets bytes from 0x80 up match where char is signed.
    return std::search(sent_.begin(), sent_.end(), bytes.begin(), bytes.end(),
                       [](uint8_t a, char b) { return a == static_cast<uint8_t>(b); }) != sent_.end();
}

}  // namespace orv::test
