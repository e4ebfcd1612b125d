// Shared pieces of the transfer tests: files of known content, a run of a
// sender against a receiver over the loopback pair with the fake clock, and
// the event record of a protocol object.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "protocols/protocol.h"
#include "testsupport/fakeclock.h"
#include "testsupport/line/loopback.h"

namespace orv::test {

// Random bytes (fixed seed), or when special, every byte value and the runs
// the escape rules single out, repeated up to n.
std::vector<uint8_t> TestContent(size_t n, uint32_t seed = 1, bool special = false);
void WriteFileBytes(const std::filesystem::path& p, const std::vector<uint8_t>& data);
std::vector<uint8_t> FileBytes(const std::filesystem::path& p);

// The file events of one protocol object, in order.
struct EventLog {
    std::vector<int> events;
    void Attach(ProtocolObj& p);
};

// Steps tx->TransmitStep() and rx->ReceiveStep() in turn; when neither can
// move, the clock goes on by one tick. Ends when both are done or the fake
// time passes `limitSecs`. True when both finished.
bool RunPair(ProtocolObj* tx, ProtocolObj* rx, FakeClock& clock, int limitSecs = 3600);
// Runs only one side (the other end of the line is silent or scripted).
bool RunOne(ProtocolObj& p, bool transmit, FakeClock& clock, int limitSecs = 3600);

// A protocol as the front end makes it, by its letter (X, 1, Q, Y, G, else
// Zmodem with large buffers and management 6), with the front end's waits.
std::unique_ptr<ProtocolObj> MakeTestProtocol(char letter, PortObj* port);

// Lets waits inside a step (the cancel's discard time) move the fake clock.
void UseFakeWaits(ProtocolObj& p, FakeClock& clock);

}  // namespace orv::test
