// The header of a posted article: the fields POST reads and the header
// lines it keeps verbatim.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace orv {

inline constexpr std::size_t kMaxExtraHeaderLines = 200;
// One header line, with its continuation lines joined, keeps at most this
// many characters (far above any real header; a hostile client cannot make
// the session hold more).
inline constexpr std::size_t kMaxHeaderLineLength = 64 * 1024;

struct MsgPostRecord {
    std::string from, subject, messageId, date, newsgroups, newsReader, serverText;
    std::vector<std::string> extraLines;  // at most kMaxExtraHeaderLines
};

// Parses header lines as they arrive. A line that begins with a blank or
// TAB continues the header before it and is joined to it (one blank for the
// fold) before the header is parsed. Only the header still open is held.
class PostHeaderParser {
public:
    void AddLine(std::string_view line);
    // The record of the headers added so far; the parser starts afresh.
    MsgPostRecord Finish();

private:
    MsgPostRecord rec_;
    std::string pending_;
    bool hasPending_ = false;
};

// Parses one complete header line into the record: "Subject:",
// "Message-ID:", "Date:", "Newsgroups: " and "X-News-Reader: " (tested in
// this order, letter case ignored) set their field from the trimmed rest;
// any other line is kept as an extra line (while fewer than 200 are kept),
// and a "From:" line also sets From.
void ParsePostHeaderLine(std::string_view line, MsgPostRecord& rec);

// Newsgroups split at ',' with each name trimmed; empty names are dropped.
std::vector<std::string> SplitNewsgroups(std::string_view newsgroups);

// The Message-ID as stored: angle brackets removed (a value that begins
// with '<' loses its first and last character). Empty when nothing is left.
std::string StripMessageId(std::string_view id);

}  // namespace orv
