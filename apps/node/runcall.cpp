#include "apps/node/runcall.h"

#include "boarddata/config.h"
#include "boarddata/datafile.h"
#include "core/syslog.h"
#include "core/timer.h"
#include "platform/children.h"
#include "session/context.h"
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
    // The start questionnaire runs as a session script: the session's
    // command words, its answers file, status 5 in who-is-online.
    SetLanguageScriptDir(scriptDir);
    QuestionnaireObj q;
    // While a script runs without waiting for the caller, the periodic
    // checks still serve an attached monitor.
    if (!Session().MonitorTick) Session().MonitorTick = [&line] { line.PollMonitor(); };
    RunScript(q, s.StartQuestionnaire, false, "");
    if (q.GetStatus() == 0) {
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
