/*
 * Settles which protocol the caller uses and turns his key into an answer; each round reads the
 * default from the user record again, which is how a choice made in SelectProtocol reaches proto.
 */
#include "transfer/protocolchoice.h"

#include <string>

#include "boarddata/config.h"
#include "boarddata/exitinfo.h"
#include "core/strings.h"
#include "session/context.h"
#include "session/termio.h"
#include "session/usersettings.h"
#include "transfer/callerkeys.h"
#include "transfer/downloadchecks.h"
#include "transfer/xferlang.h"

namespace orv {

OfferedProtocols SessionProtocols() {
    const ConfigRecord& cfg = GlobalConfigRecord();
    uint8_t avail[6];
    bool flagged[6];
    for (int i = 0; i < 6; ++i) {
        avail[i] = cfg.BuiltinProtocol(i);
        flagged[i] = SessionRecord().ErrorCorrecting();
    }
    return OfferedProtocols{AvailableProtocols(avail, flagged)};
}

ProtocolAnswer AskTransferProtocol(uint16_t prompt, const OfferedProtocols& offered, ProtocolRecord& proto,
                                   bool logOffAllowed, bool anyKeyAsksAgain) {
    for (;;) {
        GetProtocolRecord(proto, UpCaseChar(CurrentUser().DefaultProtocol()), offered);
        // A key of 0 means no usable protocol. SelectProtocol runs for tries 0, 1 and 2; if there
        // is still none, the answer is Gone even though the caller is there.
        for (int tries = 0; proto.Key() == 0; ++tries) {
            if (XferCallerGone() || tries >= 3) return ProtocolAnswer::Gone;
            SelectProtocol();
            GetProtocolRecord(proto, UpCaseChar(CurrentUser().DefaultProtocol()), offered);
        }
        TermNewLine();
        TermWriteLn("`A10:" + XferText(629) + proto.Name());
        TermWrite("`A11:" + XferKeyText(prompt));
        const std::string keys = XferKeys(prompt);
        int choice = 0;
        do {
            const char k = XferReadKey();
            if (k == 0) return ProtocolAnswer::Gone;
            // Only the position counts: with the keys "ABCD", 'c' gives 3, and a fifth key is
            // ignored.
            if (k == '\r') choice = 1;
            else if (auto p = keys.find(UpCaseChar(k)); p != std::string::npos && p < 4) choice = int(p) + 1;
        } while (choice == 0 && !anyKeyAsksAgain);
        TermNewLine();
        if (choice == 1) return ProtocolAnswer::Start;
        // When logging off is not allowed, choice 2 falls through and the question is shown again,
        // as it is for choice 0.
        if (choice == 2 && logOffAllowed) return ProtocolAnswer::StartAndLogOff;
        if (choice == 4) return ProtocolAnswer::Back;
        if (choice == 3) SelectProtocol();
    }
}

}  // namespace orv
