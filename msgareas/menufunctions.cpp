/*
 * Binds the message-area menu numbers to their handlers and resets what belongs to one call. The
 * resets come first and the registrations follow; each handler passes its menu data on, except 22,
 * which takes none, and returns '\0'.
 */
#include "msgareas/menufunctions.h"

#include "msgareas/entry.h"
#include "msgareas/fullscreen.h"
#include "msgareas/mailbox.h"
#include "msgareas/marked.h"
#include "msgareas/readarea.h"
#include "msgareas/reader.h"
#include "msgareas/selection.h"
#include "session/context.h"
#include "session/menuexec.h"
#include "session/menuregistry.h"

namespace orv {

void RegisterMessageAreaFunctions() {
    // A new call: its marked list and reader switches start empty.
    ClearMarked();
    Reader() = ReaderState{};
    ResetFullScreenEditor();
    CombinedMarking() = false;
    // The session's area is taken from the caller's stored current area, so it agrees with
    // CurrentMessageArea before a menu function runs.
    Session().MsgArea = CurrentMessageArea();
    // Navigation functions move the current areas and groups by their options.
    MenuHooks().ChangeAreaByOption = [](const std::string& options) {
        // The option string comes in const, so ChangeAreaByOption gets a copy that it can alter
        // without touching the menu's own data.
        std::string o = options;
        ChangeAreaByOption(o);
    };
    RegisterMenuFunction(28, [](const std::string& data) { SelectCombinedAreas(data); return '\0'; });
    RegisterMenuFunction(43, [](const std::string& data) { ListMessageAreas(data, true, false, false); return '\0'; });
    RegisterMenuFunction(44, [](const std::string& data) { CombinedAreasMenu(data); return '\0'; });
    RegisterMenuFunction(49, [](const std::string& data) { SelectMessageArea(data); return '\0'; });
    RegisterMenuFunction(50, [](const std::string& data) {
        // area goes in as the caller's present file area and whatever it holds afterwards is
        // stored; if SelectFileArea leaves it alone, the old value is written back.
        uint16_t area = CurrentUser().FileArea();
        SelectFileArea(data, area);
        SetCurrentFileArea(area);
        return '\0';
    });
    RegisterMenuFunction(22, [](const std::string&) { CheckMailBox(); return '\0'; });
    RegisterMenuFunction(23, [](const std::string& data) { ReadMessages(data, kModeRead); return '\0'; });
    RegisterMenuFunction(24, [](const std::string& data) { ReadMessages(data, kModeScan); return '\0'; });
    RegisterMenuFunction(25, [](const std::string& data) { ReadMessages(data, kModeList); return '\0'; });
    RegisterMenuFunction(26, [](const std::string& data) { KillMessage(data); return '\0'; });
    RegisterMenuFunction(27, [](const std::string& data) { PostMessageFunction(data); return '\0'; });
}

}  // namespace orv
