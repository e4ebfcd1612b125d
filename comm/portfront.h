// The port front end: creates and ends the session's communication object
// and port object, for the session and around external programs.
#pragma once

#include <cstdint>

#include "comm/portobj.h"

namespace orv {

// What the node program supplies for the session's line.
struct CommSessionValues {
  bool Telnet = false;         // the session runs over telnet
  bool KeepHandle = false;     // Close leaves the line open
  int32_t InheritedHandle = -1;  // the line's handle, -1 when none
  uint8_t PortNumber = 0;      // 0-based
  int32_t LockedRate = 0;      // the modem settings' locked rate
  bool LockedRateFlag = false;
};

CommSessionValues& CommSession();

// The session's port object, nullptr when none.
extern PortObj* SessionPort;
// The handle of the session's open line (socket or device), -1 when none.
extern int32_t PortHandle;

// Creates the communication object (telnet or serial by the session values)
// into entry 0 and the port object into SessionPort. When the port object
// could not be made, PortStatus holds the reason.
void OpenComm(bool locked, int32_t rate);
// Ends the port object and the communication object; PortHandle := -1.
void CloseComm();
// Stop / restart the line's threads without closing the line.
void PauseComm();
void ResumeComm();

}  // namespace orv
