// The session's side of the questionnaire interpreter: RunScript starts a
// script for the caller with the session's hooks and answers file, and
// ExecScriptCommand gives scripts the session's command words (input of
// answers and keys, screen control, the caller's settings and flags, menu
// functions, the who-is-online status and a few queries).
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "session/questionnaire.h"

namespace orv {

// What the script words reach that later parts of the session provide.
// Every member may stay empty; the word then does what the text says for
// a missing service.
struct ScriptSessionHooks {
    // MENUCMD / MENUCMND: runs menu function `number` with `data` (the menu
    // executor). Empty: nothing runs.
    std::function<void(int32_t number, const std::string& data)> MenuFunction;
    // After MENUCMD: true when the function moved the menu stack; the
    // script then ends so that the node shows the new menu. Empty: never.
    std::function<bool()> MenuChanged;
    // PAGEMODE: whether the operator may be paged now. Empty: not available.
    std::function<bool()> SysopAvailable;
    // WASSYSOPKEY: whether the last key read came from the operator's
    // keyboard (the node's input object knows). Empty: it did not.
    std::function<bool()> LastKeyFromOperator;
};
ScriptSessionHooks& ScriptHooks();

// The session's page reason (SETCHATREASON), at most 80 characters.
std::string& SessionPageReason();
// Set by RunScript for the run: no page prompt during the script.
bool ScriptNoPagePause();

// The questionnaire directory of the caller's language (with its
// separator; "" = the current directory). Whoever loads the caller's
// language sets it.
void SetLanguageScriptDir(std::string dir);
const std::string& LanguageScriptDir();

// Runs the questionnaire `commandLine` (name and parameters) for the caller;
// the caller reads GetStatus and GetResult of q afterwards.
void RunScript(QuestionnaireObj& q, std::string_view commandLine, bool noPagePause,
               std::string_view startLabel);

// The command-word handler of RunScript: true when the keyword is one of
// the session's words, whatever its arguments.
bool ExecScriptCommand(QuestionnaireObj& q, int32_t wordCount, std::string& line, QaNumbers& numbers,
                       QaArgs& args);

// Runs a script in a fresh object (^K@ in display files, the YESNO script
// of the yes/no question): false when there is no such script; `result`
// gets its result text.
bool RunScriptFor(const std::string& commandLine, std::string& result);

// Installs RunScriptFor as the terminal layer's script hook (part of
// InstallSessionHooks).
void InstallScriptHooks();

}  // namespace orv
