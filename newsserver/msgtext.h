// Reading a board message as the news server needs it: its control lines
// and its text lines.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "boarddata/msgbase.h"

namespace orv {

// The control lines of the current message (text after the leading 0x01),
// read from the start of the text, which is rewound afterwards. A control
// line that the base hands out in wrapped pieces is joined again.
std::vector<std::string> ReadKludgeLines(MsgBaseObj& base);

// The same, but reading stops as soon as a control line beginning with each
// of the keywords has been seen: FindKludge of those keywords gives the same
// values as on the whole list.
std::vector<std::string> ReadKludgeLinesUntil(MsgBaseObj& base, std::initializer_list<std::string_view> keywords);

// The text lines that are not control lines, wrapped at `width`; a piece
// that continues a wrapped control line is a control line too. The text is
// rewound afterwards.
std::vector<std::string> ReadBodyLines(MsgBaseObj& base, int width = 80);

// The control lines and the text lines of the current message, as
// ReadKludgeLines and ReadBodyLines(base, width) give them, from one read of
// the text where the base offers it. The text is rewound afterwards.
struct MessageLines {
    std::vector<std::string> kludges, body;
};
void ReadMessageLines(MsgBaseObj& base, int width, MessageLines& out);

// The trimmed value of the first control line that begins with `keyword`
// (letter case ignored); empty when there is none.
std::string FindKludge(const std::vector<std::string>& kludges, std::string_view keyword);

// The character set of a message: the first word of its "CHRS: " line, or
// "IBMPC".
std::string MessageCharset(const std::vector<std::string>& kludges);

}  // namespace orv
