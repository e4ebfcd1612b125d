/*
 * Turns a text or key-prompt number into wording: the first lookup gets a built-in table from here
 * as its fallback, and when it yields no value the transfer drivers' lookup for the same number
 * answers. value_or evaluates its argument beforehand, so the drivers' lookup runs even when its
 * result is not used.
 */
#include "filearea/filetexts.h"

#include <map>

#include "transfer/xferlang.h"

namespace orv {

namespace {

// Built on first use and then kept. The final letter of 615, 624 and 643 is the default answer for
// FileAskYesNo: "Untag every file?N" defaults to no.
const DefaultTexts& Defaults() {
    static const DefaultTexts texts = {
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
        {615, "Untag every file?N"},
        {618, "is not available."},
        {624, "Protect the file with a password?N"},
        {640, "Picture:"},
        {641, "colours"},
        {643, "Look for more files of this name?Y"},
    };
    return texts;
}

// The order of the keys carries their meaning: the tag screen takes those of 608 as add, remove
// and clear by index, so reordering letters here would swap the actions.
const DefaultKeyPrompts& DefaultKeys() {
    static const DefaultKeyPrompts prompts = {
        {608, {"ARC", "(A)dd, (R)emove, (C)lear, [Enter] to go on: "}},
        {612, {"YNQ", " Tag it? (Y)es, (N)o, (Q)uit: "}},
        {627, {"RC", "(R)emove, (C)lear, [Enter] to go on: "}},
    };
    return prompts;
}

}  // namespace

// The file areas' own texts first; what they lack the transfer drivers' may
// have.
std::string FileText(uint16_t n) { return LanguageTextOr(n, Defaults()).value_or(XferText(n)); }
std::string FileKeys(uint16_t n) { return LanguageKeysOr(n, DefaultKeys()).value_or(XferKeys(n)); }
std::string FileKeyText(uint16_t n) { return LanguageKeyTextOr(n, DefaultKeys()).value_or(XferKeyText(n)); }
bool FileAskYesNo(uint16_t n) { return AskYesNoText(n, FileText(n), ""); }

}  // namespace orv
