// Message entry: one message written by the caller into a message area
// (menu function 27, the reader's reply, enter and forward, the operator
// page's message): the right to write, sender and addressee (the operator
// alias, names.ctl, the user base, group mail), subject, attributes, the
// text from the line editor (quoted for replies, headed for forwards), and
// the save.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "boarddata/areas.h"

namespace orv {

struct EntryRequest {
    int32_t areaRecNo = 0;            // messages.ra record number; 0 ends at once
    std::string to{};                 // offered addressee (a forward: the header note)
    std::string subject{};
    std::string options{};            // the menu command's options ("/U")
    bool reply = false;
    bool forward = false;
    std::vector<std::string> quote{}; // lines to quote or forward
    bool allowAttach = true;
    bool allowCC = true;
    std::string quoteName{};          // "@" of the quote intro line
    std::string origAddr{};           // empty: the area's own address
    std::string destAddr{};
    std::string replyTo{}, replyAddr{};
    std::string originalDateTime{};   // "MM-DD-YY HH:MM" of the quoted message
    std::string originalArea{};
    std::string msgId{};              // the quoted message's MSGID value
};

// Writes one message; the number of the saved message, 0 when nothing was
// saved.
int32_t EnterMessage(const EntryRequest& req);

// Menu function 27.
void PostMessageFunction(std::string_view options);

// names.ctl: the alias's addressee and subject (the last matching line
// wins); false when no line matches.
bool LookupNamesCtl(std::string_view alias, std::string& to, std::string& subject);

// The reply's quote: the intro line, an empty line and the quoted lines
// with the prefix (blank lines stay bare).
std::vector<std::string> QuoteLines(std::string_view quoteName, std::string_view author,
                                    std::string_view dateTime, const std::vector<std::string>& lines);
// The seven lines in front of a forwarded message.
std::vector<std::string> ForwardHeaderLines(std::string_view from, std::string_view to,
                                            std::string_view dateTime, std::string_view area,
                                            std::string_view sender);

// Reader result 9: the message forwarded into an area the caller chooses.
void ForwardMessage(const MessageAreaRecord& area, int32_t msgNum);

// A line typed or edited by the caller: a leading ^A becomes '@', so no
// control line can be forged.
std::string DefuseTypedLine(std::string line);

}  // namespace orv
