// Status replies of the news server: one fixed text per code, and the
// multi-line HELP text.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace orv {

// "Orvane news server running at %s" with the board's system name.
std::string GreetingText(std::string_view systemName);

// The fixed text of a status code; empty for a code outside the table.
// Code 200 is the greeting followed by " ready - posting allowed".
std::string ResponseText(int code, std::string_view systemName);

// "%d %s": the line SendResponse sends for a code (without CR LF).
std::string ResponseLine(int code, std::string_view systemName);

// The lines of the HELP reply, the final "." included.
const std::vector<std::string>& HelpLines();

// The line that answers NEWGROUPS (its list is always empty).
inline constexpr std::string_view kNewGroupsLine = "231 List of new newsgroups follows";

}  // namespace orv
