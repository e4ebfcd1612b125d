#include "comm/portfront.h"

#include "comm/comobj.h"
#include "comm/serialcom.h"
#include "comm/telnetcom.h"
#include "core/ports.h"
#include "core/strings.h"

namespace orv {

PortObj* SessionPort = nullptr;
int32_t PortHandle = -1;

namespace {

// The communication object this front end made (entry 0 does not own it).
ComObj* gOwnedCom = nullptr;

}  // namespace

CommSessionValues& CommSession() {
  static CommSessionValues values;
  return values;
}

void OpenComm(bool locked, int32_t rate) {
  const CommSessionValues& session = CommSession();
  SessionPort = nullptr;
  PortHandle = session.InheritedHandle;
  if (SessionComObj() == nullptr) {
    ComObj* com;
    if (session.Telnet)
      com = new TelnetComObj;
    else
      com = new SerialComObj;
    gOwnedCom = com;
    SetSessionComObj(com);
  }
  if (rate == 0) rate = session.LockedRate;
  if (session.KeepHandle) SessionComObj()->KeepHandle = true;
  std::unique_ptr<PortObj> port;
  if (locked)
    port = PortObj::Init(session.PortNumber, 16384, 16414);
  else
    port = PortObj::InitCustom(session.PortNumber, FixBaudRate(rate), 0, 8, 1, 16384, 16414,
                               kDefaultPortOptions);
  if (!port) return;  // PortStatus holds the reason
  port->OptionsOff(~kDefaultPortOptions);
  port->OptionsOn(kDefaultPortOptions);
  port->HWFlowDisable();
  port->SetLine(0, 0, 8, 1);
  if (locked) port->SetLine(FixBaudRate(session.LockedRate), 0, 8, 1);
  SessionPort = port.release();
}

void CloseComm() {
  PortHandle = -1;
  if (SessionPort) {
    delete SessionPort;
    SessionPort = nullptr;
  }
  ComObj* com = SessionComObj();
  SetSessionComObj(nullptr);
  // The destructor ends the threads; Close (through DonePort) ended the
  // line unless the handle is kept. An object put into entry 0 by someone
  // else stays theirs.
  if (com && com == gOwnedCom) {
    gOwnedCom = nullptr;
    delete com;
  }
}

void PauseComm() {
  if (ComObj* com = SessionComObj()) com->PauseCom(false);
}

void ResumeComm() {
  if (ComObj* com = SessionComObj()) com->ResumeCom(false);
}

}  // namespace orv
