/*
 * Turns status codes into the text a news session sends. ResponseLine puts the decimal code and a
 * blank in front of what ResponseText returns; ResponseText builds the text for 200 from
 * GreetingText and looks the others up in a constant table. HelpLines hands out a complete
 * multi-line reply, so the caller only has to write its lines in order.
 */
#include "newsserver/replies.h"

#include <map>

namespace orv {

std::string GreetingText(std::string_view systemName) {
    return "Orvane news server running at " + std::string(systemName);
}

std::string ResponseText(int code, std::string_view systemName) {
    static const std::map<int, const char*> kTexts = {
        {202, "Slave status noted"},
        {205, "Closing connection - don't forget to hug your Sysop today!"},
        {215, "List of newsgroups follow"},
        {224, "Overview information follows"},
        {240, "Article posted OK"},
        {281, "Authentication accepted"},
        {340, "Send article to be posted. End with <CR-LF>.<CR-LF>"},
        {381, "More authentication information required"},
        {411, "No such newsgroup"},
        {412, "No newsgroup has been selected"},
        {420, "No current article has been selected"},
        {422, "No previous or next article in this group"},
        {430, "No such article found"},
        {440, "Posting not allowed"},
        {441, "Posting failed"},
        {480, "Authentication required"},
        {482, "Authentication rejected"},
        {500, "Command not recognized"},
        {502, "Permission denied"},
        {503, "Program fault - command not peformed"},
    };
    // Handled ahead of the table because this text contains the system name and so cannot be a
    // constant entry.
    if (code == 200) return GreetingText(systemName) + " ready - posting allowed";
    auto it = kTexts.find(code);
    // A code without an entry is no error here: ResponseLine(599, name) gives "599 " with nothing
    // after the blank.
    return it == kTexts.end() ? std::string() : std::string(it->second);
}

std::string ResponseLine(int code, std::string_view systemName) {
    return std::to_string(code) + " " + ResponseText(code, systemName);
}

const std::vector<std::string>& HelpLines() {
    // Built once and shared by the sessions, which only read it through the const reference.
    static const std::vector<std::string> kLines = {
        "100 Help text follows",
        "ARTICLE [MessageID | Number]",
        "BODY    [MessageID | Number]",
        "HEAD    [MessageID | Number]",
        "STAT    [MessageID | Number]",
        "GROUP   newsgroup",
        "HELP",
        "LAST",
        "LIST",
        "NEXT",
        "XOVER",
        ".",
    };
    return kLines;
}

}  // namespace orv
