/*
 * Gives the full-screen editor its configuration and its five display scripts. The work comes in
 * two halves around the writing of the board: PrepareEditorDemo changes only the settings held by
 * the BoardWriter, so it has to run before they are written out, while WriteEditorDemo puts its
 * files straight on disk. Both halves name the same attach directory and must keep agreeing on it.
 */
#include "demo_fseditor.h"

#include <filesystem>
#include <system_error>
#include <vector>

#include "demofile.h"
#include "testsupport/boardwriter.h"

namespace orv {

namespace {

// The header: four rows in white on blue, the text window from row 5.
const char* const kHeader =
    "; The full-screen editor's header: sender, addressee, subject, area, private, insert mode\r\n"
    "CURSOR 1 1\r\n"
    "DISPLAY \"`A31: From: `A30:\" 1\r\n"
    "DISPLAY \"`X42:`A31:To: `A30:\" 2\r\n"
    "DISPLAY \"`E:|`A31: Subj: `A30:\" 3\r\n"
    "DISPLAY \"`E:|`A31: Area: `A30:\" 5\r\n"
    "DISPLAY \"`X42:`A31:Private: `A30:\" 6\r\n"
    "DISPLAY \"`X58:`A31:Insert: `A30:\" 7\r\n"
    "DISPLAY \"`E:|`A27: Ctrl-Z saves, Ctrl-O or Esc Esc opens the menu, Ctrl-Q the quote window`E:|`A7:\"\r\n";

// The footer on row 24; the cursor is left on row 23, the window's last.
const char* const kFooter =
    "CURSOR 1 24\r\n"
    "DISPLAY \"`A27: Type / on an empty line for the menu`E:\"\r\n"
    "CURSOR 1 23\r\n";

// GETCHOICE leaves the key in variable 1 and the IF blocks turn it into the result word, so S
// gives SAVE. A new key has to go into the prompt, into SACH and into an IF block of its own, or
// it sets no result.
const char* const kMenu =
    "CURSOR 1 24\r\n"
    "DISPLAY \"`A31: (S)ave, (A)bort, (C)ontinue, (H)elp: `E:\"\r\n"
    "GETCHOICE SACH 1\r\n"
    "IF 1 = S\r\nSETRESULT SAVE\r\nENDIF\r\n"
    "IF 1 = A\r\nSETRESULT ABORT\r\nENDIF\r\n"
    "IF 1 = C\r\nSETRESULT CONTINUE\r\nENDIF\r\n"
    "IF 1 = H\r\nSETRESULT HELP\r\nENDIF\r\n";

// WAITENTER at the end holds the page until the caller has read it.
const char* const kHelp =
    "CLEARSCREEN\r\n"
    "DISPLAY \"`A15:The full-screen editor|`A7:\"\r\n"
    "DISPLAY \"|Ctrl-E/X/S/D or the cursor keys move; Ctrl-A and Ctrl-F go by words;\"\r\n"
    "DISPLAY \"|Ctrl-R and Ctrl-C page; Ctrl-W and Ctrl-P go to the line's start and end.\"\r\n"
    "DISPLAY \"|Ctrl-G deletes a character, Ctrl-T a word, Ctrl-Y the line; Ctrl-B centres it.\"\r\n"
    "DISPLAY \"|Ctrl-V switches insert and overwrite; Ctrl-L draws the screen again.\"\r\n"
    "DISPLAY \"|Ctrl-Q opens the quote window: Enter copies its line into your text.\"\r\n"
    "DISPLAY \"|Ctrl-Z saves; the menu (Ctrl-O) can also abort.||\"\r\n"
    "WAITENTER\r\n";

// The quote window's frame on the row given as the first parameter.
const char* const kQuoteFrame =
    "GETPARAMETER 1 1\r\n"
    "DISPLAY \"`G1,\" 1\r\n"
    "DISPLAY \":`A27: Quote: Enter copies the line, Ctrl-Q closes`E:`A11:\"\r\n";

}  // namespace

void PrepareEditorDemo(BoardWriter& w, const std::string& dir) {
    const std::string cmd = "INTERNAL";
    // The string is stored with its length in the first byte: INTERNAL becomes 8 and then eight
    // letters, nine bytes from offset 1117.
    std::vector<uint8_t> pstr{uint8_t(cmd.size())};
    pstr.insert(pstr.end(), cmd.begin(), cmd.end());
    w.Config().configRaPatches.push_back({1117, pstr});
    w.Config().attachDir = dir + "/attach/";
}

bool WriteEditorDemo(const std::string& dir, std::string* error) {
    std::error_code ec;
    std::filesystem::create_directories(dir + "/attach", ec);
    const std::string text = dir + "/text/";
    // The chain stops at the first file that fails, so error keeps that file's reason; files
    // already written stay. They go into text/, which AddDemoNode creates, while only attach/ is
    // made here.
    return WriteDemoFile(text + "edithdr.q-a", kHeader, error) && WriteDemoFile(text + "editftr.q-a", kFooter, error) &&
           WriteDemoFile(text + "editmnu.q-a", kMenu, error) && WriteDemoFile(text + "edithlp.q-a", kHelp, error) &&
           WriteDemoFile(text + "editqto.q-a", kQuoteFrame, error);
}

}  // namespace orv
