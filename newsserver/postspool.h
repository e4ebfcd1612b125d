// The spool files of POST: "<letters and digits of the Message-ID><packed
// date and time>[_n].$$$" in the server's directory, one per article being
// stored.
#pragma once

#include <filesystem>
#include <string_view>

namespace orv {

inline constexpr std::string_view kSpoolSuffix = ".$$$";

// Whether a file name has the form of the server's spool files.
bool IsSpoolFileName(std::string_view name);

// Removes the spool files left in `dir` by a server that did not end
// cleanly; the number removed.
int RemoveLeftSpoolFiles(const std::filesystem::path& dir);

}  // namespace orv
