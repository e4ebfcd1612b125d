/*
 * Writes the node's who-is-online record from a status and text that are also kept in the session
 * state, where the scope class finds the values to put back later, and gathers the session values
 * for the door files.
 */
#include "session/nodefiles.h"

#include "boarddata/useron.h"
#include "platform/clock.h"
#include "session/context.h"
#include "session/termio.h"

namespace orv {

void WriteOwnUseron(uint8_t status, const std::string& text) {
    SessionContext& ctx = Session();
    ctx.State.UseronStatus = status;
    ctx.State.UseronStatusText = text;
    UseronUpdate u;
    u.node = ctx.Node;
    u.rate = SessionRecord().BaudRate();
    u.wantsChat = SessionRecord().WantsChat();
    u.status = status;
    u.statusText = text;
    u.now = platform::NowUnixSeconds();
    UpdateUseron(u, CurrentUser());
}

// The members are filled before the body runs, so they hold the old values. No destructor writes
// them back: the owner must call Restore().
UseronStatusScope::UseronStatusScope(uint8_t status)
    : savedStatus_(Session().State.UseronStatus), savedText_(Session().State.UseronStatusText) {
    WriteOwnUseron(status, "");
}

void UseronStatusScope::Restore() const { WriteOwnUseron(savedStatus_, savedText_); }

DoorSession SessionDoorValues() {
    SessionContext& ctx = Session();
    DoorSession ds;
    ds.comPort = ctx.Modem.port;
    ds.nodeNumber = ctx.Node;
    ds.ansi = TermAnsi();
    ds.avatar = TermAvatar();
    ds.rip = TermRip();
    ds.localScreen = TermLocalScreenOn();
    // A negative limit becomes 0; the bare cast would turn -1 into 4294967295.
    ds.dailyDownloadLimitKb = uint32_t(ctx.State.KbDownloadLimit < 0 ? 0 : ctx.State.KbDownloadLimit);
    return ds;
}

}  // namespace orv
