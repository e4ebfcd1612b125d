/*
 * Turns one line from an IRC server into the text to show and keeps the client state in step with
 * it. IrcServerLine takes the line apart with Parse, then chooses by the command word: numerics
 * 401 to 502 become error texts, other numerics are laid out by the kNumerics table, and words go
 * to a handler from kCommands. The handlers share one CommandCtx, through which they set the text,
 * change the nick lists and send answers to the sink. Its text starts as the received line, so a
 * command without a handler is shown unchanged.
 */
#include "netclients/ircserverline.h"

#include <array>
#include <cstdio>
#include <vector>

#include "core/strings.h"

namespace orv {

namespace {

// CTCP answers go out at most once a second, so that a channel-wide
// request cannot make every caller's client flood the server.
constexpr int64_t kCtcpAnswerGapMs = 1000;
// A CTCP PING token is echoed up to this length.
constexpr std::size_t kMaxPingToken = 200;

// Frames a CTCP message inside a NOTICE or PRIVMSG text, at the start and normally at the end too.
const char kCtcp = '\x01';
// Kept apart from the colour digits that follow it: in one literal, "\x0303" would be read as a
// single hex escape that swallows the digits.
const std::string kColour = "\x03";

struct ErrorRow {
    int32_t code;
    const char* text;
};
constexpr ErrorRow kErrorTexts[] = {
    {401, "No such nick/channel"},
    {402, "No such server"},
    {403, "No such channel"},
    {404, "Cannot send to channel"},
    {405, "You have joined too many channels"},
    {406, "There was no such nickname"},
    {407, "Duplicate recipients. No message delivered"},
    {409, "No origin specified"},
    {411, "No recipient given"},
    {412, "No text to send"},
    {413, "No toplevel domain specified"},
    {414, "Wildcard in toplevel domain"},
    {421, "Unknown command"},
    {422, "MOTD: File is missing"},
    {423, "No administrative info available"},
    {424, "File error doing <\?\?\?> on <\?\?\?>"},
    {431, "No nickname given"},
    {432, "Erroneous nickname"},
    {433, "Nickname is already in use"},
    {436, "Nickname collision KILL"},
    {441, "There aren't on that channel"},
    {442, "You're not on that channel"},
    {443, "Is already on channel"},
    {444, "User not logged on"},
    {445, "SUMMON has been disabled"},
    {446, "USERS has been disabled"},
    {451, "You have not registered"},
    {461, "Not enough parameters"},
    {462, "You may not reregister"},
    {463, "Your host isn't among the privileged"},
    {464, "Password incorrect"},
    {465, "You are banned from this server"},
    {467, "Channel key already set"},
    {471, "Cannot join channel (+l)"},
    {472, "Is a unknown mode char to me"},
    {473, "Cannot join channel (+i)"},
    {474, "Cannot join channel (+b)"},
    {475, "Cannot join channel (+k)"},
    {481, "Permission denied - You're not an IRC operator"},
    {482, "You're not an channel operator"},
    {483, "You can't kill a server!"},
    {491, "No O-lines for your host!"},
    {501, "Unknown MODE flag"},
    {502, "Can't change mode for other users"},
};

// How a numeric reply is shown.
enum class NumForm {
    // In these notes p0 is the trailing text, while p1, p2 and so on are Param(1), Param(2).
    // Param(0) is the target of the reply and is not shown.
    Trailing,     // p0
    EndOfMotd,    // p0, and the automatic join may start
    Ison,         // "ison: " p0
    Away,         // p1 " is away: " p0
    WhoisUser,    // p1 " is " p2 "@" p3 " " p3 " " p0
    WhoisServer,  // p1 " using " p2 " " p0
    OneAndText,   // p1 " " p0
    ChannelMode,  // p1 " " p2 " " p3
    Topic,        // p1 " Topic is " p0
    Inviting,     // p1 " has been invited to " p2
    Version,      // p1 " " p2 " " p0
    WhoReply,     // p1 " " p5 " " p6 " " p2 "@" p3 " :" p0
    Names,        // p2 " " p0, and the nick list
    Users,        // words 1 to 3 of p0 in columns
    AsItStands,   // the line after source, number and target
};
struct NumRow {
    int32_t code;
    NumForm form;
};
// NumericText scans the whole table, so the order of the rows does not matter; if a code stood
// twice, the later row would win. A code without a row is still shown, in a general form.
constexpr NumRow kNumerics[] = {
    {300, NumForm::Trailing}, {302, NumForm::Trailing}, {305, NumForm::Trailing},
    {306, NumForm::Trailing}, {371, NumForm::Trailing}, {372, NumForm::Trailing},
    {374, NumForm::Trailing}, {375, NumForm::Trailing}, {391, NumForm::Trailing},
    {392, NumForm::Trailing}, {394, NumForm::Trailing}, {395, NumForm::Trailing},
    {251, NumForm::Trailing}, {255, NumForm::Trailing}, {256, NumForm::Trailing},
    {257, NumForm::Trailing}, {258, NumForm::Trailing}, {259, NumForm::Trailing},
    {376, NumForm::EndOfMotd},
    {303, NumForm::Ison},
    {301, NumForm::Away},
    {311, NumForm::WhoisUser}, {314, NumForm::WhoisUser},
    {312, NumForm::WhoisServer},
    {315, NumForm::OneAndText}, {318, NumForm::OneAndText}, {323, NumForm::OneAndText},
    {331, NumForm::OneAndText}, {366, NumForm::OneAndText}, {369, NumForm::OneAndText},
    {252, NumForm::OneAndText}, {253, NumForm::OneAndText}, {254, NumForm::OneAndText},
    {324, NumForm::ChannelMode},
    {332, NumForm::Topic},
    {341, NumForm::Inviting},
    {351, NumForm::Version},
    {352, NumForm::WhoReply},
    {353, NumForm::Names},
    {393, NumForm::Users},
    {200, NumForm::AsItStands}, {201, NumForm::AsItStands}, {202, NumForm::AsItStands},
    {203, NumForm::AsItStands}, {204, NumForm::AsItStands}, {205, NumForm::AsItStands},
    {206, NumForm::AsItStands}, {208, NumForm::AsItStands}, {211, NumForm::AsItStands},
    {212, NumForm::AsItStands}, {213, NumForm::AsItStands}, {214, NumForm::AsItStands},
    {215, NumForm::AsItStands}, {216, NumForm::AsItStands}, {218, NumForm::AsItStands},
    {219, NumForm::AsItStands}, {221, NumForm::AsItStands}, {241, NumForm::AsItStands},
    {242, NumForm::AsItStands}, {243, NumForm::AsItStands}, {244, NumForm::AsItStands},
    {261, NumForm::AsItStands}, {313, NumForm::AsItStands}, {317, NumForm::AsItStands},
    {319, NumForm::AsItStands}, {321, NumForm::AsItStands}, {322, NumForm::AsItStands},
    {364, NumForm::AsItStands}, {365, NumForm::AsItStands}, {367, NumForm::AsItStands},
    {368, NumForm::AsItStands}, {381, NumForm::AsItStands}, {382, NumForm::AsItStands},
};

// At most this many parameters of a line are kept.
constexpr std::size_t kMaxParams = 250;

// One server line taken apart: the source (without ':'), the command word,
// the middle parameters and the trailing one (after the first " :" that
// follows the source, so that an IPv6 host in the source stays whole).
struct ParsedLine {
    // Keeps the source, number and target words, which the forms that show a line as it stands cut
    // off again.
    std::string work;  // the line without a leading ':'
    std::string source;
    std::string command;
    std::vector<std::string> params;
    // Tells an empty trailing parameter from none at all, which trailing by itself cannot do.
    bool hasTrailing = false;
    std::string trailing;

    // A missing parameter reads as empty, so the handlers can use short lines without checking the
    // count.
    std::string Param(std::size_t i) const { return i < params.size() ? params[i] : std::string(); }
    // The last parameter, trailing or not.
    std::string Last() const {
        if (hasTrailing) return trailing;
        return params.empty() ? std::string() : params.back();
    }
};

// ":bob!u@h PRIVMSG #a :hi there" gives the source "bob!u@h", the command "PRIVMSG", one parameter
// "#a" and the trailing text "hi there".
ParsedLine Parse(std::string_view line) {
    ParsedLine p;
    bool prefixed = !line.empty() && line[0] == ':';
    p.work = std::string(prefixed ? line.substr(1) : line);
    // This is a view into p.work, so work must not change before the end of the function; the
    // other fields are copies.
    std::string_view rest = p.work;
    if (prefixed) {
        std::size_t end = rest.find_first_of(" \t");
        p.source = std::string(rest.substr(0, end));
        // A line that is only a source has no blank, and substr starting at npos would throw.
        rest = end == std::string_view::npos ? std::string_view() : rest.substr(end);
    }
    std::string_view head = rest;
    std::size_t colon = std::string_view::npos;
    if (!rest.empty()) {
        // A colon that comes first after the source starts the trailing text at once and leaves
        // the command empty. Otherwise the first " :" decides, so a colon inside a word, as in
        // "a:b", does not split the line.
        std::size_t lead = rest.find_first_not_of(" \t");
        if (lead != std::string_view::npos && rest[lead] == ':') colon = lead;
        else colon = rest.find(" :");
        // The search for " :" found the blank; one step on is the colon, which then belongs to
        // neither head nor trailing.
        if (colon != std::string_view::npos && rest[colon] == ' ') ++colon;
    }
    if (colon != std::string_view::npos) {
        head = rest.substr(0, colon);
        p.hasTrailing = true;
        p.trailing = std::string(rest.substr(colon + 1));
    }
    int32_t n = WordCount(head, WordDelims);
    for (int32_t i = 1; i <= n; ++i) {
        std::string w = ExtractWord(head, i, WordDelims);
        if (i == 1) {
            p.command = w;
            continue;
        }
        // Words beyond the limit are dropped and the rest of the line is still used.
        if (p.params.size() < kMaxParams) p.params.push_back(w);
    }
    return p;
}

// 0 stands for "not a numeric" and sends the line on to the command handlers: "001" gives 1,
// "JOIN" has four characters and gives 0.
int32_t NumericCode(const std::string& word) {
    if (word.empty() || word.size() > 3) return 0;
    int32_t n = 0;
    for (char c : word) {
        if (c < '0' || c > '9') return 0;
        n = n * 10 + (c - '0');
    }
    return n;
}

// Only fills up with blanks; a longer text is kept whole and pushes the next column to the right.
std::string Padded(const std::string& s, std::size_t w) {
    return s.size() >= w ? s : s + std::string(w - s.size(), ' ');
}

// Names as a names reply lists them: a leading '@' or '+', twice over.
std::string BareNick(std::string nick) {
    // Two rounds turn "@+bob" into "bob"; a name with one mark or none is not harmed by the extra
    // round.
    for (int i = 0; i < 2; ++i)
        if (!nick.empty() && (nick[0] == '@' || nick[0] == '+')) nick.erase(0, 1);
    return nick;
}

std::string NumericText(IrcClientState& state, const ParsedLine& p, int32_t n) {
    // The parameters after the target: p1 to pk.
    auto P = [&](std::size_t i) { return p.Param(i); };  // P(1) is p1
    const std::string& p0 = p.trailing;
    const NumRow* row = nullptr;
    for (const NumRow& r : kNumerics)
        if (r.code == n) row = &r;
    std::string text;
    if (!row) {
        // For a code without a row the trailing text is preferred; failing that, the source,
        // number and target are removed and the remainder is shown.
        if (p.hasTrailing) {
            text = p0;
        } else {
            text = p.work;
            for (int i = 0; i < 3; ++i) DeleteWord(text, 1, WordDelims);
        }
    } else {
        switch (row->form) {
        case NumForm::Trailing: text = p0; break;
        case NumForm::EndOfMotd:
            text = p0;
            state.endOfMotd = true;
            break;
        case NumForm::Ison: text = "ison: " + p0; break;
        case NumForm::Away: text = P(1) + " is away: " + p0; break;
        // With ":srv 311 me bob user host * :Real Name" this gives "bob is user@host host Real
        // Name".
        case NumForm::WhoisUser: text = P(1) + " is " + P(2) + "@" + P(3) + " " + P(3) + " " + p0; break;
        case NumForm::WhoisServer: text = P(1) + " using " + P(2) + " " + p0; break;
        case NumForm::OneAndText: text = P(1) + " " + p0; break;
        case NumForm::ChannelMode: text = P(1) + " " + P(2) + " " + P(3); break;
        case NumForm::Topic: text = P(1) + " Topic is " + p0; break;
        case NumForm::Inviting: text = P(1) + " has been invited to " + P(2); break;
        case NumForm::Version: text = P(1) + " " + P(2) + " " + p0; break;
        case NumForm::WhoReply:
            // For ":srv 352 me #a user host srv bob H :0 Real" the result is "#a bob H user@host
            // :0 Real". The server name, p4, is left out.
            text = P(1) + " " + P(5) + " " + P(6) + " " + P(2) + "@" + P(3) + " :" + p0;
            break;
        case NumForm::Names: {
            text = P(2) + " " + p0;
            // In ":srv 353 me = #a :@bob +eve" the channel is p2, since p1 is the "=" sign.
            // Channels count from 1, so names for a channel that is not in the list are shown but
            // not stored.
            int32_t ch = state.FindChannel(P(2));
            if (ch > 0) {
                int32_t count = WordCount(p0, WordDelims);
                // Names are stored without their marks because JOIN, PART, QUIT and NICK lines
                // carry the plain nick and must match the entry.
                for (int32_t i = 1; i <= count; ++i)
                    state.AddNick(ch, BareNick(ExtractWord(p0, i, WordDelims)));
            }
            break;
        }
        case NumForm::Users:
            text = Padded(ExtractWord(p0, 1, WordDelims), 8) + " " +
                   Padded(ExtractWord(p0, 2, WordDelims), 9) + " " +
                   Padded(ExtractWord(p0, 3, WordDelims), 8);
            break;
        case NumForm::AsItStands:
            // "srv 322 me #a 5 :talk" is left as "#a 5 :talk".
            text = p.work;
            for (int i = 0; i < 3; ++i) DeleteWord(text, 1, WordDelims);
            break;
        }
    }
    // Cutting off the first words can leave the colon of the trailing text in front, as in ":You
    // are now an operator"; it is not part of the message.
    if (!text.empty() && text[0] == ':') text.erase(0, 1);
    return text;
}

// A CTCP text without its framing character 1s.
std::string CtcpBody(const std::string& p0) {
    // The text must not be empty, as substr(1) would throw; the callers have already found the
    // framing character at its start. The closing one is removed only if present, so "PING 42"
    // comes out with or without it.
    std::string body = p0.substr(1);
    if (!body.empty() && body.back() == kCtcp) body.pop_back();
    return body;
}

// Indexed by tm_wday and tm_mon, which both count from 0 with Sunday and January first. Own tables
// keep the answer in English whatever the locale.
const char* const kDays[] = {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"};
const char* const kMonths[] = {"January", "February", "March",     "April",   "May",      "June",
                               "July",    "August",   "September", "October", "November", "December"};

// Uses the local time zone. The clock is padded to two digits but the day of the month is not, and
// tm_year counts from 1900.
std::string TimeAnswer(std::time_t now) {
    std::tm tm{};
    localtime_r(&now, &tm);
    char clock[16];
    std::snprintf(clock, sizeof clock, "%02d:%02d:%02d", tm.tm_hour, tm.tm_min, tm.tm_sec);
    return std::string(kDays[tm.tm_wday]) + ", " + kMonths[tm.tm_mon] + " " + std::to_string(tm.tm_mday) +
           " " + clock + " " + std::to_string(tm.tm_year + 1900);
}

// Lives for one line only: it holds references to the state, the sink and the ParsedLine inside
// IrcServerLine and must not be kept after a handler returns.
struct CommandCtx {
    IrcClientState& state;
    IrcLineSink& sink;
    const ParsedLine& p;
    // Empty when the source has no '!', as with a line from the server itself.
    std::string nick;
    std::string userhost;
    std::string text;  // starts as the line received

    std::string Prefix(const std::string& channel) const {
        return IrcFormat(state.channelPrefix, UpperStr(channel));
    }
    // Sends a CTCP reply as a notice to the sender. The parameter hides the member of the same
    // name, so the text shown to the caller is not touched.
    void Answer(const std::string& text) {
        if (nick.empty()) return;
        int64_t now = sink.MonotonicMs();
        // INT64_MIN means that nothing was answered yet; testing it first also keeps the
        // subtraction from overflowing. After an answer at 5000 ms, a request at 5600 is dropped
        // and one at 6000 is answered. The time is shared by all senders, and a dropped request
        // does not move it.
        if (state.lastCtcpAnswerMs != INT64_MIN && now - state.lastCtcpAnswerMs < kCtcpAnswerGapMs) return;
        state.lastCtcpAnswerMs = now;
        sink.Notice(nick, text);
    }
};

void OnJoin(CommandCtx& c) {
    // The channel may come as "JOIN :#a" or as "JOIN #a", and both forms must be understood.
    std::string channel = c.p.hasTrailing ? c.p.trailing : c.p.Param(0);
    c.text = c.Prefix(channel) + "*** " + c.nick + " (" + c.userhost + ") has joined " + channel;
    c.state.AddNick(c.state.FindChannel(channel), c.nick);
}
void OnPart(CommandCtx& c) {
    std::string channel = c.p.Param(0);
    c.text = c.Prefix(channel) + "*** " + c.nick + " (" + c.userhost + ") has left " + channel + " (" +
             c.p.trailing + ")";
    c.state.IrcRemoveNick(c.nick, channel);
}
void OnQuit(CommandCtx& c) {
    // A QUIT line names no channel, so the nick is taken out of each channel entry in use.
    const std::string& why = c.p.trailing;
    c.text = "*** " + c.nick + " has quit IRC" + (why.empty() ? std::string() : " (" + why + ")");
    for (int32_t i = 1; i <= IrcClientState::kChannels; ++i)
        if (c.state.InUse(i)) c.state.IrcRemoveNick(c.nick, c.state.Channel(i).name);
}
// ":kicker!user@host KICK #channel victim :reason": the victim leaves the
// channel's list.
void OnKick(CommandCtx& c) {
    std::string channel = c.p.Param(0);
    // The source of the line is the kicker, so c.nick must not be the one removed from the list.
    std::string victim = c.p.Param(1);
    c.text = c.Prefix(channel) + "*** " + victim + " (" + c.p.trailing + ") was kicked from " + channel +
             " by " + c.nick;
    c.state.IrcRemoveNick(victim, channel);
}
// For "MODE #a +o eve" the text shows "+o" from Param(1). For "MODE bob :+i" there is only one
// parameter, and the mode comes from the trailing text.
void OnMode(CommandCtx& c) {
    c.text = c.Prefix(c.p.Param(0)) + kColour + "03*** " + c.nick + " sets mode: " +
             (c.p.params.size() > 1 ? c.p.Param(1) : c.p.trailing);
}
void OnPing(CommandCtx& c) {
    c.text = kColour + "03PING? PONG!";
    // The token goes back as received, whether it came as "PING abc" or "PING :abc". This bypasses
    // Answer and its time gap, because a server drops a client that leaves its PING unanswered.
    c.sink.SendLine("PONG " + c.p.Last());
}
void OnBan(CommandCtx& c) {
    c.text = c.Prefix(c.p.Param(0)) + "*** " + c.nick + " (" + c.userhost + ") was banned from " +
             c.p.Param(0) + " by " + c.p.trailing;
}
void OnNotice(CommandCtx& c) {
    const std::string& p0 = c.p.trailing;
    // Without the framing character this is a plain notice; otherwise it is somebody's reply to a
    // CTCP request. Neither gets an answer, which keeps two clients from replying to each other
    // without end.
    if (p0.empty() || p0[0] != kCtcp) {
        c.text = kColour + "05" + p0;
        return;
    }
    std::string rest = CtcpBody(p0);
    // Taking the word off leaves the reply itself in rest: VERSION followed by "abc" from bob is
    // shown as "[bob VERSION reply]: abc".
    std::string word = TrimStr(TakeFirstWord(rest, WordDelims));
    c.text = kColour + "07[" + c.nick + " " + word + " reply]: " + rest;
}
void OnPrivmsg(CommandCtx& c) {
    std::string target = c.p.Param(0);
    const std::string& p0 = c.p.trailing;
    if (p0.empty() || p0[0] != kCtcp) {
        // A target starting with '#' or '&' is a channel; any other target means the message was
        // sent to the caller alone.
        if (!target.empty() && (target[0] == '#' || target[0] == '&'))
            c.text = c.Prefix(target) + IrcFormat(c.state.nickPrefix, c.nick) + p0;
        else
            c.text = "*** Private message from " + c.nick + ": " + p0;
        return;
    }
    // Stands for a CTCP request that no branch below knows; such a request gets no answer.
    c.text = kColour + "07[" + target + "] ?";
    // Compares from index 1 to step over the framing character. It accepts longer texts too, which
    // ACTION and PING need for what follows the word.
    auto starts = [&](std::string_view w) { return p0.compare(1, w.size(), w) == 0; };
    auto exactly = [&](std::string_view w) {
        // The 2 counts both framing characters: VERSION has 7 letters, so the whole text must be 9
        // long.
        return p0.size() == w.size() + 2 && starts(w) && p0.back() == kCtcp;
    };
    if (starts("ACTION")) {
        std::string body = CtcpBody(p0);
        // 7 is the length of "ACTION " with its blank: "ACTION waves" gives "waves", and a bare
        // "ACTION" gives an empty action.
        std::string action = body.size() > 7 ? body.substr(7) : std::string();
        c.text = c.Prefix(target) + kColour + "06* " + c.nick + " " + action;
    } else if (exactly("VERSION")) {
        c.text = kColour + "07[" + target + "] VERSION";
        c.Answer(std::string(1, kCtcp) + "VERSION " + kIrcProduct + " v" + kIrcVersion + " " + kIrcPlatform +
                 kCtcp);
    } else if (exactly("FINGER")) {
        c.text = kColour + "07[" + target + "] FINGER";
        c.Answer(std::string(1, kCtcp) + "FINGER " + c.state.nick + " (" + c.state.realname + ") Idle " +
                 std::to_string(c.sink.IdleSeconds()) + " seconds" + kCtcp);
    } else if (starts("PING")) {
        c.text = kColour + "07[" + target + "] PING";
        std::string body = CtcpBody(p0);
        // 5 skips "PING " with its blank. The token is returned unchanged up to the limit, since
        // the asker uses it to work out the round trip.
        std::string token = body.size() > 5 ? body.substr(5, kMaxPingToken) : std::string();
        c.Answer(std::string(1, kCtcp) + "PING " + token + kCtcp);
    } else if (exactly("TIME")) {
        c.text = kColour + "07[" + target + "] TIME";
        c.Answer(std::string(1, kCtcp) + "TIME " + TimeAnswer(c.sink.Now()) + kCtcp);
    }
}
void OnNick(CommandCtx& c) {
    // The new nick may come with or without a colon, and Last covers both.
    std::string newNick = c.p.Last();
    c.text = "*** " + c.nick + " is now known as " + newNick;
    for (int32_t i = 1; i <= IrcClientState::kChannels; ++i) {
        // Skips channels where the old nick is not listed; otherwise the new one would be added to
        // channels that the person is not in.
        if (!c.state.InUse(i) || c.state.IrcNickIndex(i, c.nick) < 0) continue;
        c.state.IrcRemoveNick(c.nick, c.state.Channel(i).name);
        c.state.AddNick(i, newNick);
    }
    // The server confirms the caller's own change of nick.
    if (!c.nick.empty() && SameText(c.nick, c.state.nick)) c.state.nick = newNick;
}
void OnTopic(CommandCtx& c) {
    c.text = c.Prefix(c.p.Param(0)) + "*** " + c.nick + " changes topic to '" + c.p.trailing + "'";
}

struct CommandRow {
    const char* word;
    void (*handler)(CommandCtx&);
};
// The words must be in upper case, because IrcServerLine raises the received command before it
// compares.
constexpr CommandRow kCommands[] = {
    {"JOIN", OnJoin},     {"PART", OnPart},       {"QUIT", OnQuit}, {"KICK", OnKick},
    {"MODE", OnMode},     {"PING", OnPing},       {"BAN", OnBan},   {"NOTICE", OnNotice},
    {"PRIVMSG", OnPrivmsg}, {"NICK", OnNick},     {"TOPIC", OnTopic},
};

}  // namespace

std::string IrcErrorText(int32_t code) {
    for (const ErrorRow& r : kErrorTexts)
        if (r.code == code) return r.text;
    // A code without a row still gives a text: 499 becomes "#499 (unidentified error)".
    return "#" + std::to_string(code) + " (unidentified error)";
}

std::string IrcServerLine(IrcClientState& state, std::string_view line, IrcLineSink& sink) {
    ParsedLine p = Parse(line);
    int32_t n = NumericCode(p.command);
    // Errors are split off before the table of numerics. The text comes from kErrorTexts, not from
    // the server: ":srv 433 me bob :In use" gives "bob Nickname is already in use".
    if (n >= 401 && n <= 502) {
        state.lastErrorCode = n;
        return p.Param(1) + " " + IrcErrorText(n);
    }
    if (n > 0) return NumericText(state, p, n);
    std::string command = UpperStr(TrimStr(p.command));
    sink.Debug("IRC, Command=(" + command + "), FullStr = (" + p.work + ")");
    CommandCtx c{state, sink, p, {}, {}, std::string(line)};
    // "bob!u@h" gives the nick "bob" and the userhost "u@h". A server's name has no '!', so both
    // stay empty and a CTCP request from it is not answered.
    std::size_t bang = p.source.find('!');
    if (bang != std::string::npos) {
        c.nick = p.source.substr(0, bang);
        c.userhost = p.source.substr(bang + 1);
    }
    for (const CommandRow& r : kCommands)
        if (command == r.word) r.handler(c);
    return c.text;
}

}  // namespace orv
