#include "newsserver/postparse.h"

#include "newsserver/nstext.h"

namespace orv {

void PostHeaderParser::AddLine(std::string_view line) {
    if (!line.empty() && (line[0] == ' ' || line[0] == '\t') && !headers_.empty()) {
        headers_.back() += ' ';
        headers_.back() += NsTrim(line);
        return;
    }
    headers_.emplace_back(line);
}

MsgPostRecord PostHeaderParser::Finish() {
    MsgPostRecord rec;
    for (const auto& h : headers_) ParsePostHeaderLine(h, rec);
    headers_.clear();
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
            rec.*p.field = NsTrim(line.substr(pre.size()));
            return;
        }
    }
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
        if (!s.empty()) s.pop_back();
    }
    return s;
}

}  // namespace orv
