/*
 * Splits a received line into command word and argument and finds the command by a linear search
 * of a fixed table.
 */
#include "newsserver/commands.h"

#include "newsserver/nstext.h"

namespace orv {

NewsCommandset LookupNewsCommand(std::string_view w) {
    struct Entry { const char* word; NewsCommandset cmd; };
    static const Entry kTable[] = {
        {"ARTICLE", nwsArticle}, {"BODY", nwsBody},   {"GROUP", nwsGroup},
        {"HELP", nwsHelp},       {"HEAD", nwsHead},   {"IHAVE", nwsIhave},
        {"LAST", nwsLast},       {"LIST", nwsList},   {"NEWGROUPS", nwsNewGroups},
        {"NEWNEWS", nwsNewNews}, {"NEXT", nwsNext},   {"POST", nwsPost},
        {"SLAVE", nwsSlave},     {"STAT", nwsStat},   {"QUIT", nwsQuit},
        {"XOVER", nwsXover},     {"AUTHINFO", nwsAuth}, {"MODE", nwsMode},
        {"XCRASH", nwsCrash},
    };
    // The comparison is exact, so the word must already be in upper case, as ParseCommandLine
    // makes it.
    for (const auto& e : kTable)
        if (w == e.word) return e.cmd;
    return nwsError;
}

// "group comp.test" gives GROUP and "comp.test". An empty line, or one of delimiters only, gives
// an empty word, which is not in the table and so yields nwsError.
NewsCommandLine ParseCommandLine(std::string_view line) {
    NewsCommandLine r;
    std::size_t i = 0;
    while (i < line.size() && IsWordDelim(line[i])) ++i;
    std::size_t start = i;
    while (i < line.size() && !IsWordDelim(line[i])) ++i;
    r.word = NsUpperStr(line.substr(start, i - start));
    if (i < line.size()) ++i;  // the delimiter that ends the word
    r.argument = NsTrim(line.substr(i));
    r.command = LookupNewsCommand(r.word);
    return r;
}

}  // namespace orv
