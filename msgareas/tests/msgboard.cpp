/*
 * Adjusts the caller and the editor set-up of a test board and looks into its message bases. The
 * helpers that change the caller copy the current user record, edit the copy and set it back, so a
 * caller must already be present. Numbers gets the base through BaseId, then walks it from the
 * first message to the last.
 */
#include "msgareas/tests/msgboard.h"

#include "boarddata/areas.h"
#include "boarddata/users.h"
#include "session/context.h"

namespace orv::test {

void MsgBoard::ConfigureInternalEditor() {
    const std::string cmd = "INTERNAL";
    // The patch bytes are a length-prefixed string: 8, then the eight letters of INTERNAL.
    std::vector<uint8_t> pstr{uint8_t(cmd.size())};
    pstr.insert(pstr.end(), cmd.begin(), cmd.end());
    call.Board().Config().configRaPatches.push_back({1117, pstr});
}

void MsgBoard::ChooseFullScreenEditor() {
    UserRecord me = CurrentUser();
    me.SetAttr1(uint8_t(me.Attr1() | 0x40));
    SetCurrentUser(me);
}

void MsgBoard::WriteEditorScripts() {
    call.WriteFile("edithdr.q-a",
                   "CURSOR 1 1\r\n"
                   "DISPLAY \"`A15:From: \" 1\r\n"
                   "DISPLAY \"|`A15:To: \" 2\r\n"
                   "DISPLAY \"|`A15:Subject: \" 3\r\n"
                   "DISPLAY \"|`A15:Insert: \" 7\r\n"
                   "DISPLAY \"|`A14:\"\r\n");
    call.WriteFile("editftr.q-a",
                   "CURSOR 1 22\r\n"
                   "DISPLAY \"`A15:-- Ctrl-Z saves --\"\r\n"
                   "CURSOR 1 21\r\n");
    call.WriteFile("editmnu.q-a", "CURSOR 1 23\r\nASK 10 1\r\nSETRESULTVAR 1\r\n");
    call.WriteFile("editqto.q-a", "DISPLAY \"`A11:\"\r\n");
    call.WriteFile("edithlp.q-a", "DISPLAY \"help\"\r\n");
}

void MsgBoard::MakeAreaOperator() {
    UserRecord me = CurrentUser();
    // 200 equals the sysopLevel given to the areas, so the caller just reaches it.
    me.SetSecurity(200);
    SetCurrentUser(me);
}

std::string MsgBoard::BaseId(int area) {
    MessageAreaRecord rec;
    ReadMessageAreaRecord(rec, uint32_t(area), true);
    return GetMsgBaseId(rec);
}

std::vector<int32_t> MsgBoard::Numbers(int area) {
    std::vector<int32_t> v;
    MsgBasePtr b;
    // A base that does not open gives the same empty list as one without messages.
    if (!OpenOrCreateMsgBase(b, BaseId(area))) return v;
    b->SeekFirst(1);
    while (b->SeekFound()) {
        // The header is read first because the deleted flag and the number come from it; a message
        // whose header fails to read is skipped.
        if (b->ReadHeader() == 0 && !b->IsDeleted()) v.push_back(b->GetMsgNum());
        b->SeekNext();
    }
    CloseMsgBase(b);
    return v;
}

}  // namespace orv::test
