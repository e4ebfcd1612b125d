#include "apps/node/nodesession.h"

#include <cstdio>
#include <ctime>
#include <filesystem>

#include "boarddata/access.h"
#include "boarddata/callstats.h"
#include "boarddata/config.h"
#include "boarddata/msgpost.h"
#include "boarddata/datafile.h"
#include "boarddata/exitinfo.h"
#include "boarddata/langload.h"
#include "boarddata/useron.h"
#include "core/datetime.h"
#include "core/progstate.h"
#include "core/syslog.h"
#include "platform/process.h"

namespace orv::node {

namespace {

std::string gBoardDir;

bool IsAbsoluteName(const std::string& s) {
  if (s.empty()) return true;
  if (s[0] == '/' || s[0] == '\\') return true;
  return s.size() >= 2 && s[1] == ':';
}

}  // namespace

const std::string& BoardDirectory() { return gBoardDir; }

std::string BoardAbsolute(const std::string& name) {
  if (IsAbsoluteName(name)) return name;
  std::string rest = name;
  while (rest.rfind("./", 0) == 0 || rest.rfind(".\\", 0) == 0) rest.erase(0, 2);
  if (rest == ".") rest.clear();
  return gBoardDir + rest;
}

bool LoadBoard(std::string& error) {
  ConfigReadResult cr = ReadConfigFiles();
  if (!cr.ok) {
    error = cr.message + " " + cr.fileName;
    return false;
  }
  // Relative board paths are relative to the directory the program started
  // in, as they would be for any other program of the board.
  gBoardDir = platform::CurrentDirectory() + "/";
  // messages.ra's relative JAM paths too, once the node works in its own
  // directory.
  SetJamBaseDirectory(gBoardDir);
  ConfigRecord& cfg = GlobalConfigRecord();
  for (std::size_t off : {ConfigRecord::kDir751, ConfigRecord::kTextFileDir, ConfigRecord::kAttachDir,
                          ConfigRecord::kNodelistDir, ConfigRecord::kMsgBaseDir, ConfigRecord::kSystemDir,
                          ConfigRecord::kSemaphoreDir, ConfigRecord::kFileDbDir, ConfigRecord::kTransferDir,
                          ConfigRecord::kDir5754}) {
    std::string dir = cfg.Dir(off);
    if (dir.empty() || IsAbsoluteName(dir)) continue;
    std::string abs = BoardAbsolute(dir);
    if (abs.size() <= ConfigRecord::kDirLen) {
      cfg.SetPStr(off, ConfigRecord::kDirLen, abs);
    } else {
      std::fprintf(stderr, "orvane-node: the board path %s is too long to be made absolute\n", abs.c_str());
    }
  }
  InitFileNames();
  for (std::string& entry : DataFilePaths().entries)
    if (!entry.empty() && !IsAbsoluteName(entry)) entry = BoardAbsolute(entry);
  return true;
}

std::string NodeWorkDirectory(int node, const NodeSettings& s) {
  std::string base = s.WorkDir.empty() ? gBoardDir : BoardAbsolute(s.WorkDir);
  if (!base.empty() && base.back() != '/') base += '/';
  return base + "node" + std::to_string(node);
}

bool EnterNode(int node, const NodeSettings& s, std::string& error) {
  NodeProgram = true;
  SetLogNodeNumber(node);
  const ConfigRecord& cfg = GlobalConfigRecord();
  // The node's log, in the board directory unless the configuration names a
  // place; a board without a log name gets the default name.
  std::string log = cfg.LogFileName().empty() ? BoardAbsolute(std::string(kDefaultSystemLogName))
                                              : GetSystemLogName(cfg, GlobalOrvConfigRecord(), true, node);
  SetSystemLogName(BoardAbsolute(log));
  SetLogStyle(cfg.GetU8(1547));
  SetLogEnabled(true);
  std::string dir = NodeWorkDirectory(node, s);
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  if (!platform::ChangeDirectory(dir)) {
    error = "cannot work in " + dir;
    return false;
  }
  return true;
}

void StartSession(int node, uint16_t rate, int32_t userNumber, const UserRecord& user) {
  ExitinfoRecord& ex = GlobalExitinfoRecord();
  ex.SetBaudRate(rate);
  ex.SetUser(user);
  ex.SetUserNumber(int16_t(userNumber));
  ex.SetMinutesLeft(kUnlimitedMinutes);
  UnpackedDateTime now = NowDateTime();
  char hhmm[8];
  std::snprintf(hhmm, sizeof hhmm, "%02d:%02d", int(now.Hour) % 100, int(now.Min) % 100);
  ex.SetLogonTime(hhmm);
  // The board's call counters and busy hours: the end of the call adds this
  // call to them and writes them back, and the usage graph shows them.
  SysInfoRecord sysInfo;
  if (ReadSysInfo(sysInfo)) ex.SetSysInfo(sysInfo);
  TimeLogRecord timeLog;
  if (ReadTimeLog(timeLog)) ex.SetTimeLog(timeLog);

  // The board's default language, when it has one; otherwise every text
  // comes in its built-in form.
  if (datafile::Exists(DataFilePaths()[DataFile::Language])) {
    AccessSubject who{user, 0};
    if (!LoadDefaultLanguage(who)) defExitCode = 0;
  }

  UseronUpdate u;
  u.node = node;
  u.rate = rate;
  u.now = int64_t(std::time(nullptr));
  UpdateUseron(u, user);
  LogMsg('+', user.Name() + " logged on to node " + std::to_string(node));
}

void EndSession(int node, const UserRecord& user) {
  if (!user.Name().empty()) ClearUseron(node, user.Name());
}

}  // namespace orv::node
