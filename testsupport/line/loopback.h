// A pair of port objects joined back to back, so one transfer-protocol
// object can talk to another in one thread: what one end sends, the other
// reads. Each direction has a fault injector (flip, drop, insert CANs,
// stall) counted in bytes of that direction's stream, and a hex trace.
//
//     auto [a, b] = orv::test::LoopbackPort::MakePair();
//     a->Faults().FlipAt(5000);
//     ... step a sender on a, a receiver on b ...
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "comm/portobj.h"

namespace orv::test {

// Faults applied to the bytes one end sends, by their offset in its stream.
class LineFaults {
public:
    void FlipAt(int64_t offset, uint8_t mask = 0x01) { flips_.push_back({offset, mask}); }
    void DropRange(int64_t from, int64_t to) { drops_.push_back({from, to}); }
    void InsertCans(int64_t at, int count) { cans_.push_back({at, count}); }
    // Bytes from `at` on are held until `ms` milliseconds of the clock have
    // passed since they were sent.
    void StallAt(int64_t at, int64_t ms) { stalls_.push_back({at, ms}); }
    // Replaces each matching byte value sent (e.g. every ACK) by another,
    // `count` times (-1: always).
    void ReplaceByte(uint8_t from, uint8_t to, int count) { replaces_.push_back({from, to, count}); }
    void Clear() { *this = LineFaults(); }

private:
    friend class LoopbackPort;
    struct Flip { int64_t at; uint8_t mask; };
    struct Drop { int64_t from, to; };
    struct Cans { int64_t at; int count; };
    struct Stall { int64_t at, ms; };
    struct Replace { uint8_t from, to; int count; };
    std::vector<Flip> flips_;
    std::vector<Drop> drops_;
    std::vector<Cans> cans_;
    std::vector<Stall> stalls_;
    std::vector<Replace> replaces_;
};

class LoopbackPort : public PortObj {
public:
    static std::pair<std::unique_ptr<LoopbackPort>, std::unique_ptr<LoopbackPort>> MakePair();
    ~LoopbackPort() override = default;

    LineFaults& Faults() { return faults_; }
    // The user-abort answer of this end.
    void SetAbort(std::function<bool()> f) { abort_ = std::move(f); }
    // Every byte this end sent (after faults), in order.
    const std::vector<uint8_t>& Sent() const { return sent_; }
    // A readable trace of this end's output: offset and hex, 16 a line.
    std::string HexTrace(size_t maxBytes = 4096) const;
    // True when this end's output contains `bytes`.
    bool SentContains(std::string_view bytes) const;
    // Bytes waiting for this end to read.
    size_t Pending();
    // Cuts the line: nothing more goes across in either direction.
    void Hangup();

    bool CharReady() override;
    void GetChar(uint8_t& ch) override;
    void PutChar(uint8_t ch) override;
    void WriteBlock(const void* buffer, int32_t count, int32_t& written) override;
    void GetBlockDelim(void* buffer, int32_t len, int32_t& got, const CharSet& delims) override;
    void GetBlockDirect(void* buffer, int32_t len, int32_t& got, const CharSet& delims) override;
    void BufferStatus(int32_t& inFree, int32_t& outFree, int32_t& inUsed, int32_t& outUsed) override;
    void FlushBuffers(bool flushIn, bool flushOut) override;
    void DrainOutBuffer(int32_t ticks) override;
    void SendBreak() override {}
    bool UserAbort() override { return abort_ && abort_(); }
    void ModemStatus(uint8_t& first, uint8_t& second) override;

private:
    struct Link;
    LoopbackPort(std::shared_ptr<Link> link, int side) : link_(std::move(link)), side_(side) {}
    void Deliver(const uint8_t* p, size_t n);

    std::shared_ptr<Link> link_;
    int side_;
    LineFaults faults_;
    std::function<bool()> abort_;
    std::vector<uint8_t> sent_;
    int64_t offset_ = 0;
};

}  // namespace orv::test
