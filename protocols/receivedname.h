// Names of received files.
//
// A name that arrives over the line (a Ymodem block 0, a Zmodem ZFILE, a
// name the caller typed for an Xmodem upload, a line of an external
// protocol's log) is reduced to one safe file name before anything is
// created, and the file is created only directly inside the destination
// directory.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace orv {

// The longest name a received file gets.
inline constexpr size_t kMaxReceivedName = 64;

// The last component after '/', '\' or ':'; "", "." and ".." are refused;
// every byte outside [A-Za-z0-9._-] becomes '_'; a name that then starts with
// '.' or '-' is refused; the result is cut to 64 characters. nullopt when
// refused.
std::optional<std::string> SanitizeReceivedName(std::string_view name);

// The Linux path of `name` (already sanitised) directly inside the directory
// `dir` (a board path, resolved as the file layer does). nullopt when the
// directory does not exist or the joined path, resolved, does not lie
// directly inside the resolved directory.
std::optional<std::string> ReceivedFilePath(std::string_view dir, std::string_view name);

}  // namespace orv
