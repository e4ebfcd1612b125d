// The texts of the download and upload drivers: the session language's
// string when one is loaded, else the board's own default text.
#pragma once

#include <cstdint>
#include <string>

namespace orv {

std::string XferText(uint16_t n);
// Key prompt n: its answer keys (upper case, by position) and its text.
std::string XferKeys(uint16_t n);
std::string XferKeyText(uint16_t n);
// Language string n as a yes/no question; its last character ('Y' or 'N')
// gives the default.
bool XferAskYesNo(uint16_t n);

}  // namespace orv
