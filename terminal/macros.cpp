#include "terminal/codes.h"

#include "core/language.h"
#include "terminal/output.h"
#include "terminal/outputstate.h"

namespace orv {

std::string ProcessKCode(char letter, bool& numeric, bool* callerText) {
    numeric = false;
    if (callerText) *callerText = false;
    (void)letter;
    return {};
}

std::string ProcessFCode(char letter, bool& numeric, bool* callerText) {
    numeric = false;
    if (callerText) *callerText = false;
    (void)letter;
    return {};
}

std::string FCodeText(char letter) {
    bool numeric;
    return ProcessFCode(letter, numeric);
}

bool SetFCode(char letter, std::string_view value) {
    (void)letter;
    (void)value;
    return false;
}

std::string KColourText(std::string_view hh) {
    if (hh.size() < 2) return {};
    return ColourCode(HexToByte(hh.substr(0, 2)), true);
}

std::string KLanguageText(std::string_view nnn) {
    if (nnn.size() < 3) return {};
    for (char c : nnn.substr(0, 3))
        if (c < '0' || c > '9') return {};
    const LanguageObj* lang = CurrentLanguage();
    if (lang == nullptr) return {};
    return lang->GetString(uint16_t(StrToNum(nnn.substr(0, 3))));
}

void ExpandCodes(std::string& s) { (void)s; }

}  // namespace orv
