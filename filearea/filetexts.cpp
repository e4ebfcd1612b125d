#include "filearea/filetexts.h"

#include <map>

#include "core/language.h"
#include "core/strings.h"
#include "session/termio.h"
#include "terminal/sessionio.h"
#include "transfer/xferlang.h"

namespace orv {

namespace {

const std::map<uint16_t, const char*>& Defaults() {
    static const std::map<uint16_t, const char*> texts = {
        {166, "File to view: "},
        {167, "No such file."},
        {190, "Please describe each file you uploaded."},
        {191, "Description of"},
        {213, "Searching..."},
        {216, "(free)"},
        {217, "Wrong password."},
        {235, "file(s)"},
        {243, "Archive to view: "},
        {244, "That is not an archive."},
        {245, "Contents of"},
        {246, "Name          Original Packed   Ratio Date       Time"},
        {475, "You have no access to that file area."},
        {601, "(password)"},
        {606, "No files are tagged."},
        {607, "Files tagged for download:"},
        {609, "Untag which files (numbers, ranges or names)? "},
        {611, "No files are tagged."},
        {613, "file(s) tagged."},
        {614, "is tagged already."},
        {615, "Untag every file? N"},
        {618, "is not available."},
        {624, "Protect the file with a password? N"},
        {640, "Picture:"},
        {641, "colours"},
        {643, "Look for more files of this name? Y"},
    };
    return texts;
}

struct KeyPrompt {
    const char* keys;
    const char* text;
};
const std::map<uint16_t, KeyPrompt>& DefaultKeys() {
    static const std::map<uint16_t, KeyPrompt> prompts = {
        {608, {"ARC", "(A)dd, (R)emove, (C)lear, [Enter] to go on: "}},
        {612, {"YNQ", " Tag it? (Y)es, (N)o, (Q)uit: "}},
        {627, {"RC", "(R)emove, (C)lear, [Enter] to go on: "}},
    };
    return prompts;
}

}  // namespace

std::string FileText(uint16_t n) {
    if (CurrentLanguage()) {
        std::string s = TermLang(n);
        if (!s.empty()) return s;
    }
    auto it = Defaults().find(n);
    return it == Defaults().end() ? XferText(n) : std::string(it->second);
}

std::string FileKeys(uint16_t n) {
    if (const LanguageObj* lang = CurrentLanguage()) {
        std::string keys = UpperStr(lang->GetKeys(n));
        if (!keys.empty()) return keys;
    }
    auto it = DefaultKeys().find(n);
    return it == DefaultKeys().end() ? XferKeys(n) : std::string(it->second.keys);
}

std::string FileKeyText(uint16_t n) {
    if (const LanguageObj* lang = CurrentLanguage()) {
        if (!lang->GetKeys(n).empty()) return lang->GetKeyText(n);
    }
    auto it = DefaultKeys().find(n);
    return it == DefaultKeys().end() ? XferKeyText(n) : std::string(it->second.text);
}

bool FileAskYesNo(uint16_t n) {
    if (CurrentLanguage() && !TermLang(n).empty()) return AskYesNo(n);
    std::string q = FileText(n);
    const bool def = !q.empty() && UpCaseChar(q.back()) == 'Y';
    if (!q.empty()) q.pop_back();
    TermWrite(q);
    return GetYesNo(def);
}

}  // namespace orv
