// A menu of the demo board as a questionnaire script: a title, one line
// per key with its label, the choice, and the menu function each key runs.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace orv {

struct DemoMenuEntry {
    char key;
    std::string label;
    std::string command;  // "MENUCMD n data"
};

// `comment` is the script's first line (without ';').
inline std::string DemoMenuScript(std::string_view comment, std::string_view title,
                                  const std::vector<DemoMenuEntry>& entries) {
    std::string s = "; " + std::string(comment) + "\r\n";
    s += "DISPLAY \"|`A14:" + std::string(title) + "|`A3:\"\r\n";
    std::string keys;
    for (const auto& e : entries) {
        s += std::string("DISPLAY \"  `A15:") + e.key + "`A3:  " + e.label + "|\"\r\n";
        keys += e.key;
    }
    s += "DISPLAY \"|`A11:Your choice: `A7:\"\r\n";
    s += "GETCHOICE " + keys + " 1\r\n";
    for (const auto& e : entries) s += std::string("IF 1 = ") + e.key + "\r\n" + e.command + "\r\nENDIF\r\n";
    return s;
}

}  // namespace orv
