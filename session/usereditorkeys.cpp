#include "session/usereditorkeys.h"

#include "platform/console.h"
#include "session/context.h"

namespace orv {

namespace {

// The operator console's own key reads may go through the keyboard layer
// (the plain console does): the hooks below must not call themselves.
thread_local bool g_inHook = false;

// A key the keyboard layer takes by itself (the console's, a pushed-back
// one): the hooks leave it to the layer, so an extended key's two bytes are
// read by one reader.
bool LayerHasKey() { return KeyPushedBack() || platform::Console::Instance().KeyWaiting(); }

class HookGuard {
public:
    HookGuard() : entered_(!g_inHook) { g_inHook = true; }
    ~HookGuard() {
        if (entered_) g_inHook = false;
    }
    bool Entered() const { return entered_; }

private:
    bool entered_;
};

void ServeMonitor() {
    SessionContext& ctx = Session();
    if (ctx.MonitorTick) ctx.MonitorTick();
}

}  // namespace

uint8_t ReadLocalKey() {
    OperatorConsole& op = Session().Console();
    for (;;) {
        if (op.LocalKeyWaiting()) return op.ReadLocalKey();
        if (op.OperatorGone()) return 27;
        ServeMonitor();
        Session().Proc().Sleep(1);
    }
}

EditorKey ReadEditorKey() {
    const uint8_t k = ReadLocalKey();
    if (k != 0) return EditorKey::Char(k);
    return EditorKey::Scan(ReadLocalKey());
}

OperatorKeySource::OperatorKeySource() {
    GetRemoteKeyHooks(prevReady_, prevGet_);
    RemoteKeyReady prevReady = prevReady_;
    RemoteKeyGet prevGet = prevGet_;
    SetRemoteKeyHooks(
        [prevReady] {
            if (prevReady && prevReady()) return true;
            HookGuard guard;
            if (!guard.Entered() || LayerHasKey()) return false;
            OperatorConsole& op = Session().Console();
            if (op.LocalKeyWaiting() || op.OperatorGone()) return true;
            ServeMonitor();
            return op.LocalKeyWaiting();
        },
        [prevGet](uint8_t& key) {
            if (prevGet && prevGet(key)) return true;
            HookGuard guard;
            if (!guard.Entered() || LayerHasKey()) return false;
            OperatorConsole& op = Session().Console();
            if (op.LocalKeyWaiting()) {
                key = op.ReadLocalKey();
                return true;
            }
            if (op.OperatorGone()) {
                key = 27;
                return true;
            }
            return false;
        });
}

OperatorKeySource::~OperatorKeySource() { SetRemoteKeyHooks(prevReady_, prevGet_); }

}  // namespace orv
