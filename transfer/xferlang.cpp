/*
 * Supplies the prompts of the transfer drivers, from the session language when it has them and
 * from built-in tables otherwise. The LanguageTextOr family does the lookup against whatever table
 * it is given, so other libraries can bring their own defaults; the Xfer functions bind it to the
 * two tables here. An empty language string counts as missing, which lets an incomplete language
 * file fall back number by number. Yes/no texts carry their default answer as a last letter, which
 * AskYesNoText takes off before showing the question.
 */
#include "transfer/xferlang.h"

#include <map>

#include "core/language.h"
#include "core/strings.h"
#include "session/termio.h"
#include "terminal/sessionio.h"

namespace orv {

namespace {

// Built on first use and then shared. A text asked through XferAskYesNo, such as 119 or 634, must
// end in Y or N after the question, because its last character is cut off unseen; texts shown
// through XferText are written whole and must not carry one.
const DefaultTexts& Defaults() {
    static const DefaultTexts texts = {
        {40, "minute(s)"},
        {60, "Password: "},
        {119, "Copy the files from a local directory instead?N"},
        {120, "Enter the path and file mask of the files to copy."},
        {121, "File(s): "},
        {122, " - copied"},
        {123, "Unable to copy "},
        {129, "Destination directory: "},
        {176, "Free space on the upload drive: "},
        {177, "kilobytes"},
        {178, "Protocol: "},
        {179, "Not enough free disk space for uploads, sorry."},
        {180, "Start your upload now (Ctrl-X several times aborts)."},
        {183, "duplicate, skipped"},
        {184, "files uploaded."},
        {185, "file uploaded."},
        {186, "No files were uploaded."},
        {187, "You have been given an extra"},
        {188, "That file is already on the board."},
        {189, "That file name is not accepted here."},
        {192, "Your connection is too slow for file transfers."},
        {195, "you do not have enough time left for this download."},
        {196, "Sorry,"},
        {197, "kilobytes a day is your download limit."},
        {198, "is your download ratio: upload some files first."},
        {200, "Files     : "},
        {201, "Size      : "},
        {202, "Time      : "},
        {203, "minute(s) at"},
        {204, "bps"},
        {205, "Start your download now (Ctrl-X several times aborts)."},
        {206, "files sent."},
        {207, "file sent."},
        {208, "No files were sent."},
        {209, "Logging off after the transfer: [S] stays on line, [!] logs off now."},
        {211, "No files are tagged for download."},
        {212, "A message text can only be uploaded with a built-in protocol."},
        {217, " wrong password, the file is untagged."},
        {218, " password accepted."},
        {219, "Downloads are only allowed between"},
        {476, "Replace it?N"},
        {482, "You may not upload into this area."},
        {490, "Local upload"},
        {491, "already exists in the upload directory."},
        {494, "Local download"},
        {495, "Unable to copy"},
        {616, "Some of the tagged files are protected by a password."},
        {617, "Add a list of the files' descriptions (FILE_ID)?N"},
        {626, "Copying files to the transfer directory..."},
        {629, "Protocol: "},
        {634, "Scan the uploaded files for viruses?Y"},
        {635, "Scanning the uploaded files:"},
        {636, "OK"},
        {637, "FAILED"},
        {638, "Writing the list of descriptions..."},
    };
    return texts;
}

// The "*" in 631 fills the second place, which that prompt does not offer, so P stays third and Q
// fourth as in 199. Callers that go by position can then treat both prompts alike.
const DefaultKeyPrompts& DefaultKeys() {
    // By position: 1 transfer, 2 transfer and log off (downloads only),
    // 3 another protocol, 4 back.
    static const DefaultKeyPrompts keys = {
        {199, {"SGPQ", "[Enter] Start, [G] start and log off, [P] protocol, [Q] quit: "}},
        {631, {"S*PQ", "[Enter] Start, [P] protocol, [Q] quit: "}},
    };
    return keys;
}

}  // namespace

// A result of nullopt means neither source has the number, which the caller can tell apart from a
// default that is itself empty.
std::optional<std::string> LanguageTextOr(uint16_t n, const DefaultTexts& defaults) {
    if (CurrentLanguage()) {
        std::string s = TermLang(n);
        if (!s.empty()) return s;
    }
    auto it = defaults.find(n);
    if (it == defaults.end()) return std::nullopt;
    return std::string(it->second);
}

std::optional<std::string> LanguageKeysOr(uint16_t n, const DefaultKeyPrompts& defaults) {
    if (const LanguageObj* lang = CurrentLanguage()) {
        // Language keys are upper-cased here, but the table's keys are returned as written, so
        // defaults have to be entered in upper case.
        std::string keys = UpperStr(lang->GetKeys(n));
        if (!keys.empty()) return keys;
    }
    auto it = defaults.find(n);
    if (it == defaults.end()) return std::nullopt;
    return std::string(it->second.keys);
}

std::optional<std::string> LanguageKeyTextOr(uint16_t n, const DefaultKeyPrompts& defaults) {
    if (const LanguageObj* lang = CurrentLanguage()) {
        // The test is on the keys, not the text, so that keys and prompt come from the same
        // source. A language with a text but no keys for n gets the default prompt, which names
        // the default keys.
        if (!lang->GetKeys(n).empty()) return lang->GetKeyText(n);
    }
    auto it = defaults.find(n);
    if (it == defaults.end()) return std::nullopt;
    return std::string(it->second.text);
}

bool AskYesNoText(uint16_t n, std::string question, std::string_view colour) {
    // When the language has the string, AskYesNo handles the whole question by number, and the
    // question and colour passed in are not used.
    if (CurrentLanguage() && !TermLang(n).empty()) return AskYesNo(n);
    // The default is read before the letter is removed: "Scan the uploaded files for viruses?Y" is
    // shown without the Y and defaults to yes. Any other last letter, or an empty question,
    // defaults to no.
    const bool def = !question.empty() && UpCaseChar(question.back()) == 'Y';
    if (!question.empty()) question.pop_back();
    TermWrite(std::string(colour) + question);
    return GetYesNo(def);
}

// A number found in neither source becomes an empty string, so a missing text shows as nothing and
// raises no error.
std::string XferText(uint16_t n) { return LanguageTextOr(n, Defaults()).value_or(""); }
std::string XferKeys(uint16_t n) { return LanguageKeysOr(n, DefaultKeys()).value_or(""); }
std::string XferKeyText(uint16_t n) { return LanguageKeyTextOr(n, DefaultKeys()).value_or(""); }
// XferText may return the language's string here, but AskYesNoText then asks by number; the text
// passed matters when the default is used.
bool XferAskYesNo(uint16_t n) { return AskYesNoText(n, XferText(n), "`A14:"); }

}  // namespace orv
