/*
 * Rewrites a line in one pass from left to right, copying plain characters and replacing control
 * bytes. A colour byte takes its digits with it and becomes a foreground and perhaps a background
 * code, both numbers going through IrcMapColour. The default colour closes the result, so a colour
 * set by the line does not run on into later text.
 */
#include "netclients/irccolour.h"

#include <algorithm>

namespace orv {

namespace {

constexpr const char* kColourMap[16] = {"15", "00", "01", "02", "04", "06", "13", "12",
                                        "14", "10", "03", "11", "09", "05", "08", "15"};

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// IRC text attributes (bold, plain, reverse, underline and the like).
bool IsDroppedCode(char c) { return c == 2 || c == 15 || c == 18 || c == 21 || c == 30 || c == 31; }

}  // namespace

std::string IrcMapColour(std::string_view number) {
    // Three digits at most keep the value below 1000; "2" and "02" both give "01".
    if (number.empty() || number.size() > 3) return "15";
    int value = 0;
    for (char c : number) {
        if (!IsDigit(c)) return "15";
        value = value * 10 + (c - '0');
    }
    return value < 16 ? kColourMap[value] : "15";
}

std::string IrcColourText(std::string_view text, std::string_view defaultColour) {
    std::string out;
    out.reserve(text.size() + 16);
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (IsDroppedCode(c)) continue;
        if (c == 3) {
            if (i + 1 >= text.size() || !IsDigit(text[i + 1])) {
                out += defaultColour;
                continue;
            }
            // Digits and an optional ",background" within the next five
            // characters.
            std::size_t limit = std::min(text.size(), i + 6);
            // For byte 3 followed by "04,12Hi" the limit is 6, fg is "04", bg is "12" and the
            // output is "`F04:`B09:".
            std::size_t j = i + 1;
            while (j < limit && IsDigit(text[j])) ++j;
            std::string fg(text.substr(i + 1, j - i - 1));
            std::string bg;
            // A comma without a digit after it is ordinary text and is left for the main loop.
            if (j + 1 < limit && text[j] == ',' && IsDigit(text[j + 1])) {
                std::size_t k = j + 1;
                while (k < limit && IsDigit(text[k])) ++k;
                bg = std::string(text.substr(j + 1, k - j - 1));
                j = k;
            }
            out += "`F" + IrcMapColour(fg) + ":";
            if (!bg.empty()) out += "`B" + IrcMapColour(bg) + ":";
            // The loop's own ++i then lands on the first character after the sequence.
            i = j - 1;
            continue;
        }
        if (c == '`') {
            out += "``";
        } else if (c == '\t') {
            out += ' ';
        } else if (static_cast<unsigned char>(c) < 32 || c == 127) {
            out += '.';
        } else {
            out += c;
        }
    }
    out += defaultColour;
    return out;
}

}  // namespace orv
