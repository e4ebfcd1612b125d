// Moving the caller's current areas and groups: by menu options and to the
// next or previous usable area or group.
#include <vector>

#include "boarddata/access.h"
#include "boarddata/areas.h"
#include "boarddata/config.h"
#include "boarddata/users.h"
#include "core/dateformat.h"
#include "core/strings.h"
#include "msgareas/selection.h"
#include "msgareas/selection_util.h"
#include "session/context.h"

namespace orv {

uint16_t CurrentMessageArea() { return CurrentUser().MsgArea(); }

// The record is copied, changed at a byte offset and stored again as a whole, so a UserRecord
// fetched before this call keeps the old area. Code that needs the new value has to call
// CurrentUser() again; the other three setters work the same way.
void SetCurrentMessageArea(uint16_t area) {
    UserRecord u = CurrentUser();
    u.SetU16(953, area);
    SetCurrentUser(u);
    Session().MsgArea = area;
}

void SetCurrentMessageGroup(uint16_t group) {
    UserRecord u = CurrentUser();
    u.SetU16(966, group);
    SetCurrentUser(u);
}

void SetCurrentFileArea(uint16_t area) {
    UserRecord u = CurrentUser();
    u.SetU16(955, area);
    SetCurrentUser(u);
}

void SetCurrentFileGroup(uint16_t group) {
    UserRecord u = CurrentUser();
    u.SetU16(958, group);
    SetCurrentUser(u);
}

namespace selection {

int CallerAge(const UserRecord& u) { return AgeFromBirthDate(u.BirthDate(), TodayMmDdYy()); }

bool MayUseMessageArea(const UserRecord& u, const MessageAreaRecord& a, bool sameGroup, uint16_t group) {
    AccessSubject who{u, CallerAge(u)};
    return CheckMsgAreaAccess(who, a, sameGroup, true, group);
}

bool MayUseFileArea(const UserRecord& u, const FileAreaRecord& a, bool sameGroup, uint16_t group) {
    AccessSubject who{u, CallerAge(u)};
    return CheckFileAreaAccess(who, a, false, sameGroup, false, true, group);
}

bool MayUseGroup(const UserRecord& u, const GroupRecord& g) {
    AccessSubject who{u, CallerAge(u)};
    return CheckGroupAccess(who, g);
}

// The file is read anew on each call, so an index belongs to the vector it was found in and should
// not be carried over to a later call's result.
std::vector<MessageAreaRecord> MessageAreas() {
    return ReadAllRecords<MessageAreaRecord>(DataFilePaths()[DataFile::MessageAreas]);
}
std::vector<FileAreaRecord> FileAreas() {
    return ReadAllRecords<FileAreaRecord>(DataFilePaths()[DataFile::FileAreas]);
}
std::vector<GroupRecord> Groups(bool isMessage) {
    return ReadAllRecords<GroupRecord>(
        DataFilePaths()[isMessage ? DataFile::MessageGroups : DataFile::FileGroups]);
}

}  // namespace selection

namespace {

using namespace selection;

// Index of the first usable entry after (forward) or before `from`, with
// wrap-around; -1 when none. `from` -1 starts before the first entry.
template <class Usable>
long StepIndex(long count, long from, bool forward, Usable usable) {
    if (count <= 0) return -1;
    // n runs up to count itself, so the last entry tried is `from`: a caller whose current area is
    // the sole usable one gets it back instead of -1.
    for (long n = 1; n <= count; ++n) {
        // With count 5, forward from 4 gives (4 + 1) % 5 = 0, and back from 0 gives (-1 % 5 + 5) %
        // 5 = 4. The added count is needed because % keeps the minus sign in C++.
        long i = forward ? (from + n) % count : ((from - n) % count + count) % count;
        // From -1 the formula above would begin at (-2 % 5 + 5) % 5 = 3 and reach the last entry,
        // 4, at the very end; count - n starts with it.
        if (from < 0 && !forward) i = count - n;
        if (usable(std::size_t(i))) return i;
    }
    return -1;
}

// Finds the current area's index, lets StepIndex look for the next usable one and stores that
// area's number. The caller's group is left as it is; ChangeAreaByOption updates it afterwards
// with TakeAreaGroup.
void StepArea(bool isFile, bool sameGroup, bool forward) {
    UserRecord me = CurrentUser();
    if (isFile) {
        std::vector<FileAreaRecord> areas = FileAreas();
        // Stays -1 when the current area is 0 or no longer in the file, so the search then begins
        // at the end of the file that suits the direction.
        long from = -1;
        for (std::size_t i = 0; i < areas.size() && me.FileArea() != 0; ++i)
            if (areas[i].AreaNum() == me.FileArea()) from = long(i);
        // Records without a name are passed over before access is checked. Group 0 stands for the
        // group in `me`, so a new group must be stored before this function is called.
        long at = StepIndex(long(areas.size()), from, forward, [&](std::size_t i) {
            return !areas[i].Name().empty() && MayUseFileArea(me, areas[i], sameGroup, 0);
        });
        if (at >= 0) SetCurrentFileArea(areas[std::size_t(at)].AreaNum());
    } else {
        std::vector<MessageAreaRecord> areas = MessageAreas();
        long from = -1;
        for (std::size_t i = 0; i < areas.size() && me.MsgArea() != 0; ++i)
            if (areas[i].AreaNum() == me.MsgArea()) from = long(i);
        long at = StepIndex(long(areas.size()), from, forward, [&](std::size_t i) {
            return !areas[i].Name().empty() && MayUseMessageArea(me, areas[i], sameGroup, 0);
        });
        if (at >= 0) SetCurrentMessageArea(areas[std::size_t(at)].AreaNum());
    }
}

// Changes just the caller's variable; storing the group in the user record is left to whoever
// called. Unlike areas, groups with an empty name are not skipped here.
void StepGroup(bool isFile, uint16_t& group, bool forward) {
    UserRecord me = CurrentUser();
    std::vector<GroupRecord> groups = Groups(!isFile);
    long from = -1;
    for (std::size_t i = 0; i < groups.size() && group != 0; ++i)
        if (groups[i].GroupNum() == group) from = long(i);
    long at = StepIndex(long(groups.size()), from, forward,
                        [&](std::size_t i) { return MayUseGroup(me, groups[i]); });
    if (at >= 0) group = groups[std::size_t(at)].GroupNum();
}

// Reads the leading digits and stops at the first other character: "12A" gives 12, and an empty
// text gives 0. The limit is tested after each digit, so "70000" returns 0 and n cannot overflow
// its 32 bits.
uint16_t NumberValue(std::string_view s) {
    uint32_t n = 0;
    for (char c : s) {
        if (c < '0' || c > '9') break;
        n = n * 10 + uint32_t(c - '0');
        if (n > 65535) return 0;
    }
    return uint16_t(n);
}

// The current area's group becomes the caller's group: the first group
// word of the area record.
void TakeAreaGroup(bool isFile) {
    if (isFile) {
        FileAreaRecord a;
        // When the record cannot be read or its number is 0, the caller keeps the group he had.
        if (ReadFileAreaRecord(a, CurrentUser().FileArea(), true) && a.AreaNum() != 0)
            SetCurrentFileGroup(a.Group(0));
    } else {
        MessageAreaRecord a;
        if (ReadMessageAreaRecord(a, CurrentMessageArea(), true) && a.AreaNum() != 0)
            SetCurrentMessageGroup(a.Group(0));
    }
}

}  // namespace

void NextArea(bool isFile, bool sameGroup) { StepArea(isFile, sameGroup, true); }
void PreviousArea(bool isFile, bool sameGroup) { StepArea(isFile, sameGroup, false); }
void NextGroup(bool isFile, uint16_t& group) { StepGroup(isFile, group, true); }
void PreviousGroup(bool isFile, uint16_t& group) { StepGroup(isFile, group, false); }

// Clearing the area first makes StepArea start before the first record instead of after the old
// area. If the group has no usable area, the current area stays 0.
void FirstAreaOfNewGroup(bool isMessage) {
    if (isMessage) SetCurrentMessageArea(0);
    else SetCurrentFileArea(0);
    NextArea(!isMessage, true);
}

void ChangeAreaByOption(std::string& options) {
    if (options.empty() || options[0] != '/') options.insert(0, "/");
    // The whole string is converted, so the options left for the caller of this hook come back in
    // upper case too.
    options = UpperStr(options);
    // Options take effect from left to right: "/MG=2 /M=5" first enters group 2 and its first
    // area, then moves to area 5 and takes that area's group. After an option is cut out, `at`
    // stays put, since the text behind it has moved up to that place.
    for (std::size_t at = options.find('/'); at != std::string::npos; at = options.find('/', at)) {
        // This view points into `options` and must not be used once the string is reassigned
        // below; isFile and key are worked out before that.
        const std::string_view rest = std::string_view(options).substr(at + 1);
        const bool isFile = !rest.empty() && rest[0] == 'F';
        if (rest.empty() || (rest[0] != 'F' && rest[0] != 'M')) {
            ++at;
            continue;
        }
        std::string key;
        if (rest.size() >= 2 && rest[1] == '=') key = isFile ? "/F=" : "/M=";
        else if (rest.size() >= 3 && rest[1] == 'G' && rest[2] == '=') key = isFile ? "/FG=" : "/MG=";
        else {
            ++at;
            continue;
        }
        // The value runs to the next blank; the option leaves the options.
        std::string tail = options.substr(at);
        std::string value = GetOptionValue(tail, key, true);
        options = options.substr(0, at) + tail;
        const char v = value.empty() ? '\0' : value[0];
        // The key's length tells the two kinds apart: "/M=" has 3 characters, "/MG=" has 4.
        if (key.size() == 3) {  // an area
            if (v == '+') NextArea(isFile, false);
            else if (v == '-') PreviousArea(isFile, false);
            else if (v == '>') NextArea(isFile, true);
            else if (v == '<') PreviousArea(isFile, true);
            else if (isFile) SetCurrentFileArea(NumberValue(value));
            else SetCurrentMessageArea(NumberValue(value));
            TakeAreaGroup(isFile);
        } else {  // a group
            uint16_t group = isFile ? CurrentUser().FileGroup() : CurrentUser().MsgGroup();
            if (v == '>' || v == '+') NextGroup(isFile, group);
            else if (v == '<' || v == '-') PreviousGroup(isFile, group);
            else group = NumberValue(value);
            // The group has to be stored before the area search, which reads the user record again
            // and compares areas with the group found there.
            if (isFile) SetCurrentFileGroup(group);
            else SetCurrentMessageGroup(group);
            FirstAreaOfNewGroup(!isFile);
        }
    }
}

}  // namespace orv
