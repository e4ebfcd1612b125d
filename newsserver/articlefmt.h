// Building the news form of a board message: the article date, the From
// address, the Message-ID and the overview line.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace orv {

// "Www, DD Mon YYYY HH:MM:00 GMT" from a message's date "MM-DD-YY" and time
// "HH:MM" (two-digit years below 80 are 20xx). The stored local time is used
// as it is.
std::string MakeRfcDate(std::string_view date, std::string_view time);
void AppendRfcDate(std::string& out, std::string_view date, std::string_view time);

// The parts of "MM-DD-YY" and "HH:MM[:SS]"; false when a part is no number.
bool SplitMsgDate(std::string_view date, int& month, int& day, int& year4);

struct FidoAddress {
    int zone = 0, net = 0, node = 0, point = 0;
};

// The From header of a message: the value of its "850-From: " control line
// when it has one; else a name holding both '"' and '<' as it is; else the
// FidoNet form "\"Name\" <Na.me@pP.fF.nN.zZ.domain>" (a name holding '"' is
// first reduced to its first word, a quoted group counting as one word).
std::string MakeFromAddress(std::string_view kludgeFrom, std::string_view name, const FidoAddress& orig,
                            std::string_view gatewayDomain);

// The Message-ID (without angle brackets) of a message. `msgidValue` is the
// trimmed value of its MSGID control line (empty when it has none); its
// second word is the identifier. Without one, the identifier is built from
// the date and time texts, the first 5 characters of the subject and the
// first 10 characters of the first 3 characters of every text line, keeping
// only ASCII letters and digits. Without '@', "@" + the pseudo-domain follows.
std::string BuildMessageId(std::string_view msgidValue, std::string_view date, std::string_view time,
                           std::string_view subject, const std::vector<std::string>& textLines,
                           std::string_view pseudoDomain);

// True when a built identifier needs the message text (no MSGID word).
bool MessageIdNeedsText(std::string_view msgidValue);

// One XOVER line: number, subject, sender, date, <id>, an empty References
// field and "0" for Bytes, Lines and the ninth field. TAB, CR and LF inside
// a field become blanks; the line is not cut.
std::string BuildOverviewLine(int32_t number, std::string_view subject, std::string_view from,
                              std::string_view date, std::string_view messageId);
void AppendOverviewLine(std::string& out, int32_t number, std::string_view subject, std::string_view from,
                        std::string_view date, std::string_view messageId);

// A line of a multi-line reply with a leading '.' doubled.
std::string DotStuff(std::string_view line);

}  // namespace orv
