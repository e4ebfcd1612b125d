// The menu-function executor: one numbered menu function with its option
// data. It applies the options every function shares ("/NS", "/K="), moves
// the menu stack of the session record for the four navigation functions
// (with menu passwords), toggles the caller's settings, carries a few small
// functions itself and hands every other number to the handler registered
// for it (session/menuregistry.h). Unknown numbers do nothing.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "core/strings.h"

namespace orv {

// Runs menu function `number` with `data`. `menuChanged` is set when the
// menu stack moved (functions 1 to 4 whose password, if any, was given).
// The result is #0, or the hot key that interrupted function 40's display.
char ExecMenuFunction(uint8_t number, std::string data, bool& menuChanged);

// Asks for a menu's password; true when the caller typed it (compared
// trimmed and upper-cased). A refusal is logged without the typed text.
bool CheckMenuPassword(std::string_view password, std::string_view menuName);

// Inverts bit `bit` of `attribute`, shows language text onText or offText
// (with the state when asked) and the press-Enter prompt.
void ToggleUserSetting(uint16_t onText, uint16_t offText, uint8_t& attribute, int bit, bool showState);

// The keys of the menu on the screen, which interrupt function 40's display.
CharSet& MenuHotKeys();

// What the executor needs from parts that plug in above it, and settings
// of the node. Every member may stay at its default.
struct MenuExecHooks {
    // Applies message and file area and group options ("/M=", "/F=",
    // "/MG=", "/FG=" ...) collected from a navigation function's data.
    std::function<void(const std::string& options)> ChangeAreaByOption;
    // Redraws the operator's status bar (page 99 = the current page).
    std::function<void(int page)> ShowStatusBar;
    // The lowest connection speed (bps) that may switch ANSI on; 0: any.
    int32_t MinimumAnsiSpeed = 0;
    // Capitalise the location a caller types.
    bool CapitaliseLocation = true;
};
MenuExecHooks& MenuHooks();

// Fills the terminal's ^X hook and the questionnaire's MENUCMD hook with
// the executor, and registers the functions it carries (part of the
// session's hooks of a node).
void InstallMenuExecutor();

// The node's menu loop: runs the menu script named by the menu stack's top
// entry, again after every function that changed the stack, until the call
// ends. `firstMenu` fills an empty stack.
void RunMenuLoop(std::string_view firstMenu);

}  // namespace orv
