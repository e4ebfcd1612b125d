/*
 * Sets the node's text directory and log name in the BoardWriter, then writes the node settings
 * and the plain logon screen to disk. The configuration fields take effect only when the caller
 * writes the board, but the files are there at once. Other demo steps build on both the text
 * directory and the settings file made here.
 */
#include "demo_node.h"

#include <filesystem>
#include <fstream>

#include "demofile.h"
#include "testsupport/boardwriter.h"

namespace orv {

namespace {

bool WriteText(const std::string& path, const std::string& text, std::string* error) {
  return WriteDemoFile(path, text, error);
}

}  // namespace

bool AddDemoNode(BoardWriter& w, const std::string& dir, std::string* error) {
  auto& cfg = w.Config();
  cfg.textFileDir = dir + "/text/";
  cfg.logFileName = "node*N.log";
  std::error_code ec;
  std::filesystem::create_directories(dir + "/text", ec);
  // This lays down the whole settings file; AddDemoMenus and AddConsoleDemo append their lines to
  // it, so they have to come later.
  if (!WriteText(dir + "/orvane-node.cfg",
                 "# The node program of the demo board: telnet localhost 2323\n"
                 "TelnetPort 2323\n"
                 "BindAddress 127.0.0.1\n"
                 "Nodes 1-4\n"
                 "StartQuestionnaire welcome\n"
                 "LogonTimeout 120\n"
                 "MonitorPort 8999\n"
                 "WorkDir work\n",
                 error))
    return false;
  // The logon screen (code page 437, CR LF lines).
  if (!WriteText(dir + "/text/logon.asc",
                 "\r\n\xC9\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD"
                 "\xCD\xCD\xCD\xCD\xCD\xCD\xBB\r\n"
                 "\xBA  Welcome to Orvane Demo BBS  \xBA\r\n"
                 "\xC8\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD"
                 "\xCD\xCD\xCD\xCD\xBC\r\n\r\n",
                 error))
    return false;
  // The start questionnaire itself is written by WriteDemoQuestionnaires.
  return true;
}

}  // namespace orv
