// The message reader: one message of an area shown to the caller (header,
// text with its colours, paging) and the reader prompt. Most answers are
// returned as a reader result for the area reader or the mailbox to act on;
// the area operator's keys are carried out here.
//
// Everything that comes out of a message (names, subject, text) is written
// as outside text: no board code in it acts. Pipe colours "|nn" in the text
// still change the colour.
#pragma once

#include <cstdint>
#include <string>

#include "boarddata/areas.h"
#include "boarddata/msgbase.h"

namespace orv {

// Reader results.
enum : uint8_t {
    kReadAgain = 0,
    kReadNext = 1,
    kReadPrevious = 2,
    kReadReply = 3,
    kReadEnter = 4,
    kReadStop = 5,
    kReadDelete = 6,
    kReadThread = 8,
    kReadForward = 9,
    kReadNoneFromStart = 10,  // area reading only: nothing from the start number
};

// Session-wide reader state (reset at the start of a call by the node's
// session set-up, or by a test).
struct ReaderState {
    uint8_t HeaderLines = 7;
    bool ShowControlLines = false;
    std::string PipeBuffer;
};
ReaderState& Reader();

// Shows message `msgNum` (the first at or above it) of message area number
// `area`; returns the reader result. Interactive false is the continuous
// mode: no prompt, 1 for every message, 5 once output was stopped.
uint8_t MessageReaderLoop(int32_t area, int32_t msgNum, bool interactive, uint8_t& screenState,
                          int32_t& threadTarget, bool noLastRead);

// The attribute words of the header (each with a leading blank).
std::string MessageAttributeText(MsgBaseObj& msg);

// The text line as the reader writes it: every ^A after the first
// character becomes '@'.
std::string NeutraliseInnerKludges(std::string line);

// The pipe-colour output hook: "|nn" selects colour nn, other "|xy" pass.
bool PipeColourHook(char ch, std::string& replacement);

// Marks a message shown to the caller: received when he is its addressee,
// and (unless noLastRead) his last-read pointer advanced. The base is open
// with the message's header read.
void MessageReceived(MsgBaseObj& msg, const MessageAreaRecord& area, bool noLastRead);

}  // namespace orv
