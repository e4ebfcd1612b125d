// The IRC client's connection (RFC 1459): registration with PASS, NICK and
// USER, the channel operations and the look for failure replies. The
// caller-facing run of menu function 100 is in ircsession.h.
#pragma once

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <string>
#include <string_view>

#include "core/tcp.h"
#include "netclients/ircstate.h"

namespace orv {

class tIRCclient : public tTcpClient, public IrcClientState {
public:
    tIRCclient() = default;
    ~tIRCclient() override { ClearChannels(); }
};

// Failure codes awaited after each command.
inline constexpr std::initializer_list<int32_t> kIrcPassCodes = {461, 462};
inline constexpr std::initializer_list<int32_t> kIrcNickCodes = {431, 432, 433, 436, 461, 462};
inline constexpr std::initializer_list<int32_t> kIrcUserCodes = {461, 462, 431, 432, 433, 436};
inline constexpr std::initializer_list<int32_t> kIrcJoinCodes = {461, 474, 473, 475, 471, 476, 403, 405};
inline constexpr std::initializer_list<int32_t> kIrcPartCodes = {461, 442, 403};
inline constexpr std::initializer_list<int32_t> kIrcMsgCodes = {411, 412, 404, 413, 414, 407, 401};

// The numeric of a server line: its second word, or its first for a line
// without a source; 0 when that is no number.
int32_t IrcLineCode(std::string_view line);

// True when the next line from the server (peeked at: it stays for the
// receive pass) is a failure reply with one of CODES; then the client's last
// error code is that code. With WAIT, up to 3 s for a line to come.
bool IrcWaitReply(tIRCclient& c, bool wait, std::initializer_list<int32_t> codes);

// A nick the server takes: blanks and characters outside the nick set
// become '_'; at most 8 characters.
std::string IrcSafeNick(std::string_view text);

// Sends PASS (when set), NICK and USER and reads the server's lines until
// the welcome (001, left for the receive pass) or a failure reply to them
// (taken off; last error code set), at most TIMEOUTMS. Lines before the
// welcome go to SHOWLINE. True when registered.
bool IrcRegister(tIRCclient& c, const std::function<void(const std::string&)>& showLine,
                 int32_t timeoutMs = 20000);

// JOIN; on success the channel (upper-cased) goes into the first free entry.
bool IrcJoin(tIRCclient& c, const std::string& channel, const std::string& key);
// PART; the entry is removed in any case. True without a failure reply.
bool IrcPart(tIRCclient& c, const std::string& channel);
bool IrcPrivmsg(tIRCclient& c, const std::string& target, const std::string& text);
bool IrcNotice(tIRCclient& c, const std::string& target, const std::string& text);
void IrcQuit(tIRCclient& c, const std::string& message);

}  // namespace orv
