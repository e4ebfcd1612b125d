#include "newsserver/msgtext.h"

#include "boarddata/msgbase_text.h"
#include "newsserver/nstext.h"

namespace orv {

namespace {
// Bound on the lines of one message, so a damaged base cannot loop for ever.
constexpr int kMaxLines = 1000000;

// A text read whole is split into lines here; a text longer than this is
// read line by line from the base instead. (Below the bound on lines, so a
// text read whole never reaches it: every line takes at least one byte.)
constexpr std::size_t kWholeTextLimit = 512 * 1024;
static_assert(kWholeTextLimit + 1 < std::size_t(kMaxLines));

// Lines straight from the base.
struct BaseLines {
    static constexpr bool kSkips = false;
    MsgBaseObj& base;
    bool AtEnd() { return base.EndOfText(); }
    std::string Next(int width, bool& wrapped) {
        std::string l = base.ReadTextLine(width);
        wrapped = base.GetStateByte();
        return l;
    }
};

bool HasDroppedByte(std::string_view s) {
    for (char c : s)
        if (c == '\0' || c == '\n' || c == '\x8d') return true;
    return false;
}

// The same lines from a text already read whole: the base's own line reader
// over the text in memory.
struct TextLines {
    static constexpr bool kSkips = true;
    std::string_view text;
    std::size_t pos = 0;
    bool continued = false;
    bool AtEnd() const { return pos >= text.size(); }
    uint8_t Get() { return uint8_t(text[pos++]); }
    int64_t Pos() const { return int64_t(pos); }
    void SetPos(int64_t p) { pos = std::size_t(p); }
    std::string Next(int width, bool& wrapped) {
        // A line that fits and holds no byte the reader drops is taken as it
        // is (the reader would give the same); others go through the reader.
        std::size_t end = text.find('\r', pos);
        std::size_t stop = end == std::string_view::npos ? text.size() : end;
        std::string_view seg = text.substr(pos, stop - pos);
        if ((width <= 0 || seg.size() <= std::size_t(width)) && !(continued && !seg.empty() && seg[0] == ' ') &&
            !HasDroppedByte(seg)) {
            pos = end == std::string_view::npos ? text.size() : end + 1;
            continued = wrapped = false;
            return std::string(seg);
        }
        std::string l = msgtext::ReadWrappedLine(*this, width, continued);
        wrapped = continued;
        return l;
    }
    // At the start of a line: whether the first character the reader keeps
    // of it is 0x01 (a control line, in every width).
    bool LineIsControl() const {
        for (std::size_t i = pos; i < text.size(); ++i) {
            char c = text[i];
            if (c == '\0' || c == '\n' || c == '\x8d') continue;
            return c == '\x01';
        }
        return false;
    }
    // Passes over the rest of the line and its CR, as reading its pieces would.
    void SkipLine() {
        std::size_t end = text.find('\r', pos);
        pos = end == std::string_view::npos ? text.size() : end + 1;
        continued = false;
    }
};

template <class Lines>
std::vector<std::string> KludgeLines(Lines& src, std::initializer_list<std::string_view> keywords) {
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
    std::string cur;
    bool continuing = false;
    for (int n = 0; n < kMaxLines && !src.AtEnd(); ++n) {
        if constexpr (Lines::kSkips) {
            // A line that is no control line gives nothing here.
            if (!continuing && !src.LineIsControl()) {
                src.SkipLine();
                continue;
            }
        }
        bool wrapped = false;
        std::string piece = src.Next(250, wrapped);
        if (continuing) cur += piece; else cur = std::move(piece);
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
    return out;
}

template <class Lines>
std::vector<std::string> BodyLines(Lines& src, int width) {
    std::vector<std::string> out;
    bool inKludge = false;
    for (int n = 0; n < kMaxLines && !src.AtEnd(); ++n) {
        if constexpr (Lines::kSkips) {
            // A control line and all its pieces are no text lines.
            if (!inKludge && src.LineIsControl()) {
                src.SkipLine();
                continue;
            }
        }
        bool wrapped = false;
        std::string line = src.Next(width, wrapped);
        bool isKludge = inKludge || (!line.empty() && line[0] == '\x01');
        if (!isKludge) out.push_back(std::move(line));
        inKludge = isKludge && wrapped;
    }
    return out;
}
}  // namespace

std::vector<std::string> ReadKludgeLines(MsgBaseObj& base) { return ReadKludgeLinesUntil(base, {}); }

std::vector<std::string> ReadKludgeLinesUntil(MsgBaseObj& base, std::initializer_list<std::string_view> keywords) {
    base.StartText();
    BaseLines src{base};
    auto out = KludgeLines(src, keywords);
    base.StartText();
    return out;
}

std::vector<std::string> ReadBodyLines(MsgBaseObj& base, int width) {
    base.StartText();
    BaseLines src{base};
    auto out = BodyLines(src, width);
    base.StartText();
    return out;
}

void ReadMessageLines(MsgBaseObj& base, int width, MessageLines& out) {
    std::string text;
    if (!base.ReadWholeText(text, kWholeTextLimit)) {
        out.kludges = ReadKludgeLines(base);
        out.body = ReadBodyLines(base, width);
        return;
    }
    TextLines k{text};
    out.kludges = KludgeLines(k, {});
    TextLines b{text};
    out.body = BodyLines(b, width);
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
