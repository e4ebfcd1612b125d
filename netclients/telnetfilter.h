// The telnet protocol of the telnet client, byte by byte: received data is
// split into text for the caller and the answers owed to the server. The
// state survives between receives, so a command split over two reads is
// read whole; subnegotiations are swallowed, and a request for the
// terminal type is answered with "ansi". Our options are answered only when
// their state changes (DO gets WILL for binary and the terminal type, WONT
// once for any other; DONT gets WONT; the server's WILL gets DO for echo,
// go-ahead suppression and binary, DONT once for any other; its WONT of an
// option it did gets DONT), so no request can start a negotiation loop.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace orv {

inline constexpr uint8_t kTnIac = 255, kTnDont = 254, kTnDo = 253, kTnWont = 252, kTnWill = 251,
                         kTnSb = 250, kTnSe = 240;
inline constexpr uint8_t kTnOptBinary = 0, kTnOptEcho = 1, kTnOptSga = 3, kTnOptTtype = 24;

class TelnetClientFilter {
public:
    TelnetClientFilter();
    // What the client sends first: its terminal type and "please echo".
    std::string Greeting();
    // Feeds received bytes: `text` gets what the caller sees, `answers` what
    // goes back to the server.
    void Feed(std::string_view in, std::string& text, std::string& answers);
    // Keys to the server: 255 doubled.
    static std::string EscapeKeys(std::string_view keys);

private:
    enum class State { Data, Iac, Verb, Sb, SbIac };
    void Command(uint8_t verb, uint8_t option, std::string& answers);
    void EndSubnegotiation(std::string& answers);

    State state_ = State::Data;
    uint8_t verb_ = 0;
    std::string sb_;                    // subnegotiation bytes (bounded)
    std::array<bool, 256> weWill_{};    // options we do
    std::array<bool, 256> theyWill_{};  // options the server does
    std::array<bool, 256> refused_{};   // options we declined to do
    std::array<bool, 256> declined_{};  // options we asked the server not to do
};

}  // namespace orv
