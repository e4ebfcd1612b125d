#include "apps/node/sessioncall.h"

#include <memory>

#include "apps/node/menufunctions.h"
#include "apps/node/operatorlink.h"

#include "boarddata/config.h"
#include "boarddata/exitinfo.h"
#include "boarddata/taglist.h"
#include "comm/comobj.h"
#include "comm/portfront.h"
#include "comm/telnetrelay.h"
#include "core/syslog.h"
#include "core/progstate.h"
#include "platform/children.h"
#include "platform/process.h"
#include "platform/threads.h"
#include "session/callstart.h"
#include "session/chat.h"
#include "session/context.h"
#include "session/endofcall.h"
#include "session/periodic.h"
#include "terminal/outputstate.h"

namespace orv::node {

namespace {

// The end of the session's process, unwound to RunSessionCall so that the
// node still writes its records and closes the line itself.
struct SessionEnded {
  int code;
};

class UnwindingProcess final : public CallProcess {
 public:
  [[noreturn]] void Exit(int code) override { throw SessionEnded{code}; }
  void Sleep(int ms) override { platform::SleepMs(ms); }
};

// The communication object as the session engine drives it.
class ComCallLine final : public CallLine {
 public:
  explicit ComCallLine(ComObj* com) : com_(com) {}
  bool Carrier() override { return !closed_ && com_->Carrier(); }
  void SetDtr(bool on) override { com_->SetDtr(on); }
  void PurgeOutput() override { com_->PurgeOutBuffer(); }
  void PurgeInput() override { com_->PurgeInBuffer(); }
  void WaitOutputDrained() override { com_->WaitOutputDrained(nullptr, 10000); }
  void SendRaw(std::string_view bytes) override { com_->SendString(bytes); }
  void Close() override {
    com_->PauseCom(true);
    closed_ = true;
  }
  void Reopen() override {
    com_->ResumeCom(true);
    closed_ = false;
    reopened_ = true;
  }
  // A closed line has no threads to pause; a reopened one has them running.
  void Pause() override {
    if (!closed_) com_->PauseCom(false);
  }
  void Resume() override {
    if (!reopened_) com_->ResumeCom(false);
    reopened_ = false;
  }
  int Handle() override { return int(com_->GetHandle()); }
  bool IsTelnet() override { return CommSession().Telnet; }
  // A telnet line: the program speaks plain bytes on a socket pair and the
  // relay speaks telnet to the caller. A serial line is handed over as it is.
  int OpenChildLine() override {
    relay_.reset();
    if (!IsTelnet()) return Handle();
    relay_ = std::make_unique<TelnetRelay>(Handle());
    if (!relay_->Open()) {
      LogMsg('!', "Unable to relay the line to the program");
      relay_.reset();
      return -1;
    }
    return relay_->ProgramEnd();
  }
  void StartChildLine() override {
    if (relay_ && !relay_->Start()) LogMsg('!', "Unable to relay the line to the program");
  }
  void EndChildLine() override { relay_.reset(); }

 private:
  ComObj* com_;
  std::unique_ptr<TelnetRelay> relay_;
  bool closed_ = false;
  bool reopened_ = false;
};

// Nobody is left at the console to acknowledge the end of the call.
void EndLostLocalCall() {
  if (Session().State.TerminateRunning) return;
  Session().AcknowledgeEnd = false;
  LogMsg('>', "Local terminal lost");
  TerminateCall();
}

}  // namespace

int RunSessionCall(NodeCall& call, ComObj* com) {
  ComCallLine line(com);
  UnwindingProcess process;
  SessionContext& ctx = Session();
  ctx = SessionContext{};
  ctx.Node = call.node;
  ctx.NodeSession = true;
  ctx.CallerLoggedIn = true;
  ctx.UserRecordValid = call.userNumber >= 0;
  ctx.AcknowledgeEnd = call.settings->AcknowledgeEnd;
  ctx.LoginCopy = call.user;
  ctx.Line = com ? &line : nullptr;
  ctx.Process = &process;
  ctx.Modem.port = int(CommSession().PortNumber) + 1;
  SetEmulation(call.user.Ansi(), call.user.Avatar());
  int code = 0;
  try {
    BeginCall({.inactivitySecs = call.settings->InactivitySecs});
    OperatorBinding operatorSide(*call.line, *call.settings, call.local);
    // A local call whose terminal has gone away ends as a lost carrier
    // does. A stop request (SIGTERM) ends the call with its records
    // written; the node then tells the caller the system goes down.
    Out().Hooks.PeriodicCheck = [local = call.local] {
      if (local && LocalTerminalLost()) {
        EndLostLocalCall();
        return false;
      }
      if (platform::StopRequested()) {
        FinishSession();
        throw SessionEnded{defExitCode};
      }
      return PeriodicCheck();
    };
    RegisterNodeMenuFunctions();
    ExternalChatProgram() = call.settings->ExternalChat;
    // The caller's tag list, in the node's own directory: empty at the
    // start of every call and open for the whole of it.
    GetTagListHooks().NodeNumber = call.node;
    DataFilePaths()[DataFile::TagList] = platform::CurrentDirectory() + "/taglist.ra";
    ClearTagList(TagListHandle());
    RunCall(call);
    if (ctx.Remote() && ctx.Line && !ctx.Line->Carrier()) TerminateCall();
    HaltCall();
  } catch (const SessionEnded& e) {
    code = e.code;
  }
  CloseTagList(TagListHandle());
  Out().Hooks = SessionHooks{};
  ctx = SessionContext{};
  return code;
}

}  // namespace orv::node
