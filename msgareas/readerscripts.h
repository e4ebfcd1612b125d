// The reader's display scripts: the header (RDMSGPS for the interactive
// reader, RDMSG for the continuous one) and the prompt bar (MSGBAR). Each
// answers whether the script ran; a missing script leaves the built-in
// header or text prompt to the reader.
#pragma once

#include <array>
#include <string>
#include <string_view>

namespace orv {

// The ten parameters of the header scripts: 1 area name, 2 message number,
// 3 date, 4 time, 5 attribute words, 6 sender, 7 origin address text,
// 8 addressee, 9 destination address text, 10 subject.
using ReaderHeaderParams = std::array<std::string, 10>;
bool RunReaderHeaderScript(bool interactive, const ReaderHeaderParams& params);

// What the prompt bar offers, in the order of its option words.
struct MessageBarChoices {
    bool replyNext = false;   // "+"
    bool replyPrev = false;   // "-"
    bool reply = false;
    bool enter = false;
    bool del = false;
    bool fileAttach = false;
    bool sysopAccess = false;
};
// "REPLNEXT,REPLPREV,REPLY,ENTER,DELETE,FILEATTACH,SYSOPACCESS" for those set.
std::string MessageBarOptions(const MessageBarChoices& c);
// Runs "MSGBAR <options> /N"; `key` gets the first character of its
// result, upper-cased (0 for an empty result).
bool RunMessageBarScript(const MessageBarChoices& c, char& key);

}  // namespace orv
