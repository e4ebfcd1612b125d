#include "newsserver/msgtext.h"

#include "newsserver/nstext.h"

namespace orv {

namespace {
// Bound on the lines of one message, so a damaged base cannot loop for ever.
constexpr int kMaxLines = 1000000;
}

std::vector<std::string> ReadKludgeLines(MsgBaseObj& base) { return ReadKludgeLinesUntil(base, {}); }

std::vector<std::string> ReadKludgeLinesUntil(MsgBaseObj& base, std::initializer_list<std::string_view> keywords) {
    std::vector<std::string> out;
    std::size_t wanted = keywords.size(), seen = 0;
    unsigned seenMask = 0;
    auto note = [&](const std::string& k) {
        unsigned bit = 1;
        for (auto kw : keywords) {
            if (!(seenMask & bit) && StartsWithNoCase(k, kw)) {
                seenMask |= bit;
                ++seen;
            }
            bit <<= 1;
        }
    };
    base.StartText();
    std::string cur;
    bool continuing = false;
    for (int n = 0; n < kMaxLines && !base.EndOfText(); ++n) {
        std::string piece = base.ReadTextLine(250);
        bool wrapped = base.GetStateByte();
        if (continuing) cur += piece; else cur = piece;
        continuing = wrapped;
        if (wrapped) continue;
        if (!cur.empty() && cur[0] == '\x01') {
            out.push_back(cur.substr(1));
            if (wanted) {
                note(out.back());
                if (seen == wanted) break;
            }
        }
    }
    if (continuing && !cur.empty() && cur[0] == '\x01') out.push_back(cur.substr(1));
    base.StartText();
    return out;
}

std::vector<std::string> ReadBodyLines(MsgBaseObj& base, int width) {
    std::vector<std::string> out;
    base.StartText();
    bool inKludge = false;
    for (int n = 0; n < kMaxLines && !base.EndOfText(); ++n) {
        std::string line = base.ReadTextLine(width);
        bool wrapped = base.GetStateByte();
        bool isKludge = inKludge || (!line.empty() && line[0] == '\x01');
        if (!isKludge) out.push_back(std::move(line));
        inKludge = isKludge && wrapped;
    }
    base.StartText();
    return out;
}

std::string FindKludge(const std::vector<std::string>& kludges, std::string_view keyword) {
    for (const auto& k : kludges)
        if (StartsWithNoCase(k, keyword)) return NsTrim(std::string_view(k).substr(keyword.size()));
    return std::string();
}

std::string MessageCharset(const std::vector<std::string>& kludges) {
    std::string cs = ExtractWordNs(FindKludge(kludges, "CHRS: "), 1);
    return cs.empty() ? std::string("IBMPC") : cs;
}

}  // namespace orv
