// The NNTP command words and the split of a command line into word and
// argument text.
#pragma once

#include <string>
#include <string_view>

namespace orv {

enum NewsCommandset {
    nwsArticle, nwsBody, nwsGroup, nwsHelp, nwsHead, nwsIhave, nwsLast, nwsList,
    nwsNewGroups, nwsNewNews, nwsNext, nwsPost, nwsSlave, nwsStat, nwsQuit, nwsXover,
    nwsError, nwsAuth, nwsMode, nwsCrash
};

struct NewsCommandLine {
    std::string word;      // first word, upper-cased
    std::string argument;  // the rest of the line, trimmed
    NewsCommandset command = nwsError;
};

// The command for an upper-cased command word; nwsError when unknown.
NewsCommandset LookupNewsCommand(std::string_view upperWord);

// Cuts the first word (delimiters TAB, blank and ';') off the line,
// upper-cases it and looks it up; the rest, trimmed, is the argument.
NewsCommandLine ParseCommandLine(std::string_view line);

}  // namespace orv
