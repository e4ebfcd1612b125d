#include "demo_console.h"

#include <cstdint>
#include <filesystem>
#include <vector>

#include "demofile.h"
#include "testsupport/boardwriter.h"

namespace orv {

namespace {

std::vector<uint8_t> PStr(const std::string& s) {
    std::vector<uint8_t> b(s.size() + 1);
    b[0] = uint8_t(s.size());
    for (std::size_t i = 0; i < s.size(); ++i) b[i + 1] = uint8_t(s[i]);
    return b;
}

// The macros; the node runs them from its own directory (work/node<n>), so
// the recording program is named from there.
const char* const kMacros[10] = {
    "#SYSMACRO",                              // ALT-F1: a display file
    "$NEWSFLASH /N",                          // ALT-F2: a questionnaire, no log lines
    "../../macrolog.sh @MENU@ @LANGNR@",      // ALT-F3: an external program
    "?5",                                     // ALT-F4: the node ends with errorlevel 5
    "#SYSMACRO @REFRESH@",                    // ALT-F5: the menu drawn again after it
    "$NEWSFLASH /N @REFRESH@",                // ALT-F6
    "../../macrolog.sh refresh @REFRESH@",    // ALT-F7
    "?0",                                     // ALT-F8
    "#NOSUCH",                                // ALT-F9: a missing display file
    "$NOSUCH",                                // ALT-F10: a missing questionnaire
};

}  // namespace

bool AddConsoleDemo(BoardWriter& w, const std::string& dir, std::string* error) {
    auto& cfg = w.Config();
    // Locks the operator keys of every node (and is asked by the monitor).
    cfg.monitorPassword = "SYSOP";
    auto& p = cfg.configRaPatches;
    p.push_back({1524, {0}});   // status bar: black on cyan
    p.push_back({1525, {3}});
    p.push_back({1526, {1}});   // highlights: yellow on blue
    p.push_back({1527, {14}});
    p.push_back({5751, {1}});   // the shell option
    for (int n = 0; n < 10; ++n) p.push_back({std::size_t(1552 + 61 * n), PStr(kMacros[n])});

    namespace fs = std::filesystem;
    std::error_code ec;
    fs::create_directories(fs::path(dir) / "text", ec);
    return WriteDemoFile(fs::path(dir) / "text" / "sysmacro.asc",
                         "\r\n`A14:A word from the sysop: the board is yours tonight.\r\n", error) &&
           WriteDemoFile(fs::path(dir) / "text" / "newsflash.q-a",
                         "DISPLAY \"|`A11:News flash: the sysop is watching.|\"\r\n", error) &&
           WriteDemoFile(fs::path(dir) / "macrolog.sh",
                         "#!/bin/sh\n# Records each run of an operator macro.\n"
                         "echo \"$(date '+%H:%M:%S') $*\" >> \"$(dirname \"$0\")/macro.log\"\n",
                         error) &&
           WriteDemoFile(fs::path(dir) / "orvane-node.cfg",
                         "StatusLine1 Orvane demo board: the operator keys are on status page 9 (F9)\n"
                         "StatusLine2 and the node program sets these two lines (StatusLine1, StatusLine2)\n",
                         error, true);
}

}  // namespace orv
