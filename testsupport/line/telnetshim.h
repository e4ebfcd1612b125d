// The far end of a telnet line for tests and the benchmark: bytes from the
// telnet side lose their telnet commands (IAC IAC becomes one 255), bytes
// towards it get every 255 doubled. A thread pumps both ways until either
// side closes; it keeps a trace of both directions when asked.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace orv::test {

class TelnetShim {
public:
    // Takes both descriptors (closed when the shim ends). keepTrace: record
    // the bytes in both directions (after the telnet layer is removed).
    TelnetShim(int telnetFd, int plainFd, bool keepTrace = false);
    ~TelnetShim();
    TelnetShim(const TelnetShim&) = delete;
    TelnetShim& operator=(const TelnetShim&) = delete;

    // Waits until the pump has ended (either side closed); false after ms.
    bool Join(int ms);
    // Data that went towards the plain side / towards the telnet side.
    std::string ToPlain();
    std::string ToTelnet();
    // Stops the pump and closes both sides (a lost line).
    void Cut();

private:
    void Pump();
    int telnetFd_;
    int plainFd_;
    bool keepTrace_;
    int stopPipe_[2] = {-1, -1};
    std::atomic<bool> ended_{false};
    std::mutex mu_;
    std::string toPlain_, toTelnet_;
    std::thread thread_;
};

}  // namespace orv::test
