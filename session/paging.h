// Paging the operator (menu function 11): when he may be paged
// (pagestat.ra and the paging hours), his options window, the page tune on
// the node's speaker and the page itself, which leads to the chat or to
// the offer of a message to the operator.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace orv {

// pagestat.ra: '1' paging hours, '2' off, '3' on; a missing file is
// written with '0'. 0 for a non-digit or a file that cannot be read.
int32_t ReadPageStatus();
void WritePageStatus(int32_t mode);

// Whether the operator may be paged with `mode` on weekday `dayOfWeek`
// (0 = Sunday) at hour:minute. Modes other than 2 and 3 use the paging
// hours.
bool SysopAvailableAt(int32_t mode, int32_t dayOfWeek, int32_t hour, int32_t minute);
// The same now.
bool SysopAvailable();

// The operator's window (ALT-O): choose paging hours, off or on; Enter
// stores the choice, Esc leaves pagestat.ra as it was.
void PagingOptions();

// Plays the tune (`tuneFile`, else page.ra, else the built-in one) for the
// configured tune length; returns the key from operatorKeys typed by the
// operator or from callerKeys typed by the caller, or '\0' when the time
// ran out.
char PlayPageTune(std::string_view operatorKeys, std::string_view callerKeys, std::string tuneFile);

// The page: the data may carry "/P=<tune file>"; the rest is shown to the
// caller while the tune plays.
void PageSysop(std::string data);

// Message entry for the offer after an unanswered page: the area and the
// addressee ("SysOp"). Set by the message areas; empty: no offer.
std::function<void(uint8_t area, std::string_view to)>& OperatorMessageEntry();


}  // namespace orv
