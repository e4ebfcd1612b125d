/*
 * Makes test data and protocol objects and drives the objects step by step under a clock that the
 * test moves. A run first routes waits to that clock and calls the Prepare methods, then repeats
 * single steps; when the line stands still it advances the clock by 55 ms so that time-outs can
 * expire. The port of each object must be a LoopbackPort, because the loops cast to it unchecked
 * to read its counters.
 */
#include "kit.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <random>

#include "protocols/xmodem.h"
#include "protocols/ymodem.h"
#include "protocols/zmodem.h"

namespace orv::test {

std::vector<uint8_t> TestContent(size_t n, uint32_t seed, bool special) {
    std::vector<uint8_t> out;
    out.reserve(n);
    // The seed plays no part in this branch; the same pattern starts over until n bytes are
    // filled.
    if (special) {
        std::vector<uint8_t> pattern;
        for (int i = 0; i < 256; ++i) pattern.push_back(static_cast<uint8_t>(i));
        for (const char* run : {"@\r", "@\x8d", "\xc0\r\r", "\x18\x18\x18\x18\x18\x18", "\x11\x13\x91\x93\x10\x90",
                                "\xff\xff\xff", "\r\n", "*\x18" "B00"})
            for (const char* p = run; *p; ++p) pattern.push_back(static_cast<uint8_t>(*p));
        while (out.size() < n) out.push_back(pattern[out.size() % pattern.size()]);
        return out;
    }
    // The standard fixes the output of mt19937, so a test can call this again with the same size
    // and seed instead of keeping the data.
    std::mt19937 rng(seed);
    while (out.size() < n) out.push_back(static_cast<uint8_t>(rng()));
    return out;
}

void WriteFileBytes(const std::filesystem::path& p, const std::vector<uint8_t>& data) {
    std::ofstream f(p, std::ios::binary);
    f.write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
}

// A file that cannot be opened gives an empty vector, just as an empty file does.
std::vector<uint8_t> FileBytes(const std::filesystem::path& p) {
    std::ifstream f(p, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

void EventLog::Attach(ProtocolObj& p) {
    // The callback keeps the address of this log, so the log must stay in place while the object
    // can still report events.
    p.SetLogFileProc([this](uint8_t ev, ProtocolObj&) { events.push_back(ev); });
}

void UseFakeWaits(ProtocolObj& p, FakeClock& clock) {
    // A wait of zero or less still counts as 1 ms, so a loop that polls without waiting reaches
    // its deadline.
    p.SetLineWait([&clock](int32_t ms) { clock.AdvanceMs(ms > 0 ? ms : 1); });
}

bool RunPair(ProtocolObj* tx, ProtocolObj* rx, FakeClock& clock, int limitSecs) {
    UseFakeWaits(*tx, clock);
    UseFakeWaits(*rx, clock);
    tx->PrepareTransmit();
    rx->PrepareReceive();
    bool txDone = false, rxDone = false;
    int64_t limitMs = int64_t(limitSecs) * 1000, waited = 0;
    auto* txPort = tx->Port();
    auto* rxPort = rx->Port();
    auto* txLine = static_cast<LoopbackPort*>(txPort);
    auto* rxLine = static_cast<LoopbackPort*>(rxPort);
    while (!(txDone && rxDone) && waited < limitMs) {
        size_t before[4] = {txLine->Sent().size(), rxLine->Sent().size(), txLine->Pending(), rxLine->Pending()};
        // A finished side is not stepped again; its kStepDone is not kStepBusy, so it does not
        // keep the clock from moving for the other side.
        int a = txDone ? kStepDone : tx->TransmitStep();
        int b = rxDone ? kStepDone : rx->ReceiveStep();
        txDone = a == kStepDone;
        rxDone = b == kStepDone;
        size_t after[4] = {txLine->Sent().size(), rxLine->Sent().size(), txLine->Pending(), rxLine->Pending()};
        bool moved = !std::equal(before, before + 4, after);
        bool idle = (a != kStepBusy) && (b != kStepBusy) && !moved;
        if (idle) {
            clock.AdvanceMs(55);
            // Only idle ticks count towards the limit, not waits inside a step: 3600 seconds are
            // 65455 ticks of 55 ms.
            waited += 55;
        }
    }
    return txDone && rxDone;
}

bool RunOne(ProtocolObj& p, bool transmit, FakeClock& clock, int limitSecs) {
    UseFakeWaits(p, clock);
    if (transmit) {
        p.PrepareTransmit();
    } else {
        p.PrepareReceive();
    }
    int64_t limitMs = int64_t(limitSecs) * 1000, waited = 0;
    size_t lastPending = static_cast<size_t>(-1);
    while (waited < limitMs) {
        lastPending = static_cast<LoopbackPort*>(p.Port())->Pending();
        int r = transmit ? p.TransmitStep() : p.ReceiveStep();
        if (r == kStepDone) return true;
        auto* line = static_cast<LoopbackPort*>(p.Port());
        size_t pending = line->Pending();
        // A pending count that changed but is not zero means there is more to take, so time stands
        // still.
        if (r != kStepBusy && (pending == 0 || pending == lastPending)) {
            clock.AdvanceMs(55);
            waited += 55;
        }
    }
    return false;
}

std::unique_ptr<ProtocolObj> MakeTestProtocol(char letter, PortObj* port) {
    std::unique_ptr<ProtocolObj> p;
    switch (letter) {
    case 'X': p = std::make_unique<XmodemObj>(port, false, false, 0); break;
    case '1': p = std::make_unique<XmodemObj>(port, true, false, 0); break;
    case 'Q': p = std::make_unique<XmodemObj>(port, true, true, 0); break;
    case 'Y': p = std::make_unique<YmodemObj>(port, true, false, 0); break;
    case 'G': p = std::make_unique<YmodemObj>(port, true, true, 0); break;
    default: {
        auto z = std::make_unique<ZmodemObj>(port, kOptLargeBuffers);
        z->SetManagement(true, false, 6);
        p = std::move(z);
    }
    }
    p->SetHandshakeWait(455, 3);
    // The cast gives null for an object that is not an XmodemObj, and the call is skipped.
    if (auto* x = dynamic_cast<XmodemObj*>(p.get())) x->SetAckWait(182);
    return p;
}

}  // namespace orv::test
