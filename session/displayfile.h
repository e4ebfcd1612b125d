// Display files: the screens an operator designs, each in up to six
// variants by terminal type (.ri2, .rip for RIP, .avt for AVATAR, .ans for
// ANSI, .asc and the bare name for everyone), found in the language's text
// directory, the configured text directory or the current directory, and
// sent through the terminal output with its codes, page pauses and hot keys.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace orv {

// The results of DisplayFile besides a hot key.
inline constexpr char kDisplayShown = '\0';     // shown to its end
inline constexpr char kDisplayNotFound = '\1';  // no file could be opened

// Shows a display file. `spec` is the base name, optionally followed by
// "/BINARY" (bytes sent unchanged). The result is kDisplayShown,
// kDisplayNotFound, or the key with which the caller stopped the display.
char DisplayFile(std::string_view spec, std::string_view hotKeys);
// Resets the page line counter, shows the file, then the press-Enter prompt.
void DisplayFileAndWait(std::string_view spec);
// The file to open for a name; nullopt when no variant exists anywhere.
std::optional<std::string> FindDisplayFile(std::string_view name);
// The variant of `name` (a file name without extension) in one directory
// (DOS form with separator, or "" for the current directory), matched
// without regard to case; nullopt when none exists.
std::optional<std::string> EmulationFileName(std::string_view dir, std::string_view name);

// The text directory of the current language (set by the node program when
// it loads the caller's language; "" for none).
void SetLanguageTextDir(std::string dir);
const std::string& LanguageTextDir();

}  // namespace orv
