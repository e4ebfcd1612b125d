/*
 * Collects the header of a post line by line and sorts each complete header into a record. AddLine
 * holds the newest header back, since a continuation may still follow, and hands it to
 * ParsePostHeaderLine when the next one starts; Finish does so for the last one and must be called
 * to get it. Splitting newsgroups and stripping the Message-ID are independent of that state.
 */
#include "newsserver/postparse.h"

#include <algorithm>

#include "newsserver/nstext.h"

namespace orv {

void PostHeaderParser::AddLine(std::string_view line) {
    // A line with a leading blank but no header before it is taken as a header of its own.
    if (!line.empty() && (line[0] == ' ' || line[0] == '\t') && hasPending_) {
        if (pending_.size() < kMaxHeaderLineLength) {
            pending_ += ' ';
            pending_ += NsTrim(line);
            // The excess is dropped without an error, and once the limit is reached further
            // continuation lines are ignored.
            if (pending_.size() > kMaxHeaderLineLength) pending_.resize(kMaxHeaderLineLength);
        }
        return;
    }
    if (hasPending_) ParsePostHeaderLine(pending_, rec_);
    pending_.assign(line.substr(0, std::min(line.size(), kMaxHeaderLineLength)));
    hasPending_ = true;
}

MsgPostRecord PostHeaderParser::Finish() {
    if (hasPending_) ParsePostHeaderLine(pending_, rec_);
    MsgPostRecord rec = std::move(rec_);
    // Gives the parser a fresh record, so nothing carries over into the next post.
    rec_ = MsgPostRecord{};
    pending_.clear();
    hasPending_ = false;
    return rec;
}

void ParsePostHeaderLine(std::string_view line, MsgPostRecord& rec) {
    struct Prefix { const char* text; std::string MsgPostRecord::*field; };
    static const Prefix kPrefixes[] = {
        {"Subject:", &MsgPostRecord::subject},
        {"Message-ID:", &MsgPostRecord::messageId},
        {"Date:", &MsgPostRecord::date},
        {"Newsgroups: ", &MsgPostRecord::newsgroups},
        {"X-News-Reader: ", &MsgPostRecord::newsReader},
    };
    for (const auto& p : kPrefixes) {
        std::string_view pre(p.text);
        if (StartsWithNoCase(line, pre)) {
            // A repeated header overwrites the earlier value, even with an empty one.
            rec.*p.field = NsTrim(line.substr(pre.size()));
            return;
        }
    }
    // No return here: the line is also kept below, and From is set even when the extra lines are
    // full.
    if (StartsWithNoCase(line, "From:")) rec.from = NsTrim(line.substr(5));
    if (rec.extraLines.size() < kMaxExtraHeaderLines) rec.extraLines.emplace_back(line);
}

std::vector<std::string> SplitNewsgroups(std::string_view newsgroups) {
    std::vector<std::string> out;
    std::size_t start = 0;
    for (;;) {
        std::size_t comma = newsgroups.find(',', start);
        std::string name = NsTrim(newsgroups.substr(start, comma == std::string_view::npos ? std::string_view::npos
                                                                                            : comma - start));
        // "a, ,b" gives "a" and "b".
        if (!name.empty()) out.push_back(name);
        if (comma == std::string_view::npos) break;
        start = comma + 1;
    }
    return out;
}

std::string StripMessageId(std::string_view id) {
    std::string s(id);
    if (!s.empty() && s[0] == '<') {
        s.erase(0, 1);
        // A lone '<' is already empty here, and pop_back on an empty string is undefined.
        if (!s.empty()) s.pop_back();
    }
    return s;
}

}  // namespace orv
