// Small menu functions that each do one thing: a RIPscrip button for a menu
// line (76), a display file with sub-files the caller names (6), a file of
// a file area (46), log-off (9), the exit to the operating system with an
// errorlevel (15), and the version and time screens (8, 14).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace orv {

// Base-36 digits (0-9, A-Z): two with a leading zero, two blanks outside
// 0..1295; four with leading zeros.
std::string MegaNum2(int32_t n);
std::string MegaNum4(int32_t n);
// A backslash before every '!', '\' and '|'.
std::string RipEscape(std::string_view s);

void SendRipButton(std::string data);
// The caller types the rest of an eight-character name: letters, digits,
// '-' and '_' only, so no name can leave the text directory.
void AskDisplayFile(std::string_view data);
void DisplayAreaFile(std::string data);
// Ends the call after GOODBYE; with warnTagged the caller is asked first
// when files are still tagged (and the configuration wants it).
void LogoffUser(bool warnTagged);
// Writes the door files and exitinfo.bbs and ends the node with the
// errorlevel of the data ("*A": handle in the door files, "*D": plain rate).
void ExitWithErrorlevel(std::string data);
void ShowVersion();
void ShowTimeInfo();

// Registers 6, 8, 9, 14, 15, 46 and 76 in the menu-function registry.
void RegisterInfoScreenFunctions();

}  // namespace orv
