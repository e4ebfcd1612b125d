/*
 * Turns a configured command line into an argument vector plus a set of flags for the caller. The
 * text is cut into words, a first pass over them looks for a rate given with *O, and a second pass
 * walks each word, replacing codes and collecting plain text. Plain text goes through the macro
 * expander, while inserted values skip it, so a caller's name holding a code or macro is not
 * expanded. Nothing is kept between calls.
 */
#include "session/doorcommand.h"

#include "core/filehelpers.h"
#include "core/strings.h"

namespace orv {

// inWord is kept apart from cur because a quote alone starts a word: "" gives an empty word, while
// a run of blanks gives none. Quotes may open in mid-word, so a"b c"d becomes the single word ab
// cd. An unclosed quote runs to the end of the command.
std::vector<std::string> SplitCommandWords(std::string_view command) {
    std::vector<std::string> words;
    std::string cur;
    bool inWord = false, quoted = false;
    for (char c : command) {
        if (c == '"') {
            quoted = !quoted;
            inWord = true;
            continue;
        }
        if (!quoted && (c == ' ' || c == '\t')) {
            if (inWord) words.push_back(cur);
            cur.clear();
            inWord = false;
            continue;
        }
        cur += c;
        inWord = true;
    }
    if (inWord) words.push_back(cur);
    return words;
}

bool IsBatchFile(std::string_view name) {
    const std::string ext = UpperStrAscii(FileExtOf(name));
    return ext == "SH" || ext == "BAT" || ext == "CMD";
}

namespace {

// The stored rate 11520 is written out as 115200; other rates are printed unchanged.
std::string RateText(int32_t rate) { return std::to_string(rate == 11520 ? 115200 : rate); }

}  // namespace

// Example: the command door -n*N *B *H with node 2 and a stored rate of 11520 gives the arguments
// door, -n2 and 115200, and sets holdPort. The *H word leaves no argument.
DoorCommand BuildDoorCommand(std::string_view command, const DoorCodeValues& v,
                             const std::function<std::string(const std::string&)>& expandMacros) {
    DoorCommand out;
    const auto words = SplitCommandWords(command);
    // *O changes the rate that *B and the door files give; it may stand
    // anywhere in the command.
    int32_t rate = v.rate;
    // This pass must finish before the second one, since a *B may stand ahead of the *O that
    // changes it. With several valid *O codes the last one wins.
    for (const auto& w : words) {
        const std::string up = UpperStrAscii(w);
        const std::size_t at = up.find("*O");
        if (at != std::string::npos) {
            const std::string digits = w.substr(at + 2);
            // At most nine digits are accepted, so the number fits an int32_t. An empty or
            // non-numeric value leaves the rate alone.
            if (!digits.empty() && digits.find_first_not_of("0123456789") == std::string::npos &&
                digits.size() < 10) {
                rate = int32_t(std::stol(digits));
                out.rateOverride = rate;
            }
        }
    }
    auto literal = [&](const std::string& text) {
        return expandMacros ? expandMacros(text) : text;
    };
    for (const auto& w : words) {
        std::string arg, pending;
        bool hadValue = false;
        // Pending text is expanded as one piece and must be added before a value follows it, or
        // the parts of the argument would change places.
        auto flush = [&] {
            if (!pending.empty()) {
                arg += literal(pending);
                hadValue = true;
                pending.clear();
            }
        };
        auto value = [&](const std::string& s) {
            flush();
            arg += s;
            hadValue = true;
        };
        for (std::size_t i = 0; i < w.size(); ++i) {
            // A '*' at the very end of a word has no code after it and is plain text.
            if (w[i] != '*' || i + 1 >= w.size()) {
                pending += w[i];
                continue;
            }
            const char code = char(w[i + 1] >= 'a' && w[i + 1] <= 'z' ? w[i + 1] - 32 : w[i + 1]);
            bool consumed = true;
            switch (code) {
                case '!': out.restoreTime = true; break;
                case '#': out.clearWantsChat = true; break;
                case '0': value(v.fileAreaDir); break;
                case '1': value(std::to_string(v.msgArea)); break;
                case 'A': out.useHandle = true; break;
                case 'B': value(RateText(rate)); break;
                case 'C': value(v.comspec); break;
                case 'D': out.plainRate = true; break;
                case 'F': value(v.firstName); break;
                case 'G': value(v.ansi ? "1" : "0"); break;
                case 'H': out.holdPort = true; break;
                case 'L': value(v.lastName); break;
                case 'M': break;
                case 'N': value(std::to_string(v.node)); break;
                case 'P': value(std::to_string(v.port)); break;
                case 'R': value(std::to_string(v.userRecord)); break;
                case 'T': value(std::to_string(v.minutesLeft > 32767 ? 32767 : v.minutesLeft)); break;
                case 'V': out.noNotice = true; break;
                case 'W':
                    out.keepPortOpen = true;
                    value(std::to_string(v.lineHandle));
                    break;
                case 'X': out.keepTagList = true; break;
                case 'O':
                case 'S':
                case 'U': {
                    // The code takes the rest of its word as its value.
                    const std::string rest = w.substr(i + 2);
                    if (code == 'S') out.templateFile = rest;
                    if (code == 'U') {
                        out.hasStatusText = true;
                        out.statusText = UnderscoreToSpace(rest).substr(0, 10);
                    }
                    // Setting i to the end stops the scan of this word, so codes inside the rest
                    // are not replaced. The *O value was already taken in the first pass.
                    i = w.size();
                    continue;
                }
                default: consumed = false; break;
            }
            if (consumed) {
                ++i;
            } else {
                // Only the '*' is stored here; the next character is examined afresh. With node 3,
                // **N therefore becomes *3.
                pending += w[i];  // an unknown code stays as written
            }
        }
        flush();
        // A *F with an empty first name still adds an empty argument, which keeps later arguments
        // in their positions.
        if (hadValue) out.argv.push_back(arg);
    }
    return out;
}

}  // namespace orv
