// The IRC server's lines as the caller sees them: each line becomes one
// line of text (still carrying IRC colour codes), the channel table's nick
// lists follow joins, parts, quits, kicks and nick changes, the server's
// PING is answered and the CTCP requests VERSION, FINGER, PING and TIME get
// their NOTICE answers.
#pragma once

#include <cstdint>
#include <ctime>
#include <string>
#include <string_view>

#include "netclients/ircstate.h"

namespace orv {

// What a server line needs from the client around it.
class IrcLineSink {
public:
    virtual ~IrcLineSink() = default;
    // One raw line to the server (the PONG).
    virtual void SendLine(const std::string& line) = 0;
    // A CTCP answer: NOTICE to TARGET with TEXT.
    virtual void Notice(const std::string& target, const std::string& text) = 0;
    // Seconds since the caller's last key.
    virtual int32_t IdleSeconds() = 0;
    // The wall clock for the TIME answer.
    virtual std::time_t Now() = 0;
    // A monotonic clock in ms (the CTCP answer rate).
    virtual int64_t MonotonicMs() = 0;
    // Trace of every command line.
    virtual void Debug(const std::string& /*text*/) {}
};

// The client's identification in the VERSION answer.
inline constexpr const char* kIrcProduct = "Orvane/OS2";
inline constexpr const char* kIrcVersion = "0.07";
inline constexpr const char* kIrcPlatform = "OS2";

// The English text of a failure numeric; "#<code> (unidentified error)"
// for a code without one.
std::string IrcErrorText(int32_t code);

// The text to show for LINE (see above).
std::string IrcServerLine(IrcClientState& state, std::string_view line, IrcLineSink& sink);

}  // namespace orv
