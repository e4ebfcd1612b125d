// The operator's status bar: two rows at the foot of the node's local screen
// with one of nine pages of facts about the call (page 10: no bar), and the
// same two rows as 80-character lines for the node monitor.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "session/context.h"

namespace orv {

inline constexpr int kStatusLineWidth = 80;
inline constexpr int kNoStatusBar = 10;
inline constexpr int kRedrawStatusBar = 99;

// What the node program sets: whether the bar may be shown at all (clear:
// every page request shows page 10), the two lines of page 8, and the
// modem's error-correction text for page 1.
struct StatusBarOptions {
    bool enabled = true;
    std::array<std::string, 2> page8{};
    std::string errorCorrection{};
};
StatusBarOptions& StatusBarSettings();

// One text of a page: row 1 or 2 of the bar, column 1..80, its attribute.
struct StatusText {
    int row = 1;
    int column = 1;
    uint8_t attr = 0;
    std::string text;
};
// The texts of page 1..9 for the call as it stands (none for page 10).
std::vector<StatusText> StatusPageTexts(int page);
// The two 80-character lines the texts make (blanks where none stands).
std::array<std::string, 2> StatusPageLines(int page);

// Shows page 1..9, 10 (no bar), 11..20 (the same as 1..10) or 99 (the page
// shown now). Sets the session record's page, gives the caller's output
// the rows the bar does not take, draws the bar on the local screen when
// the operator uses it, and copies the page and both lines into the
// node's monitor link (sending them to a logged-in monitor when they
// changed).
void ShowStatusBar(int page);

// The page on the screen now (1..10; a record that has none yet gives 1).
int CurrentStatusPage();

// The node's operator console: the session's status-bar requests go to the
// bar above; keys, tones and the bell are the default ones (the keyboard
// layer, which the node feeds with its monitor's keys too).
class StatusBarConsole : public OperatorConsole {
public:
    void ShowStatusBar(int page) override { orv::ShowStatusBar(page); }
    int StatusPage() const override { return CurrentStatusPage(); }
};

}  // namespace orv
