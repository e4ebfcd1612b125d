// msgtmp, the message text as a work file in the node's own directory:
// what editors and text uploads leave there is read back line by line.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace orv {

inline constexpr const char* kMsgTmp = "msgtmp";
inline constexpr const char* kMsgInf = "msginf";

// The lines of `path`, at most `capacity`: a CR ends a line, an LF is not
// stored, character 141 ends one when `softBreaks`, and a blank arriving
// when the line is longer than 120 characters ends it too. A missing file
// gives one empty line; so does an empty one.
std::vector<std::string> ReadMessageText(const std::string& path, int32_t capacity, bool softBreaks);

// Creates `path` with the lines, each ending in CR LF; false when a write
// failed (the lines written so far stay).
bool WriteMessageText(const std::string& path, const std::vector<std::string>& lines);

}  // namespace orv
