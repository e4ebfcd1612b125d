/*
 * Decides what a user may do with message areas, file areas, groups and languages, and whether a
 * time lies in a daily window. The access checks draw on the same tests: a usable record, a
 * security level and flags compared through Passes and CheckUserFlags, and for areas also a group
 * and a minimum age. No state is kept between calls. InTimeWindow takes the clock time and leaves
 * the decision to InTimeWindowAt.
 */
#include "boarddata/access.h"

#include "boarddata/lookups.h"
#include "core/datetime.h"
#include "core/strings.h"

namespace orv {
namespace {

// The level is a minimum: level 50 admits security 50 and above. The flags must pass as well.
bool Passes(const AccessSubject& who, uint16_t level, const FlagSet& req, const FlagSet& forb) {
    return level <= who.user.Security() && CheckUserFlags(who.user.Flags(), req, forb);
}

// True for an empty text and for one made of blanks, so a file area named with spaces counts as
// unused.
bool NoBlanksEmpty(const std::string& s) { return s.find_first_not_of(' ') == std::string::npos; }

// "HH:MM" into hour and minute; a malformed text reads as 0.
void SplitTime(std::string_view t, int& h, int& m) {
    // Gives 0 unless two digits stand at pos. Leading zeros are needed: "9:30" has no digit pair
    // at 0 and is too short for one at 3, so it reads as 00:00.
    auto two = [&](std::size_t pos) {
        if (t.size() < pos + 2) return 0;
        char a = t[pos], b = t[pos + 1];
        if (a < '0' || a > '9' || b < '0' || b > '9') return 0;
        return (a - '0') * 10 + (b - '0');
    };
    h = two(0);
    m = two(3);
}

}  // namespace

// With required 0x05 and user flags 0x04 the masked value 0x04 differs from 0x05 and the check
// fails. A zero byte in either set demands nothing.
bool CheckUserFlags(const FlagSet& userFlags, const FlagSet& required, const FlagSet& forbidden) {
    for (int i = 0; i < 4; ++i)
        if ((required[i] & userFlags[i]) != required[i]) return false;
    for (int i = 0; i < 4; ++i)
        if (forbidden[i] & userFlags[i]) return false;
    return true;
}

bool CheckMsgAreaAccess(const AccessSubject& who, const MessageAreaRecord& area, bool checkGroup,
                        bool read, uint16_t group) {
    if (group == 0) group = who.user.MsgGroup();
    if (area.Name().empty() || area.AreaNum() == 0) return false;
    if (checkGroup) {
        bool member = area.AllGroups();
        for (int i = 0; i < 4 && !member; ++i) member = area.Group(i) == group;
        if (!member) return false;
    }
    if (read) {
        if (!Passes(who, area.ReadLevel(), area.ReadFlagsRequired(), area.ReadFlagsForbidden())) return false;
    } else {
        if (!Passes(who, area.WriteLevel(), area.WriteFlagsRequired(), area.WriteFlagsForbidden())) return false;
    }
    // A subject of age 0 (birth date unknown) passes here when the area's minimum age is 0.
    return area.MinAge() <= who.age;
}

bool CheckGroupAccess(const AccessSubject& who, const GroupRecord& group) {
    if (group.Name().empty() || group.GroupNum() == 0) return false;
    return Passes(who, group.Level(), group.FlagsRequired(), group.FlagsForbidden());
}

// The three actions are tested independently: if two are set both must pass, and if none is set
// the record, age and group tests still apply.
bool CheckFileAreaAccess(const AccessSubject& who, const FileAreaRecord& area, bool download,
                         bool checkGroup, bool upload, bool list, uint16_t group) {
    if (group == 0) group = who.user.FileGroup();
    if (download && !Passes(who, area.DownloadLevel(), area.DownloadFlagsRequired(), area.DownloadFlagsForbidden()))
        return false;
    if (upload && !Passes(who, area.UploadLevel(), area.UploadFlagsRequired(), area.UploadFlagsForbidden()))
        return false;
    if (list && !Passes(who, area.ListLevel(), area.ListFlagsRequired(), area.ListFlagsForbidden()))
        return false;
    if (NoBlanksEmpty(area.Name()) || NoBlanksEmpty(area.Path()) || area.AreaNum() == 0) return false;
    if (area.MinAge() > who.age) return false;
    if (checkGroup) {
        bool member = area.AllGroups();
        for (int i = 0; i < 4 && !member; ++i) member = area.Group(i) == group;
        if (!member) return false;
    }
    return true;
}

bool CheckLanguageAccess(const AccessSubject& who, const LanguageRecord& lang) {
    if (lang.Name().empty() || lang.DefinitionFile().empty()) return false;
    return Passes(who, lang.Security(), lang.FlagsRequired(), lang.FlagsForbidden());
}

bool HasAreaSysopAccess(const AccessSubject& who, const MessageAreaRecord& area) {
    return Passes(who, area.SysopLevel(), area.SysopFlagsRequired(), area.SysopFlagsForbidden());
}

bool CanReadMessage(const AccessSubject& who, const MessageAreaRecord& area,
                    std::string_view addressee, bool isPrivate) {
    if (!isPrivate) return true;
    const std::string to = UpperStr(addressee);
    // Without the empty test, a message with no addressee would match a user with no name.
    if (!to.empty() && to == UpperStr(who.user.Name())) return true;
    const std::string handle = UpperStr(who.user.Handle());
    if (!handle.empty() && to == handle) return true;
    return HasAreaSysopAccess(who, area);
}

bool InTimeWindowAt(std::string_view start, std::string_view end, bool equalResult, int hour,
                    int minute) {
    if (start == end) return equalResult;
    if (start == "00:00" && end == "23:59") return true;
    int sh, sm, eh, em;
    SplitTime(start, sh, sm);
    SplitTime(end, eh, em);
    // Two digits give hours up to 99 (a damaged configuration text); they
    // take part in the set like any other hour but never match the clock.
    bool inSet[100] = {};
    // Whole hours are marked first and the minutes judged afterwards. For 22:30..02:15 the hours
    // 22, 23, 0, 1 and 2 are marked; 23:00 passes, 22:10 fails on the start minute, and 02:15
    // still passes because the end minute is included.
    if (sh < eh) {
        for (int h = sh; h <= eh; ++h) inSet[h] = true;
    } else if (sh > eh) {
        for (int h = sh; h <= 23; ++h) inSet[h] = true;
        for (int h = 0; h <= eh; ++h) inSet[h] = true;
    } else {
        return false;
    }
    if (hour < 0 || hour > 23 || !inSet[hour]) return false;
    if (hour == sh && minute >= sm) return true;
    if (hour == eh && minute <= em) return true;
    if (hour == sh || hour == eh) return false;
    return true;
}

bool InTimeWindow(std::string_view start, std::string_view end, bool equalResult) {
    return InTimeWindowAt(start, end, equalResult, NowHour(), NowMinute());
}

}  // namespace orv
