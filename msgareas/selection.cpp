#include "msgareas/selection.h"

#include <vector>

#include "boarddata/access.h"
#include "boarddata/areas.h"
#include "boarddata/config.h"
#include "boarddata/jamformat.h"
#include "boarddata/exitinfo.h"
#include "boarddata/msgbase.h"
#include "boarddata/msgpost.h"
#include "boarddata/users.h"
#include "core/strings.h"
#include "session/context.h"
#include "session/displayfile.h"
#include "session/termio.h"
#include "terminal/codes.h"
#include "terminal/inputfield.h"
#include "terminal/sessionio.h"

namespace orv {

namespace {

std::vector<MessageAreaRecord> AllAreas() {
    return ReadAllRecords<MessageAreaRecord>(DataFilePaths()[DataFile::MessageAreas]);
}

bool InGroup(const MessageAreaRecord& a, uint16_t group) {
    if (group == 0 || a.AllGroups()) return true;
    for (int i = 0; i < 4; ++i)
        if (a.Group(i) == group) return true;
    return false;
}

int32_t GroupOption(std::string_view options) {
    std::string up = UpperStr(options);
    std::size_t at = up.find("/MG=");
    if (at == std::string::npos) return up.find("/MG") != std::string::npos ? -1 : -2;
    int32_t n = 0;
    for (std::size_t i = at + 4; i < up.size() && up[i] >= '0' && up[i] <= '9' && n < 65536; ++i)
        n = n * 10 + (up[i] - '0');
    return n;
}

}  // namespace

bool IsCombinedArea(int32_t area) {
    UserRecord u = CurrentUser();
    for (int i = 0; i < 200; ++i)
        if (u.CombinedArea(i) == area) return area != 0;
    return false;
}

void ToggleCombinedArea(int32_t area) {
    if (area <= 0 || area > 65535) return;
    UserRecord u = CurrentUser();
    for (int i = 0; i < 200; ++i)
        if (u.CombinedArea(i) == area) {
            u.SetU16(std::size_t(487 + 2 * i), 0);
            SetCurrentUser(u);
            return;
        }
    for (int i = 0; i < 200; ++i)
        if (u.CombinedArea(i) == 0) {
            u.SetU16(std::size_t(487 + 2 * i), uint16_t(area));
            SetCurrentUser(u);
            return;
        }
}

bool AreaHasNewMail(int32_t areaNum) {
    MessageAreaRecord area;
    if (!ReadMessageAreaRecord(area, uint32_t(areaNum), true) || area.AreaNum() == 0) return false;
    MsgBasePtr base;
    if (!OpenMsgBase(base, GetMsgBaseId(area))) return false;
    int32_t count = 0, low = 0, high = 0;
    GetMsgBaseStats(*base, count, low, high);
    UserRecord me = CurrentUser();
    int32_t last = base->GetLastRead(GlobalExitinfoRecord().UserNumber(), JamNameCrc(me.Name()));
    CloseMsgBase(base);
    return last < high;
}

void ListMessageAreas(std::string_view options, bool pressEnter, bool tryDisplayFile, bool combinedMode) {
    int32_t group = GroupOption(options);
    UserRecord me = CurrentUser();
    if (group == 0 || group == -1) group = me.GetU16(966);
    bool oneColumn = std::string_view(options).find("/1") != std::string_view::npos;
    bool noNew = UpperStr(options).find("/NONEW") != std::string::npos;
    TermClearScreen();
    TermNewLine();
    if (tryDisplayFile) {
        std::string file = group < 0 ? "MSGAREA" : "MGR" + std::to_string(group);
        if (FindDisplayFile(file)) {
            DisplayFile(file, "");
            if (pressEnter) TermPressEnter();
            return;
        }
    }
    TermNewLine();
    TermWriteLn("`A15:" + TermLang(230));
    TermNewLine();
    AccessSubject who{me};
    bool half = false;
    uint32_t recNo = 0;
    for (const MessageAreaRecord& a : AllAreas()) {
        ++recNo;
        if (TermOutputStopped()) break;
        if (a.AreaNum() == 0 || a.Name().empty()) continue;
        if (!CheckMsgAreaAccess(who, a, false, true, 0)) continue;
        if (group > 0 && !InGroup(a, uint16_t(group))) continue;
        std::string mark = "   ";
        if (combinedMode) {
            if (IsCombinedArea(a.AreaNum())) mark = " `A15:> ";
        } else if (!noNew && AreaHasNewMail(a.AreaNum())) {
            mark = " `A15:* ";
        }
        TermWrite("`A14:" + RightJustify(std::to_string(recNo), 5) + mark + "`A3:");
        WriteOutsideText(a.Name().substr(0, oneColumn ? 40 : 30));
        if (oneColumn || half) {
            TermNewLine();
            half = false;
        } else {
            TermWrite("`X40:");
            half = true;
        }
    }
    TermSetLineCount(1);
    if (half) TermNewLine();
    TermNewLine();
    TermSetOutputStopped(false);
    if (pressEnter) TermPressEnter();
}

void SelectMessageArea(std::string_view options) {
    ListMessageAreas(options, false, true, false);
    TermWrite("`A15:" + TermLang(236));
    std::string typed;
    InputString(typed, 5, 5, CharSet("0123456789"), false, false, false, false);
    TermNewLine();
    int32_t n = 0;
    for (char c : TrimStr(typed)) n = n * 10 + (c - '0');
    if (n > 0) {
        // The number is the area's position in messages.ra.
        MessageAreaRecord a;
        UserRecord me = CurrentUser();
        AccessSubject who{me};
        int32_t group = GroupOption(options);
        bool ok = ReadMessageAreaRecord(a, uint32_t(n), false) && a.AreaNum() != 0 && !a.Name().empty() &&
                  CheckMsgAreaAccess(who, a, false, true, 0) &&
                  (group == -2 || InGroup(a, uint16_t(group > 0 ? group : me.GetU16(966))));
        if (!ok) {
            TermNewLine();
            TermWriteLn("`A12:" + TermLang(231));
            TermPressEnter();
        } else {
            Session().MsgArea = a.AreaNum();
            me.SetU16(953, a.AreaNum());
            SetCurrentUser(me);
        }
    }
    TermSetOutputStopped(false);
    TermSetLineCount(1);
    TermNewLine();
    TermNewLine();
}

void SelectCombinedAreas(std::string_view options) {
    for (;;) {
        ListMessageAreas(options, false, false, true);
        TermWrite("`A15:" + TermLang(124));
        std::string line;
        InputString(line, 80, 80, AllPrintable(), false, false, false, false);
        TermNewLine();
        if (TrimStr(line).empty() || Session().State.CallerOffLine) break;
        std::vector<MessageAreaRecord> areas = AllAreas();
        int32_t words = WordCount(line, CharSet(" "));
        for (int32_t w = 1; w <= words; ++w) {
            std::string word = ExtractWord(line, w, CharSet(" "));
            int32_t n = 0;
            bool num = !word.empty();
            for (char c : word) {
                if (c < '0' || c > '9' || n > 100000) { num = false; break; }
                n = n * 10 + (c - '0');
            }
            if (num && n >= 1 && std::size_t(n) <= areas.size()) ToggleCombinedArea(areas[std::size_t(n - 1)].AreaNum());
        }
        TermSetOutputStopped(false);
        TermSetLineCount(1);
        TermSetPagePausing(true);
    }
    TermNewLine();
    TermNewLine();
}

}  // namespace orv
