// Reading a message area: the read-type prompt, the start number, and the
// walk over the area's messages in read, list or scan mode (menu functions
// 23, 24 and 25), for one area or the caller's combined areas.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "boarddata/areas.h"

namespace orv {

enum : uint8_t { kModeRead = 0, kModeList = 1, kModeScan = 2 };

// Selections of the messages walked.
enum : uint8_t {
    kSelectAll = 0,
    kSelectSender = 1,
    kSelectAddressee = 2,
    kSelectSubject = 3,
    kSelectText = 4,
    kSelectMarked = 5,
};

struct ReadAreaArgs {
    uint8_t mode = kModeRead;
    int32_t area = 0;
    bool forward = true;
    int32_t start = 0;
    bool oneOnly = false;
    bool interactive = true;
    bool newMessages = false;
    uint8_t selection = kSelectAll;
    std::string searchText{};
    bool askMark = false;
    bool quiet = false;
};

// Menu functions 23 (mode 0), 24 (mode 2) and 25 (mode 1).
void ReadMessages(std::string_view options, uint8_t mode);

// One area; the result is the last reader result, 10 when quiet and nothing
// exists from the start number, 5 when the base cannot be opened.
uint8_t ReadMessageArea(const ReadAreaArgs& a);

// A row of the list mode (or its header); false when output was stopped.
bool ListHeaderLine(bool header, uint8_t& screenState, int32_t msgNum, std::string_view from,
                    std::string_view to, std::string_view subject, bool quiet);

// Reader result 3: a reply to message `msgNum` (in the area, or as netmail
// when offered), linked to it when saved in the same area.
void ReplyToMessage(const MessageAreaRecord& area, int32_t msgNum);
// Reader result 4: a new message in the area.
void EnterNewMessage(const MessageAreaRecord& area);

}  // namespace orv
