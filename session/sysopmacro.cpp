/*
 * Fills in a macro's placeholders, then lets the first character left in the text choose the
 * action. RunSysopMacro works on the session record's menu stack and user.
 */
#include "session/sysopmacro.h"

#include <string>

#include "boarddata/exitinfo.h"
#include "core/strings.h"
#include "session/context.h"
#include "session/displayfile.h"
#include "session/external.h"
#include "session/infoscreens.h"
#include "session/questionnaire.h"
#include "session/scriptcmd.h"
#include "session/termio.h"

namespace orv {

namespace {

// Replaces the first `word` (any case) in s; true when there was one.
bool ReplaceFirstWord(std::string& s, std::string_view word, std::string_view by) {
    // Upper-casing ASCII keeps the length, so a position found in the copy is valid in s. The word
    // itself must be given in upper case.
    const std::size_t at = UpperStrAscii(s).find(word);
    if (at == std::string::npos) return false;
    s.replace(at, word.size(), by);
    return true;
}

}  // namespace

void RunSysopMacro(std::string_view macro) {
    ExitinfoRecord& ex = SessionRecord();
    const int pointer = ex.MenuStackPointer();
    // The corrected pointer stays in the record, and MenuStackEntry then gets a valid index.
    if (pointer < 1 || pointer > ExitinfoRecord::kMenuStackEntries) ex.SetMenuStackPointer(1);
    std::string text(macro);
    ReplaceFirstWord(text, "@MENU@", ex.MenuStackEntry(ex.MenuStackPointer()));
    ReplaceFirstWord(text, "@LANGNR@", std::to_string(ex.User().Language()));
    const bool refresh = ReplaceFirstWord(text, "@REFRESH@", "");
    // A macro of "@REFRESH@" alone ends here, before text[0] is read and without a redraw.
    if (text.empty()) return;
    const std::string rest = text.substr(1);
    switch (text[0]) {
    case '?':
        ExitWithErrorlevel(rest);
        break;
    case '#':
        DisplayFile(rest, "");
        break;
    case '$': {
        QuestionnaireObj q;
        RunScript(q, rest, true, "");
        break;
    }
    default: {
        int32_t code = 0;
        RunExternal(text, false, true, code);
        break;
    }
    }
    // Stuffed after the action, so the action cannot consume the key itself.
    if (refresh) TermStuffKey(255);
}

}  // namespace orv
