// A caller's session for tests of the output and input layers and of what
// is built on them: a fake clock, a recording line with a key script, the
// standard input object over it, and a session record with a connected
// caller. Header only; a test program that includes it links orv_terminal.
//
//     orv::testsupport::TerminalSession ts;     // plain terminal, 24 lines
//     ts.Ansi();                                // or ts.Avatar()
//     ts.line.Keys("y");
//     orv::GetYesNo(false);
//     EXPECT_EQ(ts.line.Sent(), " [y/N]? Yes\r\n");
//
// The constructor resets the process-wide output state; the destructor
// resets it again, so nothing leaks into the next test.
#pragma once

#include <cstdint>

#include "boarddata/config.h"
#include "boarddata/exitinfo.h"
#include "core/emulator.h"
#include "terminal/outputstate.h"
#include "testsupport/fakeclock.h"
#include "testsupport/recordingline.h"

namespace orv::testsupport {

struct TerminalSession {
    FakeClock clock;
    RecordingLine line{&clock};
    LineInput input{&line};

    explicit TerminalSession(uint16_t screenLength = 24, bool pausing = true) {
        ResetOutputState();
        GlobalConfigRecord() = ConfigRecord();
        EmuResetClear();
        ExitinfoRecord& ex = GlobalExitinfoRecord();
        ex = ExitinfoRecord();
        ex.SetBaudRate(65529);
        UserRecord u;
        u.SetU16(482, screenLength);
        u.SetBit(434, 2, pausing);
        ex.SetUser(u);
        OutputState& o = Out();
        o.Line = &line;
        o.Input = &input;
        o.Sleep = [this](int32_t ms) { clock.AdvanceMs(ms); };
    }
    ~TerminalSession() {
        ResetOutputState();
        GlobalExitinfoRecord() = ExitinfoRecord();
    }
    TerminalSession(const TerminalSession&) = delete;
    TerminalSession& operator=(const TerminalSession&) = delete;

    void Ansi() { SetEmulation(true, false); }
    void Avatar() { SetEmulation(false, true); }
    void Plain() { SetEmulation(false, false); }
    // The user record inside the session record, to change and put back.
    UserRecord User() const { return GlobalExitinfoRecord().User(); }
    void SetUser(const UserRecord& u) { GlobalExitinfoRecord().SetUser(u); }
};

}  // namespace orv::testsupport
