// The texts of the download and upload drivers: the session language's
// string when one is loaded, else the board's own default text.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace orv {

// Default texts and key prompts by number, for a library's texts when the
// session has no language (or the language lacks one).
using DefaultTexts = std::map<uint16_t, const char*>;
struct DefaultKeyPrompt {
    const char* keys;
    const char* text;
};
using DefaultKeyPrompts = std::map<uint16_t, DefaultKeyPrompt>;
// The language's string n when it has one, else the table's; nullopt when
// neither has it.
std::optional<std::string> LanguageTextOr(uint16_t n, const DefaultTexts& defaults);
std::optional<std::string> LanguageKeysOr(uint16_t n, const DefaultKeyPrompts& defaults);
std::optional<std::string> LanguageKeyTextOr(uint16_t n, const DefaultKeyPrompts& defaults);
// The yes/no question of string n whose text (language or default) is
// `question`: its last character ('Y' or 'N') gives the default.
bool AskYesNoText(uint16_t n, std::string question, std::string_view colour);

std::string XferText(uint16_t n);
// Key prompt n: its answer keys (upper case, by position) and its text.
std::string XferKeys(uint16_t n);
std::string XferKeyText(uint16_t n);
// Language string n as a yes/no question; its last character ('Y' or 'N')
// gives the default.
bool XferAskYesNo(uint16_t n);

}  // namespace orv
