/*
 * Turns the stored fields of a board message into the text a news client reads. AppendRfcDate
 * takes its date parts from SplitMsgDate and uses a fixed date when they are unusable. Message
 * identifiers are built without angle brackets, and AppendOverviewLine adds these when it joins
 * the fields with TABs. Nothing is kept between calls, so the same input gives the same text.
 */
#include "newsserver/articlefmt.h"


#include "newsserver/nstext.h"

namespace orv {

namespace {
// Takes decimal digits only: an empty text, a sign or a blank fails. On failure v may already hold
// the digits read so far. Callers pass two characters, which keeps v far inside the range of int.
bool ParseNum(std::string_view s, int& v) {
    if (s.empty()) return false;
    v = 0;
    for (char c : s) {
        if (c < '0' || c > '9') return false;
        v = v * 10 + (c - '0');
    }
    return true;
}

// January and February count as months of the year before, which puts the leap day at the end of
// the counted year. For 1 January 2024, y becomes 2023 and 2023 + 505 - 20 + 5 + 0 + 1 = 2514
// leaves 1, a Monday.
int DayOfWeek(int y, int m, int d) {  // 0 = Sunday
    static const int t[] = {0, 3, 2, 5, 0, 3, 5, 1, 4, 6, 2, 4};
    if (m < 3) y -= 1;
    return (y + y / 4 - y / 100 + y / 400 + t[(m - 1) % 12] + d) % 7;
}

bool IsAlnumAscii(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

}  // namespace

bool SplitMsgDate(std::string_view date, int& month, int& day, int& year4) {
    // The size test comes first so that positions 2 and 5 exist; text after the eighth character
    // is ignored.
    if (date.size() < 8 || date[2] != '-' || date[5] != '-') return false;
    int yy = 0;
    if (!ParseNum(date.substr(0, 2), month) || !ParseNum(date.substr(3, 2), day) || !ParseNum(date.substr(6, 2), yy))
        return false;
    // 79 becomes 2079 and 80 becomes 1980.
    year4 = yy < 80 ? 2000 + yy : 1900 + yy;
    // The outputs are already written when this test fails, so callers must go by the result.
    return month >= 1 && month <= 12 && day >= 1 && day <= 31;
}

void AppendRfcDate(std::string& out, std::string_view date, std::string_view time) {
    static const char* kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    static const char* kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                    "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    int m = 1, d = 1, y = 1980;
    // A failed split may have changed some of the three, so all are set again; m is then within 1
    // to 12 for the kMonths lookup.
    if (!SplitMsgDate(date, m, d, y)) { m = 1; d = 1; y = 1980; }
    // Seconds are dropped here, so "12:34:56" gives "12:34"; a time shorter than five characters
    // becomes midnight.
    std::string_view hhmm = time.substr(0, std::min<std::size_t>(time.size(), 5));
    if (hhmm.size() != 5) hhmm = "00:00";
    // The time text ends at a NUL, as a C string would.
    hhmm = hhmm.substr(0, std::min(hhmm.find('\0'), hhmm.size()));
    // Digits are collected lowest first and written out in reverse after the padding: 7 with width
    // 2 gives "07".
    auto digits = [&out](int v, int width) {
        char b[12];
        int n = 0;
        do {
            b[n++] = char('0' + v % 10);
            v /= 10;
        } while (v > 0);
        for (int i = n; i < width; ++i) out.push_back('0');
        while (n > 0) out.push_back(b[--n]);
    };
    out.append(kDays[DayOfWeek(y, m, d)]);
    out.append(", ");
    digits(d, 2);
    out.push_back(' ');
    out.append(kMonths[m - 1]);
    out.push_back(' ');
    digits(y, 4);
    out.push_back(' ');
    out.append(hhmm);
    out.append(":00 GMT");
}

std::string MakeRfcDate(std::string_view date, std::string_view time) {
    std::string out;
    AppendRfcDate(out, date, time);
    return out;
}

std::string MakeFromAddress(std::string_view kludgeFrom, std::string_view name, const FidoAddress& orig,
                            std::string_view gatewayDomain) {
    if (!kludgeFrom.empty()) return std::string(kludgeFrom);
    std::string n(name);
    bool hasQuote = n.find('"') != std::string::npos;
    // Tested before the reduction to one word, which would lose an address already given in the
    // name.
    if (hasQuote && n.find('<') != std::string::npos) return n;
    if (hasQuote) n = ExtractWordNs(n, 1, true);
    std::string local = n;
    for (auto& c : local)
        if (c == ' ') c = '.';
    return "\"" + n + "\" <" + local + "@p" + std::to_string(orig.point) + ".f" + std::to_string(orig.node) + ".n" +
           std::to_string(orig.net) + ".z" + std::to_string(orig.zone) + "." + std::string(gatewayDomain) + ">";
}

namespace {
std::string MsgIdWord(std::string_view msgidValue) {
    std::string w = ExtractWordNs(msgidValue, 2);
    if (!w.empty() && w.front() == '<') w.erase(0, 1);
    // Emptiness is tested again because a lone "<" has just become an empty word.
    if (!w.empty() && w.back() == '>') w.pop_back();
    return w;
}
}  // namespace

// Uses the same word as BuildMessageId, so both agree on when textLines matter.
bool MessageIdNeedsText(std::string_view msgidValue) { return MsgIdWord(msgidValue).empty(); }

std::string BuildMessageId(std::string_view msgidValue, std::string_view date, std::string_view time,
                           std::string_view subject, const std::vector<std::string>& textLines,
                           std::string_view pseudoDomain) {
    std::string id = MsgIdWord(msgidValue);
    if (id.empty()) {
        std::string heads;
        for (const auto& l : textLines) {
            heads += l.substr(0, std::min<std::size_t>(l.size(), 3));
            // Four lines of three or more characters are enough; the surplus is cut when raw is
            // put together.
            if (heads.size() >= 10) break;
        }
        // The cuts are made before the filter, so punctuation uses up places: the subject "Re: Hi"
        // is cut to "Re: H" and adds "ReH".
        std::string raw = std::string(date) + std::string(time) +
                          std::string(subject.substr(0, std::min<std::size_t>(subject.size(), 5))) +
                          heads.substr(0, std::min<std::size_t>(heads.size(), 10));
        for (char c : raw)
            if (IsAlnumAscii(c)) id.push_back(c);
    }
    if (id.find('@') == std::string::npos) id += "@" + std::string(pseudoDomain);
    return id;
}

void AppendOverviewLine(std::string& out, int32_t number, std::string_view subject, std::string_view from,
                        std::string_view date, std::string_view messageId) {
    auto field = [&out](std::string_view f) {
        // Only the part just added is cleaned; starting at 0 would also blank the TABs that
        // separate the fields.
        std::size_t at = out.size();
        out.append(f);
        for (std::size_t i = at; i < out.size(); ++i)
            if (out[i] == '\t' || out[i] == '\r' || out[i] == '\n') out[i] = ' ';
    };
    out.append(std::to_string(number));
    out.push_back('\t');
    field(subject);
    out.push_back('\t');
    field(from);
    out.push_back('\t');
    field(date);
    out.append("\t<");
    field(messageId);
    out.append(">\t\t0\t0\t0");
}

std::string BuildOverviewLine(int32_t number, std::string_view subject, std::string_view from,
                              std::string_view date, std::string_view messageId) {
    std::string l;
    AppendOverviewLine(l, number, subject, from, date, messageId);
    return l;
}

std::string DotStuff(std::string_view line) {
    // A line holding a single dot ends a multi-line NNTP reply, so a text line starting with one
    // must differ from it.
    if (!line.empty() && line[0] == '.') return "." + std::string(line);
    return std::string(line);
}

}  // namespace orv
