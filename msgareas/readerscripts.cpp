/*
 * Passes values to questionnaire scripts by two routes: the header script gets numbered variables
 * in a questionnaire object, while the prompt bar gets its choices as words on the command line
 * and answers with a key.
 */
#include "msgareas/readerscripts.h"

#include "core/strings.h"
#include "session/questionnaire.h"
#include "session/scriptcmd.h"

namespace orv {

bool RunReaderHeaderScript(bool interactive, const ReaderHeaderParams& params) {
    QuestionnaireObj q;
    if (q.Failed()) return false;
    // Script variables count from 1, so params[0], the area name, becomes variable 1.
    for (std::size_t i = 0; i < params.size(); ++i) q.SetVar(int32_t(i + 1), params[i]);
    RunScript(q, interactive ? "RDMSGPS /N" : "RDMSG /N", false, "");
    return q.GetStatus() == 0;
}

std::string MessageBarOptions(const MessageBarChoices& c) {
    std::string s;
    auto add = [&](bool on, const char* word) {
        if (!on) return;
        if (!s.empty()) s += ',';
        s += word;
    };
    add(c.replyNext, "REPLNEXT");
    add(c.replyPrev, "REPLPREV");
    add(c.reply, "REPLY");
    add(c.enter, "ENTER");
    add(c.del, "DELETE");
    add(c.fileAttach, "FILEATTACH");
    add(c.sysopAccess, "SYSOPACCESS");
    return s;
}

bool RunMessageBarScript(const MessageBarChoices& c, char& key) {
    std::string options = MessageBarOptions(c);
    std::string result;
    // With no choice set the command is "MSGBAR /N"; key stays untouched when the script does not
    // run.
    if (!RunScriptFor("MSGBAR " + options + (options.empty() ? "" : " ") + "/N", result)) return false;
    key = result.empty() ? '\0' : UpCaseChar(result[0]);
    return true;
}

}  // namespace orv
