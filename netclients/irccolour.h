// IRC colour and format codes turned into the board's backquote colour
// codes. The server's own characters stay inert: backquotes are doubled
// and control characters other than the IRC codes are shown as '.', so no
// board code, macro or menu function can start from a server line.
#pragma once

#include <string>
#include <string_view>

namespace orv {

// The board's two-digit colour for an IRC colour number; "15" for any
// other number or for text that is no number.
std::string IrcMapColour(std::string_view number);

// TEXT with its IRC codes converted; DEFAULTCOLOUR (a backquote code)
// stands for a bare colour reset and ends the result.
std::string IrcColourText(std::string_view text, std::string_view defaultColour);

}  // namespace orv
