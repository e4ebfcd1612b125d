#include "apps/node/runcall.h"

#include "boarddata/config.h"
#include "boarddata/datafile.h"
#include "core/syslog.h"
#include "core/timer.h"
#include "platform/children.h"
#include "session/displayfile.h"
#include "session/menuexec.h"
#include "session/questionnaire.h"
#include "session/scriptcmd.h"
#include "terminal/output.h"

namespace orv::node {

namespace {

std::string WithSeparator(std::string dir) {
  if (!dir.empty() && dir.back() != '\\' && dir.back() != '/') dir += '\\';
  return dir;
}

// The menus, from the first menu of the settings, until the call ends.
void RunMenus(const NodeSettings& s, const std::string& scriptDir) {
  if (s.FirstMenu.empty()) return;
  if (LanguageScriptDir().empty()) SetLanguageScriptDir(scriptDir);
  RunMenuLoop(s.FirstMenu);
  FlushOutBuffer();
}

}  // namespace

void RunCall(NodeCall& call) {
  // The session's output layer is bound to the line (TerminalBinding) while
  // this runs; the questionnaire writes through it.
  NodeLine& line = *call.line;
  const NodeSettings& s = *call.settings;
  std::string scriptDir = WithSeparator(s.ScriptDir.empty() ? GlobalConfigRecord().TextFileDir() : s.ScriptDir);
  if (!s.StartQuestionnaire.empty() && datafile::Exists(scriptDir + s.StartQuestionnaire + ".q-a")) {
    QuestionnaireObj q;
    if (!q.Failed()) {
      QuestionnaireRecord& rec = *q.Rec();
      rec.scriptDir = scriptDir;
      rec.hooks.log = [](char level, std::string_view text) { LogMsg(level, text); };
      rec.hooks.abort = [&] { return platform::StopRequested() || !line.Carrier(); };
      // A script that loops without waiting for the caller still gives up
      // the processor now and then.
      rec.hooks.idle = [&line](int32_t& counter) {
        if (++counter >= 100) {
          counter = 0;
          line.PollMonitor();
          DelayMs(1);
        }
      };
      // The session's own command words join here once the session engine
      // supplies them; until then only the interpreter's statements run.
      QaWordHandler noWords = [](QuestionnaireObj&, int32_t, std::string&, QaNumbers&, QaArgs&) {
        return false;
      };
      q.RunQuestionnaire(s.StartQuestionnaire, "", "", noWords);
      RunMenus(s, scriptDir);
      return;
    }
  }
  // The logon screen in the caller's terminal variant.
  DisplayFile(s.LogonFile, "");
  FlushOutBuffer();
  RunMenus(s, scriptDir);
}

}  // namespace orv::node
