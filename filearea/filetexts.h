// The texts of the file viewer, the tagged-files screen and the upload
// descriptions: the session language's string when one is loaded, else the
// board's own default wording.
#pragma once

#include <cstdint>
#include <string>

namespace orv {

std::string FileText(uint16_t n);
// Key prompt n: its answer keys (upper case, by position) and its text.
std::string FileKeys(uint16_t n);
std::string FileKeyText(uint16_t n);
// Text n as a yes/no question; its last character ('Y' or 'N') gives the
// default.
bool FileAskYesNo(uint16_t n);

}  // namespace orv
