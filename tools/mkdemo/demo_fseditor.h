// The full-screen message editor on the demo board: the built-in editor
// configured, an attach directory, and the editor's display scripts
// (header, footer, menu, help, quote frame).
#pragma once

#include <string>

namespace orv {

class BoardWriter;

// Before the board is written: the editor command "INTERNAL" and the
// attach directory in config.ra.
void PrepareEditorDemo(BoardWriter& w, const std::string& dir);
// After it: EDITHDR, EDITFTR, EDITMNU, EDITHLP and EDITQTO in text/, and
// the attach directory.
bool WriteEditorDemo(const std::string& dir, std::string* error);

}  // namespace orv
