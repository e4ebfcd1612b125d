// The demo board's downloads and uploads: two file areas with real files
// and their databases, the transfer menu (text/xfermenu.q-a), protocol.ra
// with lrzsz as external protocols beside the built-in ones, and limits.ra
// without a daily download limit.
#pragma once

#include <string>

namespace orv {

class BoardWriter;

// Before the board is written: the file areas and the settings.
void PrepareTransferDemo(BoardWriter& w, const std::string& dir);
// After: the files, databases, menu, protocols and limits.
bool WriteTransferDemo(const std::string& dir, std::string* error);

}  // namespace orv
